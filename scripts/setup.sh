#!/usr/bin/env bash
# Installs what Skelmir needs to build, run and test on Debian 12.
#   scripts/setup.sh             compilers, libraries, test tools
#   scripts/setup.sh --windows   also the 32-bit Windows cross compiler and wine
#   scripts/setup.sh --fuzz      also clang and its fuzzing runtime
#   scripts/setup.sh --web       also emscripten, Chromium, node, the site's and the browser tests' npm packages
# Packages already installed are skipped; nothing is asked.
set -euo pipefail

want_windows=0
want_fuzz=0
want_web=0
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
    --fuzz) want_fuzz=1 ;;
    --web) want_web=1 ;;
    --all) want_windows=1; want_fuzz=1; want_web=1 ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "setup.sh: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

packages=(
  # build and unit tests
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the skelmir application
  libsndfile1-dev libfftw3-dev libsdl2-dev libpulse-dev libpng-dev libcli11-dev
  ffmpeg libavcodec-dev libavformat-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev
  # the GStreamer element, and its tests' programs and elements: gst-launch-1.0
  # and gst-inspect-1.0 (tools); playbin, decodebin, audiotestsrc,
  # audioconvert, audioresample, videoconvert (base); wavparse, mp4mux,
  # flvmux (good); x264enc (ugly); voaacenc, mpegtsmux, hlssink2, srtsink,
  # rtmp2sink of the streaming pipelines (bad); pulsesrc (pulseaudio)
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad
  gstreamer1.0-pulseaudio
  # titles: FreeType, a real font, and libraqm (HarfBuzz and FriBidi) to
  # shape and order them
  libfreetype-dev fonts-dejavu-core libraqm-dev
  # end-to-end tests: a headless display; a comma-decimal locale for the
  # locale-independence tests
  xvfb xauth xdotool locales time
  # skelmir live's tests: a private sound server with a null output, and
  # its paplay, parec and pactl
  pulseaudio pulseaudio-utils
  # the host's hostile-use tests: pgrep finds the children of a render
  procps
  # the Debian package and the Windows zip: manual pages from --help, CPack's
  # dpkg-shlibdeps and file, lintian, the desktop entry's checker, man -w;
  # dpkg-repack keeps a skelmir installed before the package suite, to be
  # put back after it
  help2man dpkg-dev file lintian desktop-file-utils man-db zip unzip dpkg-repack
  # the catalogue across machines: GNU parallel over ssh to a private sshd
  # on 127.0.0.1, and rsync, which parallel's --transferfile and --return use
  parallel openssh-server openssh-client rsync
)
if [[ $want_windows == 1 ]]; then
  packages+=(g++-mingw-w64-i686 wine wine32:i386)
fi
if [[ $want_fuzz == 1 ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [[ $want_web == 1 ]]; then
  # emcc's JavaScript optimiser needs node-acorn; the browser tests drive
  # Debian's Chromium with puppeteer-core from npm (no browser download).
  packages+=(emscripten node-acorn chromium nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

sudo=()
if [[ $(id -u) != 0 ]]; then
  command -v sudo >/dev/null || { echo "setup.sh: run as root or install sudo" >&2; exit 1; }
  sudo=(sudo)
fi

if [[ $want_windows == 1 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if (( ${#missing[@]} > 0 )) || [[ ${need_update:-0} == 1 ]]; then
  echo "setup.sh: installing ${missing[*]:-(package lists only)}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  if (( ${#missing[@]} > 0 )); then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" </dev/null
  fi
else
  echo "setup.sh: everything is installed" >&2
fi

# The number tests check that a comma-decimal locale changes nothing.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup.sh: could not make de_DE.UTF-8; its tests will be skipped" >&2
fi

# The npm packages the site's build bundles (web/) and the browser tests'
# (tests/web), as pinned in their lock files.
if [[ $want_web == 1 ]]; then
  for folder in web tests/web; do
    where="$(dirname "$0")/../$folder"
    if ! cmp -s "$where/package-lock.json" "$where/node_modules/.package-lock.json.installed" 2>/dev/null; then
      echo "setup.sh: npm ci in $folder" >&2
      (cd "$where" && npm ci --no-audit --no-fund --loglevel=error </dev/null)
      cp "$where/package-lock.json" "$where/node_modules/.package-lock.json.installed"
    fi
  done
fi

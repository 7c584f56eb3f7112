#!/usr/bin/env bash
# The Debian package and the Windows release zip, as users get them: builds
# the .deb (preset default), checks it with lintian, installs it with apt,
# runs the installed skelmir (version, the demo, its manual page and bash
# completion, the desktop entry) and its GStreamer element, removes it and
# checks nothing is left;
# then unzips the Windows zip and loads its plug-in under wine with the
# Windows host test. Installs system-wide: run as root (or with sudo), as
# CI does. Needs scripts/setup.sh --windows.
#
# The machine is left as it was found. A skelmir installed before is kept
# as a .deb of its own version (apt's cache, else the repository it came
# from with apt-get download, else dpkg-repack) and installed again at the
# end, marked automatic again if it was; packages that installing ours
# brought in are removed again. Anything short of that (no .deb to be had)
# stops the suite before it changes a thing.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
step() { printf '\n== %s ==\n' "$*" >&2; }
fail() {
  echo "40-package: $*" >&2
  exit 1
}

sudo=()
if [[ $(id -u) != 0 ]]; then
  command -v sudo >/dev/null || fail "installs a package: run as root or install sudo"
  sudo=(sudo)
fi

installed() { [[ $(dpkg-query -W -f='${db:Status-Status}' skelmir 2>/dev/null) == installed ]]; }
apt_get() { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" </dev/null; }

# Minimal images tell dpkg to leave manual pages out; this package's stay in.
apt_options=()
if grep -rqs '^path-exclude=*/usr/share/man' /etc/dpkg/dpkg.cfg.d; then
  apt_options=(-o "DPkg::Options::=--path-include=/usr/share/man/man1/skelmir*")
fi

work=$(mktemp -d)
touched=0        # 1 once this suite has removed or installed skelmir
previous=""      # the version of the skelmir installed before, if any
previous_deb=""  # a .deb of it
previous_auto=0  # 1 if it was installed as another package's dependency
brought_in=()    # packages that installing ours installed as well

# A .deb of the skelmir installed now, in $work/previous, or the reason
# there is none.
keep_previous() {
  local arch cached
  previous=$(dpkg-query -W -f='${Version}' skelmir)
  arch=$(dpkg-query -W -f='${Architecture}' skelmir)
  apt-mark showauto skelmir | grep -qx skelmir && previous_auto=1
  mkdir "$work/previous"
  cached=/var/cache/apt/archives/skelmir_${previous//:/%3a}_$arch.deb
  if [[ -f $cached ]]; then
    cp "$cached" "$work/previous/"
  elif apt-cache madison skelmir | awk -F'|' '{ gsub(/ /, "", $2); print $2 }' | grep -qxF -- "$previous"; then
    (cd "$work/previous" && apt-get download -qq "skelmir=$previous" </dev/null) ||
      fail "skelmir $previous is installed, and apt-get download of it failed; nothing was changed"
  elif command -v dpkg-repack >/dev/null; then
    (cd "$work/previous" && "${sudo[@]}" dpkg-repack skelmir >/dev/null </dev/null) ||
      fail "skelmir $previous is installed, and dpkg-repack could not make a .deb of it; nothing was changed"
  else
    fail "skelmir $previous is installed, no .deb of it is in apt's cache or a repository, and dpkg-repack is \
missing (scripts/setup.sh installs it): nothing was changed"
  fi
  previous_deb=$(find "$work/previous" -name '*.deb' | head -n 1)
  [[ -n $previous_deb && $(dpkg-deb -f "$previous_deb" Version) == "$previous" ]] ||
    fail "no .deb of skelmir $previous to put back; nothing was changed"
  echo "40-package: skelmir $previous is installed; it is kept as $(basename "$previous_deb") and put back at the end" >&2
}

# The machine's skelmir as it was: ours purged, the one before (if any)
# installed again, and what ours brought in removed (dpkg refuses, and it
# stays, where something else has come to depend on it since).
put_back() {
  ((touched)) || return 0
  if installed; then apt_get purge skelmir >/dev/null 2>&1 || echo "40-package: could not purge skelmir" >&2; fi
  local package
  for package in "${brought_in[@]}"; do
    "${sudo[@]}" dpkg --purge "$package" >/dev/null 2>&1 ||
      echo "40-package: $package, installed with skelmir, is still installed (something depends on it)" >&2
  done
  [[ -n $previous_deb ]] || return 0
  apt_get install --allow-downgrades "${apt_options[@]}" "$previous_deb" >/dev/null ||
    { echo "40-package: could not install skelmir $previous again from $previous_deb" >&2; return 1; }
  ((previous_auto)) && "${sudo[@]}" apt-mark auto skelmir >/dev/null
  [[ $(dpkg-query -W -f='${Version}' skelmir) == "$previous" ]] ||
    { echo "40-package: skelmir $previous is not what is installed again" >&2; return 1; }
  echo "40-package: skelmir $previous is installed again, as it was" >&2
}

cleanup() {
  local status=$?
  put_back || status=1
  WINEPREFIX=$root/build-win32/wineprefix wineserver -k >/dev/null 2>&1 </dev/null || true
  # What put_back needs lives here: removed last.
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

step "skelmir on this machine"
if installed; then keep_previous; else echo "40-package: skelmir is not installed" >&2; fi

step "Debian package (preset default)"
cmake --preset default >/dev/null </dev/null
cmake --build --preset default -j "$jobs" </dev/null
cmake --build --preset default --target package </dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb=build/skelmir_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb after the package target"
dpkg-deb -f "$deb" Package Version Depends

step "lintian $deb"
# Errors and warnings fail; what lintian only mentions (info) is shown.
status=0
report=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) || status=$?
grep -v "running with root privileges" <<<"$report" || true
((status == 0)) || fail "lintian finds errors or warnings in $deb"

step "install with apt"
touched=1
if installed; then apt_get purge skelmir; fi
# What apt will install besides skelmir, to be removed again at the end.
mapfile -t brought_in < <(apt-get install -s "./$deb" </dev/null 2>/dev/null |
  awk '$1 == "Inst" && $2 != "skelmir" { print $2 }' | tac)
apt_get install "${apt_options[@]}" "./$deb"

step "the installed skelmir"
[[ $(command -v skelmir) == /usr/bin/skelmir ]] || fail "skelmir on the PATH is $(command -v skelmir), not /usr/bin/skelmir"
said=$(skelmir --version)
[[ $said == "skelmir $version" ]] || fail "the installed skelmir --version says '$said'"
# A settings file of its own, made on first use in a fresh config folder.
XDG_CONFIG_HOME=$work/config skelmir demo -q -o "$work/demo.mp4" </dev/null
[[ -f $work/config/skelmir/Skelmir.ini ]] || fail "the demo made no settings file under XDG_CONFIG_HOME"
streams=$(ffprobe -v error -show_entries stream=codec_name -show_entries format=duration -of csv=p=0 "$work/demo.mp4")
grep -qx h264 <<<"$streams" || fail "the demo has no H.264 video: $streams"
grep -qx aac <<<"$streams" || fail "the demo has no AAC sound: $streams"
duration=$(tail -n 1 <<<"$streams")
awk -v d="$duration" 'BEGIN { exit !(d >= 19 && d <= 22) }' || fail "the demo lasts $duration s, not about 20"
for page in skelmir skelmir-render skelmir-demo; do
  where=$(man -w "$page") || fail "man -w $page finds nothing"
  [[ $where == /usr/share/man/man1/$page.1.gz ]] || fail "man -w $page gives $where"
done
offered=$(bash -c 'source /usr/share/bash-completion/completions/skelmir
  COMP_WORDS=(skelmir re); COMP_CWORD=1; _skelmir skelmir re skelmir
  printf "%s\n" "${COMPREPLY[@]}"')
[[ $offered == render ]] || fail "bash completion offers '$offered' after 'skelmir re', not render"
desktop-file-validate /usr/share/applications/skelmir.desktop || fail "the desktop entry does not validate"
for size in 32 48 64 128 256; do
  icon=/usr/share/icons/hicolor/${size}x$size/apps/skelmir.png
  [[ $(file -b "$icon") == "PNG image data, $size x $size,"* ]] || fail "$icon: $(file -b "$icon")"
done
[[ -f /usr/share/doc/skelmir/copyright ]] || fail "no /usr/share/doc/skelmir/copyright"
# The gallery, found where it is installed.
listing=$(XDG_DATA_HOME=$work/data skelmir designs) || fail "skelmir designs fails"
[[ $listing == *"the gallery is /usr/share/skelmir/designs."* ]] || fail "skelmir designs finds no gallery: $listing"
XDG_DATA_HOME=$work/data skelmir shape --design crown -o "$work/crown.png" || fail "no design crown in the gallery"
grep -qx 'License: Expat' /usr/share/doc/skelmir/copyright || fail "the copyright file does not say Expat"
# The GStreamer element, found with no GST_PLUGIN_PATH (a registry of the
# suite's own, so that root's is not touched), drawing with the installed
# plug-in file by default.
export GST_REGISTRY=$work/gst-registry.bin
inspected=$(gst-inspect-1.0 skelmirvis) || fail "gst-inspect-1.0 does not find skelmirvis"
# On a merged /usr, GStreamer names the folder through /lib.
found=$(sed -n 's/^ *Filename *//p' <<<"$inspected")
[[ $(realpath "$found") == /usr/lib/x86_64-linux-gnu/gstreamer-1.0/libgstskelmir.so ]] ||
  fail "gst-inspect-1.0 finds skelmirvis in $found"
gst-launch-1.0 -q audiotestsrc num-buffers=50 ! skelmirvis settings="$work/config/skelmir/Skelmir.ini" \
  ! video/x-raw,width=64,height=36 ! fakesink </dev/null || fail "the installed skelmirvis does not draw"
"$root/tests/package/version_test.sh" "$version" /usr/bin/skelmir README.md "$deb"

step "remove with apt"
dpkg-query -L skelmir >"$work/files"
apt_get purge skelmir
if installed; then fail "skelmir is still installed"; fi
# Every file is gone, and every folder that only the package had.
while read -r path; do
  [[ -d $path ]] && continue
  [[ -e $path || -L $path ]] && fail "$path is left after the purge"
done <"$work/files"
for folder in /usr/lib/skelmir /usr/share/doc/skelmir /usr/share/skelmir; do
  [[ ! -e $folder ]] || fail "$folder is left after the purge"
done
rm -f "$GST_REGISTRY"
if gst-inspect-1.0 skelmirvis >/dev/null 2>&1; then fail "gst-inspect-1.0 still finds skelmirvis after the purge"; fi
unset GST_REGISTRY

step "Windows release zip (preset windows-i686)"
for tool in i686-w64-mingw32-g++-posix wine; do
  command -v "$tool" >/dev/null || fail "$tool is missing; install it with scripts/setup.sh --windows"
done
cmake --preset windows-i686 >/dev/null </dev/null
cmake --build --preset windows-i686 -j "$jobs" --target skelmir_windows_host_test </dev/null
cmake --build --preset windows-i686 --target package </dev/null
zip=build-win32/skelmir-plugin-win32-$version.zip
[[ -f $zip ]] || fail "no $zip after the package target"
mkdir "$work/zip"
unzip -q "$zip" -d "$work/zip"
listing=$(cd "$work/zip" && find . -mindepth 1 | sort | tr '\n' ' ')
[[ $listing == "./LICENSE.txt ./README.txt ./Skelmir.svp " ]] ||
  fail "$zip holds $listing, not LICENSE.txt, README.txt and Skelmir.svp"
for text in README.txt LICENSE.txt; do
  lines=$(wc -l <"$work/zip/$text")
  crlf=$(grep -c $'\r$' "$work/zip/$text")
  ((lines > 0 && lines == crlf)) || fail "$text: $crlf of $lines lines end in CRLF"
done
# The licence is the repository's, word for word, then the notices of the
# compiler's runtime.
tr -d '\r' <"$work/zip/LICENSE.txt" | head -n "$(wc -l <LICENSE)" | cmp -s - LICENSE ||
  fail "LICENSE.txt in $zip does not start with LICENSE"
grep -q '^winpthreads' "$work/zip/LICENSE.txt" || fail "LICENSE.txt in $zip lacks the runtime's notices"
"$root/tests/package/version_test.sh" "$version" build/skelmir README.md "$deb" "$zip"
# The host test, with the zip's plug-in in place of the build's own.
SKELMIR_PLUGIN_FILE=$work/zip/Skelmir.svp cmake/wine-run.sh "$root/build-win32/wineprefix" \
  build-win32/tests/windows/skelmir_windows_host_test.exe --gtest_brief=1 ||
  fail "the Windows host test fails on the zip's Skelmir.svp"
echo "40-package: the package and the zip of $version are good" >&2

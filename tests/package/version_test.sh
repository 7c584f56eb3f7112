#!/usr/bin/env bash
# One version everywhere: what `skelmir --version` prints, what the README
# and the documents in docs/ beside it say of the package, the zip and the
# Windows version resource, and, when given, the Debian package's Version
# field and the zip's name all carry the project's VERSION. (The version
# resource itself is checked under wine by tests/windows/plugin_host_test.cpp.)
#   version_test.sh VERSION SKELMIR README [PACKAGE.deb] [PLUGIN.zip]
set -uo pipefail
if [[ $# -lt 3 || $# -gt 5 ]]; then
  echo "usage: version_test.sh VERSION SKELMIR README [PACKAGE.deb] [PLUGIN.zip]" >&2
  exit 2
fi
version=$1 skelmir=$2 readme=$3 deb=${4:-} zip=${5:-}
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

said=$("$skelmir" --version)
[[ $said == "skelmir $version" ]] || fail "skelmir --version says '$said', not 'skelmir $version'"

# PATTERN (an extended regex whose first group is the version)|EXPECTED|WHAT|
# the document that must mention it (README, or a page in docs/ beside it).
# Every mention in the README and in docs/*.md must carry the version.
docs=$(dirname "$readme")/docs
mentions=(
  'skelmir_([0-9][0-9.]*[0-9])_|'"$version"'|the package name|'"$readme"
  'skelmir-plugin-win32-([0-9][0-9.]*[0-9])\.zip|'"$version"'|the zip name|'"$readme"
  'version resource says ([0-9][0-9.]*[0-9])|'"$version.0"'|the version resource|'"$docs/building.md"
)
documents=("$readme")
for doc in "$docs"/*.md; do
  [[ -f $doc ]] && documents+=("$doc")
done
for row in "${mentions[@]}"; do
  IFS='|' read -r pattern expected what home <<<"$row"
  grep -qE "$pattern" "$home" 2>/dev/null || fail "$home never mentions $what"
  for doc in "${documents[@]}"; do
    found=$(grep -oE "$pattern" "$doc" | sed -E "s/$pattern/\\1/")
    for v in $found; do
      [[ $v == "$expected" ]] || fail "$doc gives $what as $v, not $expected"
    done
  done
done

if [[ -n $deb ]]; then
  field=$(dpkg-deb -f "$deb" Version)
  [[ $field == "$version" ]] || fail "$deb has Version $field, not $version"
  [[ $(basename "$deb") == skelmir_"$version"_*.deb ]] || fail "$deb is not named for $version"
fi
if [[ -n $zip ]]; then
  [[ $(basename "$zip") == "skelmir-plugin-win32-$version.zip" ]] || fail "$zip is not skelmir-plugin-win32-$version.zip"
  unzip -p "$zip" README.txt | grep -q "^Skelmir $version:" || fail "$zip: README.txt is not of $version"
fi

echo "version $version: $failures failed"
((failures == 0))

#!/bin/sh
# Regenerates data/brimlow.dic, data/BRIMLOW.DIX and data/WORDLIST-LICENSE.txt from the common
# English words of the scowl Debian package: its english-words and american-words lists of
# levels 10 to 50, lower-case a-z words of 3 to 7 letters only. Proper names and
# abbreviations are in lists of their own, which are not read; capitals, apostrophes and
# accented letters drop out with the filter.
# makedict is built on its own with CMake in a temporary directory.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
levels="10 20 35 40 50"
lists="english-words american-words"
scowl=/usr/share/dict/scowl

if [ ! -d "$scowl" ]; then
  if ! apt-cache show scowl >/dev/null 2>&1; then apt-get update; fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y scowl
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
cmake -S "$repo/tools/makedict" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target makedict >/dev/null

files=""
for list in $lists; do
  for level in $levels; do
    files="$files $scowl/$list.$level"
  done
done
# The lists are UTF-8; in the C locale an accented letter is never in [a-z].
# shellcheck disable=SC2086
cat $files | LC_ALL=C grep -E '^[a-z]{3,7}$' | LC_ALL=C sort -u >"$work/words.txt"
"$build/makedict" "$work/words.txt" "$repo/data"

{
  echo "The dictionary brimlow.dic and its index BRIMLOW.DIX are built from SCOWL (Spell"
  echo "Checker Oriented Word Lists) as packaged by Debian (scowl $(dpkg-query -W -f='${Version}' scowl))."
  echo "Lists used, from $scowl/:"
  for list in $lists; do echo "  $list.{$(echo $levels | tr ' ' ',')}"; done
  echo "Only lower-case words of 3 to 7 letters a-z were kept, upper-cased."
  echo
  echo "The word list's copyright and licence notice follows (/usr/share/doc/scowl/copyright)."
  echo
  cat /usr/share/doc/scowl/copyright
} >"$repo/data/WORDLIST-LICENSE.txt"

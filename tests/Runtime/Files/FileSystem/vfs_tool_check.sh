#!/usr/bin/env bash
# Checks the file system from outside with vfs-tool: a listing matches `ls -A`
# minus the ignored names, and a file moved disk -> mem:/ -> disk is unchanged.
set -euo pipefail
tool=$1
base=${ORVEX_TEST_TMP:-/tmp}
mkdir -p "$base"
dir=$(mktemp -d "$base/vfs-tool.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/tree" "$dir/tree/.git" "$dir/tree/CVS" "$dir/tree/sub"
touch "$dir/tree/a.txt" "$dir/tree/notes.txt~" "$dir/tree/.hidden" "$dir/tree/B file" "$dir/tree/sub/x"
expected=$(ls -A "$dir/tree" | grep -v -e '^\.' -e '^[cC][vV][sS]$' -e '~$' | sort)
actual=$("$tool" ls "$dir/tree" | sed 's|/$||' | sort)
if [ "$expected" != "$actual" ]; then
  echo "listing differs"; echo "expected:"; echo "$expected"; echo "actual:"; echo "$actual"; exit 1
fi
head -c 100000 /dev/urandom > "$dir/payload"
cp "$dir/payload" "$dir/original"
"$tool" mv "$dir/payload" mem:/stage/payload + mv mem:/stage/payload "$dir/back"
test ! -e "$dir/payload"
cmp "$dir/original" "$dir/back"
echo "vfs-tool check passed"

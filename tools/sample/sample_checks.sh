#!/bin/sh
# Checks of the sample game's writer from outside:
#   sample_checks.sh <sample-data> <player> <serialized_dump.py> <source folder> [<assemblies folder>]
# - two runs write byte-identical files;
# - "/" and the source tree are refused as output folders;
# - the AudioManager is written at local id 4 (its reset values, 40 bytes) and
#   the MonoManager at local id 6;
# - the python reader lists the scene's classes in "level0" and refuses a
#   truncated file;
# - with --type-trees the files carry type trees, read back byte for byte,
#   pass the python checks and still play;
# - a variant whose level0 holds a shader without a fragment program plays,
#   and the player names it: "Unsupported: '<name>' - Setting to default
#   shader.";
# - given the folder of the two assemblies, the type-tree variant is written
#   with them in its Managed/ (so with the Spinner's fields and their type
#   tree) and passes the same checks;
# - -force-vulkan starts the Vulkan device the data lists, and -force-glcore
#   is refused with the overriding option named.
set -eu
tool="$1"
player="$2"
reader="$3"
source="$4"
assemblies="${5:-}"
work="${ORVEX_TEST_TMP:-/tmp}/sample-checks.$$"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "sample check failed: $1"
    exit 1
}

"$tool" "$work/a" >"$work/a.out"
"$tool" "$work/b" >/dev/null
for file in globalgamemanagers globalgamemanagers.assets level0 sharedassets0.assets; do
    cmp "$work/a/Sample_Data/$file" "$work/b/Sample_Data/$file" || fail "two runs wrote different $file"
done
echo "two runs wrote the same bytes"

for refused in / "$source"; do
    status=0
    "$tool" "$refused" >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "the output folder $refused was not refused (exit $status)"
done
echo "/ and the source tree are refused"

python3 "$reader" dump "$work/a/Sample_Data/globalgamemanagers" | grep -q ' path-id 4 AudioManager .* size 40$' ||
    fail "no AudioManager of 40 bytes at local id 4"
python3 "$reader" dump "$work/a/Sample_Data/globalgamemanagers" | grep -q ' path-id 6 MonoManager ' ||
    fail "no MonoManager at local id 6"
echo "the AudioManager is written at local id 4 and the MonoManager at local id 6"

classes="$(python3 "$reader" dump "$work/a/Sample_Data/level0" | sed -n 's/^  path-id [0-9]* \([A-Za-z]*\) .*/\1/p' | sort -u | tr '\n' ' ')"
for class in GameObject Transform Camera Light MeshFilter MeshRenderer MonoBehaviour; do
    case " $classes" in *" $class "*) ;; *) fail "level0 has no $class (it has: $classes)" ;; esac
done
echo "level0 lists $classes"

head -c 600 "$work/a/Sample_Data/level0" >"$work/truncated"
status=0
python3 "$reader" dump "$work/truncated" >"$work/truncated.out" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q '^error: ' "$work/truncated.out" || fail "the python reader did not refuse a truncated file"
echo "the python reader refuses a truncated file"

if [ -n "$assemblies" ]; then
    mkdir -p "$work/t/Sample_Data/Managed"
    cp -f "$assemblies/OrvexEngine.dll" "$assemblies/Assembly-CSharp.dll" "$work/t/Sample_Data/Managed/"
fi
"$tool" --type-trees "$work/t" >/dev/null
python3 "$reader" dump "$work/t/Sample_Data/level0" >"$work/t.dump"
grep -q 'type-trees 1' "$work/t.dump" || fail "no type trees with --type-trees"
if [ -n "$assemblies" ]; then
    for field in 'float degreesPerSecond' 'string label' 'int turns' 'Vector3f axis'; do
        grep -q "^ *$field " "$work/t.dump" || fail "the behaviour's type tree has no $field"
    done
fi
"$tool" --verify "$work/t/Sample_Data"
python3 "$reader" check-sample "$work/t/Sample_Data"
ln -f "$player" "$work/t/Sample" 2>/dev/null || cp -f "$player" "$work/t/Sample"
# The runtime extension library lies beside the player, as in a shipped game.
cp -f "$(dirname "$player")/libOrvexMonoExt.so" "$work/t/"
"$(dirname "$0")/play_sample.sh" "$work/t" 3 >"$work/t.log" 2>&1 || { cat "$work/t.log"; fail "the type-tree variant did not play"; }
echo "the type-tree variant reads back, checks and plays${assemblies:+ (with the script's fields)}"

"$tool" --unsupported-shader "$work/u" >/dev/null
ln -f "$player" "$work/u/Sample" 2>/dev/null || cp -f "$player" "$work/u/Sample"
cp -f "$(dirname "$player")/libOrvexMonoExt.so" "$work/u/"
"$(dirname "$0")/play_sample.sh" "$work/u" 2 >"$work/u.log" 2>&1 || { cat "$work/u.log"; fail "the unsupported-shader variant did not play"; }
grep -q "^WARNING: Shader Unsupported: 'Orvex/Sample Unsupported' - Setting to default shader\.$" "$work/u.log" ||
    { cat "$work/u.log"; fail "the player did not report the unsupported shader"; }
echo "the unsupported-shader variant plays and names the shader"

# The data names the graphics APIs it is built for: -force-vulkan starts the
# Vulkan device without the build list's refusal; a renderer the data is not
# built for is refused, and the refusal names the option that overrides it.
# The batch-mode player does not quit by itself: it is ended once its scene
# is loaded (the device came up before it), or after a minute.
(cd "$work/u" && exec ./Sample -batchmode -force-vulkan -logfile - >"$work/vulkan.log" 2>&1) &
pid=$!
waited=0
while [ "$waited" -lt 600 ] && kill -0 "$pid" 2>/dev/null && ! grep -q '^UnloadTime: ' "$work/vulkan.log"; do
    sleep 0.1
    waited=$((waited + 1))
done
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
grep -q "^Forcing GfxDevice: Vulkan$" "$work/vulkan.log" && ! grep -q "was not built from editor" "$work/vulkan.log" ||
    { cat "$work/vulkan.log"; fail "-force-vulkan was refused though the data is built for Vulkan"; }
status=0
(cd "$work/u" && exec timeout 20 ./Sample -batchmode -force-glcore -logfile - >"$work/glcore.log" 2>&1) || status=$?
[ "$status" -eq 1 ] && grep -q "^Add -force-gfx-without-build to the command line to start it anyway$" "$work/glcore.log" ||
    { cat "$work/glcore.log"; fail "-force-glcore was not refused with the overriding option named (exit $status)"; }
echo "-force-vulkan starts the device the data is built for; -force-glcore is refused, naming -force-gfx-without-build"

#!/usr/bin/env bash
# Damages copies of the sample game's data folder and runs the player on each
# as "Sample -batchmode -nographics -logfile -" (and, for the files a window
# needs, as "Sample -logfile -" in a window on an Xvfb of its own): every
# case must end with its exit code and a log line that names the damaged file
# and the cause.
#   damaged_data_test.sh <sample folder>
# A player that keeps running (the damage is not fatal) gets SIGTERM once its
# line is in, or after a minute, and must then end its quit sequence with 0.
set -uo pipefail
failures=0
sample=$1
mkdir -p "${ORVEX_TEST_TMP:-/tmp}" && dir=$(mktemp -d "${ORVEX_TEST_TMP:-/tmp}/damaged-data.XXXXXX") || exit 1
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
# How the player runs: in batch mode, or in a window (window_mode).
player_args=(-batchmode -nographics -logfile -)
wait_extra=1

# Whether a process has a handler for SIGTERM (signal 15: bit 14 of the
# caught-signal mask the kernel shows).
catches_term() {
    local mask
    mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
    [ -n "$mask" ] && [ $(((16#$mask >> 14) & 1)) -eq 1 ]
}

# copy_sample <folder>: a copy of the sample whose data folder is its own
# (every damage is made in there) and whose player and libraries beside it
# are hard links to the sample's (the player alone is most of the folder);
# copied where the two folders are on different file systems.
copy_sample() {
    mkdir "$1" && cp -a "$sample/Sample_Data" "$1/" || return 1
    local file
    for file in "$sample"/*; do
        [ "$(basename "$file")" = Sample_Data ] && continue
        ln "$file" "$1/" 2>/dev/null || cp -a "$file" "$1/" || return 1
    done
}

# run_case <name> <expected exit code> <line pattern (grep -E)> <damage...>
# The damage runs in the copy's folder; the pattern may use @DATA@ for the
# copy's data folder.
run_case() {
    local name=$1 expected=$2 pattern=$3
    shift 3
    local copy="$dir/$name"
    copy_sample "$copy"
    (cd "$copy" && "$@")
    pattern=${pattern//@DATA@/$copy/Sample_Data}
    local log="$copy/log.txt"
    (cd "$copy" && exec ./Sample "${player_args[@]}" >"$log" 2>&1) &
    local pid=$! waited=0
    while [ "$waited" -lt 600 ] && kill -0 "$pid" 2>/dev/null && ! grep -qE "$pattern" "$log"; do
        sleep 0.1
        waited=$((waited + 1))
    done
    # The signal goes once the player's loop takes it (its quit sequence
    # runs on it), not while it still starts: on a loaded machine its line
    # can come long before.
    while [ "$waited" -lt 600 ] && kill -0 "$pid" 2>/dev/null && ! catches_term "$pid"; do
        sleep 0.1
        waited=$((waited + 1))
    done
    # A player still running after its line gets a moment to log more (in a
    # window: frames enough to show whether a failure repeats every frame).
    if kill -0 "$pid" 2>/dev/null; then
        sleep "$wait_extra"
        kill -TERM "$pid" 2>/dev/null
    fi
    wait "$pid"
    local code=$?
    if [ "$code" -ne "$expected" ]; then
        echo "FAIL $name: exit code $code, expected $expected" >&2
        failures=$((failures + 1))
    fi
    if ! grep -qE "$pattern" "$log"; then
        echo "FAIL $name: no line matching: $pattern" >&2
        failures=$((failures + 1))
    fi
    if [ "$code" -ne "$expected" ] || ! grep -qE "$pattern" "$log"; then
        sed 's/^/    /' "$log" >&2
    else
        echo "ok $name"
    fi
}

run_case missing-level0 1 "'@DATA@/level0' is missing" rm Sample_Data/level0
run_case empty-data-folder 1 "'@DATA@/globalgamemanagers' is missing" sh -c 'rm -rf Sample_Data/*'
run_case text-as-level0 0 "'level0': it is not a serialized file" \
    sh -c 'printf "using System;\nclass Spinner : MonoBehaviour {}\n" >Sample_Data/level0'
# A cut-off file names itself and the offset, and its loader's text is printed
# once.
run_case truncated-globalgamemanagers 1 \
    "'globalgamemanagers': the file is truncated; reading failed at offset 2000, its header needs [0-9]+ bytes" \
    truncate -s 2000 Sample_Data/globalgamemanagers
# A cut-off file the scene's preload list reads from (the extra built-in
# resources with the cube's material) names itself; the game runs on.
run_case truncated-globalgamemanagers-assets 1 \
    "Failed to load 'globalgamemanagers.assets': the file is truncated" \
    truncate -s 300 Sample_Data/globalgamemanagers.assets
run_case missing-globalgamemanagers-assets 1 "Failed to load 'globalgamemanagers.assets': the file is missing." \
    rm Sample_Data/globalgamemanagers.assets
run_case truncated-extra-resources 0 \
    "'resources/orvex_builtin_extra': the file is truncated; reading failed at offset 3000, its header needs [0-9]+ bytes" \
    truncate -s 3000 Sample_Data/Resources/orvex_builtin_extra
# count_lines <case> <expected count> <fixed text>
count_lines() {
    local count
    count=$(grep -cF "$3" "$dir/$1/log.txt")
    if [ "$count" -ne "$2" ]; then
        echo "FAIL $1: '$3' logged $count times, expected $2" >&2
        failures=$((failures + 1))
    fi
}
count_lines truncated-globalgamemanagers 1 "PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings"
count_lines truncated-globalgamemanagers 1 "Failed to load PlayerSettings (internal index #0)."
# The script of the scene has no class without its assembly: the line names
# both, once.
run_case missing-game-assembly 0 \
    "The script class 'Sample.Spinner' cannot be found: its assembly 'Managed/Assembly-CSharp.dll' is missing" \
    rm Sample_Data/Managed/Assembly-CSharp.dll
count_lines missing-game-assembly 1 "The script class 'Sample.Spinner' cannot be found"
# An assembly the runtime refuses says why, then that its class is not there.
run_case refused-game-assembly 0 \
    "The script class 'Sample.Spinner' cannot be found: its assembly 'Managed/Assembly-CSharp.dll' failed to load" \
    sh -c 'printf "not an assembly" >Sample_Data/Managed/Assembly-CSharp.dll'
if ! grep -qE "Failed loading assembly Managed/Assembly-CSharp.dll: .+" "$dir/refused-game-assembly/log.txt"; then
    echo "FAIL refused-game-assembly: no image-open status text" >&2
    failures=$((failures + 1))
fi
# A behaviour whose class is not there reads none of its stored fields: no
# layout line follows the class's.
for name in missing-game-assembly refused-game-assembly; do
    for line in "has a different serialization layout" "Did you #ifdef"; do
        count_lines "$name" 0 "$line"
    done
done

# The game script, changed against the data: built into the copy's
# Assembly-CSharp.dll from the sample's Spinner.cs through a sed expression.
spinner_source="$(cd "$(dirname "$0")/../.." && pwd)/tools/sample/Spinner.cs"
rebuild_script() {
    sed "$1" "$spinner_source" >changed.cs &&
        mcs -nologo -warn:0 -target:library -out:Sample_Data/Managed/Assembly-CSharp.dll \
            -r:Sample_Data/Managed/OrvexEngine.dll changed.cs
}
if command -v mcs >/dev/null; then
    # A class the assembly does not hold (another namespace) is named, and
    # no layout line follows from it.
    run_case renamed-script-class 0 \
        "The script class 'Sample.Spinner' cannot be found in its assembly 'Managed/Assembly-CSharp.dll'." \
        rebuild_script 's/^namespace Sample$/namespace Other/'
    count_lines renamed-script-class 1 "The script class 'Sample.Spinner' cannot be found"
    count_lines renamed-script-class 0 "has a different serialization layout"
    # One serialized field more than the data: the corrupted-file text, then
    # the behaviour, its class and the byte counts.
    run_case script-with-extra-field 0 \
        "The behaviour on 'Cube' with script class 'Sample.Spinner' reads [0-9]+ bytes, its stored data holds [0-9]+: the script has serialized fields the data does not." \
        rebuild_script 's/^\( *\)public Vector3 axis = .*$/&\n\1public int extra = 5;/'
    grep -qF "is corrupted! Remove it and launch orvex again!" "$dir/script-with-extra-field/log.txt" || {
        echo "FAIL script-with-extra-field: no corrupted-file line" >&2
        failures=$((failures + 1))
    }
else
    echo "no mcs: the changed-script cases are left out" >&2
fi

# The scene's shared-assets file, missing or damaged, names itself; the game
# runs on without its assets.
run_case missing-shared-assets 0 "Failed to load 'sharedassets0.assets': the file is missing." \
    rm Sample_Data/sharedassets0.assets
run_case truncated-shared-assets 0 \
    "Failed to load 'sharedassets0.assets': the file is truncated; reading failed at offset 100, its header needs [0-9]+ bytes" \
    truncate -s 100 Sample_Data/sharedassets0.assets
run_case text-as-shared-assets 0 "Failed to load 'sharedassets0.assets': it is not a serialized file" \
    sh -c 'printf "not serialized data, only a line of text long enough for a header\n" >Sample_Data/sharedassets0.assets'
count_lines missing-shared-assets 1 "Failed to load 'sharedassets0.assets'"
# Random bytes from offset 200 (inside the object table): the loader's line,
# then one line with the object, where its entry starts and what was expected.
run_case random-bytes-shared-assets 0 \
    "^'sharedassets0.assets': object 2 of [0-9]+ \(path id -?[0-9]+, at offset 200\): its data is [0-9]+ bytes from offset [0-9]+, expected to end by offset [0-9]+ \(the end of the object data\)\.$" \
    python3 -c 'import random, sys
random.seed(7)
with open("Sample_Data/sharedassets0.assets", "r+b") as f:
    size = f.seek(0, 2)
    f.seek(200)
    f.write(bytes(random.randrange(256) for _ in range(size - 200)))'
if [ "$(grep -A1 -F "Unknown error occurred while loading 'sharedassets0.assets'." \
    "$dir/random-bytes-shared-assets/log.txt" | sed -n 2p | cut -c1-32)" != "'sharedassets0.assets': object 2" ]; then
    echo "FAIL random-bytes-shared-assets: the cause does not follow the loader's line" >&2
    failures=$((failures + 1))
fi
# A damaged object of a file that still reads names itself, the file and
# the damage once; the game runs on with it repaired or without it. The
# objects are found through the outside reader's object table.
dump_tool="$(cd "$(dirname "$0")/../.." && pwd)/tools/serialized/serialized_dump.py"
# damage_object <file> <class> <python statement on bytearray d, object start
# s and end e, run for each object of the class until it sets done>
damage_object() {
    python3 - "$dump_tool" "$@" <<'PY'
import re, subprocess, sys
tool, path, cls, statement = sys.argv[1:5]
dump = subprocess.run([sys.executable, tool, "dump", path], capture_output=True, text=True, check=True).stdout
base = int(re.search(r"data-offset (\d+)", dump).group(1))
d = bytearray(open(path, "rb").read())
done = False
for start, size in re.findall(r"path-id -?\d+ %s start (\d+) size (\d+)" % cls, dump):
    s = base + int(start)
    e = s + int(size)
    exec(statement)
    if done:
        break
else:
    sys.exit("no %s object in %s took the damage" % (cls, path))
open(path, "wb").write(d)
PY
}
# The ground mesh's stored bounds (the 6 floats before its usage flags and
# two empty baked collision arrays; its name first) with a NaN centre.
run_case nan-mesh-bounds 0 \
    "^corrupt mesh 'Ground' in '[^']*sharedassets0\.assets': its bounds are not finite; they are recomputed$" \
    damage_object Sample_Data/sharedassets0.assets Mesh \
    'done = d[s:s + 10] == b"\x06\x00\x00\x00Ground"
if done: d[e - 32:e - 28] = b"\x00\x00\xc0\x7f"'
count_lines nan-mesh-bounds 1 "corrupt mesh 'Ground'"
# The ground's mesh filter (its game object, then the shared file's mesh 6)
# names a path id the shared file does not hold.
run_case missing-mesh-reference 0 \
    "'[^']*level0': the MeshFilter of path id -?[0-9]+ refers to the object of path id 99 in '[^']*sharedassets0\.assets', which that file does not hold; the reference is none" \
    damage_object Sample_Data/level0 MeshFilter \
    'done = d[s + 12:s + 24] == bytes([1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0])
if done: d[s + 16] = 99'
count_lines missing-mesh-reference 1 "refers to the object of path id 99"

# The built-in resource files name themselves at start-up, once.
run_case missing-default-resources 0 "Failed to load 'library/orvex default resources': the file is missing." \
    rm "Sample_Data/Library/orvex default resources"
run_case missing-extra-resources 0 "Failed to load 'resources/orvex_builtin_extra': the file is missing." \
    rm Sample_Data/Resources/orvex_builtin_extra
count_lines missing-default-resources 1 "Failed to load 'library/orvex default resources'"

# In a window the draws need the built-in shaders: the file is named once and
# each failure that follows from it is logged once, not once a frame.
if command -v Xvfb >/dev/null; then
    # Xvfb writes its display number once it takes clients: the read waits
    # for that however long it takes.
    mkfifo "$dir/display"
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb=$!
    number=
    read -r number <"$dir/display" || { echo "FAIL: Xvfb did not start" >&2; failures=$((failures + 1)); }
    export DISPLAY=":${number:-}"
    player_args=(-logfile - -screen-width 320 -screen-height 240)
    wait_extra=3
    run_case window-missing-default-resources 0 \
        "Failed to load 'library/orvex default resources': the file is missing." \
        rm "Sample_Data/Library/orvex default resources"
    run_case window-truncated-default-resources 0 \
        "Failed to load 'library/orvex default resources': the file is truncated; reading failed at offset 4000" \
        truncate -s 4000 "Sample_Data/Library/orvex default resources"
    run_case window-missing-extra-resources 0 "Failed to load 'resources/orvex_builtin_extra': the file is missing." \
        rm Sample_Data/Resources/orvex_builtin_extra
    run_case window-missing-shared-assets 0 "Failed to load 'sharedassets0.assets': the file is missing." \
        rm Sample_Data/sharedassets0.assets
    for name in window-missing-default-resources window-truncated-default-resources; do
        count_lines "$name" 1 "Failed to load 'library/orvex default resources'"
        count_lines "$name" 1 "The resource Internal-ErrorShader.shader could not be loaded from the resource file!"
    done
    # The clear shader is asked for only when a clear is drawn (a partial
    # viewport); when it is, its line comes once.
    for name in window-missing-default-resources window-truncated-default-resources; do
        if [ "$(grep -cF "The resource Internal-Clear.shader could not be loaded from the resource file!" "$dir/$name/log.txt")" -gt 1 ]; then
            echo "FAIL $name: the clear shader's line logged more than once" >&2
            failures=$((failures + 1))
        fi
    done
    count_lines window-missing-extra-resources 1 "Failed to load 'resources/orvex_builtin_extra'"
    count_lines window-missing-extra-resources 1 "Unable to draw the splash screen. Shader Hidden/Internal-GUITexture is not found!"
    for name in window-missing-extra-resources window-missing-default-resources; do
        if [ "$(grep -cF "Unable to use Blit. Shader is not yet initialized!" "$dir/$name/log.txt")" -gt 1 ]; then
            echo "FAIL $name: 'Unable to use Blit' logged more than once" >&2
            failures=$((failures + 1))
        fi
    done
else
    echo "no Xvfb: the window cases are left out" >&2
fi

[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Damages copies of the sample game's data folder and runs the player on each
# as "Sample -batchmode -nographics -logfile -": every case must end with its
# exit code and a log line that names the damaged file and the cause.
#   damaged_data_test.sh <sample folder>
# A player that keeps running (the damage is not fatal) gets SIGTERM once its
# line is in, or after a minute, and must then end its quit sequence with 0.
set -uo pipefail
failures=0
sample=$1
mkdir -p "${ORVEX_TEST_TMP:-/tmp}" && dir=$(mktemp -d "${ORVEX_TEST_TMP:-/tmp}/damaged-data.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT

# run_case <name> <expected exit code> <line pattern (grep -E)> <damage...>
# The damage runs in the copy's folder; the pattern may use @DATA@ for the
# copy's data folder.
run_case() {
    local name=$1 expected=$2 pattern=$3
    shift 3
    local copy="$dir/$name"
    cp -a "$sample" "$copy"
    (cd "$copy" && "$@")
    pattern=${pattern//@DATA@/$copy/Sample_Data}
    local log="$copy/log.txt"
    (cd "$copy" && exec ./Sample -batchmode -nographics -logfile - >"$log" 2>&1) &
    local pid=$! waited=0
    while [ "$waited" -lt 600 ] && kill -0 "$pid" 2>/dev/null && ! grep -qE "$pattern" "$log"; do
        sleep 0.1
        waited=$((waited + 1))
    done
    # A player still running after its line gets a moment to log more.
    if kill -0 "$pid" 2>/dev/null; then
        sleep 1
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

[ "$failures" -eq 0 ]

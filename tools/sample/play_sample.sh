#!/bin/sh
# Plays the sample game once in batch mode and checks its log:
#   play_sample.sh <sample folder> [seconds]
# runs "<folder>/Sample -batchmode -nographics -logfile -" from the folder
# and ends it with SIGTERM: with the game's assemblies once the script's third
# Update line is in (waiting up to a minute for it on a slow machine), without
# them after the given seconds (default 3); one that ignores the signal is
# killed after another minute and fails. The signal closes the batch window
# and the quit sequence runs, since the game has no
# way yet to quit by itself. Succeeds when the player exits 0 and the log has
# "Initialize engine version: " and the scene load's "UnloadTime: ... ms",
# and no "Could not produce class with ID" and no "Failed to load" line; with
# the assemblies beside the data ("Sample_Data/Managed") also the runtime's
# "Mono path[0] = " line, the engine and game assembly loads and the script
# manager's "- Completed reload, in ... seconds", and the game script's lines:
# "Spinner: OnApplicationPause False" and "Spinner: OnApplicationFocus True"
# once the first scene is in, "Spinner: Start", its serialized fields with the
# values the sample writer stored (not the script's defaults), the cube's
# default material loaded from "Resources/orvex_builtin_extra" with its
# shader and its white "_Color", "Spinner: Update 0" to 2, then from the signal's quit sequence "Spinner:
# OnApplicationQuit" before "Spinner: OnDisable" and "Spinner: OnDestroy".
set -u
folder="$1"
seconds="${2:-3}"
logfile="$(mktemp)"
trap 'rm -f "$logfile"' EXIT
(cd "$folder" && exec ./Sample -batchmode -nographics -logfile - >"$logfile" 2>&1) &
pid=$!
# Whether the player still runs (an ended one that was not waited for yet is
# a zombie, which a signal test still finds).
running() {
    state="$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1)"
    [ -n "$state" ] && [ "$state" != Z ]
}
# With the game's assemblies the script's third frame ends the run (a slow
# machine, a sanitizer build or a loaded test run, gets up to a minute for
# it); without them nothing in the log marks a frame, so the run lasts the
# given seconds.
if [ -d "$folder/Sample_Data/Managed" ]; then
    waited=0
    while [ "$waited" -lt 600 ] && running && ! grep -q '^Spinner: Update 2$' "$logfile"; do
        sleep 0.1
        waited=$((waited + 1))
    done
else
    sleep "$seconds"
fi
kill -TERM "$pid" 2>/dev/null
# A player that does not quit on the signal is ended after a minute.
waited=0
while [ "$waited" -lt 600 ] && running; do
    sleep 0.1
    waited=$((waited + 1))
done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
status=$?
log="$(cat "$logfile")"
printf '%s\n' "$log"
failed=0
check() {
    echo "play: $1" >&2
    failed=1
}
[ "$status" -eq 0 ] || check "the player ended with exit code $status, not 0"
printf '%s\n' "$log" | grep -q 'Initialize engine version: ' || check 'no "Initialize engine version: " line'
printf '%s\n' "$log" | grep -Eq 'UnloadTime: [0-9]+\.[0-9]+ ms' || check 'no "UnloadTime: ... ms" line: the scene did not load'
if [ -d "$folder/Sample_Data/Managed" ]; then
    printf '%s\n' "$log" | grep -q "^Mono path\[0\] = '" || check 'no "Mono path[0] = " line'
    for assembly in OrvexEngine.dll Assembly-CSharp.dll; do
        printf '%s\n' "$log" | grep -q "^Loading .*/Managed/$assembly into Orvex Child Domain" ||
            check "no load line of $assembly"
    done
    printf '%s\n' "$log" | grep -Eq -- '- Completed reload, in +[0-9]+\.[0-9]+ seconds' ||
        check 'no "- Completed reload, in ... seconds" line'
fi
# The game script runs: the pause and focus messages after the first scene
# loaded, its Start line, its serialized fields as
# tools/sample/SampleData.cpp writes them, the default material, its first
# three Update lines, then
# the quit message ahead of the shut-down's disable and destroy, in this order.
if [ -d "$folder/Sample_Data/Managed" ]; then
    fields='Spinner: fields degreesPerSecond=45 label=sample turns=7 axis=(0, 1, 0)'
    material='Spinner: material Default-Material shader Orvex/Default Lit _Color=(1, 1, 1, 1)'
    expected="$(printf '%s\n' 'Spinner: OnApplicationPause False' 'Spinner: OnApplicationFocus True' \
        'Spinner: Start' "$fields" "$material" 'Spinner: Update 0' 'Spinner: Update 1' 'Spinner: Update 2' \
        'Spinner: OnApplicationQuit' 'Spinner: OnDisable' 'Spinner: OnDestroy')"
    got="$(printf '%s\n' "$log" | grep '^Spinner: ')"
    [ "$got" = "$expected" ] ||
        check "the game script's lines are not pause, focus, Start, its fields, the default material, Update 0-2, quit, disable and destroy in order (got: $got)"
fi
if printf '%s\n' "$log" | grep -q 'Could not produce class with ID'; then
    check 'the player met a class it cannot produce'
fi
if printf '%s\n' "$log" | grep -q 'could not be loaded from the resource file'; then
    check 'a built-in resource did not load from "Library/orvex default resources"'
fi
if printf '%s\n' "$log" | grep -q 'Failed to load'; then
    check 'a "Failed to load" line'
fi
[ "$failed" -eq 0 ] && echo "play: $folder/Sample played the sample game and quit on SIGTERM"
exit "$failed"

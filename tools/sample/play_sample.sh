#!/bin/sh
# Plays the sample game once in batch mode and checks its log:
#   play_sample.sh <sample folder> [seconds]
# runs "<folder>/Sample -batchmode -nographics -logfile -" from the folder
# and ends it with SIGTERM after the given seconds (default 3): the signal
# closes the batch window and the quit sequence runs, since the game has no
# way yet to quit by itself. Succeeds when the player exits 0 and the log has
# "Initialize engine version: " and the scene load's "UnloadTime: ... ms",
# and no "Could not produce class with ID" and no "Failed to load" line; with
# the assemblies beside the data ("Sample_Data/Managed") also the runtime's
# "Mono path[0] = " line, the engine and game assembly loads and the script
# manager's "- Completed reload, in ... seconds", and the game script's
# "Spinner: Start" followed by "Spinner: Update 0", "1" and "2", each once
# and in that order.
set -u
folder="$1"
seconds="${2:-3}"
log="$(cd "$folder" && timeout --preserve-status -s TERM "$seconds" ./Sample -batchmode -nographics -logfile - 2>&1)"
status=$?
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
    previous=0
    for line in 'Spinner: Start' 'Spinner: Update 0' 'Spinner: Update 1' 'Spinner: Update 2'; do
        count="$(printf '%s\n' "$log" | grep -cx "$line")"
        at="$(printf '%s\n' "$log" | grep -nx "$line" | head -n 1 | cut -d: -f1)"
        if [ "$count" -ne 1 ]; then
            check "\"$line\" appears $count times, not once"
        elif [ "$at" -le "$previous" ]; then
            check "\"$line\" comes before the line that should precede it"
        else
            previous="$at"
        fi
    done
fi
if printf '%s\n' "$log" | grep -q 'Could not produce class with ID'; then
    check 'the player met a class it cannot produce'
fi
if printf '%s\n' "$log" | grep -q 'Failed to load'; then
    check 'a "Failed to load" line'
fi
[ "$failed" -eq 0 ] && echo "play: the sample played and quit on SIGTERM"
exit "$failed"

#!/usr/bin/env bash
# Runs copies of the sample game with the command-line options a user meets
# first and checks what they do from outside:
#   player_options_test.sh <sample folder>
# - "-single-instance" in batch mode: a second copy beside a running one ends
#   with 0 and one line saying why;
# - "-stackTraceLogType None" holds over the data's player settings: plain
#   log messages carry no source line;
# - "-cleanedLogFile": each logged message once, followed by one blank line;
# - a script's Debug.Log carries the script's stack and its file and line
#   (the data's stack-trace kind "script only"), and none with
#   "-stackTraceLogType None".
set -uo pipefail
failures=0
sample=$(cd "$1" && pwd) || exit 1
spinner="$(cd "$(dirname "$0")/../.." && pwd)/tools/sample/Spinner.cs"
mkdir -p "${ORVEX_TEST_TMP:-/tmp}" && dir=$(mktemp -d "${ORVEX_TEST_TMP:-/tmp}/player-options.XXXXXX") || exit 1
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
cp -a "$sample" "$dir/game"
cd "$dir/game" || exit 1

fail() {
    echo "FAIL $1" >&2
    [ -n "${2:-}" ] && sed 's/^/    /' "$2" >&2
    failures=$((failures + 1))
}

# wait_for <log> <fixed text> <pid>: while the player runs, however long
# its start takes on a loaded machine (the test's time-out bounds a player
# that never gets there); true once the text is in the log.
wait_for() {
    touch "$1"
    while kill -0 "$3" 2>/dev/null && ! grep -qF "$2" "$1"; do
        sleep 0.1
    done
    grep -qF "$2" "$1"
}

# second_copy <log> <player arguments...>: a second copy beside the first,
# which must end by itself, without playing, with 0.
second_copy() {
    local log=$1 pid code
    shift
    ./Sample "$@" >"$log" 2>&1 &
    pid=$!
    pids+=("$pid")
    if wait_for "$log" "Spinner: Update 0" "$pid"; then
        kill -TERM "$pid" 2>/dev/null
    fi
    wait "$pid"
    code=$?
    [ "$code" -eq 0 ] || fail "$label second copy: exit code $code, expected 0" "$log"
    grep -qF "Another instance of this game is running (-single-instance): this one ends." "$log" ||
        fail "$label second copy: no line saying another instance runs" "$log"
    ! grep -qF "Spinner:" "$log" || fail "$label second copy: the game ran" "$log"
}

# stop <pid>: SIGTERM runs the quit sequence, which must end with 0.
stop() {
    kill -TERM "$1" 2>/dev/null
    wait "$1"
}

# The single-instance guard in batch mode, and the other options on the
# first copy's log.
./Sample -batchmode -nographics -logfile - -single-instance -stackTraceLogType None \
    -cleanedLogFile "$dir/cleaned.txt" >"$dir/first.txt" 2>&1 &
first=$!
pids+=("$first")
if ! wait_for "$dir/first.txt" "Spinner: Update 2" "$first"; then
    fail "first copy: no 'Spinner: Update 2'" "$dir/first.txt"
else
    label="batch mode:" second_copy "$dir/second.txt" -batchmode -nographics -logfile - -single-instance
fi
stop "$first"
code=$?
[ "$code" -eq 0 ] || fail "first copy: exit code $code after SIGTERM, expected 0" "$dir/first.txt"

# The same in a window, on an Xvfb of its own.
if command -v Xvfb >/dev/null; then
    # Xvfb writes its display number once it takes clients: the read waits
    # for that however long it takes, and ends empty if Xvfb fails.
    mkfifo "$dir/display"
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=("$xvfb")
    number=
    read -r number <"$dir/display"
    if [ -z "$number" ]; then
        fail "window: Xvfb did not start" "$dir/xvfb.log"
    else
        export DISPLAY=":$number"
        window=(-logfile - -screen-width 320 -screen-height 240 -single-instance)
        ./Sample "${window[@]}" >"$dir/window-first.txt" 2>&1 &
        first=$!
        pids+=("$first")
        if ! wait_for "$dir/window-first.txt" "Spinner: Update 2" "$first"; then
            fail "window: first copy: no 'Spinner: Update 2'" "$dir/window-first.txt"
        else
            label="window:" second_copy "$dir/window-second.txt" "${window[@]}"
        fi
        stop "$first" || fail "window: first copy: exit code not 0 after SIGTERM" "$dir/window-first.txt"
        unset DISPLAY
    fi
else
    echo "no Xvfb: the window case is left out" >&2
fi

# The player settings load before the script manager's reload message; with
# "None" from the command line it carries no source line.
grep -qF -- "- Completed reload, in" "$dir/first.txt" || fail "first copy: no reload message" "$dir/first.txt"
! grep -qF "(Filename: ../../Runtime/Mono/MonoManager.cpp" "$dir/first.txt" ||
    fail "-stackTraceLogType None: a plain message still carries its source line" "$dir/first.txt"

# The cleaned log: the messages without source lines, each followed by one
# blank line, never two.
grep -qF -- "- Completed reload, in" "$dir/cleaned.txt" || fail "cleaned log: no reload message" "$dir/cleaned.txt"
! grep -qF "(Filename:" "$dir/cleaned.txt" || fail "cleaned log: a source line" "$dir/cleaned.txt"
awk 'prev == "" && $0 == "" && NR > 1 { bad = 1 } { prev = $0 } END { exit bad }' "$dir/cleaned.txt" ||
    fail "cleaned log: two blank lines in a row" "$dir/cleaned.txt"

# A script's log line: Spinner.cs with a Debug.Log in Start, built with its
# debug data.
if command -v mcs >/dev/null; then
    cp -a "$sample" "$dir/script"
    cd "$dir/script" || exit 1
    sed 's/^\( *\)Console.WriteLine("Spinner: Start");/&\n\1Debug.Log("Spinner says hello");/' "$spinner" >Logging.cs
    line=$(grep -n 'Debug.Log("Spinner says hello")' Logging.cs | cut -d: -f1)
    mcs -nologo -warn:0 -debug -target:library -out:Sample_Data/Managed/Assembly-CSharp.dll \
        -r:Sample_Data/Managed/OrvexEngine.dll Logging.cs || fail "Logging.cs does not build"
    for kind in data None; do
        args=(-batchmode -nographics -logfile -)
        [ "$kind" = data ] || args+=(-stackTraceLogType "$kind")
        ./Sample "${args[@]}" >"$dir/script-$kind.txt" 2>&1 &
        pid=$!
        pids+=("$pid")
        wait_for "$dir/script-$kind.txt" "Spinner: Update 0" "$pid" || fail "script ($kind): no frame" "$dir/script-$kind.txt"
        stop "$pid" || fail "script ($kind): exit code not 0" "$dir/script-$kind.txt"
    done
    # The message, the script's frame (no engine frames but the log call),
    # a blank, and the script's file and line.
    expected="Spinner says hello
OrvexEngine.Debug:Log(Object)
Sample.Spinner:Start() (at $dir/script/Logging.cs:$line)
 
(Filename: $dir/script/Logging.cs Line: $line)"
    grep -qzF "$expected" "$dir/script-data.txt" ||
        fail "Debug.Log: no script stack, file and line (line $line of Logging.cs)" "$dir/script-data.txt"
    # Engine messages of the same kind keep their own source line.
    grep -qF "(Filename: ../../Runtime/Mono/MonoManager.cpp Line: " "$dir/script-data.txt" ||
        fail "engine messages lost their source line" "$dir/script-data.txt"
    grep -qzF "Spinner says hello
Spinner: fields" "$dir/script-None.txt" || fail "Debug.Log with None: not the message alone" "$dir/script-None.txt"
else
    echo "no mcs: the script log case is left out" >&2
fi

[ "$failures" -eq 0 ] && echo "ok player options"
[ "$failures" -eq 0 ]

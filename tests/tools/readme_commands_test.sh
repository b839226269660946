#!/usr/bin/env bash
# Runs every example command of the README, as written, against this build:
#   readme_commands_test.sh <source folder> <build folder> <plain flavour: 1|0>
#
# The examples are the lines of the fenced blocks that follow a line
# "<!-- readme-check -->" in README.md (a trailing "  # ..." is a comment;
# tools/test and tools/play themselves are in no such block). They are
# written for the folder tools/play builds, build/play; here "build/play/"
# stands for a fresh copy of this build's player, tools and sample game (hard
# links where the file system allows), so nothing the examples write reaches
# the build. Each block runs as one shell script would, as a reader pastes it
# into one shell: from a folder that stands for the source folder (its
# entries linked, with build/play the copy), as written, its lines one after
# another in one shell, so a line's "cd" or variable holds for the lines
# after it:
#   - a line with -batchmode plays: it runs until the log the README says it
#     writes (standard output for "-logfile -" and -nolog, the file after
#     -logfile, ORVEX_LOG_FILE's, else <executable>_Data/output_log.txt) has
#     the sample script's third Update line, then gets SIGINT as Ctrl-C gives
#     it, and must quit with exit code 0;
#   - any other line must exit with 0.
# Skipped (exit 77) in the sanitizer flavours and where the sample game or
# its assemblies were not built.
set -u
source=$1
build=$2
plain=${3:-1}
readme=$source/README.md

if [ "$plain" != 1 ]; then
  echo "readme: the README's commands are checked in the plain test flavour only"
  exit 77
fi
if [ ! -x "$build/sample/Sample" ] || [ ! -d "$build/sample/Sample_Data/Managed" ]; then
  echo "readme: no sample game with its assemblies in $build: nothing to run the commands on"
  exit 77
fi

base=${ORVEX_TEST_TMP:-/tmp}
mkdir -p "$base"
work=$(mktemp -d "$base/readme-commands.XXXXXX")
trap 'rm -rf "$work"' EXIT
mirror=$work/build

# The copy of the build the examples see as build/play.
link_copy() { cp -al "$1" "$2" 2>/dev/null || cp -a "$1" "$2"; }
mkdir -p "$mirror/tools"
link_copy "$build/bin" "$mirror/bin"
link_copy "$build/sample" "$mirror/sample"
for folder in "$build"/tools/*/; do
  name=$(basename "$folder")
  mkdir -p "$mirror/tools/$name"
  find "$folder" -maxdepth 1 -type f -perm -u+x -exec sh -c 'cp -l "$1" "$2" 2>/dev/null || cp -a "$1" "$2"' _ {} "$mirror/tools/$name/" \;
done

# The folder the blocks start in: the source folder's entries, and
# build/play.
root=$work/root
mkdir -p "$root/build"
for entry in "$source"/* "$source"/.[!.]*; do
  [ -e "$entry" ] && [ "$(basename "$entry")" != build ] && ln -s "$entry" "$root/"
done
ln -s "$mirror" "$root/build/play"

# The example lines, one command a line, each block in a file of its own
# (commands.1, commands.2, ...).
commands=$work/commands
blocks=$(python3 - "$readme" "$commands" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
marked = False
inside = False
pending = ""
blocks = []
for line in lines:
    if not inside:
        if line.strip() == "<!-- readme-check -->":
            marked = True
        elif line.startswith("```") and marked:
            inside = True
            blocks.append([])
        elif line.strip():
            marked = False
        continue
    if line.startswith("```"):
        inside = marked = False
        continue
    text = re.sub(r"\s+#\s.*$", "", line).rstrip()
    if text.endswith("\\"):
        pending += text[:-1] + " "
        continue
    text = (pending + text).strip()
    pending = ""
    if text:
        blocks[-1].append(text)
with open(sys.argv[2], "w", encoding="utf-8") as every:
    for number, block in enumerate(blocks, 1):
        with open("%s.%d" % (sys.argv[2], number), "w", encoding="utf-8") as out:
            out.write("".join(text + "\n" for text in block))
        every.write("".join(text + "\n" for text in block))
print(len(blocks))
PY
)
count=$(grep -c . "$commands" || true)
if [ "$count" -eq 0 ]; then
  echo "readme: no <!-- readme-check --> blocks with commands in $readme"
  exit 1
fi

# Results, one line each, written from the blocks' shells.
results=$work/results
: >"$results"
fail() {
  echo "readme: FAILED: $1"
  echo failed >>"$results"
}
pass() {
  echo "readme: ok$1"
  echo passed >>"$results"
}

# Where a player command line writes its log, as the README says: "-" for
# standard output; a relative path is taken from the current folder.
log_of() {
  python3 - "$1" "$PWD" <<'PY'
import os, shlex, sys
words = shlex.split(sys.argv[1])
environment = {}
while words and "=" in words[0] and not words[0].startswith("-"):
    key, value = words.pop(0).split("=", 1)
    environment[key] = value
executable = words[0]
options = [w.lower() for w in words]
def value_after(name):
    i = options.index(name)
    following = words[i + 1] if i + 1 < len(words) else ""
    return "" if following.startswith("-") and following != "-" else following
log = ""
if "-nolog" in options:
    log = "-"
elif "-logfile" in options:
    log = value_after("-logfile")
if environment.get("ORVEX_LOG_FILE"):
    log = environment["ORVEX_LOG_FILE"]
if not log:
    stem = executable.rsplit(".", 1)[0] if "." in os.path.basename(executable) else executable
    log = stem + "_Data/output_log.txt"
if log != "-" and not os.path.isabs(log):
    log = os.path.join(sys.argv[2], log)
print(log)
PY
}

# Whether a process still runs (an ended one not waited for yet is a zombie,
# which kill -0 still finds).
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ]
}

run_player() {
  local line=$1 command=$2 out=$3
  local log
  log=$(log_of "$command")
  # Its own process group, so that the signal reaches the player even when
  # a shell stands between.
  setsid bash -c "$command" >"$out" 2>&1 </dev/null &
  local pid=$!
  local waited=0 where=$log
  [ "$log" = - ] && where=$out
  while [ "$waited" -lt 600 ] && running "$pid" && ! grep -qs '^Spinner: Update 2$' "$where"; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -INT -- "-$pid" 2>/dev/null
  waited=0
  while [ "$waited" -lt 600 ] && running "$pid"; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL -- "-$pid" 2>/dev/null
  wait "$pid"
  local status=$?
  if [ "$status" -ne 0 ]; then
    fail "$line: exited with $status"
    cat "$out"
    [ "$where" != "$out" ] && [ -f "$where" ] && cat "$where"
    return
  fi
  if ! grep -qs '^Spinner: Update 2$' "$where"; then
    fail "$line: no 'Spinner: Update 2' line in its log ($where, as the README says)"
    cat "$out"
    [ "$where" != "$out" ] && [ -f "$where" ] && cat "$where"
    return
  fi
  local shown=${where#"$work/"}
  [ "$where" = "$out" ] && shown="standard output"
  pass " (quit on SIGINT, log in $shown): $line"
}

# In the block's own shell, so that what the line changes (its folder, its
# variables) holds for the lines after it.
run_tool() {
  local line=$1 command=$2 out=$3
  local status=0
  eval "$command" >"$out" 2>&1 </dev/null || status=$?
  if [ "$status" -ne 0 ]; then
    fail "$line: exited with $status"
    cat "$out"
    return
  fi
  pass ": $line"
}

index=0
for number in $(seq "$blocks"); do
  block=$commands.$number
  (
    cd "$root" || exit 1
    while IFS= read -r line; do
      index=$((index + 1))
      command=$line
      out=$work/out.$number.$index
      case " $command " in
        *" -batchmode "*) run_player "$line" "$command" "$out" ;;
        *) run_tool "$line" "$command" "$out" ;;
      esac
    done <"$block"
  )
done

passed=$(grep -c '^passed$' "$results")
failed=$(grep -c '^failed$' "$results")
echo "readme: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -eq "$count" ]

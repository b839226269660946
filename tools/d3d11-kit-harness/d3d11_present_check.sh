#!/usr/bin/env bash
# The Direct3D 11 kit's present seen from outside: starts Xvfb on a free
# display number, runs the harness with --present (a 64 x 48 window whose back
# buffer is cleared to (0.25, 0.5, 1, 1) and presented), dumps the window with
# xwd and checks with ImageMagick's text output that its pixels read
# 64,128,255. Exits 77 (skipped) when Xvfb, xwd or convert is missing.
#   d3d11_present_check.sh <harness>
set -u
HARNESS=$1
for tool in Xvfb xwd convert; do
  command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
mkdir -p "${ORVEX_TEST_TMP:-/tmp}"
WORK=$(mktemp -d "${ORVEX_TEST_TMP:-/tmp}/d3d11present-XXXXXX")
XVFB_PID=""
HARNESS_PID=""
cleanup() {
  exec 7>&- 2>/dev/null
  [ -n "$HARNESS_PID" ] && kill "$HARNESS_PID" 2>/dev/null && wait "$HARNESS_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to descriptor 3;
# waited for as long as Xvfb runs, however long its start takes.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
number=""
while :; do
  number=$(tr -dc '0-9' <"$WORK/display" 2>/dev/null)
  [ -n "$number" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.05
done
[ -n "$number" ] || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
export DISPLAY=":$number"

# The harness presents until its input closes.
mkfifo "$WORK/input"
"$HARNESS" --present <"$WORK/input" >"$WORK/output" 2>&1 &
HARNESS_PID=$!
exec 7>"$WORK/input"
window=""
while :; do
  window=$(sed -n 's/^window \(0x[0-9a-f]*\)$/\1/p' "$WORK/output")
  [ -n "$window" ] && break
  kill -0 "$HARNESS_PID" 2>/dev/null || break
  sleep 0.05
done
[ -n "$window" ] || { echo "no window"; cat "$WORK/output"; exit 1; }
sleep 0.2
xwd -id "$window" -out "$WORK/window.xwd" || exit 1
convert "$WORK/window.xwd" txt:- >"$WORK/pixels.txt" || exit 1
total=$(grep -c '^[0-9]*,[0-9]*:' "$WORK/pixels.txt")
blue=$(grep -c '^[0-9]*,[0-9]*: (64,128,255)' "$WORK/pixels.txt")
echo "window $window: $blue of $total pixels read 64,128,255"
exec 7>&-
wait "$HARNESS_PID"
status=$?
HARNESS_PID=""
[ "$status" -eq 0 ] && [ "$total" -eq 3072 ] && [ "$blue" -eq "$total" ] && echo "present ok"

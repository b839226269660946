#!/usr/bin/env bash
# The player's main window seen from outside: starts Xvfb on a free display
# number (1280 x 1024, chosen by Xvfb), runs the window probe with an 800 x 600 windowed
# start-up resolution, and checks with xwininfo that the window named after
# the product has an 800 x 600 client area centred on the screen, and that
# the preference store holds the width under its hashed value name.
# Exits 77 (skipped) when Xvfb or xwininfo is missing.
#   x_window_check.sh <probe>
set -u
PROBE=$1
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null || { echo "Xvfb or xwininfo missing"; exit 77; }
WORK=$(mktemp -d "${ORVEX_TEST_TMP:-/tmp}/xwindow-XXXXXX")
XVFB_PID=""
PROBE_PID=""
cleanup() {
  [ -n "$PROBE_PID" ] && kill "$PROBE_PID" 2>/dev/null && wait "$PROBE_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to descriptor 3, so
# checks running side by side never share a server.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
# Waited for as long as Xvfb runs, however long its start takes.
number=""
while :; do
  number=$(tr -dc '0-9' <"$WORK/display" 2>/dev/null)
  [ -n "$number" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.05
done
[ -n "$number" ] || { echo "Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }

export DISPLAY=":$number" XDG_CONFIG_HOME="$WORK/config"
"$PROBE" -screen-width 800 -screen-height 600 -screen-fullscreen 0 >"$WORK/probe.log" 2>&1 &
PROBE_PID=$!
while ! grep -q "window shown" "$WORK/probe.log" && kill -0 "$PROBE_PID" 2>/dev/null; do
  sleep 0.05
done
grep -q "window shown" "$WORK/probe.log" || { echo "the probe did not show its window"; cat "$WORK/probe.log"; exit 1; }

info=$(xwininfo -name "Probe Window") || { echo "no window named Probe Window"; xwininfo -root -tree; exit 1; }
echo "$info"
field() { echo "$info" | sed -n "s/^ *$1: *\([-0-9]*\).*/\1/p"; }
width=$(field Width); height=$(field Height); x=$(field "Absolute upper-left X"); y=$(field "Absolute upper-left Y")
status=0
[ "$width" = 800 ] && [ "$height" = 600 ] || { echo "client area ${width}x${height}, not 800x600"; status=1; }
# Centred: the framed window is centred, so the client area sits within
# the frame's caption height of the middle.
[ "$x" = 240 ] || { echo "client left $x, not 240"; status=1; }
[ "$y" -ge 200 ] && [ "$y" -le 224 ] || { echo "client top $y, not centred"; status=1; }

values="$XDG_CONFIG_HOME/Orvex/Registry/HKEY_CURRENT_USER/Software/Orvex Probe/Probe Window/%values"
python3 - "$values" <<'PY' || status=1
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"ORG1", "no key file mark"
at, found = 4, None
while at < len(data):
    (n,) = struct.unpack_from("<I", data, at); at += 4
    name = data[at:at + n]; at += n
    kind, size = struct.unpack_from("<II", data, at); at += 8
    value = data[at:at + size]; at += size
    if name == b"Screenmanager Resolution Width_h182942802":
        found = (kind, value)
assert found is not None, "no Screenmanager Resolution Width_h182942802"
assert found == (4, struct.pack("<i", 800)), "stored %r" % (found,)
print("preference Screenmanager Resolution Width_h182942802 = 800")
PY
exit $status

#!/usr/bin/env bash
# One case of the hand-off with the real application, as a host runs it: the
# test host loads the bundle, the module starts the program named by a desktop
# entry in a home of its own, the picture is applied by Ctrl+S (or the run is
# ended) and the reply comes back into the host's buffer. Runs on an X server
# of its own (scripts/own-display.sh). Every wait is bounded: a case that
# cannot go on fails at once and ends what it started.
#   application.sh CASE TESTHOST BUNDLE APPLICATION
# CASE: applied (a), replayed (b, records its own applied run first), killed
# (c), cancelled (d), beside-standalone (e). Each case keeps everything in a
# temporary home of its own, so cases and whole runs beside it never meet.
set -uo pipefail
case=$1 testhost=$2 bundle=$3 app=$4
home=$(mktemp -d "${TMPDIR:-/tmp}/plugin-application.XXXXXX")
export PRISMAL_RIMFOLD_HOME=$home
host= child= standalone=
cleanup() {
  [ -n "$host" ] && [ -n "$child" ] && kill -KILL "$child" 2>/dev/null
  for p in $standalone $host; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/support/applications"
printf '[Desktop Entry]\nType=Application\nName=Prismal Rimfold\nExec=%s %%F\n' "$app" \
  > "$home/support/applications/com.korvolab.PrismalRimfold.desktop"
exchange=$home/support/KorvolabCommon

failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }
give_up() { fail "$*"; [ -n "$host" ] && cat "$home/host.log"; exit 1; }

# 40 x 30 RGB 8-bit; the selection touches the picture's top and left edges,
# where the new document's look (its paper edge) changes pixels.
size=40x30 width=40 height=30
selection=0,0,20,18
python3 - "$home/original.raw" <<'EOF'
import sys
# HostImage::pattern: byte i = (i * 7 + i // 13) & 255
open(sys.argv[1], "wb").write(bytes((i * 7 + i // 13) & 255 for i in range(40 * 30 * 3)))
EOF

# Polls (0.1 s) until the command succeeds, at most the given seconds.
poll() { # seconds command...
  local tries=$(($1 * 10)); shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# A visible window of that process whose name matches (xdotool's --pid and
# --name would match either, not both).
window_of() { # pid regex
  local w
  for w in $(xdotool search --onlyvisible --name "$2" 2>/dev/null); do
    [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}
# The host's child, from /proc ("pid (name) state ppid ...").
found_child() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    read -r line < "$stat" 2>/dev/null || continue
    read -ra fields <<< "${line##*) }"
    [ "${fields[1]}" = "$host" ] && { child=${stat//[^0-9]/}; return 0; }
  done
  return 1
}
found_window() { window=$(window_of "$1" "$2"); }
gone() { ! kill -0 "$1" 2>/dev/null; }
taken_in() { [ ! -e "$exchange/.KorvoImg.dat" ]; }

start_host() { # args...
  "$testhost" --bundle "$bundle" --pattern $size --out "$home/out.raw" --reply-out "$home/reply.raw" "$@" \
    > "$home/host.log" 2>&1 &
  host=$!
}
# The application the module started, once it shows its picture.
wait_for_application() {
  poll 30 found_child || give_up "the module started no application"
  poll 60 found_window "$child" '^Prismal Rimfold$' || give_up "the application showed no window"
  poll 30 taken_in || give_up "the application never took the request in"
  appwindow=$window
}
# Ctrl+S until the application has replied and ended.
apply_by_key() {
  for _ in $(seq 60); do
    gone "$child" && return 0
    xdotool windowfocus "$appwindow" 2>/dev/null
    xdotool key --window "$appwindow" ctrl+s 2>/dev/null
    poll 1 gone "$child" && return 0
  done
  give_up "Ctrl+S never applied"
}
# The host's end; a failed-run notice (a cancel soon after the launch is told
# as one) is dismissed on the way.
dismiss_or_end() {
  gone "$host" && return 0
  local told
  # Focused first, as the cancel case does: without a window manager the
  # notice may not have taken the keyboard yet when it is first seen.
  told=$(window_of "$host" '^Korvolab Plugin Application Failed$') \
    && { xdotool windowfocus "$told" 2>/dev/null; xdotool key --window "$told" Return; }
  return 1
}
wait_for_host() {
  poll 60 dismiss_or_end || give_up "the host never finished"
  wait "$host"
  host=
}
expect_result() {
  grep -qx "result $1" "$home/host.log" || fail "expected result $1, got $(grep '^result' "$home/host.log")"
  grep -q ', still asked for 0$' "$home/host.log" || fail "the host gave up calling continue"
}
expect_no_child_left() {
  grep -qx "children 0 zombies 0" "$home/host.log" || fail "the host kept $(grep '^children' "$home/host.log")"
}
expect_picture_intact() {
  cmp -s "$home/original.raw" "$home/out.raw" || fail "the picture changed"
}
# The reply in the request's layout (30 rows of 40 x 3 + 4 bytes, padding 0),
# every pixel outside the selection the original's, the look inside it; the
# recorded 'aeSA' the look as a property set's XML with its effect's name.
check_applied() {
  expect_result 0
  python3 - "$home/original.raw" "$home/reply.raw" "$home/out.raw" "$home/descriptor" <<'EOF' || fail "reply or action"
import struct, sys
orig, reply, out, desc = (open(p, "rb").read() for p in sys.argv[1:])
width, height, planes, padding = 40, 30, 3, 4
row = width * planes + padding
assert len(reply) == height * row, len(reply)
changed = 0
for y in range(height):
    assert reply[y * row + width * planes:(y + 1) * row] == bytes(padding), ("padding", y)
    for x in range(width):
        inside = x < 20 and y < 18
        a = orig[(y * width + x) * 3:(y * width + x + 1) * 3]
        b = reply[y * row + x * 3:y * row + x * 3 + 3]
        c = out[(y * width + x) * 3:(y * width + x + 1) * 3]
        if not inside:
            assert b == a and c == a, ("outside", x, y, a, b, c)
        else:
            assert c == b, ("inside", x, y, b, c)
            changed += a != b
assert changed > 20, changed
entries, at, texts = [], 0, []
while at < len(desc):
    key, n = struct.unpack_from("<II", desc, at)
    if key == 0x61655341:
        texts.append(desc[at + 8:at + 8 + n].decode())
    at += 8 + n
assert len(texts) == 1, len(texts)
body = texts[0].split("?>", 1)[1].lstrip()
assert texts[0].startswith("<?xml") and body.startswith("<plist>"), texts[0][:200]
assert "<key>EffectName</key>" in body, body[-400:]
EOF
}

# Applies the look by Ctrl+S: the reply, the recorded action, nothing left.
run_applied() {
  start_host --select $selection --save-descriptor "$home/descriptor"
  wait_for_application
  apply_by_key
  wait_for_host
  check_applied
  expect_no_child_left
  [ -e "$exchange/.KorvoImg.dat" ] && fail "the exchange image file stayed"
}

case $case in
applied)
  run_applied
  ;;
replayed)
  # The action to replay comes from an applied run of this case's own.
  run_applied
  [ $failures -eq 0 ] || give_up "the applied run recorded no action to replay"
  mv "$home/out.raw" "$home/applied.raw"
  mv "$home/descriptor" "$home/applied.desc"
  rm -f "$exchange/.KorvoActionData.dat"
  child=
  start_host --select $selection --descriptor "$home/applied.desc" --replay
  poll 30 found_child || give_up "the module started no application"
  # Unseen: no key is ever sent; the application replays the action, replies
  # and ends by itself (its frame maps before the replay starts).
  poll 60 gone "$child" || give_up "the replay never ended by itself"
  wait_for_host
  python3 - "$home/applied.desc" "$exchange/.KorvoActionData.dat" <<'EOF' || fail "the action handed over"
import struct, sys
desc, action = (open(p, "rb").read() for p in sys.argv[1:])
key, n = struct.unpack_from("<II", desc, 0)
assert key == 0x61655341 and action == desc[8:8 + n], action[:200]
EOF
  expect_result 0
  cmp -s "$home/applied.raw" "$home/out.raw" || fail "the replay's picture differs from the applied one"
  expect_no_child_left
  ;;
killed)
  start_host --select $selection
  wait_for_application
  kill -KILL "$child"
  wait_for_host
  expect_result -128
  expect_picture_intact
  expect_no_child_left
  ;;
cancelled)
  start_host --select $selection
  wait_for_application
  poll 30 found_window "$host" '^Prismal Rimfold$' || give_up "no plug-in window"
  xdotool windowfocus "$window" 2>/dev/null
  xdotool key --window "$window" Escape
  poll 30 found_window "$host" 'Are You Sure You Want To Quit' || give_up "no question"
  xdotool key --window "$window" Return
  wait_for_host
  expect_result -128
  gone "$child" || fail "the application still runs"
  expect_picture_intact
  expect_no_child_left
  ;;
beside-standalone)
  "$app" > "$home/standalone.log" 2>&1 &
  standalone=$!
  poll 60 found_window "$standalone" '^Prismal Rimfold$' || give_up "the standalone instance showed no window"
  standalonewindow=$window
  start_host --select $selection --save-descriptor "$home/descriptor"
  wait_for_application
  apply_by_key
  wait_for_host
  check_applied
  expect_no_child_left
  gone "$standalone" && fail "the standalone instance was ended"
  window_of "$standalone" '^Prismal Rimfold$' | grep -qx "$standalonewindow" || fail "the standalone window went"
  ;;
*)
  give_up "unknown case"
  ;;
esac

[ $failures -eq 0 ] && echo "$case: passed" || cat "$home/host.log"
exit $((failures > 0))

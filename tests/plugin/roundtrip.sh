#!/usr/bin/env bash
# The whole hand-off as a host runs it: the test host loads the bundle, the
# module starts the application named by a desktop entry in a home of its
# own, and the reply comes back into the host's buffer. Runs on an X server
# of its own (scripts/own-display.sh), so the plug-in's window is real. Every
# wait is bounded: a case that cannot go on fails and ends what it started.
#   roundtrip.sh TESTHOST BUNDLE APPLICATION
set -uo pipefail
testhost=$1 bundle=$2 app=$3
home=$(mktemp -d "${TMPDIR:-/tmp}/plugin-roundtrip.XXXXXX")
export PRISMAL_RIMFOLD_HOME=$home
host=
trap 'for p in $host $(jobs -p); do kill -KILL "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/support/applications"
printf '[Desktop Entry]\nType=Application\nName=Prismal Rimfold\nExec=%s %%F\n' "$app" \
  > "$home/support/applications/com.korvolab.PrismalRimfold.desktop"
exchange=$home/support/KorvolabCommon
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_result() { # log expected
  grep -qx "result $2" "$1" || fail "$(basename "$1"): expected result $2, got $(grep '^result' "$1")"
}
# Polls (0.01 s apart) until the command succeeds, at most the given attempts.
poll() { # attempts command...
  local tries=$1; shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.01
  done
  return 1
}
# Waits (bounded by attempts, not by time) until a file matching the glob exists.
wait_for() { poll 2000 compgen -G "$1" >/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }
# A window whose name matches, into $window.
shows() { window=$(xdotool search --name "$1" 2>/dev/null | head -1); [ -n "$window" ]; }
hidden() { ! shows "$1"; }
# A key sent before its window takes input is lost: it is sent again until
# its effect shows, a bounded number of times.
key_until_shows() { # window-name key shown-name
  for _ in $(seq 50); do
    shows "$3" && return 0
    shows "$1" && xdotool key --window "$window" "$2" 2>/dev/null
    poll 30 shows "$3" && return 0
  done
  return 1
}
key_until_gone() { # window-name key
  for _ in $(seq 50); do
    shows "$1" || return 0
    xdotool key --window "$window" "$2" 2>/dev/null
    poll 30 hidden "$1" && return 0
  done
  return 1
}
start_host() { # log args...
  local log=$1; shift
  "$testhost" --bundle "$bundle" "$@" > "$log" 2>&1 &
  host=$!
}
# The host's end, a failed-run notice dismissed on the way (a cancel within
# 2 s of the launch is told as one); a host that never ends is ended here.
dismiss_or_end() {
  gone "$host" && return 0
  shows '^Korvolab Plugin Application Failed$' && xdotool key --window "$window" Return 2>/dev/null
  return 1
}
end_host() { # case
  poll 6000 dismiss_or_end || { fail "($1) the host never finished"; kill -KILL "$host" 2>/dev/null; }
  wait "$host" 2>/dev/null
  host=
}
run_host() { # log args...
  start_host "$@"
  end_host "$(basename "$1" .log)"
}
pixel_diff() { # a b -> offsets (1-based) of differing bytes
  cmp -l "$1" "$2" | awk '{print $1}'
}

# The picture as the host has it, before any run.
python3 - "$home/original.raw" <<'EOF'
import sys
# HostImage::pattern: byte i = (i * 7 + i // 13) & 255
open(sys.argv[1], "wb").write(bytes((i * 7 + i // 13) & 255 for i in range(40 * 30 * 3)))
EOF

# (a) RGB 8-bit with a selection: applied inside it only, the action recorded.
run_host "$home/a.log" --pattern 40x30 --select 5,4,20,18 --out "$home/a.raw" --save-descriptor "$home/a.desc"
expect_result "$home/a.log" 0
python3 - "$home/original.raw" "$home/a.raw" "$home/a.desc" <<'EOF' || fail "(a) pixels or action"
import struct, sys
orig, out, desc = (open(p, "rb").read() for p in sys.argv[1:])
for y in range(30):
    for x in range(40):
        inside = 5 <= x < 20 and 4 <= y < 18
        for c in range(3):
            i = (y * 40 + x) * 3 + c
            want = 255 - orig[i] if inside else orig[i]
            assert out[i] == want, (x, y, c, out[i], want)
key, n = struct.unpack_from("<II", desc, 0)
assert key == 0x61655341, hex(key)
text = desc[8:8 + n].decode()
assert text.lstrip().startswith("<?xml") and "<plist>" in text and "EffectName" in text, text
EOF
[ -e "$exchange/.KorvoImg.dat" ] && fail "(a) the exchange image file stayed"

# (b) A replay of (a)'s action: the same result, the action handed over.
run_host "$home/b.log" --pattern 40x30 --select 5,4,20,18 --out "$home/b.raw" --descriptor "$home/a.desc" --replay
expect_result "$home/b.log" 0
cmp -s "$home/a.raw" "$home/b.raw" || fail "(b) the replay differs from (a)"
python3 - "$home/a.desc" "$exchange/.KorvoActionData.dat" <<'EOF' || fail "(b) action data file"
import struct, sys
desc, action = (open(p, "rb").read() for p in sys.argv[1:])
(n,) = struct.unpack_from("<I", desc, 4)
assert action == desc[8:8 + n], action
EOF

# (c) The application killed: a cancel, the picture intact, no child left.
# Killed past the plug-in's first look for it (0.2 s after the start): an
# application that dies before it was ever seen running is a failed launch,
# whose alert waits for a user. A loaded machine can delay that look past the
# kill; such a run is ended and the case run again, at most three times.
export PRISMAL_FAKE_WAIT=$home/waiting
killed_seen() { gone "$host" || shows '^Failed to Launch$'; }
for attempt in 1 2 3; do
  start_host "$home/c.log" --pattern 40x30 --out "$home/c.raw"
  wait_for "$home/waiting.*" || { fail "(c) the application never started"; end_host c; break; }
  sleep 1
  for f in "$home"/waiting.*; do kill -KILL "${f##*.}"; rm -f "$f"; done
  poll 6000 killed_seen || fail "(c) the host never finished"
  if ! gone "$host"; then
    kill -KILL "$host" 2>/dev/null
    wait "$host" 2>/dev/null
    host=
    [ "$attempt" -eq 3 ] && fail "(c) no kill came after the plug-in's first look"
    continue
  fi
  end_host c
  expect_result "$home/c.log" -128
  cmp -s "$home/original.raw" "$home/c.raw" || fail "(c) the picture changed"
  break
done

# (d) Cancel in the plug-in's window: Escape asks, Return confirms.
start_host "$home/d.log" --pattern 40x30 --out "$home/d.raw"
wait_for "$home/waiting.*" || fail "(d) the application never started"
apppid=$(for f in "$home"/waiting.*; do echo "${f##*.}"; done)
poll 500 shows '^Prismal Rimfold$' || fail "(d) no plug-in window"
key_until_shows '^Prismal Rimfold$' Escape 'Are You Sure You Want To Quit' || fail "(d) no question"
key_until_gone 'Are You Sure You Want To Quit' Return || fail "(d) the question stayed"
end_host d
expect_result "$home/d.log" -128
[ -e "/proc/$apppid" ] && fail "(d) the application still runs"
cmp -s "$home/original.raw" "$home/d.raw" || fail "(d) the picture changed"
for f in "$home"/waiting.*; do [ -e "$f" ] && kill -KILL "${f##*.}" 2>/dev/null; rm -f "$f"; done

# (e) A standalone instance of the application beside the run is never signalled.
"$app" "$home/some-photo.png" &
standalone=$!
wait_for "$home/waiting.*" || fail "(e) the standalone instance never started"
unset PRISMAL_FAKE_WAIT
run_host "$home/e.log" --pattern 40x30 --select 5,4,20,18 --out "$home/e.raw"
expect_result "$home/e.log" 0
cmp -s "$home/a.raw" "$home/e.raw" || fail "(e) the run beside a standalone instance differs from (a)"
kill -0 $standalone 2>/dev/null || fail "(e) the standalone instance was ended"
kill $standalone

# (f) A host that wants its checks off the main thread ('AffP') gets the same result.
run_host "$home/f.log" --pattern 40x30 --select 5,4,20,18 --out "$home/f.raw" --affinity
expect_result "$home/f.log" 0
cmp -s "$home/a.raw" "$home/f.raw" || fail "(f) the 'AffP' run differs from (a)"

[ $failures -eq 0 ] && echo "round trip: all cases passed"
exit $((failures > 0))

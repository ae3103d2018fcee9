#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, so that a test's windows,
# keyboard focus and pointer are not shared with the tests running beside it.
# Xvfb picks a free display number itself (-displayfd), so parallel runs never
# race for one (xvfb-run -a can pick a number that a server starting beside
# it takes, and then runs its command against that other server).
# -noreset: a server resets when its last client leaves, and refuses
# connections while it does, so a test that opens a display after closing
# one would race it.
# -extension MIT-SHM: the framework keeps a window's shared-memory image
# without marking it for removal, so each program a test kills would leave
# its segment behind for good; once the system's segments run out, the
# framework's probe for them leaks an image.
# OWN_DISPLAY_SCREEN sets the screen ("WxHxD"; default 1600x1000x24).
set -uo pipefail
fifo=$(mktemp -u "${TMPDIR:-/tmp}/own-display.XXXXXX")
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${OWN_DISPLAY_SCREEN:-1600x1000x24}" -nolisten tcp -noreset \
  -extension MIT-SHM 3>"$fifo" 2>/dev/null &
server=$!
# A server seen to catch the quit signal and stay (under heavy load) would hold
# the test forever: after 5 s it is killed outright.
cleanup() {
  kill "$server" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -f "$fifo"
}
trap cleanup EXIT
if ! read -r number < "$fifo" || [ -z "$number" ]; then
  echo "own-display: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$number" "$@"

#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, so that a test's windows,
# keyboard focus and pointer are not shared with the tests running beside it.
# Xvfb picks a free display number itself (-displayfd), so parallel runs never
# race for one.
set -uo pipefail
fifo=$(mktemp -u "${TMPDIR:-/tmp}/own-display.XXXXXX")
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
cleanup() { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"; }
trap cleanup EXIT
if ! read -r number < "$fifo" || [ -z "$number" ]; then
  echo "own-display: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$number" "$@"

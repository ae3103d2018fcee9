#!/bin/sh
# Ignores SIGTERM (as a session asking "Quit or Apply?" does) and never ends.
trap '' TERM
touch "$PRISMAL_FAKE_READY.$$"
while :; do sleep 0.05; done

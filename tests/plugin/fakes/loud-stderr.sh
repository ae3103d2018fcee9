#!/bin/sh
# A megabyte of error output: the pipe must never fill up and block it.
head -c 1048576 /dev/zero | tr '\000' 'e' >&2
exit 3

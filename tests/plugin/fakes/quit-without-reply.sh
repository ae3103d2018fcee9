#!/bin/sh
# The user quits without applying.
exit 0

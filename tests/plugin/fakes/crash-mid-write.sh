#!/bin/sh
# Dies half-way through its reply, before the reply-ready file.
folder=${1#Photoshop}
head -c 30 "$PRISMAL_FAKE_REPLY" > "${folder}.KorvoImg.dat"
kill -SEGV $$

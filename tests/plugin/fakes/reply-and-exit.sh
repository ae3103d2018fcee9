#!/bin/sh
# Answers like the application: the reply, then the reply-ready file, then exit 0.
folder=${1#Photoshop}
cp "$PRISMAL_FAKE_REPLY" "${folder}.KorvoImg.dat" && printf ' \000\000\000' > "${folder}.KorvoData.dat"
exit 0

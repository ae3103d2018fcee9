#!/usr/bin/python3
# Answers any request as the application does: every pixel byte inverted,
# an action in the property-set XML form, then the reply-ready file, exit 0.
# With PRISMAL_FAKE_WAIT set it first waits (as a user would) until it is
# ended; a replayed action is echoed back.
import os, struct, sys, time

folder = sys.argv[1][len("Photoshop"):]
if os.environ.get("PRISMAL_FAKE_WAIT"):
    open(os.environ["PRISMAL_FAKE_WAIT"] + "." + str(os.getpid()), "w").close()
    while True:
        time.sleep(0.05)

with open(folder + ".KorvoImg.dat", "rb") as f:
    data = f.read()
at = 0
def block():
    global at
    (n,) = struct.unpack_from("<i", data, at)
    at += 4
    b = data[at:at + n]
    at += n
    return b
block()
action = block().rstrip(b"\0")
geometry = struct.unpack_from("<14i", data, at)
at += 56
block()
pixels = block()

if not action:
    action = b"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist><dict><key>EffectName</key><string>Glow</string></dict></plist>"
name = b"Prismal Rimfold\0"
reply = struct.pack("<i", len(name)) + name + struct.pack("<i", len(action) + 1) + action + b"\0"
reply += struct.pack("<i", len(pixels)) + bytes(255 - b for b in pixels)
tmp = folder + ".KorvoImg.dat.tmp"
with open(tmp, "wb") as f:
    f.write(reply)
os.rename(tmp, folder + ".KorvoImg.dat")
with open(folder + ".KorvoData.dat", "wb") as f:
    f.write(struct.pack("<i", 32))

#!/usr/bin/env python3
"""Fails when our sources call one of JUCE's readers that must never see
bytes from outside, except in the one wrapper each that bounds it.

JUCE's XmlDocument (and juce::parseXML) can loop forever on hostile text,
MemoryBlock::fromBase64Encoding trusts the byte count the text states,
ImageFileFormat::loadFrom reaches libpng's error path through a loader that
crashes on damaged files, and Drawable::createFromSVG parses with the same
XML reader and follows links and references without end. The wrappers:
  core/SxXmlReader.h      sx::parseXmlText, sx::parseXmlBytes (no JUCE parser)
  core/SxBase64.h         sx::decodeBase64Block
  core/SxImageLoader.h    decodeImageBytes, decodeImageFile (the photo reader)
  ui/kit/base/SxSvgReader.h  sx::drawableFromSvg

tests/ and bench/ are not checked: they read back only what the program
itself just wrote.

Usage: scripts/check-outside-readers.py [root]   (root defaults to the checkout)
"""
import os
import re
import subprocess
import sys

FORBIDDEN = [
    (re.compile(r"\bparseXML\w*\s*\("), "juce::parseXML", {"core/SxXmlReader.cpp"}),
    (re.compile(r"\bXmlDocument\b"), "juce::XmlDocument", {"core/SxXmlReader.cpp"}),
    (re.compile(r"\bfromBase64Encoding\s*\("), "MemoryBlock::fromBase64Encoding", {"core/SxBase64.cpp"}),
    (re.compile(r"\bImageFileFormat\s*::\s*loadFrom\b"), "ImageFileFormat::loadFrom", {"core/SxImageLoader.cpp"}),
    (re.compile(r"\bcreateFromSVG\w*\s*\("), "Drawable::createFromSVG", {"ui/kit/base/SxSvgReader.cpp"}),
]
SKIPPED = ("tests/", "bench/")
SUFFIXES = (".cpp", ".h", ".hpp", ".cc", ".mm")


def sources(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files"], check=True, capture_output=True, text=True).stdout
        files = out.splitlines()
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
            files += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(f for f in files if f.endswith(SUFFIXES) and not f.startswith(SKIPPED))


def code_only(text):
    """The text with comments and string literals blanked, lines kept."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def check(root):
    """The lines that call a reader outside its wrapper, as "path:line: reader"."""
    failures = []
    for path in sources(root):
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                text = code_only(f.read())
        except OSError:
            continue
        for number, line in enumerate(text.splitlines(), 1):
            for pattern, name, wrappers in FORBIDDEN:
                if path not in wrappers and pattern.search(line):
                    failures.append(f"{path}:{number}: {name} outside its bounded wrapper")
    return failures


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    failures = check(root)
    for f in failures:
        print(f)
    if failures:
        print(f"{len(failures)} direct use(s) of JUCE's unbounded readers; use the wrappers in core/ and ui/kit/base/")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Fails when one of our sources includes a header of a higher folder.

The order, lowest first (a folder may include its own and lower folders):
  platform <- core <- ui/kit <- layers <- document <- tools <- effects
  <- panels, services <- app
layers/gpu may include only core and platform; plugin/ includes nothing of
the application. content/ (the build-time generator of the resource pack)
includes only core and platform, and only tests and benchmarks include it;
content/bake (the bake of the built-in presets) may include the layers and
effects too, and only tests include it.
tests/, bench/ and fuzz/ sit above everything and may include any folder;
nothing else may include them.

Usage: scripts/check-includes.py [root]   (root defaults to the checkout)
"""
import os
import re
import subprocess
import sys

# Longest prefix first, so layers/gpu wins over layers and content/bake over content.
FOLDERS = [
    ("content/bake", None),
    ("layers/gpu", 3),
    ("document", 4),
    ("platform", 0),
    ("core", 1),
    ("ui/kit", 2),
    ("layers", 3),
    ("tools", 5),
    ("effects", 6),
    ("panels", 7),
    ("services", 7),
    ("app", 8),
    ("plugin", None),
    ("content", None),
    ("tests", 9),
    ("bench", 9),
    ("fuzz", 9),
]

# Folders that may include only the listed ones besides themselves.
ONLY = {
    "layers/gpu": {"core", "platform"},
    "plugin": set(),
    "content": {"core", "platform"},
    # The bake makes the real layers; only tests include it, like content/.
    "content/bake": {"core", "platform", "content", "ui/kit", "layers", "layers/gpu", "document", "tools", "effects"},
}

SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp", ".mm", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(path):
    for name, _ in FOLDERS:
        if path == name or path.startswith(name + "/"):
            return name
    return None


def rank(folder):
    return dict(FOLDERS)[folder]


def allowed(source, target):
    if source == target:
        return True
    if source in ("tests", "bench", "fuzz"):
        return True
    if source in ONLY:
        return target in ONLY[source]
    if target in ("plugin", "content", "content/bake"):
        return False
    if target in ONLY:
        # layers/gpu is used from the layer stack upwards.
        return rank(source) >= rank(target)
    # Folders of one level (panels, services) stay apart.
    return rank(target) < rank(source)


def list_sources(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                             check=True, capture_output=True, text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        out = []
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames[:] = [d for d in dirnames if not d.startswith((".", "build"))]
            for f in filenames:
                out.append(os.path.relpath(os.path.join(dirpath, f), root))
    return sorted(p for p in out if p.endswith(SOURCE_ENDINGS) and os.path.isfile(os.path.join(root, p)))


def resolve(root, source_path, included):
    """The root-relative path an include names, or None for a generated or
    outside header (JUCE's binary-data headers, system headers in quotes)."""
    if folder_of(included) is not None:
        return included
    beside = os.path.normpath(os.path.join(os.path.dirname(source_path), included))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    return None


def check(root):
    problems = []
    for path in list_sources(root):
        source = folder_of(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        if source is None:
            if any(INCLUDE.match(line) for line in lines):
                problems.append(f"{path}: folder is not in the layering order (add it to scripts/check-includes.py and the README)")
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target_path = resolve(root, path, m.group(1))
            if target_path is None:
                continue
            target = folder_of(target_path)
            if target is None:
                problems.append(f"{path}:{number}: includes \"{m.group(1)}\" from outside the layered folders")
            elif not allowed(source, target):
                problems.append(f"{path}:{number}: {source}/ must not include \"{m.group(1)}\" ({target}/)")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"{len(problems)} include(s) against the folder order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

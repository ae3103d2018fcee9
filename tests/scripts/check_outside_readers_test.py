#!/usr/bin/env python3
# The check that JUCE's unbounded readers are called only in their wrappers,
# run over small trees of its own.
import atexit
import os
import runpy
import shutil
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
check = runpy.run_path(os.path.join(HERE, "..", "..", "scripts", "check-outside-readers.py"))["check"]


def tree(files):
    root = tempfile.mkdtemp()
    atexit.register(shutil.rmtree, root, True)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    return root


class OutsideReaders(unittest.TestCase):
    # (file, line of code, accepted)
    CASES = [
        ("services/A.cpp", "auto x = juce::parseXML (text);", False),
        ("services/A.cpp", "auto x = juce::parseXMLIfTagMatches (text, \"a\");", False),
        ("app/A.cpp", "auto x = juce::XmlDocument::parse (text);", False),
        ("app/A.cpp", "juce::XmlDocument doc (text);", False),
        ("core/A.cpp", "bytes.fromBase64Encoding (text);", False),
        ("services/A.cpp", "auto i = juce::ImageFileFormat::loadFrom (data, size);", False),
        ("content/A.cpp", "auto i = juce::ImageFileFormat:: loadFrom (file);", False),
        ("ui/kit/A.cpp", "auto d = juce::Drawable::createFromSVG (*xml);", False),
        ("services/A.cpp", "auto d = juce::Drawable::createFromSVGFile (f);", False),
        ("plugin/A.cpp", "auto x = juce::parseXML (text);", False),
        ("core/SxXmlReader.cpp", "// not juce::XmlDocument", True),
        ("core/SxBase64.cpp", "bytes.fromBase64Encoding (text);", True),
        ("core/SxImageLoader.cpp", "auto i = juce::ImageFileFormat::loadFrom (data, size);", True),
        ("ui/kit/base/SxSvgReader.cpp", "auto d = juce::Drawable::createFromSVG (*xml);", True),
        ("ui/kit/base/SxSvgReader.cpp", "auto x = juce::parseXML (text);", False),
        ("services/A.cpp", "auto x = sx::parseXmlText (text);", True),
        ("services/A.cpp", "// juce::parseXML (text) would hang here", True),
        ("services/A.cpp", "log (\"juce::XmlDocument\");", True),
        ("services/A.cpp", "auto s = block.toBase64Encoding();", True),
        ("tests/a_test.cpp", "auto x = juce::parseXML (text);", True),
        ("bench/a_bench.cpp", "auto i = juce::ImageFileFormat::loadFrom (data, size);", True),
    ]

    def test_cases(self):
        for path, line, accepted in self.CASES:
            with self.subTest(path=path, line=line):
                failures = check(tree({path: "#include <x>\n\nvoid f()\n{\n    " + line + "\n}\n"}))
                self.assertEqual(failures == [], accepted, failures)
                if not accepted:
                    self.assertTrue(failures[0].startswith(path + ":5: "), failures)

    def test_a_comment_over_lines_hides_its_calls(self):
        self.assertEqual(check(tree({"app/A.cpp": "/* juce::parseXML (a)\n   XmlDocument */\nint x;\n"})), [])


if __name__ == "__main__":
    unittest.main()

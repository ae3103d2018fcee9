#!/usr/bin/env python3
# The folder-order check, run over small trees of its own.
import atexit
import os
import runpy
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
check = runpy.run_path(os.path.join(HERE, "..", "..", "scripts", "check-includes.py"))["check"]


def tree(files):
    root = tempfile.mkdtemp()
    atexit.register(shutil.rmtree, root, True)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    return root


class FolderOrder(unittest.TestCase):
    # (including file, included header, accepted)
    CASES = [
        ("core/A.cpp", "platform/P.h", True),
        ("core/A.cpp", "core/B.h", True),
        ("platform/A.cpp", "core/B.h", False),
        ("ui/kit/base/A.cpp", "core/B.h", True),
        ("ui/kit/tabs/A.cpp", "layers/Layer.h", False),
        ("layers/A.cpp", "ui/kit/base/B.h", True),
        ("layers/A.cpp", "document/D.h", False),
        ("document/A.cpp", "layers/L.h", True),
        ("document/A.cpp", "tools/T.h", False),
        ("document/A.cpp", "app/M.h", False),
        ("tools/A.cpp", "document/D.h", True),
        ("tools/A.cpp", "effects/support/E.h", False),
        ("effects/edges/A.cpp", "tools/T.h", True),
        ("effects/edges/A.cpp", "effects/support/E.h", True),
        ("panels/layers/A.cpp", "effects/edges/E.h", True),
        ("panels/layers/A.cpp", "services/S.h", False),
        ("services/A.cpp", "panels/presets/P.h", False),
        ("app/A.cpp", "panels/presets/P.h", True),
        ("app/A.cpp", "document/D.h", True),
        ("layers/gpu/A.cpp", "core/C.h", True),
        ("layers/gpu/A.cpp", "platform/P.h", True),
        ("layers/gpu/A.cpp", "ui/kit/base/B.h", False),
        ("layers/gpu/A.cpp", "layers/Layer.h", False),
        ("layers/A.cpp", "layers/gpu/G.h", True),
        ("ui/kit/base/A.cpp", "layers/gpu/G.h", False),
        ("plugin/A.cpp", "plugin/B.h", True),
        ("plugin/A.cpp", "core/C.h", False),
        ("app/A.cpp", "plugin/B.h", False),
        ("content/A.cpp", "core/B.h", True),
        ("content/A.cpp", "ui/kit/B.h", False),
        ("app/A.cpp", "content/B.h", False),
        ("tests/A.cpp", "content/B.h", True),
        ("tests/kit/a_test.cpp", "app/M.h", True),
        ("bench/a_bench.cpp", "effects/edges/E.h", True),
        ("app/A.cpp", "tests/support/T.h", False),
    ]

    def test_each_pair_follows_the_order(self):
        for source, header, accepted in self.CASES:
            with self.subTest(source=source, header=header):
                root = tree({source: f'#include "{header}"\n', header: ""})
                self.assertEqual(check(root) == [], accepted)

    def test_relative_includes_resolve_beside_the_file_and_generated_ones_pass(self):
        root = tree({
            "ui/kit/artwork/Gen.cpp": '#include "Art.h"\n#include "SxKitArtData.h"\n',
            "ui/kit/artwork/Art.h": "",
            "core/Bad.cpp": '#include "../layers/L.h"\n',
            "layers/L.h": "",
        })
        problems = check(root)
        self.assertEqual(len(problems), 1)
        self.assertTrue(problems[0].startswith("core/Bad.cpp:1:"))

    def test_a_folder_outside_the_order_fails_and_the_report_names_the_line(self):
        root = tree({
            "widgets/W.cpp": '#include "core/C.h"\n',
            "core/C.h": "// comment\n#  include \"ui/kit/base/B.h\"\n",
            "ui/kit/base/B.h": "",
        })
        problems = check(root)
        self.assertEqual(len(problems), 2)
        self.assertIn("core/C.h:2:", problems[0])
        self.assertTrue(problems[1].startswith("widgets/W.cpp"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])

#!/usr/bin/env python3
"""Runs scripts/check-function-size.py over a fixture with a small limit and compares what it
reports with what the fixture holds."""

import pathlib
import re
import subprocess
import sys
import unittest

root = pathlib.Path(__file__).resolve().parents[2]
script = root / "scripts" / "check-function-size.py"
fixture = root / "tests" / "unit" / "function-size"


def run(*args):
    return subprocess.run([sys.executable, str(script), *args], capture_output=True, text=True)


class CheckFunctionSizeTest(unittest.TestCase):
    def test_reports_the_long_unmarked_functions_with_their_lengths(self):
        result = run("--max", "6", str(fixture))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        reported = dict(re.findall(r"sample\.cpp:\d+: (\S+) has (\d+) lines", result.stdout))
        self.assertEqual(reported, {
            "tooLong": "7",                  # one line over
            "markedWithoutReason": "7",      # a marker needs its reason
            "Sample::Sample": "7",           # from the signature, past the braced initialiser
            "withLambda": "8",               # a lambda counts towards its function
            "inlined": "7",                  # a member defined in its class
        })

    def test_passes_at_a_limit_nothing_exceeds(self):
        result = run("--max", "8", str(fixture))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()

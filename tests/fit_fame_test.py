#!/usr/bin/env python3
"""The fame fit: on the trace it fitted, every level comes later after the one before
than that one did, no two levels come with one rise, and the written anchors read back."""
import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # no cache files beside the tool in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import fit_fame  # noqa: E402  (found through the path above)

STEP = 5.0


def reach_times(trace, fame):
    out = {}
    for L, f in fame.items():
        out[L] = next(i * STEP for i, v in enumerate(trace) if v >= f)
    return out


def steady(n):
    # A shop whose fame grows with the square of the time played.
    return [int(0.002 * (i * STEP) ** 2) + 10 * i for i in range(n)]


def jumpy(n):
    # Small sales between big purchases: every 3 minutes a purchase worth many levels early on.
    trace, fame = [], 0
    for i in range(n):
        t = i * STEP
        fame += 3 + int(t / 600)
        if i % 36 == 35:
            fame += 4000 + int(t * 2)
        trace.append(fame)
    return trace


class FitFame(unittest.TestCase):
    def check(self, trace):
        fame, _ = fit_fame.fit(trace, STEP, 300, 0.6, 2400, {})
        levels = sorted(fame)
        self.assertEqual(levels, list(range(1, 30)))
        for a, b in zip(levels, levels[1:]):
            self.assertGreater(fame[b], fame[a], "fame grows level by level")
        at = reach_times(trace, fame)
        at[0] = 0.0
        for L in range(2, 30):
            self.assertGreater(at[L] - at[L - 1], at[L - 1] - at[L - 2], "level %d comes too soon" % L)
        self.assertAlmostEqual(at[29] / 60, 2400, delta=240)

    def test_steady_trace(self):
        self.check(steady(int(60 * 3600 / STEP)))

    def test_trace_of_big_purchases(self):
        self.check(jumpy(int(60 * 3600 / STEP)))

    def test_anchor_text_reads_back(self):
        fame = {L: 300 * 2 ** L for L in range(1, 30)}
        text = fit_fame.anchors_text(fame)
        self.assertTrue(all(len(line) <= 110 for line in text.splitlines()))
        got = {int(k): int(v) for k, v in re.findall(r"(\d+): (\d+)", text)}
        self.assertEqual(got, fame)
        self.assertEqual(len(re.findall(r"FAME_ANCHORS = \{[^}]*\}", text)), 1)


if __name__ == "__main__":
    unittest.main()

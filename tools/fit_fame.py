#!/usr/bin/env python3
"""Fits the fame needed for each level to a schedule of played time.

Reads the fame traces of a many-seed simulator report (REPORT/seed-N/result.json,
made by `build/shop --headless --simulate 28 --sessions --seeds 1-8 --report REPORT`),
takes their median, and picks each level's fame so that, on that median, each level
takes longer than the one before: level 1 keeps its fame, level 2 comes `--second`
minutes after it, and from each level on the gaps left grow by one ratio so that
level 29 comes at `--last` played minutes. A level's fame is a round number inside one
rise of the trace, never inside the rise that brought the level before (one big
purchase, or the spending at a session's start). What reaching a level brings (its
reward spent, a quest it opens) is measured as the bump after it and moves with it.

Prints the new FAME_ANCHORS; with --write it puts them into tools/make_tables.py. Run
that, then the simulator again, and fit again with --keep: the levels whose gaps already
grow keep their fame (a level's fame changes only what comes after it) and the fit goes
on from the first one that came too soon; a few rounds settle it.
"""
import argparse
import glob
import json
import math
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.join(HERE, "make_tables.py")


def median_trace(report):
    traces, step, levels = [], None, []
    for path in sorted(glob.glob(os.path.join(report, "seed-*", "result.json"))):
        with open(path, encoding="utf-8") as f:
            r = json.load(f)
        if r.get("fameTrace"):
            traces.append(r["fameTrace"])
            step = r.get("fameTraceSeconds", 5)
            levels.append(r["levelReachedAt"])
    if not traces:
        sys.exit("fit_fame: no fame traces under %s (run the simulator with --seeds first)" % report)
    n = max(len(t) for t in traces)
    med = []
    for i in range(n):
        vals = [t[i] for t in traces if i < len(t)]
        med.append(statistics.median(vals))
    # Fame never falls; the median of a few seeds could, where the seeds part.
    for i in range(1, n):
        med[i] = max(med[i], med[i - 1])
    # When each level came in those runs (median, played seconds; None never).
    came = {}
    for L in range(1, 30):
        vals = [lv[L] for lv in levels if lv[L] >= 0]
        came[L] = statistics.median_low(vals) if len(vals) * 2 > len(levels) else None  # as the summary ranks them
    return med, step, len(traces), came


def ceil_sig(x, digits=3):
    """Rounds up to `digits` significant digits, so a threshold reads as a round number."""
    if x < 10 ** digits:
        return int(math.ceil(x))
    e = 10 ** (int(math.log10(x)) + 1 - digits)
    return int(math.ceil(x / e) * e)


def ratio_for(first_gap, total, count):
    """The ratio r with first_gap * (1 + r + ... + r^(count-1)) = total."""
    lo, hi = 1.0 + 1e-9, 3.0
    for _ in range(200):
        mid = (lo + hi) / 2
        s = first_gap * (mid ** count - 1) / (mid - 1)
        lo, hi = (mid, hi) if s < total else (lo, mid)
    return (lo + hi) / 2


def bumps(trace, step, came, levels, window=120.0):
    """The fame that reaching each level brought in the traced runs: its reward spent, and
    what the level opens (a quest's gold spent on warehouses): the rise over `window` seconds
    after the level, beyond the rise over the same time before it, where it is a clear bump.
    Returns {level: (fame, window)}."""
    def at(t):
        return trace[min(len(trace) - 1, max(0, int(t / step)))]
    out = {}
    for L in range(1, levels + 1):
        c = came.get(L)
        if c is None:
            continue
        nxt = came.get(L + 1)
        w = max(step, min(window, (nxt - c) if nxt is not None else window))
        # From the first sample after the level: the purchase that brought the level is its cause.
        c = (int(c / step) + 1) * step
        rise_after = at(c + w) - at(c)
        rise_before = (at(c) - at(c - w)) if c >= w else (at(c) - at(0)) * w / max(c, step)
        # Only a clear bump counts; beside the steady flow of a grown shop it is noise.
        out[L] = (rise_after - rise_before if rise_after > 2 * rise_before else 0.0, w)
    return out


def fit(trace, step, level1_fame, second_min, last_min, came, levels=29, min_growth=1.08, kept=None):
    """`came`: when each level came in the traced runs. What a level brings (its reward,
    what it opens) comes soon after it, and spending is fame: where a level moves, that
    fame moves with it, so the trace is corrected for the levels fitted so far."""
    base = list(trace)
    bump = bumps(base, step, came, levels)

    def corrected(upto):
        out = list(base)
        def ramp(t, start, w):
            return min(1.0, max(0.0, (t - start) / w))

        for L, (b, w) in bump.items():
            if b <= 0:
                continue
            new = reached[L] if L in reached and L <= upto else None
            for i in range(len(out)):
                t = i * step
                # The bump rose over the window after the level; it rises after its new time instead.
                out[i] += b * ((ramp(t, new, w) if new is not None else 0.0) - ramp(t, came[L], w))
        for i in range(1, len(out)):
            out[i] = max(out[i], out[i - 1])
        return out

    def first_at_or_above(fame):
        for i, v in enumerate(trace):
            if v >= fame:
                return i * step
        return None

    reached = {}

    t1 = first_at_or_above(level1_fame)
    if t1 is None:
        sys.exit("fit_fame: the trace never reaches level 1")
    fame = {1: level1_fame}
    reached.update({0: 0.0, 1: t1})
    kept = kept or {}
    for L in range(2, levels + 1):
        if L in kept:
            # A level kept as it ran: the trace up to it is what that fame gives.
            fame[L], reached[L] = kept[L], came[L]
            continue
        trace = corrected(L - 1)
        prev_gap = reached[L - 1] - reached[L - 2]
        # The gaps left grow by one ratio from the last gap so the top level still comes at
        # `last_min`; the first gap is `second_min`; never less growth than `min_growth`.
        if L == 2:
            target = t1 + second_min * 60
        else:
            left = last_min * 60 - reached[L - 1]
            grow = max(min_growth, ratio_for(prev_gap, left + prev_gap, levels - L + 2) if left > prev_gap else min_growth)
            target = reached[L - 1] + prev_gap * grow
        soonest = reached[L - 1] + prev_gap * min_growth
        want = max(target, soonest)
        # The rise of the trace nearest the wanted time, not before the soonest time the
        # level may come; its fame is a round number inside the rise, so the level comes
        # with that rise and not with the one before.
        f, at, best = None, None, None
        floor = fame[L - 1] * 1.02
        for i in range(max(1, int(soonest / step)), len(trace)):
            t = i * step
            if trace[i] <= trace[i - 1] or t < soonest:
                continue
            if best is not None and t - want > best:
                break
            v0, v1 = max(trace[i - 1], floor), trace[i]
            if v1 <= v0:
                continue
            cand = ceil_sig((v0 + v1) / 2)
            if cand > v1:
                cand = ceil_sig(v0 + 1)
            if cand > v1:
                continue
            if best is None or abs(t - want) < best:
                f, at, best = cand, t, abs(t - want)
        if at is None:
            # Past the end of the trace: grow the fame at the trace's last pace.
            pace = (trace[-1] - trace[len(trace) // 2]) / max(step, (len(trace) - len(trace) // 2) * step)
            f = ceil_sig(max(floor, trace[-1] + pace * (want - (len(trace) - 1) * step)))
            at = want
        fame[L], reached[L] = f, at
    return fame, reached


def anchors_text(fame, width=110):
    """The FAME_ANCHORS line of tools/make_tables.py, wrapped between entries."""
    lines, cur = [], "FAME_ANCHORS = {"
    entries = ["%d: %d" % (L, fame[L]) for L in sorted(fame)]
    for i, e in enumerate(entries):
        piece = e + ("}" if i == len(entries) - 1 else ",")
        if len(cur) + 1 + len(piece) > width and not cur.endswith("{"):
            lines.append(cur)
            cur = " " * 16 + piece
        else:
            cur += ("" if cur.endswith("{") else " ") + piece
    return "\n".join(lines + [cur])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("report")
    ap.add_argument("--second", type=float, default=0.6, help="played minutes from level 1 to level 2")
    ap.add_argument("--last", type=float, default=2400, help="played minutes to level 29")
    ap.add_argument("--level1", type=int, default=300, help="fame of level 1 (kept)")
    ap.add_argument("--keep", action="store_true",
                    help="keep the fame the report ran with for the first levels whose gaps already grow")
    ap.add_argument("--write", action="store_true", help="write the anchors into tools/make_tables.py")
    a = ap.parse_args()
    trace, step, seeds, came = median_trace(a.report)
    kept = {}
    if a.keep:
        # The levels whose gaps already grow keep the fame the report ran with (the tables as
        # they are now): a level's fame changes only what comes after it, so the fit goes on
        # from the first level that came too soon.
        with open(os.path.join(HERE, "..", "data", "tables.json"), encoding="utf-8") as f:
            ran = json.load(f)["scene"]["fameUnit"]
        for L in range(2, len(ran) + 1):
            if came.get(L) is None or came.get(L - 1) is None:
                break
            before = came[L - 1] - (came.get(L - 2) or 0.0)
            if came[L] - came[L - 1] <= before:
                break
            kept[L] = ran[L - 1]
        print("# kept as they ran: levels 1-%d" % (max(kept) if kept else 1))
    fame, reached = fit(trace, step, a.level1, a.second, a.last, came, kept=kept)
    print("# median of %d seeds" % seeds)
    report_and_write(a, fame, reached)


def report_and_write(a, fame, reached):
    prev = 0
    for L in sorted(reached):
        if L == 0:
            continue
        print("# level %2d: fame %10d at %7.1f played min (+%.1f)" % (L, fame[L], reached[L] / 60, (reached[L] - prev) / 60))
        prev = reached[L]
    line = anchors_text(fame)
    print(line)
    if a.write:
        with open(TABLES, encoding="utf-8") as f:
            src = f.read()
        new, n = re.subn(r"FAME_ANCHORS = \{[^}]*\}", line, src)
        if n != 1:
            sys.exit("fit_fame: FAME_ANCHORS not found once in %s" % TABLES)
        with open(TABLES, "w", encoding="utf-8") as f:
            f.write(new)
        print("written to", TABLES)


if __name__ == "__main__":
    main()

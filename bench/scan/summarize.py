#!/usr/bin/env python3
"""Print one table of the scan benchmark, for one CPU setting, from the lines
"setting tool wall user sys maxrss_kib"."""

import argparse
import statistics

TOOLS = ["volmira", "previous", "floor", "du", "ncdu", "gdu"]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("results")
    p.add_argument("--setting", required=True)
    p.add_argument("--entries", type=int, required=True)
    p.add_argument("--found", type=int, required=True)
    p.add_argument("--volmira-bytes", type=int, required=True)
    p.add_argument("--du-bytes", type=int, required=True)
    p.add_argument("--denied", type=int, required=True)
    p.add_argument("--rounds", type=int, required=True)
    p.add_argument("--cores", required=True)
    p.add_argument("--threads", required=True)
    p.add_argument("--tree", required=True)
    a = p.parse_args()

    runs = {t: [] for t in TOOLS}
    with open(a.results) as f:
        for line in f:
            setting, tool, wall, user, sys_, rss = line.split()
            if setting != a.setting:
                continue
            runs[tool].append((float(wall), float(user) + float(sys_), int(rss) * 1024))

    med = {}
    for tool, rows in runs.items():
        if rows:
            med[tool] = {
                "wall": statistics.median(r[0] for r in rows),
                "cpu": statistics.median(r[1] for r in rows),
                "rss": statistics.median(r[2] for r in rows),
                "min": min(r[0] for r in rows),
                "max": max(r[0] for r in rows),
            }

    print()
    print("Scan benchmark: %s" % a.tree)
    print("entries %d (find -xdev: %d), %d rounds, cores %s, volmira threads %s" %
          (a.entries, a.found, a.rounds, a.cores, a.threads))
    print()
    print("%-8s %9s %15s %8s %10s %13s" %
          ("tool", "wall s", "wall min-max", "CPU s", "RSS MiB", "RSS B/entry"))
    for tool in TOOLS:
        if tool not in med:
            continue
        m = med[tool]
        print("%-8s %9.3f %7.3f-%-7.3f %8.3f %10.1f %13.1f" %
              (tool, m["wall"], m["min"], m["max"], m["cpu"], m["rss"] / 2**20,
               m["rss"] / a.entries))
    print("(medians; CPU = user + sys; RSS = peak resident set)")
    print()

    def ratio(label, num, den, goal):
        if num is None or den is None:
            return
        value = num / den if den else float("inf")
        verdict = "ok" if value <= goal else "MISSED"
        print("%-40s %7.3f   goal <= %-4g %s" % (label, value, goal, verdict))

    v, prev, fl, d, n, g = (med.get(t, {}) for t in TOOLS)
    two = a.setting != "all" and int(a.setting) <= 2
    if two:
        ratio("volmira wall / floor wall", v.get("wall"), fl.get("wall"), 1.05)
    elif v.get("wall") and fl.get("wall"):
        print("%-40s %7.3f   (no goal beyond 2 CPUs)" % ("volmira wall / floor wall", v["wall"] / fl["wall"]))
    ratio("volmira CPU / du CPU", v.get("cpu"), d.get("cpu"), 1.2)
    ratio("volmira wall / previous build's wall", v.get("wall"), prev.get("wall"), 1.0)
    ratio("volmira wall / gdu wall", v.get("wall"), g.get("wall"), 0.5)
    ratio("volmira RSS/entry / ncdu RSS/entry", v.get("rss"), n.get("rss"), 1)
    print("%-40s %7.1f   goal <= %-4g %s" % ("volmira RSS bytes per entry", v["rss"] / a.entries, 64,
                                             "ok" if v["rss"] / a.entries <= 64 else "MISSED"))
    print()
    same = a.volmira_bytes == a.du_bytes
    print("allocated bytes: volmira %d, du -sx -B1 %d: %s" %
          (a.volmira_bytes, a.du_bytes,
           "equal" if same else "DIFFER by %d" % (a.volmira_bytes - a.du_bytes)))
    if a.entries != a.found:
        print("entry count: volmira %d, find %d: DIFFER" % (a.entries, a.found))
    if a.denied:
        print("volmira reported %d unreadable" % a.denied)


if __name__ == "__main__":
    main()

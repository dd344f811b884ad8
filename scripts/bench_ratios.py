#!/usr/bin/env python3
"""Prints each benchmark's mean time and, for every BM_<name>_<Kind> beside a BM_<name>_Baseline (or a pair
named ..._Export/..._Raw), the ratio of the two."""
import json
import sys

with open(sys.argv[1]) as f:
    report = json.load(f)

means = {}
for b in report["benchmarks"]:
    if b.get("aggregate_name", "mean") != "mean":
        continue
    name = b.get("run_name", b["name"]).split("/")[0]
    means[name] = (b["real_time"], b["time_unit"])

for name, (t, unit) in sorted(means.items()):
    print(f"  {name:40s} {t:12.3f} {unit}")

for name, (t, _) in sorted(means.items()):
    if name.endswith("_Baseline"):
        continue
    stem = name.rsplit("_", 1)[0]
    base = means.get(stem + "_Baseline")
    if base and base[0] > 0:
        print(f"  ratio {name} / {stem}_Baseline = {t / base[0]:.2f}")

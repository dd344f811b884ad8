#!/usr/bin/env python3
"""Prints each benchmark's median time over its repetitions and, for every BM_<name>_<Kind> beside a
BM_<name>_Baseline, the ratio of the two as the median of the per-repetition ratios with their range (min-max).
The repetitions of all of a binary's benchmarks are shuffled together (scripts/bench), so each benchmark's
repetitions are spread over the same stretch of time and meet the same mix of load, and the n-th repetition of
a benchmark paired with the n-th of its baseline is a fair sample of the ratio; the range shows how far a
busy machine moves it. Wall time always; process CPU time as well where both benchmarks measure it (MeasureProcessCPUTime,
or a counter cpu_ms where a benchmark counts CPU time of its own, such as that of a child process), as CPU time
suffers less from a loaded machine."""
import json
import statistics
import sys
from collections import defaultdict

with open(sys.argv[1]) as f:
    report = json.load(f)

# name -> repetition -> (wall, cpu or None); plus each name's time unit
runs = defaultdict(dict)
units = {}
for b in report["benchmarks"]:
    if b.get("run_type", "iteration") != "iteration" or "aggregate_name" in b:
        continue
    parts = b.get("run_name", b["name"]).split("/")
    name = parts[0]
    process_cpu = "process_time" in parts
    cpu = b["cpu_time"] if process_cpu else None
    if "cpu_ms" in b:
        cpu = b["cpu_ms"] * {"ns": 1e6, "us": 1e3, "ms": 1, "s": 1e-3}[b["time_unit"]]
    runs[name][b.get("repetition_index", 0)] = (b["real_time"], cpu)
    units[name] = b["time_unit"]


def summary(values):
    return f"{statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})"


for name in sorted(runs):
    walls = [wall for wall, _ in runs[name].values()]
    cpus = [cpu for _, cpu in runs[name].values() if cpu is not None]
    line = f"  {name:40s} {statistics.median(walls):12.3f} {units[name]}"
    if cpus:
        line += f"  cpu {statistics.median(cpus):12.3f} {units[name]}"
    print(line + f"  ({len(walls)} repetitions)")

for name in sorted(runs):
    if name.endswith("_Baseline"):
        continue
    stem = name.rsplit("_", 1)[0]
    base = runs.get(stem + "_Baseline")
    if not base:
        continue
    paired = sorted(set(runs[name]) & set(base))
    walls = [runs[name][i][0] / base[i][0] for i in paired if base[i][0] > 0]
    if walls:
        print(f"  ratio {name} / {stem}_Baseline = {summary(walls)} wall")
    cpus = [runs[name][i][1] / base[i][1] for i in paired
            if runs[name][i][1] is not None and base[i][1] is not None and base[i][1] > 0]
    if cpus:
        print(f"  ratio {name} / {stem}_Baseline = {summary(cpus)} cpu")

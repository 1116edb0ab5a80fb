#!/usr/bin/env python3
"""Runs kernels_bench and prints its figures as one Markdown table: MB/s of input (10^6 bytes per
second) for each case, one column per kernel set, and AVX-512 over AVX2. Each figure is the best
of the repetitions, which run interleaved at random, so that a busy machine slows a case in some
repetitions rather than one kernel in all of them.

Usage: kernels_table.py [KERNELS_BENCH] [--repetitions N] [--cpu N]
"""

import argparse
import json
import os
import subprocess
import sys

ORDER = ["portable", "sse2", "ssse3", "avx2", "avx512"]


def case_and_kernel(name):
    # expand/KERNEL/CASE... or compact/KERNEL/CASE...
    direction, kernel, *rest = name.split("/")
    return "/".join([direction] + rest), kernel


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "build", "release", "bench", "kernels",
                           "kernels_bench")
    parser = argparse.ArgumentParser()
    parser.add_argument("bench", nargs="?", default=default)
    parser.add_argument("--repetitions", type=int, default=9)
    parser.add_argument("--cpu", help="run on this processor only (taskset -c)")
    parser.add_argument("--filter", default=".")
    args = parser.parse_args()

    prefix = ["taskset", "-c", args.cpu] if args.cpu is not None else []
    listed = subprocess.run(prefix + [args.bench, "--benchmark_list_tests=true",
                                      f"--benchmark_filter={args.filter}"],
                            check=True, capture_output=True, text=True).stdout.split()
    command = prefix + [args.bench, "--benchmark_format=json", "--benchmark_min_time=0.05",
                        f"--benchmark_repetitions={args.repetitions}",
                        "--benchmark_enable_random_interleaving=true",
                        f"--benchmark_filter={args.filter}"]
    report = json.loads(subprocess.run(command, check=True, capture_output=True,
                                       text=True).stdout)

    best = {}
    for run in report["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        key = case_and_kernel(run["run_name"])
        best[key] = max(best.get(key, 0.0), run["bytes_per_second"] / 1e6)

    # In the order the benchmark registers them, not the order they happened to run in.
    cases = list(dict.fromkeys(case_and_kernel(name)[0] for name in listed))
    kernels = [k for k in ORDER if any(kernel == k for _, kernel in best)]
    header = ["case"] + kernels + (["avx512 / avx2"] if {"avx2", "avx512"} <= set(kernels)
                                   else [])
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join(["---"] + ["---:"] * (len(header) - 1)) + "|")
    for case in cases:
        row = [case]
        for kernel in kernels:
            value = best.get((case, kernel))
            row.append(f"{value:,.0f}" if value is not None else "")
        if len(header) > len(kernels) + 1:
            row.append(f"{best[(case, 'avx512')] / best[(case, 'avx2')]:.2f}")
        print("| " + " | ".join(row) + " |")
    cpu = report.get("context", {})
    print(f"\n{cpu.get('num_cpus', '?')} processors at {cpu.get('mhz_per_cpu', '?')} MHz, "
          f"best of {args.repetitions} repetitions.", file=sys.stderr)


if __name__ == "__main__":
    main()

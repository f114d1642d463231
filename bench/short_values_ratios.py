"""Runs short_values_bench job by job and prints, for each job, the library's
time a call, the fastest peer's, and the first over the second with its
target. The rows of one job (the library's and every peer's) run by
themselves side by side, twenty short rounds each in random order, so that
a change in the machine's load between two jobs moves no ratio; the medians
are kept.

Usage: short_values_ratios.py BENCH_BINARY [JOB_REGEX]"""
import json
import re
import statistics
import subprocess
import sys

binary = sys.argv[1]
only = re.compile(sys.argv[2]) if len(sys.argv) > 2 else None
WINDOW = 2048  # calls a row makes an iteration

# The most the library's time a call may be over the fastest peer's.
TARGETS = [
    (r"instr1_", 1.0),
    (r"instr\d+_", 0.55),
    (r"replace_byte", 0.8),
    (r"replace_word", 0.9),
    (r"splitpath_", 0.65),
    (r".", 1.0),
]


def target(job):
    return next(limit for pattern, limit in TARGETS if re.match(pattern, job))


listing = subprocess.run([binary, "--benchmark_list_tests=true"], check=True,
                         capture_output=True, text=True).stdout.split()
jobs = {}
for name in listing:
    _, job, who = name.split("/")
    jobs.setdefault(job, []).append(who)


def run_job(job):
    """ns a call of each row of the job: the median of its rounds."""
    out = subprocess.run(
        [binary, "--benchmark_format=json", "--benchmark_min_time=0.05",
         "--benchmark_repetitions=20", "--benchmark_enable_random_interleaving=true",
         f"--benchmark_filter=^short/{job}/"],
        check=True, capture_output=True, text=True).stdout
    rounds = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            assert b["time_unit"] == "ns"
            rounds.setdefault(b["run_name"].split("/")[2], []).append(b["real_time"] / WINDOW)
    return {who: statistics.median(times) for who, times in rounds.items()}


print(f"{'job':<30} {'multab':>8} {'fastest peer':>24} {'ratio':>6}  target")
for job, rows in jobs.items():
    if only and not only.search(job):
        continue
    ns = run_job(job)
    # A floor_ row does the least that any row must (no peer): its time over
    # the fastest peer's is the lowest ratio that any way of doing the job
    # can reach.
    floors = {who: t for who, t in ns.items() if who.startswith("floor_")}
    peers = {who: t for who, t in ns.items() if who != "multab" and who not in floors}
    fastest = min(peers, key=peers.get)
    ratio = ns["multab"] / peers[fastest]
    limit = target(job)
    verdict = "met" if ratio <= limit else "NOT MET"
    others = ", ".join(f"{who} {t:.1f}" for who, t in sorted(peers.items(), key=lambda p: p[1]))
    print(f"{job:<30} {ns['multab']:8.1f} {fastest + ' ' + format(peers[fastest], '.1f'):>24} "
          f"{ratio:6.2f}  <= {limit}: {verdict}   ({others})"
          + "".join(f"; {who} {t:.1f}, {t / peers[fastest]:.2f} of the peer"
                    for who, t in floors.items()), flush=True)

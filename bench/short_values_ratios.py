"""Runs short_values_bench job by job and prints, for each job, the library's
time a call, the fastest peer's, and the first over the second; then the
library's time over the fastest of std::, libc, Abseil and Boost with its
target, and over each StringZilla copy's with the target for those. The
rows of one job (the library's and every peer's) run by themselves side by
side, twenty short rounds each in random order, so that a change in the
machine's load between two jobs moves no ratio; the medians are kept. The
kernel set in use (MULTAB_KERNELS picks one) and the StringZilla copies
come first.

Usage: short_values_ratios.py BENCH_BINARY [JOB_REGEX]"""
import json
import re
import statistics
import subprocess
import sys

binary = sys.argv[1]
only = re.compile(sys.argv[2]) if len(sys.argv) > 2 else None
WINDOW = 2048  # calls a row makes an iteration

# The most the library's time a call may be over the fastest of the peers
# other than StringZilla ...
TARGETS = [
    (r"instr1_", 1.0),
    (r"instr\d+_", 0.55),
    (r"replace_byte", 0.8),
    (r"replace_word", 0.9),
    (r"splitpath_", 0.65),
    (r".", 1.0),
]


# ... and over each StringZilla copy's.
STRINGZILLA_TARGET = 0.9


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
    results = json.loads(out)
    tell_context(results["context"])
    for b in results["benchmarks"]:
        if b.get("run_type") == "iteration":
            assert b["time_unit"] == "ns"
            rounds.setdefault(b["run_name"].split("/")[2], []).append(b["real_time"] / WINDOW)
    return {who: statistics.median(times) for who, times in rounds.items()}


told = False


def tell_context(context):
    """The kernel set and the StringZilla copies, once, before the first job."""
    global told
    if not told:
        print(f"kernel set: {context.get('kernels', '?')}; "
              f"StringZilla: {context.get('stringzilla', '?')}")
        print(f"{'job':<30} {'multab':>8} {'fastest peer':>28} {'ratio':>6}  "
              f"against the others / StringZilla, and targets")
        told = True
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
    zillas = {who: t for who, t in peers.items() if who.startswith("stringzilla_")}
    others = {who: t for who, t in peers.items() if who not in zillas}
    fastest_other = min(others, key=others.get)
    limit = target(job)
    verdicts = [f"{fastest_other} {ns['multab'] / others[fastest_other]:.2f} <= {limit}: "
                + ("met" if ns["multab"] / others[fastest_other] <= limit else "NOT MET")]
    verdicts += [f"{who} {ns['multab'] / t:.2f} <= {STRINGZILLA_TARGET}: "
                 + ("met" if ns["multab"] / t <= STRINGZILLA_TARGET else "NOT MET")
                 for who, t in sorted(zillas.items(), reverse=True)]
    every = ", ".join(f"{who} {t:.1f}" for who, t in sorted(peers.items(), key=lambda p: p[1]))
    print(f"{job:<30} {ns['multab']:8.1f} {fastest + ' ' + format(peers[fastest], '.1f'):>28} "
          f"{ns['multab'] / peers[fastest]:6.2f}  {'; '.join(verdicts)}   ({every})"
          + "".join(f"; {who} {t:.1f}, {t / others[fastest_other]:.2f} of {fastest_other}"
                    for who, t in floors.items()), flush=True)

"""Runs strings_bench and cpython_peers.py side by side and prints, for each
target, the measured ratio, from a run of the row beside its limit alone,
and each row's time over each StringZilla copy's, from a run of the two
alone; with --svg FILE it also draws the chart in docs/performance.md from
the full run's results. The kernel set in use comes first.

Usage: strings_ratios.py BENCH_BINARY [--svg FILE]"""
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
binary = sys.argv[1]
svg_path = sys.argv[sys.argv.index("--svg") + 1] if "--svg" in sys.argv else None

# Fifteen short repetitions of every row in random order, so that a row
# and its limit are measured at the same times and what else runs on the
# machine weighs on both alike; the medians are kept.
out = subprocess.run(
    [binary, "--benchmark_format=json", "--benchmark_min_time=0.1",
     "--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true",
     "--benchmark_report_aggregates_only=true"],
    check=True, capture_output=True, text=True).stdout
times = {}
results = json.loads(out)
print(f"kernel set: {results['context'].get('kernels', '?')}; "
      f"StringZilla: {results['context'].get('stringzilla', '?')}")
for b in results["benchmarks"]:
    if b.get("aggregate_name") == "median":
        seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[b["time_unit"]]
        times[b["run_name"]] = seconds
        if "bytes_per_second" in b:
            times[b["run_name"] + "#mbps"] = b["bytes_per_second"] / 1e6

with tempfile.TemporaryDirectory() as folder:
    subprocess.run([binary, "--dump", folder], check=True)
    try:
        peers = subprocess.run([sys.executable, os.path.join(here, "cpython_peers.py"), folder],
                               check=True, capture_output=True, text=True).stdout
        for name, (seconds, size) in json.loads(peers).items():
            times[name + "#mbps"] = size / seconds / 1e6
    except (OSError, subprocess.CalledProcessError) as error:
        print("CPython peers skipped:", error, file=sys.stderr)


def paired(numerator, denominator):
    """numerator's time over denominator's, the two run alternately by
    themselves in twenty short rounds each, in random order: measured over
    the same few seconds, so that a change in the machine's load between two
    parts of the full run does not move the ratio. None if either is missing."""
    if numerator not in times or denominator not in times:
        return None
    out = subprocess.run(
        [binary, "--benchmark_format=json", "--benchmark_min_time=0.05",
         "--benchmark_repetitions=20", "--benchmark_enable_random_interleaving=true",
         f"--benchmark_filter=^({numerator}|{denominator})$"],
        check=True, capture_output=True, text=True).stdout
    rounds = {numerator: [], denominator: []}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            rounds[b["run_name"]].append(b["real_time"])
    return statistics.median(rounds[numerator]) / statistics.median(rounds[denominator])


def mbps(name):
    return times.get(name + "#mbps")


def line(text):
    print(text)


def speed_row(label, ours, others, target=None):
    """Throughput of ours against the fastest of the others (MB/s)."""
    present = {o: mbps(o) for o in others if mbps(o)}
    if mbps(ours) is None:
        return
    fastest = max(present, key=present.get) if present else None
    detail = ", ".join(f"{o.split('/')[1]} {v:.0f}" for o, v in present.items())
    ratio = mbps(ours) / present[fastest] if fastest else float("nan")
    goal = f"   target {target}" if target else ""
    line(f"  {label:<34} {mbps(ours):8.0f} MB/s  {ratio:5.2f}x the fastest other ({detail}){goal}")


def cost_row(label, ours, limit, target):
    if mbps(ours) and mbps(limit):
        line(f"  {label:<34} {mbps(limit) / mbps(ours):5.2f}x the limit ({limit.split('/', 1)[1]})"
             f"   target {target}")


def time_ratio_row(label, numerator, denominator, target):
    ratio = paired(numerator, denominator)
    if ratio is not None:
        line(f"  {label:<34} {ratio:5.2f}x"
             f"   ({times[numerator] * 1e9:.1f} / {times[denominator] * 1e9:.1f} ns)   target {target}")


REPLACE_WORKLOADS = ["equal", "dense_growing", "shrinking", "sparse_growing", "no_match"]
STRINGZILLAS = sorted({name.split("/")[1] for name in times
                       if name.split("/")[1].startswith("stringzilla_")}, reverse=True)
REPLACE_PEERS = ["literal", "absl", "boost", "cpython"] + STRINGZILLAS

line("REPLACE$ (text moved in; 'caller' rows pass the caller's string), MB/s of input:")
for w in REPLACE_WORKLOADS:
    others = [f"replace/{p}/{w}" for p in REPLACE_PEERS]
    speed_row(w, f"replace/multab/{w}", others)
    target = ">= 1.2 (absl)" if w == "sparse_growing" else ">= 1"
    speed_row(w + " (caller)", f"replace/multab_copy/{w}", others, target)
if mbps("replace/multab_copy/sparse_growing") and mbps("replace/absl/sparse_growing"):
    line(f"  {'sparse_growing (caller) vs Abseil':<34} "
         f"{mbps('replace/multab_copy/sparse_growing') / mbps('replace/absl/sparse_growing'):5.2f}x"
         "   target >= 1.2")

line("INSTR on the caller's strings:")
speed_row("43-byte needle 4 KiB from the end", "instr/multab/needle43",
          ["instr/literal/needle43"] + [f"instr/{p}/needle43" for p in STRINGZILLAS])
speed_row("a x63 b at the end of all-a", "instr/multab/a63b",
          [f"instr/{p}/a63b" for p in ["literal", "memmem", "std_default_searcher",
                                       "std_boyer_moore", "std_boyer_moore_horspool", "cpython"]
           + STRINGZILLAS])
speed_row("absent 19-byte needle, 32 MiB", "instr/multab/absent19",
          ["instr/memmem/absent19", "instr/std_find/absent19"]
          + [f"instr/{p}/absent19" for p in STRINGZILLAS], ">= 1 (memmem)")

# Every row that has a limit: its time over the limit's (lower is better),
# with the target where it has one. "moved" rows pass the text with
# std::move, the others the caller's string.
E, A = "limit/copy/english", "limit/copy/all_a"
LIMIT_ROWS = [
    ("INSTR, 19-byte needle absent", "instr/multab/absent19", "limit/memchr/english", 1.4),
    ("INSTR, 43-byte needle near the end", "instr/multab/needle43", "limit/memchr/english", 1.4),
    ("INSTR, a x63 b in all-a", "instr/multab/a63b", "limit/memchr/all_a", 1.4),
    ("INSTR, one absent byte", "instr/multab/absent1", "limit/memchr/english", 1.05),
    ("REPLACE$ equal length, moved", "replace/multab/equal", E, 1.8),
    ("REPLACE$ equal length", "replace/multab_copy/equal", E, 2.5),
    ("REPLACE$ shrinking, moved", "replace/multab/shrinking", E, 2.25),
    ("REPLACE$ shrinking", "replace/multab_copy/shrinking", E, 2.25),
    ("REPLACE$ dense growing, moved", "replace/multab/dense_growing", E, 4.0),
    ("REPLACE$ dense growing", "replace/multab_copy/dense_growing", E, 4.0),
    ("REPLACE$ sparse growing, moved", "replace/multab/sparse_growing", E, 1.4),
    ("REPLACE$ sparse growing", "replace/multab_copy/sparse_growing", E, 1.4),
    ("REPLACE$ no match, moved", "replace/multab/no_match", A, None),
    ("REPLACE$ no match", "replace/multab_copy/no_match", A, 1.3),
    ("UCASE$", "case/multab/upper", E, 1.1),
    ("LCASE$", "case/multab/lower", E, 1.1),
    ("MCASE$", "case/multab/mixed", E, 2.0),
    ("LTRIM$", "trim/multab/left", E, 2.5),
    ("RTRIM$", "trim/multab/right", E, 2.5),
    ("TRIM$", "trim/multab/both", E, 1.1),
    ("REVERSE$", "reverse/multab/english", E, 1.1),
    ("ENC$", "enc/multab/quote", E, 2.5),
]
PEER_LIMIT_ROWS = [
    ("memmem, 19-byte needle absent", "instr/memmem/absent19", "limit/memchr/english"),
    ("absl::AsciiStrToUpper", "case/absl/upper", E),
    ("CPython bytes.upper", "case/cpython/upper", E),
    ("CPython bytes.title", "case/cpython/mixed", E),
    ("reversed iterators", "reverse/literal/english", E),
    ("ENC$ by a string stream", "enc/literal/quote", E),
]


def over_limit(name, limit):
    """Time over the limit's time, from the throughputs of the same bytes."""
    if mbps(name) and mbps(limit):
        return mbps(limit) / mbps(name)
    return None


line("Time over the limit (a copy of the same bytes; for INSTR a memchr over them; "
     "each row run by itself beside its limit):")
for label, name, limit, target in LIMIT_ROWS:
    ratio = paired(name, limit)
    if ratio is None:
        continue
    verdict = "" if target is None else f"   target <= {target}: {'met' if ratio <= target else 'NOT MET'}"
    line(f"  {label:<34} {ratio:5.2f}x{verdict}")
for label, name, limit in PEER_LIMIT_ROWS:
    ratio = over_limit(name, limit)
    if ratio is not None:
        line(f"  {label:<34} {ratio:5.2f}x   (peer)")
# Each row against each StringZilla copy doing the same job: the library's
# time over the copy's, the two run by themselves side by side.
STRINGZILLA_ROWS = [
    ("INSTR, 19-byte needle absent", "instr/multab/absent19", "instr/{}/absent19"),
    ("INSTR, 43-byte needle near the end", "instr/multab/needle43", "instr/{}/needle43"),
    ("INSTR, a x63 b in all-a", "instr/multab/a63b", "instr/{}/a63b"),
    ("INSTR, one absent byte", "instr/multab/absent1", "instr/{}/absent1"),
] + [(f"REPLACE$ {w.replace('_', ' ')}", f"replace/multab_copy/{w}", "replace/{}/" + w)
     for w in REPLACE_WORKLOADS] + [
    ("UCASE$", "case/multab/upper", "case/{}/upper"),
    ("LCASE$", "case/multab/lower", "case/{}/lower"),
    ("LTRIM$", "trim/multab/left", "trim/{}/left"),
    ("RTRIM$", "trim/multab/right", "trim/{}/right"),
    ("TRIM$", "trim/multab/both", "trim/{}/both"),
]
if STRINGZILLAS:
    line("Time over StringZilla's, on the caller's string (" + ", ".join(STRINGZILLAS) + "):")
    for label, name, peer in STRINGZILLA_ROWS:
        ratios = [paired(name, peer.format(p)) for p in STRINGZILLAS]
        line(f"  {label:<34} " + "  ".join(f"{r:5.2f}x" for r in ratios if r is not None))
else:
    line("No StringZilla rows: " + results["context"].get("stringzilla", "not built in"))

line("A million short values:")
speed_row("TRIM$ vs StripAsciiWhitespace+copy", "trim_short/multab/both",
          ["trim_short/absl/both", "trim_short/boost/both"])
speed_row("TRIM$ vs the same, argument copied", "trim_short/multab/both",
          ["trim_short/absl_by_value/both"])

line("MID$(s, i, 1) over every byte:")
time_ratio_row("1 MiB, against substr", "mid_loop/multab/1MiB", "mid_loop/substr/1MiB", "<= 3")
time_ratio_row("4 MiB against 1 MiB", "mid_loop/multab/4MiB", "mid_loop/multab/1MiB", "<= 6")
line("One call on a 32 MiB value against one on a 64-byte value:")
for call, label in [("left", "LEFT$(v, 3)"), ("right", "RIGHT$(v, 3)"), ("mid", "MID$(v, 20, 3)"),
                    ("instr", "INSTR, match in the first bytes"), ("val", "VAL")]:
    time_ratio_row(label, f"per_call/{call}/32MiB", f"per_call/{call}/64B", "<= 3")


# The chart: every workload that has a limit, the product and each peer as
# time over the limit's (the ratio printed above), on a log scale.
CHART = [
    ("REPLACE$ «the» → «THE»", "limit/copy/english", "equal"),
    ("REPLACE$ « » → «  » (dense)", "limit/copy/english", "dense_growing"),
    ("REPLACE$ «, » → «,» (shrinking)", "limit/copy/english", "shrinking"),
    ("REPLACE$ one match per 64 KiB, growing", "limit/copy/english", "sparse_growing"),
    ("REPLACE$ no match in all-«a»", "limit/copy/all_a", "no_match"),
]
chart = []
for title, limit, w in CHART:
    rows = [("multab, caller's string", f"replace/multab_copy/{w}"),
            ("multab, moved in", f"replace/multab/{w}")]
    rows += [(p, f"replace/{p}/{w}") for p in REPLACE_PEERS]
    chart.append((title, limit, rows))
chart += [
    ("INSTR, 43-byte needle near the end", "limit/memchr/english",
     [("multab", "instr/multab/needle43"), ("std::string::find, by value", "instr/literal/needle43")]
     + [(p, f"instr/{p}/needle43") for p in STRINGZILLAS]),
    ("INSTR, one absent byte", "limit/memchr/english",
     [("multab", "instr/multab/absent1")] + [(p, f"instr/{p}/absent1") for p in STRINGZILLAS]),
    ("INSTR, absent 19-byte needle", "limit/memchr/english",
     [("multab", "instr/multab/absent19"), ("memmem", "instr/memmem/absent19"),
      ("std::string::find", "instr/std_find/absent19")]
     + [(p, f"instr/{p}/absent19") for p in STRINGZILLAS]),
    ("INSTR, «a»×63 «b» in all-«a»", "limit/memchr/all_a",
     [("multab", "instr/multab/a63b")] +
     [(p, f"instr/{p}/a63b") for p in ["memmem", "std_boyer_moore", "std_boyer_moore_horspool",
                                       "std_default_searcher", "cpython", "literal"]
      + STRINGZILLAS]),
    ("UCASE$", "limit/copy/english",
     [("multab", "case/multab/upper"), ("absl", "case/absl/upper"),
      ("cpython", "case/cpython/upper"), ("toupper loop", "case/literal/upper")]
     + [(p, f"case/{p}/upper") for p in STRINGZILLAS]),
    ("LCASE$", "limit/copy/english",
     [("multab", "case/multab/lower"), ("absl", "case/absl/lower")]
     + [(p, f"case/{p}/lower") for p in STRINGZILLAS]),
    ("MCASE$", "limit/copy/english",
     [("multab", "case/multab/mixed"), ("cpython title", "case/cpython/mixed")]),
    ("TRIM$, 32 MiB", "limit/copy/english",
     [("multab", "trim/multab/both"), ("absl", "trim/absl/both"), ("boost", "trim/boost/both")]
     + [(p, f"trim/{p}/both") for p in STRINGZILLAS]),
    ("REVERSE$", "limit/copy/english",
     [("multab", "reverse/multab/english"), ("reversed iterators", "reverse/literal/english")]),
    ("ENC$", "limit/copy/english",
     [("multab", "enc/multab/quote"), ("string stream", "enc/literal/quote")]),
]


def write_svg(path):
    left, bar_width, right, row, head = 230, 420, 70, 15, 20
    low, high = -1.0, 3.0  # log10 of the time over the limit's
    x = lambda value: left + (math.log10(value) - low) / (high - low) * bar_width
    parts, y = [], 62
    for title, limit, rows in chart:
        present = [(label, name) for label, name in rows if mbps(name) and mbps(limit)]
        if not present:
            continue
        parts.append(f'<text x="8" y="{y + 12}" font-weight="bold">{escape(title)}</text>')
        y += head
        for label, name in present:
            ratio = mbps(limit) / mbps(name)  # the time over the limit's
            ours = label.startswith("multab")
            end = x(min(max(ratio, 10 ** low), 10 ** high))
            parts.append(f'<text x="{left - 6}" y="{y + 11}" text-anchor="end">{escape(label)}</text>')
            parts.append(f'<rect x="{left}" y="{y + 2}" width="{end - left:.1f}" height="{row - 4}" '
                         f'fill="{"#d9480f" if ours else "#868e96"}"/>')
            parts.append(f'<text x="{end + 4:.1f}" y="{y + 11}">{ratio:.3g}</text>')
            y += row
        y += 6
    height = y + 10
    width = left + bar_width + right
    grid = []
    for exponent in range(int(low), int(high) + 1):
        gx = x(10 ** exponent)
        grid.append(f'<line x1="{gx:.1f}" y1="52" x2="{gx:.1f}" y2="{height - 10}" stroke="#dee2e6"/>')
        grid.append(f'<text x="{gx:.1f}" y="48" text-anchor="middle">{10.0 ** exponent:g}</text>')
    limit_x = x(1)
    grid.append(f'<line x1="{limit_x:.1f}" y1="52" x2="{limit_x:.1f}" y2="{height - 10}" '
                'stroke="#212529" stroke-dasharray="3,3"/>')
    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="11">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           '<text x="8" y="16" font-size="13" font-weight="bold">String functions: time over '
           'the limit, log scale (lower is better)</text>',
           '<text x="8" y="30">1 = a copy of the same bytes into a new string (for searches: '
           'a memchr over them); the product in orange</text>',
           *grid, *parts, "</svg>"]
    with open(path, "w") as f:
        f.write("\n".join(svg) + "\n")
    line(f"Chart written to {path}")


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


if svg_path:
    write_svg(svg_path)

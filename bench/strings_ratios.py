"""Runs strings_bench and cpython_peers.py side by side and prints, for each
target, the measured ratio. Usage: strings_ratios.py BENCH_BINARY"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
binary = sys.argv[1]

out = subprocess.run(
    [binary, "--benchmark_format=json", "--benchmark_min_time=0.3",
     "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
    check=True, capture_output=True, text=True).stdout
times = {}
for b in json.loads(out)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[b["time_unit"]]
        times[b["run_name"]] = seconds / b["bytes_per_second"] * b["bytes_per_second"]
        times[b["run_name"] + "#mbps"] = b["bytes_per_second"] / 1e6

with tempfile.TemporaryDirectory() as folder:
    subprocess.run([binary, "--dump", folder], check=True)
    try:
        peers = subprocess.run([sys.executable, os.path.join(here, "cpython_peers.py"), folder],
                               check=True, capture_output=True, text=True).stdout
        for name, seconds in json.loads(peers).items():
            times[name] = seconds
            size = (8 << 20) + 64 if "a63b" in name else (8 << 20) if "no_match" in name else 32 << 20
            times[name + "#mbps"] = size / seconds / 1e6
    except (OSError, subprocess.CalledProcessError) as error:
        print("CPython peers skipped:", error, file=sys.stderr)


def mbps(name):
    return times.get(name + "#mbps")


def line(text):
    print(text)


def speed_row(label, ours, others):
    """Throughput of ours against the fastest of the others (MB/s)."""
    present = {o: mbps(o) for o in others if mbps(o)}
    if mbps(ours) is None:
        return
    fastest = max(present, key=present.get) if present else None
    detail = ", ".join(f"{o.split('/')[1]} {v:.0f}" for o, v in present.items())
    ratio = mbps(ours) / present[fastest] if fastest else float("nan")
    line(f"  {label:<34} {mbps(ours):8.0f} MB/s  {ratio:5.2f}x the fastest other ({detail})")


line("REPLACE$ (text moved in; 'copy' rows pass a copy), MB/s of input:")
for w in ["equal", "dense_growing", "shrinking", "sparse_growing", "no_match"]:
    others = [f"replace/{p}/{w}" for p in ["literal", "absl", "boost", "cpython"]]
    speed_row(w, f"replace/multab/{w}", others)
    speed_row(w + " (copy)", f"replace/multab_copy/{w}", others)

line("INSTR (by-value copies included):")
speed_row("43-byte needle 4 KiB from the end", "instr/multab/needle43", ["instr/literal/needle43"])
speed_row("a x63 b at the end of all-a", "instr/multab/a63b",
          [f"instr/{p}/a63b" for p in ["literal", "memmem", "std_default_searcher",
                                       "std_boyer_moore", "std_boyer_moore_horspool", "cpython"]])


def cost_row(label, ours, limit, target):
    if mbps(ours) and mbps(limit):
        line(f"  {label:<34} {mbps(limit) / mbps(ours):5.2f}x the limit ({limit.split('/', 1)[1]})"
             f"   target {target}")


line("Against the copy of the same bytes (by-value copy included):")
cost_row("UCASE$", "case/multab/upper", "limit/copy/english", "<= 2")
cost_row("LCASE$", "case/multab/lower", "limit/copy/english", "<= 2")
cost_row("MCASE$", "case/multab/mixed", "limit/copy/english", "<= 8")
cost_row("absl::AsciiStrToUpper", "case/absl/upper", "limit/copy/english", "(peer)")
cost_row("CPython bytes.upper", "case/cpython/upper", "limit/copy/english", "(peer)")
cost_row("CPython bytes.title", "case/cpython/mixed", "limit/copy/english", "(peer)")
cost_row("LTRIM$", "trim/multab/left", "limit/copy/english", "<= 2.5")
cost_row("RTRIM$", "trim/multab/right", "limit/copy/english", "<= 2.5")
cost_row("TRIM$", "trim/multab/both", "limit/copy/english", "<= 2.5")
cost_row("ENC$", "enc/multab/quote", "limit/copy/english", "<= 2.5")
cost_row("ENC$ by a string stream", "enc/literal/quote", "limit/copy/english", "(literal)")
line("A million short values:")
speed_row("TRIM$ vs StripAsciiWhitespace+copy", "trim_short/multab/both",
          ["trim_short/absl/both", "trim_short/boost/both"])
speed_row("TRIM$ vs the same, argument copied", "trim_short/multab/both",
          ["trim_short/absl_by_value/both"])

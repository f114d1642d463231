"""CPython's bytes methods on the workloads of strings_bench, for the ratios.

Usage: cpython_peers.py DIR   (DIR holds english.txt and sparse.txt from
strings_bench --dump DIR). Prints one JSON object: name -> seconds.
"""
import json
import sys
import time


def best(fn, rounds=5):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    folder = sys.argv[1]
    english = open(folder + "/english.txt", "rb").read()
    sparse = open(folder + "/sparse.txt", "rb").read()
    all_a = b"a" * (8 << 20)
    needle = b"a" * 63 + b"b"
    haystack = all_a + needle
    results = {
        "replace/cpython/equal": best(lambda: english.replace(b"the", b"THE")),
        "replace/cpython/dense_growing": best(lambda: english.replace(b" ", b"  ")),
        "replace/cpython/shrinking": best(lambda: english.replace(b", ", b",")),
        "replace/cpython/sparse_growing": best(lambda: sparse.replace(b"QQQ", b"QQQQ")),
        "replace/cpython/no_match": best(lambda: all_a.replace(needle, b"x")),
        "instr/cpython/a63b": best(lambda: haystack.find(needle)),
        "case/cpython/upper": best(lambda: english.upper()),
        "case/cpython/mixed": best(lambda: english.title()),
    }
    json.dump(results, sys.stdout)


main()

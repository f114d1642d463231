"""CPython's bytes methods on the workloads of strings_bench, for the ratios.

Usage: cpython_peers.py DIR   (DIR holds the workloads that strings_bench
--dump DIR writes). Prints one JSON object: name -> [seconds, bytes of input].
"""
import json
import sys
import time


def best(text, fn, rounds=5):
    """The fastest of a few runs of fn on text, and the size of text."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn(text)
        times.append(time.perf_counter() - start)
    return [min(times), len(text)]


def main():
    folder = sys.argv[1]
    read = lambda name: open(f"{folder}/{name}.txt", "rb").read()
    english, sparse, all_a, needle = (read(name) for name in
                                      ["english", "sparse", "all_a", "no_match_needle"])
    haystack = all_a + needle
    results = {
        "replace/cpython/equal": best(english, lambda t: t.replace(b"the", b"THE")),
        "replace/cpython/dense_growing": best(english, lambda t: t.replace(b" ", b"  ")),
        "replace/cpython/shrinking": best(english, lambda t: t.replace(b", ", b",")),
        "replace/cpython/sparse_growing": best(sparse, lambda t: t.replace(b"QQQ", b"QQQQ")),
        "replace/cpython/no_match": best(all_a, lambda t: t.replace(needle, b"x")),
        "instr/cpython/a63b": best(haystack, lambda t: t.find(needle)),
        "case/cpython/upper": best(english, lambda t: t.upper()),
        "case/cpython/mixed": best(english, lambda t: t.title()),
    }
    json.dump(results, sys.stdout)


main()

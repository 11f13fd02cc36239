#!/usr/bin/python3
"""Helper of bench/compare_load.sh: reads all records of an import file into memory with
Python's csv module or with pandas' C reader, COUNT times, and prints one line per read as
bench_import_load --load-only does: "SECONDS RECORDS RSS_BEFORE_KB PEAK_KB CPU_SECONDS"
(resident memory before the first read, after the imports, the peak so far, and the processor
time).

A name ending in .csv (in any case) is comma-separated with double-quote quoting; any other is
tab-delimited without quoting, as Quillbrook reads them. ENCODING is utf-8 or windows-1252.

Usage: compare_readers.py csv|pandas FILE ENCODING [COUNT]
"""

import csv
import functools
import resource
import sys
import time

CODECS = {"utf-8": "utf-8", "windows-1252": "cp1252"}


def resident_kilobytes():
    with open("/proc/self/statm", encoding="ascii") as statm:
        pages = int(statm.read().split()[1])
    return pages * resource.getpagesize() // 1024


def read_with_csv(path, comma, codec):
    csv.field_size_limit(sys.maxsize)
    with open(path, encoding=codec, newline="") as source:
        if comma:
            return list(csv.reader(source))
        return list(csv.reader(source, delimiter="\t", quoting=csv.QUOTE_NONE))


def read_with_pandas(pandas, path, comma, codec):
    # All columns as text, empty fields as empty text: the records Quillbrook holds.
    return pandas.read_csv(path, engine="c", sep="," if comma else "\t", header=None,
                           dtype=str, keep_default_na=False, encoding=codec,
                           quoting=csv.QUOTE_MINIMAL if comma else csv.QUOTE_NONE)


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[1] not in ("csv", "pandas") \
            or sys.argv[3] not in CODECS:
        sys.exit(__doc__.strip().splitlines()[-1])
    reader, path, encoding = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) == 5 else 1
    comma = path.lower().endswith(".csv")
    codec = CODECS[encoding]
    if reader == "pandas":
        import pandas  # pylint: disable=import-outside-toplevel
        read = functools.partial(read_with_pandas, pandas, path, comma, codec)
    else:
        read = functools.partial(read_with_csv, path, comma, codec)
    before = resident_kilobytes()
    for _ in range(count):
        start = time.perf_counter()
        cpu_start = time.process_time()
        rows = read()
        seconds = time.perf_counter() - start
        cpu_seconds = time.process_time() - cpu_start
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        print(f"{seconds:.6f} {len(rows)} {before} {peak} {cpu_seconds:.6f}", flush=True)
        # Freeing the rows is not part of reading, as in bench_import_load.
        del rows


if __name__ == "__main__":
    main()

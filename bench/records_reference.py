#!/usr/bin/python3
"""Reference for bench/compare_records.sh: prints the records of an import file as
`quillbrook-import --records` does, written with Python's csv and json modules: one JSON array
of strings per record and line, no spaces, non-ASCII characters as they are (UTF-8), control
characters escaped as \\n, \\r, \\t, \\b, \\f or \\u00xx.

A name ending in .csv (in any case) is comma-separated with double-quote quoting; any other is
tab-delimited without quoting, blank lines (spaces, tabs, form feeds, vertical tabs) left out.
ENCODING is utf-8 or windows-1252.

The output is byte for byte Quillbrook's on the benchmark's files. Python's csv dialect differs
from Quillbrook's on unusual input, which those files do not hold: blanks before a field are
kept, a quote inside an unquoted field stays as it is (Quillbrook reads two as one, and drops
one before a comma or line break), and an empty line right after an unquoted LF is a record of
one empty field (Quillbrook takes LF LF as one line break). Invalid UTF-8 stops this script
where Quillbrook writes U+FFFD, and windows-1252's five undefined bytes stop it where Quillbrook
reads C1 controls.

Usage: records_reference.py FILE ENCODING
"""

import csv
import io
import json
import sys

CODECS = {"utf-8": "utf-8", "windows-1252": "cp1252"}


def records(source, comma):
    if comma:
        for row in csv.reader(source):
            # An empty line is a record of one empty field.
            yield row or [""]
    else:
        for row in csv.reader(source, delimiter="\t", quoting=csv.QUOTE_NONE):
            if "\t".join(row).strip(" \t\f\v"):
                yield row


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CODECS:
        sys.exit(__doc__.strip().splitlines()[-1])
    path, encoding = sys.argv[1:]
    csv.field_size_limit(sys.maxsize)
    encode = json.JSONEncoder(ensure_ascii=False, separators=(",", ":")).encode
    out = io.TextIOWrapper(io.BufferedWriter(io.FileIO(sys.stdout.fileno(), "w", closefd=False),
                                             1 << 16), encoding="utf-8", newline="\n")
    with open(path, encoding=CODECS[encoding], newline="") as source:
        for record in records(source, path.lower().endswith(".csv")):
            out.write(encode(record))
            out.write("\n")
    out.flush()


if __name__ == "__main__":
    main()

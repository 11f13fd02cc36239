"""Reads every row of an .xlsx's first sheet with openpyxl in read-only mode, keeping them all
as the loader keeps its records, and prints the number of rows. Usage: openpyxl_read.py PATH"""

import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
rows = [row for row in book.worksheets[0].iter_rows(values_only=True)]
print(len(rows))

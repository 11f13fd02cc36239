"""Writes an .xlsx of ROWS contact rows (300 000 unless given) to PATH, part by part, as Excel
lays one out: names, e-mail addresses and cities as shared strings, phone numbers as numbers,
birthdays as dates in a date format, and a note of random letters as an inline string, so that
the file is about 50 MB. Usage: make_xlsx.py PATH [ROWS]"""

import random
import sys
import zipfile

path = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 300000
rng = random.Random(21)
letters = "abcdefghijklmnopqrstuvwxyz"
FIRST = ["Anna", "Bram", "Cato", "Daan", "Eva", "Femke", "Gijs", "Hanna", "Zoë", "François"]
CITIES = ["Amsterdam", "Utrecht", "Gent", "Paris", "Lyon", "Köln", "Bruxelles", "Leiden"]


def word(length):
    return "".join(rng.choice(letters) for _ in range(length))


strings = []
index = {}


def shared(text):
    if text not in index:
        index[text] = len(strings)
        strings.append(text)
    return index[text]


header = ["First", "Last", "E-mail", "Phone", "Birthday", "City", "Note"]
sheet = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="http://'
         'schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:G%d"/>'
         '<sheetData>' % (rows + 1)]
cells = "".join('<c r="%s1" t="s"><v>%d</v></c>' % (chr(65 + i), shared(name))
                for i, name in enumerate(header))
sheet.append('<row r="1">%s</row>' % cells)
for n in range(2, rows + 2):
    first = rng.choice(FIRST)
    last = word(rng.randint(5, 10)).capitalize()
    mail = "%s.%s%d@example.org" % (first.lower(), last.lower(), n)
    phone = 31600000000 + rng.randint(0, 99999999)
    birthday = rng.randint(7000, 40000)
    note = " ".join(word(rng.randint(3, 9)) for _ in range(22))
    sheet.append(
        '<row r="%d"><c r="A%d" t="s"><v>%d</v></c><c r="B%d" t="s"><v>%d</v></c>'
        '<c r="C%d" t="s"><v>%d</v></c><c r="D%d"><v>%d</v></c><c r="E%d" s="1"><v>%d</v></c>'
        '<c r="F%d" t="s"><v>%d</v></c><c r="G%d" t="inlineStr"><is><t>%s</t></is></c></row>'
        % (n, n, shared(first), n, shared(last), n, shared(mail), n, phone, n, birthday, n,
           shared(rng.choice(CITIES)), n, note))
sheet.append("</sheetData></worksheet>")
sst = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="http://schemas.'
       'openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">'
       % (len(strings), len(strings))]
sst.extend("<si><t>%s</t></si>" % text for text in strings)
sst.append("</sst>")
main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
package = "http://schemas.openxmlformats.org/package/2006/relationships"
parts = {
    "[Content_Types].xml":
        '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
        'package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.'
        'openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType='
        '"application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.'
        'openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/'
        'worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.'
        'spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType='
        '"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-'
        'officedocument.spreadsheetml.styles+xml"/></Types>',
    "_rels/.rels":
        '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s"><Relationship Id="rId1" '
        'Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>'
        % (package, relationships),
    "xl/workbook.xml":
        '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s"><sheets><sheet '
        'name="Contacts" sheetId="1" r:id="rId1"/></sheets></workbook>' % (main, relationships),
    "xl/_rels/workbook.xml.rels":
        '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s"><Relationship Id="rId1" '
        'Type="%s/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/'
        'sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="%s/styles" '
        'Target="styles.xml"/></Relationships>'
        % (package, relationships, relationships, relationships),
    "xl/styles.xml":
        '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="%s"><fonts count="1"><font>'
        '<sz val="11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill '
        'patternType="none"/></fill></fills><borders count="1"><border><left/><right/><top/>'
        '<bottom/><diagonal/></border></borders>'
        '<cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs><cellXfs count="2"><xf '
        'numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/></cellXfs><cellStyles count="1">'
        '<cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>' % main,
    "xl/sharedStrings.xml": "".join(sst),
    "xl/worksheets/sheet1.xml": "".join(sheet),
}
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as book:
    for name, text in parts.items():
        book.writestr(name, text)

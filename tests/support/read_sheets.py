# Reads a spreadsheet with code other than ours and prints its cells as JSON:
# {"sheets": [{"name": ..., "rows": [[cell, ...], ...]}]}. .xls goes through xlrd; .xlsx is read
# from its XML parts with the standard library. With --stream NAME FILE it prints the MD5 of one
# stream of a compound file instead.
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path)
    sheets = []
    for sheet in book.sheets():
        rows = [[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
        sheets.append({"name": sheet.name, "rows": rows})
    return sheets


def column_index(ref):
    letters = "".join(ch for ch in ref if ch.isalpha())
    index = 0
    for ch in letters:
        index = index * 26 + (ord(ch) - 64)
    return index - 1


def unescaped(text):
    # The format's own escape of a UTF-16 unit, "_xHHHH_", as spreadsheet programs read it.
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def read_xlsx(path):
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(path) as z:
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            root = ET.fromstring(z.read("xl/sharedStrings.xml"))
            for si in root.findall("m:si", ns):
                shared.append(unescaped("".join(t.text or "" for t in si.iter("{%s}t" % ns["m"]))))
        book = ET.fromstring(z.read("xl/workbook.xml"))
        sheets = []
        for i, sheet in enumerate(book.find("m:sheets", ns)):
            root = ET.fromstring(z.read("xl/worksheets/sheet%d.xml" % (i + 1)))
            rows = []
            for row in root.iter("{%s}row" % ns["m"]):
                r = int(row.get("r")) - 1
                while len(rows) <= r:
                    rows.append([])
                for cell in row.findall("m:c", ns):
                    c = column_index(cell.get("r"))
                    value = ""
                    if cell.get("t") == "s":
                        value = shared[int(cell.find("m:v", ns).text)]
                    elif cell.get("t") == "inlineStr":
                        value = unescaped("".join(t.text or "" for t in cell.iter("{%s}t" % ns["m"])))
                    while len(rows[r]) <= c:
                        rows[r].append("")
                    rows[r][c] = value
            sheets.append({"name": sheet.get("name"), "rows": rows})
    return sheets


if sys.argv[1] == "--stream":
    # The named stream of a compound file, as its MD5, read by xlrd's own container reader.
    import hashlib
    from xlrd import compdoc
    doc = compdoc.CompDoc(open(sys.argv[3], "rb").read())
    print(hashlib.md5(doc.get_named_stream(sys.argv[2])).hexdigest())
    sys.exit(0)

path = sys.argv[1]
sheets = read_xlsx(path) if path.endswith(".xlsx") else read_xls(path)
# ASCII escapes carry any UTF-16 unit, a lone surrogate too.
json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=True)

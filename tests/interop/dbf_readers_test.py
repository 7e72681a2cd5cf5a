#!/usr/bin/env python3
"""Tables written by dbftool, read by two independent programs and compared with dbftool dump.

Each case builds its table in a fresh folder with dbftool alone (create, append, edit, delete,
import, index), then:
  - the Python library dbfread must see the same fields, record count, records, deleted records
    and every value, text and memos included, in the code page it finds from the table's
    language driver byte;
  - GDAL's ogrinfo must count the same active records and show the same value in every field
    it reads (memo fields it shows as their block number, so they are left out there).

Run: DBFTOOL=path/to/dbftool python3 dbf_readers_test.py [-k CASE]
"""
import codecs
import datetime
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import dbfread

DBFTOOL = os.environ.get("DBFTOOL", "dbftool")
OGRINFO = shutil.which("ogrinfo")
MEMO_BLOCK = 512
# dbfread reads a memo as the bytes its length word gives after the 8-byte block header: the
# word holds the memo's length plus those 8 bytes, so it reads 8 bytes past the memo (the
# block's blank filler, or the start of the next block when the memo ends a block).
DBFREAD_MEMO_EXTRA = 8


def tool(*args, cwd):
    done = subprocess.run([DBFTOOL, *args], cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("dbftool %s: %s" % (" ".join(args[:2]), done.stderr.strip()))
    return done.stdout


def dump(path, cwd):
    out = tool("dump", path, "--deleted", cwd=cwd)
    return [json.loads(line) for line in out.splitlines()]


# --- the cases: each builds a table and answers how it is to be read -----------------------

def every_field_type(d):
    """C N F D L M B G in the DOS page 850 (language driver 0x02)."""
    tool("create", "types.dbf", "--ldid", "0x02", "NOM:C:20", "ENTIER:N:5", "GRAND:N:18",
         "PRIX:N:8:2", "PRECIS:N:20:6", "TAUX:F:10:3", "NAISS:D", "ACTIF:L", "NOTES:M",
         "BIN:B:10", "IMG:G:10", cwd=d)
    rows = [
        ["NOM=Élodie Çà", "ENTIER=-42", "GRAND=123456789012345", "PRIX=1234.56",
         "PRECIS=-1234567.123456", "TAUX=-0.125", "NAISS=29/02/2004", "ACTIF=True",
         "NOTES=été à Noël", "BIN=données", "IMG=image"],
        ["NOM=  deux blancs", "ENTIER=0", "GRAND=-999999999999999", "PRIX=0",
         "PRECIS=0.000001", "TAUX=999999.999", "NAISS=30/12/1899", "ACTIF=False"],
        ["NOM=vide"],
        ["ENTIER=99999", "PRIX=-9999.99", "NAISS=31/12/9999", "ACTIF=T"],
        ["NOM=ÄÖÜßñ¿¡£", "ENTIER=7", "NAISS=01/01/1900", "NOTES=x"],
    ]
    for row in rows:
        tool("append", "types.dbf", *row, cwd=d)
    first = {"NOM": "Élodie Çà", "ENTIER": -42, "GRAND": 123456789012345, "PRIX": 1234.56,
             "PRECIS": -1234567.123456, "TAUX": -0.125, "NAISS": datetime.date(2004, 2, 29),
             "ACTIF": True}
    return {"table": "types.dbf", "encoding": "cp850", "first": first}


def accented_1252(d):
    """The Windows page 1252 (driver 0x03): characters 850 does not have, in text and memo."""
    tool("create", "ansi.dbf", "--ldid", "0x03", "NOM:C:30", "NOTES:M", cwd=d)
    tool("append", "ansi.dbf", "NOM=Œuvre à 5 € — «oui»", "NOTES=cœur, “guillemets” ‰ š ž Ÿ",
         cwd=d)
    tool("append", "ansi.dbf", "NOM=ÀÉÎÕÜ àéîõü", "NOTES=" + "Ça coûte 3 €. " * 120, cwd=d)
    return {"table": "ansi.dbf", "encoding": "cp1252", "first": {"NOM": "Œuvre à 5 € — «oui»"}}


def ansi_driver(d):
    """Driver 0x57 (the Windows ANSI page, 1252 here) with Latin-1 letters only: GDAL takes this
    driver as ISO-8859-1, which differs from 1252 in the characters 0x80-0x9F."""
    tool("create", "ansi57.dbf", "--ldid", "0x57", "NOM:C:30", "NOTES:M", cwd=d)
    tool("append", "ansi57.dbf", "NOM=Müller Ærø déjà", "NOTES=Straße, ½ °C, ©", cwd=d)
    return {"table": "ansi57.dbf", "encoding": "cp1252"}


def delivered_table(d):
    """The application's own table (driver 0x0E, page 850) with its index tag NOM."""
    tool("install-data", d, cwd=d)
    exam = ["TAILLE=175", "ACTUEL=72.5", "IDEAL=68.75", "MINIMAL=61.88", "MAXIMAL=75.63",
            "DIFFERENCE=3.75", "POURCENT=5.45", "RAPPORT=1.0545"]
    tool("append", "talvoren.dbf", "NOM=DUPONT", "PRENOM=Jérôme", "NAISSANCE=15/01/1970",
         "EXAMEN=21/12/2026", *exam, "REMARQUES=Régime équilibré.\r\nRevoir dans 3 mois.", cwd=d)
    tool("append", "talvoren.dbf", "NOM=LEFÈVRE", "PRENOM=Hélène", "NAISSANCE=29/02/1988",
         "TAILLE=160", "ACTUEL=55", cwd=d)
    tool("index", "talvoren.dbf", "NOM", "NOM", cwd=d)
    return {"table": "talvoren.dbf", "encoding": "cp850", "index": "talvoren.mdx"}


def memo_lengths(d):
    """Memos at the block boundary (504 bytes fill one block, 505 need two), long and accented,
    with line ends, end-of-file bytes and trailing blanks, rewritten shorter in place, longer at
    the end, emptied."""
    tool("create", "memo.dbf", "--ldid", "0x03", "NOM:C:10", "NOTES:M", cwd=d)
    long_text = "".join("ligne %d : déjà vu, ça coûte ½ €\r\n" % i for i in range(200))
    texts = [("fill", "a" * 504), ("over", "b" * 505), ("one", "c"), ("long", long_text),
             ("lines", "l1\r\nl2\n\tfin"), ("ctrlz", "avant\x1a\x1aaprès"), ("blanks", "fin   "),
             ("short", "d" * 700), ("grow", "e" * 10), ("empty", "f" * 20)]
    for name, text in texts:
        tool("append", "memo.dbf", "NOM=" + name, "NOTES=" + text, cwd=d)
    tool("edit", "memo.dbf", "8", "NOTES=" + "raccourci " * 10, cwd=d)
    tool("edit", "memo.dbf", "9", "NOTES=" + "agrandi é " * 150, cwd=d)
    tool("edit", "memo.dbf", "10", "NOTES=", cwd=d)
    return {"table": "memo.dbf", "encoding": "cp1252"}


def deleted_records(d):
    """Deleted records among active ones, with memos and an index: dbfread lists them apart,
    ogrinfo leaves them out."""
    tool("create", "del.dbf", "--ldid", "0x02", "NOM:C:12", "NUM:N:4", "NOTES:M", cwd=d)
    for i in range(1, 11):
        tool("append", "del.dbf", "NOM=nom%02d" % i, "NUM=%d" % i, "NOTES=mémo %d" % i, cwd=d)
    tool("index", "del.dbf", "NUM", "NUM", cwd=d)
    for recno in ("1", "4", "5", "10"):
        tool("delete", "del.dbf", recno, cwd=d)
    return {"table": "del.dbf", "encoding": "cp850", "index": "del.mdx"}


def imported_csv(d):
    """A French spreadsheet's CSV (semicolons, decimal commas, both date forms, a BOM, quotes
    and line ends in quoted text) imported, then indexed on an expression."""
    tool("create", "imp.dbf", "--ldid", "0x0E", "NOM:C:25", "TAILLE:N:3", "POIDS:N:6:2",
         "NAISS:D", "ACTIF:L", "NOTES:M", cwd=d)
    lines = ["NOM;TAILLE;POIDS;NAISS;ACTIF;NOTES"]
    for i in range(300):
        date = "%02d/%02d/%04d" % (i % 28 + 1, i % 12 + 1, 1930 + i % 90) if i % 2 else \
            "%04d-%02d-%02d" % (1930 + i % 90, i % 12 + 1, i % 28 + 1)
        lines.append('"Lé ""%d""; ç";%d;%d,%02d;%s;%s;"ligne 1\nligne %d"'
                     % (i, 140 + i % 60, 50 + i % 40, i % 100, date, "TF"[i % 2], i))
    with open(os.path.join(d, "imp.csv"), "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    tool("import", "imp.dbf", "imp.csv", cwd=d)
    tool("index", "imp.dbf", "TAILLE_NOM", "STR(TAILLE,3)+NOM", cwd=d)
    return {"table": "imp.dbf", "encoding": "cp850", "index": "imp.mdx"}


def level3_memo(d):
    """A dBase III table (no language driver: the readers are told the page) whose memos end
    with the two-byte terminator, at the block boundary (510 and 511 bytes) and accented."""
    tool("create", "iii.dbf", "--level", "3", "NOM:C:10", "NUM:N:6:1", "JOUR:D", "OUI:L",
         "NOTES:M", cwd=d)
    tool("append", "iii.dbf", "NOM=a510", "NUM=-12.5", "JOUR=14/07/1989", "OUI=True",
         "NOTES=" + "a" * 510, cwd=d)
    tool("append", "iii.dbf", "NOM=b511", "NOTES=" + "b" * 511, cwd=d)
    tool("append", "iii.dbf", "NOM=été", "NOTES=Noël à Paris", cwd=d)
    tool("append", "iii.dbf", "NOM=vide", cwd=d)
    return {"table": "iii.dbf", "encoding": "cp1252", "told_encoding": True}


def empty_table(d):
    """A table without records, with its memo file and an index."""
    tool("create", "empty.dbf", "NOM:C:10", "NUM:N:5:2", "NOTES:M", cwd=d)
    tool("index", "empty.dbf", "NOM", "NOM", cwd=d)
    return {"table": "empty.dbf", "encoding": None, "index": "empty.mdx"}


def wide_character_field(d):
    """Character fields wider than 255 (the width's high byte in the decimals byte). GDAL reads
    only the low byte of such a width and so misplaces every later field: dbfread only."""
    tool("create", "wide.dbf", "--ldid", "0x02", "COURT:C:3", "LONG:C:300", "TRES:C:1000",
         "FIN:N:4", cwd=d)
    tool("append", "wide.dbf", "COURT=abc", "LONG=" + "x" * 299 + "é", "TRES=" + "yz" * 500,
         "FIN=1234", cwd=d)
    tool("append", "wide.dbf", "LONG=milieu", "FIN=-1", cwd=d)
    return {"table": "wide.dbf", "encoding": "cp850", "gdal": False}


def many_fields(d):
    """600 fields (a header of 19 233 bytes)."""
    tool("create", "many.dbf", *["F%d:N:3" % i for i in range(1, 601)], cwd=d)
    tool("append", "many.dbf", "F1=1", "F300=-99", "F600=600", cwd=d)
    return {"table": "many.dbf", "encoding": None}


CASES = [every_field_type, accented_1252, ansi_driver, delivered_table, memo_lengths,
         deleted_records, imported_csv, level3_memo, empty_table, wide_character_field,
         many_fields]


# --- comparisons ---------------------------------------------------------------------------

MEMO_TYPES = ("M", "B", "G")


class DbfReaders(unittest.TestCase):
    def build(self, case):
        self.dir = tempfile.mkdtemp(prefix="interop-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.made = case(self.dir)
        self.path = os.path.join(self.dir, self.made["table"])
        self.info = json.loads(tool("info", self.path, "--json", cwd=self.dir))
        self.rows = dump(self.path, self.dir)
        self.fields = {f["name"]: f for f in self.info["fields"]}
        if "index" in self.made:
            self.assertTrue(os.path.exists(os.path.join(self.dir, self.made["index"])))
            self.assertTrue(self.info["tags"])

    def check_dbfread(self):
        encoding = self.made["encoding"]
        table = dbfread.DBF(self.path, encoding=encoding if self.made.get("told_encoding")
                            else None)
        if encoding is not None:
            # The page dbfread finds from the driver byte is the one we write text in.
            self.assertEqual(codec(table.encoding), codec(encoding))
            self.assertEqual(codec(encoding), codec("cp%d" % self.info["used_code_page"]))
        header = table.header
        self.assertEqual(header.numrecords, self.info["record_count"])
        self.assertEqual(header.headerlen, self.info["header_size"])
        self.assertEqual(header.recordlen, self.info["record_size"])
        self.assertEqual(header.dbversion, self.info["version"])
        self.assertEqual(header.language_driver, self.info["language_driver"])
        self.assertEqual(bool(header.mdx_flag), "index" in self.made)
        self.assertEqual([(f.name, f.type, f.length, f.decimal_count) for f in table.fields],
                         [(f["name"], f["type"], f["width"], f["decimals"])
                          for f in self.info["fields"]])
        active = [r for r in self.rows if not r["deleted"]]
        deleted = [r for r in self.rows if r["deleted"]]
        # The values given to dbftool, as dbfread reads them (so that both cannot agree on a
        # wrong reading).
        for name, value in self.made.get("first", {}).items():
            self.assertEqual(next(iter(table))[name], value, name)
        for label, ours, theirs in (("active", active, list(table)),
                                    ("deleted", deleted, list(table.deleted))):
            self.assertEqual(len(theirs), len(ours), label)
            for row, record in zip(ours, theirs):
                self.assertEqual(list(record.keys()), list(row["values"].keys()))
                for name, value in row["values"].items():
                    with self.subTest(reader="dbfread", recno=row["recno"], field=name):
                        self.same_in_dbfread(name, value, record[name], table.encoding)

    def same_in_dbfread(self, name, ours, theirs, encoding):
        field = self.fields[name]
        kind = field["type"]
        if ours is None:
            self.assertIsNone(theirs)
        elif kind in MEMO_TYPES:
            data = ours.encode(encoding)
            if isinstance(theirs, str):
                theirs = theirs.encode(encoding)
            self.assertEqual(theirs[:len(data)], data)
            extra = theirs[len(data):]
            if self.info["version"] & 0x07 == 3 and self.info["language_driver"] == 0:
                self.assertEqual(extra, b"")  # dBase III form: ends at its terminator
            elif (len(data) + DBFREAD_MEMO_EXTRA) % MEMO_BLOCK == 0:
                self.assertLessEqual(len(extra), DBFREAD_MEMO_EXTRA)
            else:
                self.assertEqual(extra, b" " * DBFREAD_MEMO_EXTRA)
        elif kind == "C":
            self.assertEqual(theirs, ours)
        elif kind == "D":
            self.assertIsInstance(theirs, datetime.date)
            self.assertEqual(theirs.isoformat(), ours)
        elif kind == "L":
            self.assertIs(theirs, ours)
        else:  # N, F
            self.assertNotIsInstance(theirs, bool)
            self.assertEqual(theirs, ours)
            if field["decimals"] == 0:
                self.assertIsInstance(theirs, int)

    def check_gdal(self):
        self.assertIsNotNone(OGRINFO, "ogrinfo (gdal-bin) is not installed")
        args = [OGRINFO, "-ro", "-al", "-q"]
        if self.made.get("told_encoding"):
            args += ["-oo", "ENCODING=" + self.made["encoding"].upper()]
        done = subprocess.run(args + [self.path], capture_output=True, text=True,
                              env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("Warning", done.stderr)
        self.assertIn("DBF_DATE_LAST_UPDATE=%s\n" % self.info["last_update"], done.stdout)
        features = parse_ogrinfo(done.stdout)
        active = [r for r in self.rows if not r["deleted"]]
        self.assertEqual(len(features), len(active))
        for row, feature in zip(active, features):
            for name, value in row["values"].items():
                if self.fields[name]["type"] in MEMO_TYPES:
                    continue
                with self.subTest(reader="ogrinfo", recno=row["recno"], field=name):
                    self.same_in_gdal(name, value, feature.get(name))

    def same_in_gdal(self, name, ours, theirs):
        field = self.fields[name]
        kind = field["type"]
        if kind == "C":
            # GDAL trims the blanks on both sides and shows an all-blank text as no value.
            self.assertEqual(theirs, ours.strip() or None)
        elif ours is None:
            self.assertIsNone(theirs)
        elif kind == "D":
            self.assertEqual(theirs, ours.replace("-", "/"))
        elif kind == "L":
            self.assertIn(theirs, ("T", "1") if ours else ("F", "0"))
        elif field["decimals"] == 0:
            self.assertEqual(int(theirs), ours)
        else:
            self.assertEqual(theirs, "%.*f" % (field["decimals"], ours))


def codec(name):
    return codecs.lookup(name).name


FEATURE = re.compile(r"^OGRFeature\(.*\):(\d+)$")
VALUE = re.compile(r"^  (\S+) \([A-Za-z0-9]+\) = (.*)$")


def parse_ogrinfo(text):
    features = []
    for line in text.splitlines():
        if FEATURE.match(line):
            features.append({})
            continue
        match = VALUE.match(line)
        if match and features:
            value = match.group(2)
            features[-1][match.group(1)] = None if value == "(null)" else value
    return features


def add_case_tests():
    for case in CASES:
        def test(self, case=case):
            self.build(case)
            self.check_dbfread()
            if self.made.get("gdal", True):
                self.check_gdal()
        test.__doc__ = case.__doc__
        setattr(DbfReaders, "test_" + case.__name__, test)


add_case_tests()

if __name__ == "__main__":
    unittest.main()

// dbftool export: CSV, SQLite and PostgreSQL files read back with the ordinary readers
// (Python's csv and sqlite3, a real PostgreSQL server through psql) and compared with dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/support/postgres_server.h"
#include "tools/support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

using testing_support::PostgresServer;
using testing_support::ToolRunner;

// Compares the rows of an export with the rows dump printed: MODE EXPORT DUMP [DATE_FIELD...].
// Prints "ok N" for N rows that agree, else the first difference.
constexpr char kCompare[] = R"PY(
import csv, json, sqlite3, sys
mode, export, dump = sys.argv[1:4]
dates = set(sys.argv[4:])
want = [json.loads(l)["values"] for l in open(dump, encoding="utf-8")]
if mode == "pg":  # the laundered names: lower case
    want = [{k.lower(): v for k, v in w.items()} for w in want]
if mode in ("csv", "csv-fr"):
    with open(export, newline="", encoding="utf-8-sig" if mode == "csv-fr" else "utf-8") as f:
        got = list(csv.DictReader(f, delimiter=";" if mode == "csv-fr" else ","))
elif mode == "sqlite":
    db = sqlite3.connect(export)
    db.row_factory = sqlite3.Row
    table = db.execute("SELECT name FROM sqlite_master WHERE type='table'").fetchall()
    assert len(table) == 1, table
    got = [dict(r) for r in db.execute('SELECT * FROM "%s" ORDER BY rowid' % table[0][0])]
else:
    got = [json.loads(l) for l in open(export, encoding="utf-8") if l.strip()]

def expected(name, v):
    if mode in ("csv", "csv-fr"):
        if v is None: return ""
        if isinstance(v, bool):
            if mode == "csv-fr": return "VRAI" if v else "FAUX"
            return "true" if v else "false"
        if mode == "csv-fr" and name in dates:
            y, m, d = v.split("-"); return "%s/%s/%s" % (d, m, y)
        return v
    if mode == "sqlite" and isinstance(v, bool): return int(v)
    return v

def same(w, g):
    if isinstance(w, bool):
        return isinstance(g, bool) and w == g
    if isinstance(w, (int, float)):
        if isinstance(g, str):
            return g != "" and float(g.replace(",", ".") if mode == "csv-fr" else g) == w
        return isinstance(g, (int, float)) and not isinstance(g, bool) and g == w
    return w == g

if len(want) != len(got):
    print("rows: dump %d, export %d" % (len(want), len(got))); sys.exit(0)
for i, (w, g) in enumerate(zip(want, got)):
    if list(w.keys()) != list(g.keys()):
        print("row %d columns %r against %r" % (i, list(g.keys()), list(w.keys()))); sys.exit(0)
    for name in w:
        e = expected(name, w[name])
        if not same(e, g[name]):
            print("row %d %s: %r against %r" % (i, name, g[name], e)); sys.exit(0)
print("ok %d" % len(want))
)PY";

// Exports one small table in the CSV, SQLite and SQL forms and checks that independent readers
// find the same rows in it as the dump command prints. The fixture builds a table of four records,
// marks the second deleted and stores the Python comparison script beside it. A test runs an
// export, then hands the file to Compare, which makes a fresh dump and lets the script set the two
// side by side. Further checks look at the raw text, the column types, the handling of existing
// files and the calls that must be refused. The command runner keeps the output of the last
// command, so the order of calls and checks matters.
class DbftoolExport : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = run_.File("exam.dbf");
    ASSERT_EQ(run_.Tool({"create", table_, "NOM:C:20", "TAILLE:N:3", "ACTUEL:N:6:2", "NAISSANCE:D",
                         "ACTIF:L", "NOTES:M"}),
              0)
        << run_.err();
    // Separators, quotes, line ends, a tab, a backslash and accents in text and memo.
    ASSERT_EQ(run_.Tool({"append", table_, "NOM=Dupont, \"Jo\" \xC3\xA9t\xC3\xA9", "TAILLE=175",
                         "ACTUEL=72.5", "NAISSANCE=15/01/1970", "ACTIF=True",
                         "NOTES=ligne 1\r\nligne; 2\ttab \\ fin"}),
              0)
        << run_.err();
    // This becomes record 2, deleted below, so an export has three rows without --deleted and four
    // with it.
    ASSERT_EQ(run_.Tool({"append", table_, "NOM=EFFACE", "TAILLE=160"}), 0) << run_.err();
    // With just a name given, the other five fields stay empty, which tests how a missing value of
    // each type is exported.
    ASSERT_EQ(run_.Tool({"append", table_, "NOM=VIDE"}), 0) << run_.err();
    // A leap day, a weight without decimals and a false logical: values that a careless conversion
    // would change or drop.
    ASSERT_EQ(run_.Tool({"append", table_, "NOM=LEGRAND", "TAILLE=180", "ACTUEL=80",
                         "NAISSANCE=29/02/2004", "ACTIF=False"}),
              0)
        << run_.err();
    // Deleting marks the record and leaves it in the file, so dump and export can still show it
    // with --deleted, and the later records keep the numbers 3 and 4.
    ASSERT_EQ(run_.Tool({"delete", table_, "2"}), 0) << run_.err();
    ToolRunner::Write(run_.File("compare.py"), kCompare);
  }

  // dump's rows (with --deleted when asked) in a file; answers its path.
  std::string Dump(bool deleted) {
    std::vector<std::string> args = {"dump", table_};
    if (deleted) args.push_back("--deleted");
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns a string.
    EXPECT_EQ(run_.Tool(args), 0) << run_.err();
    const std::string path = run_.File(deleted ? "dump-all.jsonl" : "dump.jsonl");
    ToolRunner::Write(path, run_.out());
    return path;
  }

  // Answers what the script printed: "ok N", or the first difference. The script exits with 0 for
  // a difference too, so the caller must compare the returned text. The mode selects the reader
  // and the conversions: csv, csv-fr, sqlite or pg.
  std::string Compare(const std::string& mode, const std::string& exported, bool deleted) {
    // This runs dbftool again and replaces the output of the export, so a test checks the export's
    // summary line before it calls Compare.
    const std::string dump = Dump(deleted);
    // NAISSANCE is named as a date field, which the script uses in csv-fr mode to turn 1970-01-15
    // into 15/01/1970 before comparing.
    EXPECT_EQ(run_.Run("python3", {run_.File("compare.py"), mode, exported, dump, "NAISSANCE"}), 0)
        << run_.err();
    return run_.out();
  }

  ToolRunner run_;
  std::string table_;
};

TEST_F(DbftoolExport, CsvReadsBackAsDumpShowsTheRows) {
  const std::string csv = run_.File("exam.csv");
  ASSERT_EQ(run_.Tool({"export", table_, "--csv", csv}), 0) << run_.err();
  // Searching backwards from position 0 can match just at the start, so a result of 0 means that
  // the text begins with this line. The elapsed time after it varies and is left out.
  EXPECT_EQ(run_.err().rfind("3 records exported in ", 0), 0u) << run_.err();
  EXPECT_EQ(Compare("csv", csv, false), "ok 3\n");
  // Python's reader accepts several styles of quoting and line end, so the exact bytes are checked
  // on the text itself.
  const std::string text = ToolRunner::Read(csv);
  EXPECT_EQ(text.rfind("NOM,TAILLE,ACTUEL,NAISSANCE,ACTIF,NOTES\r\n", 0), 0u) << text;
  // The comma and the quotes force quotes around the field, and the inner quotes are doubled.
  EXPECT_NE(text.find("\"Dupont, \"\"Jo\"\" \xC3\xA9t\xC3\xA9\",175,72.5,1970-01-15,true,"),
            std::string::npos)
      << text;
  // The weight 80 is written without decimals, and the empty memo leaves nothing between the last
  // comma and the line end.
  EXPECT_NE(text.find("\r\nLEGRAND,180,80,2004-02-29,false,\r\n"), std::string::npos) << text;
}

TEST_F(DbftoolExport, ExcelFrUsesSemicolonsDecimalCommaFrenchDatesAndABom) {
  const std::string csv = run_.File("exam-fr.csv");
  ASSERT_EQ(run_.Tool({"export", table_, "--csv", csv, "--excel-fr", "--deleted"}), 0)
      << run_.err();
  EXPECT_EQ(Compare("csv-fr", csv, true), "ok 4\n");
  const std::string text = ToolRunner::Read(csv);
  // The byte order mark has to be the first three bytes, directly before the header.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBFNOM;TAILLE;ACTUEL;NAISSANCE;ACTIF;NOTES\r\n", 0), 0u) << text;
  // 72,5 needs no quotes, as the comma is not the separator here. The memo needs them for its
  // semicolon and its line break.
  EXPECT_NE(text.find(";175;72,5;15/01/1970;VRAI;\"ligne 1\r\nligne; 2\ttab \\ fin\"\r\n"),
            std::string::npos)
      << text;
  // The deleted record has a name and a height, and its four empty fields leave four semicolons in
  // a row.
  EXPECT_NE(text.find("\r\nEFFACE;160;;;;\r\n"), std::string::npos) << text;
}

TEST_F(DbftoolExport, BothCsvFormsImportBackIntoTheSameRows) {
  for (const bool excel_fr : {false, true}) {
    SCOPED_TRACE(excel_fr ? "--excel-fr" : "plain");
    // Each pass has file names of its own, since an export refuses a file that already exists.
    const std::string csv = run_.File(excel_fr ? "back-fr.csv" : "back.csv");
    std::vector<std::string> args = {"export", table_, "--csv", csv};
    if (excel_fr) args.push_back("--excel-fr");
    ASSERT_EQ(run_.Tool(args), 0) << run_.err();
    const std::string copy = run_.File(excel_fr ? "copy-fr.dbf" : "copy.dbf");
    ASSERT_EQ(run_.Tool({"create", copy, "NOM:C:20", "TAILLE:N:3", "ACTUEL:N:6:2", "NAISSANCE:D",
                         "ACTIF:L", "NOTES:M"}),
              0)
        << run_.err();
    // No option tells import which form it gets: separator, decimal comma and date order have to
    // be recognized from the file.
    ASSERT_EQ(run_.Tool({"import", copy, csv}), 0) << run_.err();
    EXPECT_EQ(run_.err().rfind("3 rows imported in ", 0), 0u) << run_.err();
    ASSERT_EQ(run_.Tool({"dump", table_}), 0);
    // A copy, because the next command replaces the runner's output.
    std::string original = run_.out();
    ASSERT_EQ(run_.Tool({"dump", copy}), 0);
    // The same values; the copy's records are numbered 1 to 3 (the deleted one left out).
    const size_t second = original.find("{\"recno\":3,");
    ASSERT_NE(second, std::string::npos) << original;
    // The text {"recno":3, has 11 characters and its replacement is as long, so just the digit
    // changes.
    original.replace(second, 11, "{\"recno\":2,");
    const size_t third = original.find("{\"recno\":4,");
    ASSERT_NE(third, std::string::npos) << original;
    original.replace(third, 11, "{\"recno\":3,");
    EXPECT_EQ(run_.out(), original);
  }
}

TEST_F(DbftoolExport, SqliteHasOneTypedTableWithoutTheDeletedRecords) {
  const std::string db = run_.File("exam.sqlite");
  ASSERT_EQ(run_.Tool({"export", table_, "--sqlite", db}), 0) << run_.err();
  EXPECT_EQ(Compare("sqlite", db, false), "ok 3\n");
  ASSERT_EQ(run_.Run("python3", {"-c",
                                 "import sqlite3,sys\n"
                                 "for r in sqlite3.connect(sys.argv[1]).execute("
                                 "'PRAGMA table_info(exam)'): print(r[1], r[2])",
                                 db}),
            0)
      << run_.err();
  // SQLite has no date or logical type of its own: dates are stored as text and logicals as 0 or
  // 1, which is why the script turns a bool into an int in this mode.
  EXPECT_EQ(run_.out(),
            "NOM TEXT\nTAILLE INTEGER\nACTUEL REAL\nNAISSANCE TEXT\nACTIF INTEGER\nNOTES TEXT\n");
  const std::string all = run_.File("all.sqlite");
  ASSERT_EQ(run_.Tool({"export", table_, "--sqlite", all, "--deleted"}), 0) << run_.err();
  EXPECT_EQ(Compare("sqlite", all, true), "ok 4\n");
}

TEST_F(DbftoolExport, SqlScriptLoadsIntoPostgresql) {
  PostgresServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  const std::string script = server.File("exam.sql");
  ASSERT_EQ(run_.Tool({"export", table_, "--sql", script}), 0) << run_.err();
  // The script must have been written before it is shared and given to psql.
  server.Share(script);
  std::string out;
  ASSERT_EQ(server.Psql("-f " + ToolRunner::Quote(script), out), 0) << out;
  // -A and -t drop the alignment, the headings and the row count, so that the output is one JSON
  // object per line, the form the script reads in pg mode.
  ASSERT_EQ(server.Psql("-At -c 'SELECT row_to_json(t) FROM exam t'", out), 0) << out;
  const std::string rows = run_.File("pg.jsonl");
  ToolRunner::Write(rows, out);
  EXPECT_EQ(Compare("pg", rows, false), "ok 3\n") << out;
  ASSERT_EQ(server.Psql("-At -c \"SELECT column_name || ' ' || data_type FROM "
                        "information_schema.columns WHERE table_name = 'exam' ORDER BY "
                        "ordinal_position\"",
                        out),
            0)
      << out;
  // The number of decimals decides the numeric type: TAILLE with none becomes bigint, ACTUEL with
  // two becomes numeric.
  EXPECT_EQ(out,
            "nom text\ntaille bigint\nactuel numeric\nnaissance date\nactif boolean\n"
            "notes text\n");
  // The names as one types them, without quotes.
  ASSERT_EQ(server.Psql("-At -c 'SELECT nom FROM exam WHERE taille = 175'", out), 0) << out;
  EXPECT_NE(out.find("Dupont"), std::string::npos) << out;
}

// --table names the table, --replace-table lets the script run again over it, --keep-names
// keeps the DBF file's spelling.
TEST_F(DbftoolExport, SqlScriptTableNameReplaceAndKeptNames) {
  PostgresServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  const std::string plain = server.File("plain.sql");
  const std::string again = server.File("again.sql");
  const std::string kept = server.File("kept.sql");
  // Without --keep-names the table name is put in lower case as well, so the queries below find it
  // as patients.
  ASSERT_EQ(run_.Tool({"export", table_, "--sql", plain, "--table", "Patients"}), 0) << run_.err();
  ASSERT_EQ(run_.Tool({"export", table_, "--sql", again, "--table=patients", "--replace-table"}), 0)
      << run_.err();
  ASSERT_EQ(run_.Tool({"export", table_, "--sql", kept, "--keep-names", "--table", "Kept"}), 0)
      << run_.err();
  for (const std::string& script : {plain, again, kept}) server.Share(script);
  std::string out;
  // ON_ERROR_STOP makes psql end with an error status at the first failing statement. Without it
  // psql goes on to the end of the script and reports success, and the failure expected below
  // would not show.
  ASSERT_EQ(server.Psql("-v ON_ERROR_STOP=1 -f " + ToolRunner::Quote(plain), out), 0) << out;
  // The same script once more fails whole (the table is there); the replacing one runs.
  EXPECT_NE(server.Psql("-v ON_ERROR_STOP=1 -f " + ToolRunner::Quote(plain), out), 0) << out;
  ASSERT_EQ(server.Psql("-v ON_ERROR_STOP=1 -f " + ToolRunner::Quote(again), out), 0) << out;
  ASSERT_EQ(server.Psql("-At -c 'SELECT count(*) FROM patients'", out), 0) << out;
  // Three rows and not six: the second load replaced the table and did not add to it.
  EXPECT_EQ(out, "3\n");
  ASSERT_EQ(server.Psql("-v ON_ERROR_STOP=1 -f " + ToolRunner::Quote(kept), out), 0) << out;
  // PostgreSQL folds unquoted names to lower case, so the kept spelling is reached just with
  // double quotes. The count skips nulls, and the three records have a name.
  ASSERT_EQ(server.Psql("-At -c 'SELECT count(\"NOM\") FROM \"Kept\"'", out), 0) << out;
  EXPECT_EQ(out, "3\n");
}

// "-" writes the CSV or SQL text to standard output, the same bytes as the file, and makes
// no file.
TEST_F(DbftoolExport, DashWritesToStandardOutput) {
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{"--csv"}, std::vector<std::string>{"--csv", "--excel-fr"},
        std::vector<std::string>{"--sql"}}) {
    // form[0] takes the file name and the rest of the form follows it, as in --csv FILE
    // --excel-fr.
    std::vector<std::string> to_file = {"export", table_, form[0], run_.File("file.out")};
    to_file.insert(to_file.end(), form.begin() + 1, form.end());
    ASSERT_EQ(run_.Tool(to_file), 0) << run_.err();
    const std::string expected = ToolRunner::Read(run_.File("file.out"));
    // The next pass writes the same name and would be refused if the file were still there.
    fs::remove(run_.File("file.out"));
    // The equals form of the option, for example --csv=-, with the dash as its value.
    std::vector<std::string> to_stdout = {"export", table_, form[0] + "=-"};
    to_stdout.insert(to_stdout.end(), form.begin() + 1, form.end());
    ASSERT_EQ(run_.Tool(to_stdout), 0) << run_.err();
    EXPECT_EQ(run_.out(), expected) << form[0];
    // A dash taken for an ordinary name would have made a file called "-" here.
    EXPECT_FALSE(fs::exists(run_.File("-"))) << form[0];
  }
}

TEST_F(DbftoolExport, AnExistingFileIsKeptUnlessReplaceIsGiven) {
  const std::string csv = run_.File("exam.csv");
  ToolRunner::Write(csv, "mine\n");
  // The call is well formed, so the status is 1 for a failure and not 2 for wrong usage.
  EXPECT_EQ(run_.Tool({"export", table_, "--csv", csv}), 1);
  EXPECT_NE(run_.err().find("already exists"), std::string::npos) << run_.err();
  // The refusal must come before the file is opened for writing, or its content would be lost.
  EXPECT_EQ(ToolRunner::Read(csv), "mine\n");
  ASSERT_EQ(run_.Tool({"export", table_, "--csv", csv, "--replace"}), 0) << run_.err();
  EXPECT_EQ(ToolRunner::Read(csv).rfind("NOM,", 0), 0u);
}

TEST_F(DbftoolExport, AFailedExportLeavesNoFileBehind) {
  // The folder of the output is missing: an error, and nothing written anywhere.
  EXPECT_EQ(run_.Tool({"export", table_, "--sqlite", run_.File("missing/exam.sqlite")}), 1);
  EXPECT_FALSE(run_.err().empty());
  // -A lists names that begin with a dot as well, so a hidden temporary file would be found too.
  EXPECT_EQ(run_.Run("sh", {"-c", "ls -A"}), 0);
  EXPECT_EQ(run_.out().find(".part"), std::string::npos) << run_.out();
}

// The arguments of a call that must be refused, with a label that tells in a failure message which
// case it was.
struct WrongCall {
  const char* name;
  std::vector<std::string> args;
};

TEST_F(DbftoolExport, WrongCallsPrintTheUsage) {
  const std::vector<WrongCall> cases = {
      {"no format", {"export", "exam.dbf"}},
      {"two formats", {"export", "exam.dbf", "--csv", "a.csv", "--sql", "a.sql"}},
      {"no file", {"export", "exam.dbf", "--csv"}},
      {"excel-fr without csv", {"export", "exam.dbf", "--sqlite", "a.db", "--excel-fr"}},
      {"unknown option", {"export", "exam.dbf", "--csv", "a.csv", "--tsv"}},
      {"database to standard output", {"export", "exam.dbf", "--sqlite", "-"}},
      {"keep-names without sql", {"export", "exam.dbf", "--csv", "a.csv", "--keep-names"}},
      {"table with csv", {"export", "exam.dbf", "--csv", "a.csv", "--table", "t"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_.Tool(c.args), 2) << c.name;
    // The usage may stand anywhere in the error text, so a message in front of it does not matter.
    EXPECT_NE(run_.err().find("usage: dbftool export TABLE.dbf"), std::string::npos) << c.name;
  }
}

}  // namespace

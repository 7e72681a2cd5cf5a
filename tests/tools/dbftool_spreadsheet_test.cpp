// export --excel-fr opened by a spreadsheet (LibreOffice, headless, French settings): every
// text cell is text, never a formula, numbers are numbers and logicals logical; and import
// reads the file back to the same rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/support/tool_runner.h"

namespace {

using testing_support::ToolRunner;

// Prints one line per cell of the first sheet of a flat ODF file: TYPE FORMULA|TEXT.
constexpr char kCells[] = R"PY(
import sys, xml.etree.ElementTree as ET
ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
      "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}
for row in ET.parse(sys.argv[1]).iter("{%s}table-row" % ns["table"]):
    for cell in row.findall("table:table-cell", ns):
        formula = cell.get("{%s}formula" % ns["table"]) or "-"
        kind = cell.get("{%s}value-type" % ns["office"]) or "empty"
        text = "".join(p.text or "" for p in cell.findall("text:p", ns))
        print("%s %s|%s" % (kind, formula, text))
)PY";

const char* kTexts[] = {
    "=1+1", "=cmd|' /C calc'!A0", "+1", "-1", "@SUM(1)", "0012", "1,5", "'=x", "VRAI", "DUPONT"};

TEST(DbftoolSpreadsheet, ExcelFrTextsStayTextInLibreOffice) {
  ToolRunner run;
  if (run.Run("sh", {"-c", "command -v soffice"}) != 0) GTEST_SKIP() << "no LibreOffice";
  ASSERT_EQ(run.Tool({"create", "t.dbf", "NOM:C:30", "TAILLE:N:5:1", "ACTIF:L"}), 0) << run.err();
  for (const char* text : kTexts) {
    ASSERT_EQ(run.Tool({"append", "t.dbf", std::string("NOM=") + text, "TAILLE=-1,5", "ACTIF=T"}),
              0)
        << text << run.err();
  }
  ASSERT_EQ(run.Tool({"export", "t.dbf", "--csv", "t.csv", "--excel-fr"}), 0) << run.err();
  // ";" between fields, '"' around, UTF-8, first line the header, French (1036) settings.
  ASSERT_EQ(run.Run("soffice", {"-env:UserInstallation=file://" + run.File("profile"), "--headless",
                                "--infilter=CSV:59,34,76,1,,1036", "--convert-to", "fods",
                                "--outdir", run.dir(), run.File("t.csv")}),
            0)
      << run.err();
  ToolRunner::Write(run.File("cells.py"), kCells);
  ASSERT_EQ(run.Run("python3", {run.File("cells.py"), run.File("t.fods")}), 0) << run.err();
  std::string expected = "string -|NOM\nstring -|TAILLE\nstring -|ACTIF\n";
  for (const char* text : kTexts) {
    const std::string shown = std::string(text) == "DUPONT" ? text : std::string("'") + text;
    // The shown texts of the number and the logical follow the program's own language.
    expected += "string -|" + shown + "\nfloat -|-1.5\nboolean -|TRUE\n";
  }
  EXPECT_EQ(run.out(), expected);

  // import reads the sheet's file back to the same rows.
  ASSERT_EQ(run.Tool({"create", "copy.dbf", "NOM:C:30", "TAILLE:N:5:1", "ACTIF:L"}), 0);
  ASSERT_EQ(run.Tool({"import", "copy.dbf", "t.csv"}), 0) << run.err();
  ASSERT_EQ(run.Tool({"dump", "t.dbf"}), 0);
  const std::string original = run.out();
  ASSERT_EQ(run.Tool({"dump", "copy.dbf"}), 0);
  EXPECT_EQ(run.out(), original);
}

// The plain CSV stays exact; --guard-formulas guards it, and import --guarded reads it back.
TEST(DbftoolSpreadsheet, PlainCsvIsExactAndGuardedOnRequest) {
  ToolRunner run;
  ASSERT_EQ(run.Tool({"create", "t.dbf", "NOM:C:30"}), 0) << run.err();
  ASSERT_EQ(run.Tool({"append", "t.dbf", "NOM==1+1"}), 0) << run.err();
  ASSERT_EQ(run.Tool({"export", "t.dbf", "--csv", "plain.csv"}), 0) << run.err();
  EXPECT_EQ(ToolRunner::Read(run.File("plain.csv")), "NOM\r\n=1+1\r\n");
  ASSERT_EQ(run.Tool({"export", "t.dbf", "--csv", "guarded.csv", "--guard-formulas"}), 0);
  EXPECT_EQ(ToolRunner::Read(run.File("guarded.csv")), "NOM\r\n'=1+1\r\n");
  ASSERT_EQ(run.Tool({"create", "copy.dbf", "NOM:C:30"}), 0);
  ASSERT_EQ(run.Tool({"import", "copy.dbf", "guarded.csv", "--guarded"}), 0) << run.err();
  ASSERT_EQ(run.Tool({"import", "copy.dbf", "plain.csv"}), 0) << run.err();
  ASSERT_EQ(run.Tool({"dump", "copy.dbf"}), 0);
  EXPECT_EQ(run.out(),
            "{\"recno\":1,\"deleted\":false,\"values\":{\"NOM\":\"=1+1\"}}\n"
            "{\"recno\":2,\"deleted\":false,\"values\":{\"NOM\":\"=1+1\"}}\n");
}

}  // namespace

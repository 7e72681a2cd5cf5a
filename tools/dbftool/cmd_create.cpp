// dbftool create TABLE.dbf [--level 3|4] [--ldid N] NAME:TYPE:WIDTH[:DECIMALS] ...
#include <charconv>
#include <string>
#include <vector>

#include "dbf/record/field_def.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/table_maker.h"

namespace dbftool {
namespace {

using namespace dbf;

// N as decimal or 0x-prefixed hexadecimal, 0 to 255.
int ParseLanguageDriver(const std::string& text) {
  int base = 10;
  std::string digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits = digits.substr(2);
  }
  int value = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value < 0 ||
      value > 255) {
    throw UsageError("bad language driver \"" + text + "\" (0 to 255, or 0x00 to 0xFF)");
  }
  return value;
}

int RunCreate(const Arguments& args) {
  std::string path;
  TableFormat format = tfDBase4;
  int languageDriver = -1;
  TDbfFieldDefs defs;
  if (const auto driver = args.Value("--ldid")) languageDriver = ParseLanguageDriver(*driver);
  if (const auto level = args.Value("--level")) {
    if (*level == "4") {
      format = tfDBase4;
    } else if (*level == "3") {
      format = tfDBase3;
    } else {
      throw UsageError("--level is 3 or 4");
    }
  }
  for (const std::string& a : args.positional) {
    if (path.empty()) {
      path = a;
    } else {
      AddFieldText(defs, a);
    }
  }
  if (path.empty()) throw UsageError("no table named");
  if (defs.Count() == 0) throw UsageError("no fields given");
  if (format == tfDBase3 && languageDriver > 0) {
    throw UsageError("a level 3 table has no language driver");
  }
  MakeTable(path, defs, format, languageDriver);
  return 0;
}

Registrar reg({"create",
               "TABLE.dbf [--level 3|4] [--ldid N] NAME:TYPE:WIDTH[:DECIMALS] ...",
               &RunCreate,
               {{"--level", "3|4", "the table's level (4 by default)"},
                {"--ldid", "N", "the language driver byte"}}});

}  // namespace
}  // namespace dbftool

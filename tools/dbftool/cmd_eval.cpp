// dbftool eval: an expression evaluated on every record of a table, one JSON line per record.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/base/day_number.h"
#include "dbf/expr/dbf_parser.h"
#include "dbf/table/dbf_file.h"
#include "platform/code_page.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/json.h"
#include "tools/dbftool/standard_output.h"

namespace {

using dbftool::JsonNumber;
using dbftool::JsonString;

// Days since 30 December 1899 (fraction = time of day) as an ISO 8601 date or date-time.
std::string DateTimeText(double days) {
  if (!std::isfinite(days) || days < -693593 || days > 2958466) return "null";
  const double whole = std::floor(days);
  int64_t millis = std::llround((days - whole) * 86400000.0);
  int64_t day = static_cast<int64_t>(whole);
  if (millis >= 86400000) {
    millis -= 86400000;
    ++day;
  }
  dbf::CivilDate date;
  const int64_t number = day + dbf::DayNumber(1899, 12, 30);
  if (number < 1 || number > INT32_MAX ||
      !dbf::DateOfDayNumber(static_cast<int32_t>(number), date)) {
    return "null";
  }
  char text[48];
  if (millis == 0) {
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02d\"", date.year, date.month, date.day);
  } else {
    const int64_t seconds = millis / 1000;
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03d\"", date.year,
                  date.month, date.day, static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                  static_cast<int>(millis % 1000));
  }
  return text;
}

std::string ValueText(const dbf::TExprValue& v, int text_code_page) {
  switch (v.kind) {
    case dbf::ekBoolean:
      return v.data[0] != 0 ? "true" : "false";
    case dbf::ekInteger: {
      int32_t i;
      std::memcpy(&i, v.data, sizeof i);
      return std::to_string(i);
    }
    case dbf::ekLargeInt: {
      int64_t l;
      std::memcpy(&l, v.data, sizeof l);
      return std::to_string(l);
    }
    case dbf::ekFloat:
    case dbf::ekDateTime: {
      double d;
      std::memcpy(&d, v.data, sizeof d);
      return v.kind == dbf::ekFloat ? JsonNumber(d) : DateTimeText(d);
    }
    default: {
      const std::string bytes(reinterpret_cast<const char*>(v.data), static_cast<size_t>(v.length));
      return JsonString(platform::CodePageToUtf8(bytes, text_code_page));
    }
  }
}

int RunEval(const dbftool::Arguments& args) {
  const std::vector<std::string>& positional = args.positional;
  const bool raw = args.Has("--raw");
  const bool ignore_case = args.Has("--ignore-case");
  if (positional.size() != 2) throw dbftool::UsageError("a table and an expression are needed");

  dbf::TDbfFile file(positional[0]);
  file.SetMode(platform::amReadOnly);
  file.OpenTable();
  if (file.AbortOpen()) throw std::runtime_error("Cannot open the table " + positional[0]);

  const int ansi = platform::AnsiCodePage();
  dbf::TDbfParser parser(&file);
  parser.SetRawFieldText(raw);
  parser.SetIgnoreCase(ignore_case);
  parser.SetExpression(platform::Utf8ToCodePage(positional[1], ansi));
  if (parser.ResultKind() == dbf::ekUnknown) {
    const std::string& error = parser.LastCompileError();
    throw std::runtime_error(error.empty() ? "Empty expression"
                                           : platform::CodePageToUtf8(error, ansi));
  }
  // Raw character fields are the table's own bytes; translated ones are ANSI text.
  const int text_code_page = raw && file.UseCodePage() != 0 ? file.UseCodePage() : ansi;
  std::vector<uint8_t> record(static_cast<size_t>(file.RecordSize()));
  const int32_t count = file.CountRecords();
  for (int32_t recno = 1; recno <= count; ++recno) {
    file.LoadRecord(recno, record.data());
    const dbf::TExprValue value = parser.EvaluateValue(record.data());
    dbftool::PrintOut("{\"recno\":%d,\"kind\":\"%s\",\"value\":%s}\n", recno,
                      dbf::ExprKindName(value.kind), ValueText(value, text_code_page).c_str());
  }
  file.CloseTable();
  return 0;
}

const dbftool::Registrar reg({"eval",
                              "TABLE.dbf EXPRESSION [--raw] [--ignore-case]",
                              &RunEval,
                              {{"--raw", nullptr, "character fields as index keys read them"},
                               {"--ignore-case", nullptr, "comparisons ignore case"}},
                              1});

}  // namespace

// dbftool eval: an expression evaluated on every record of a table, one JSON line per record.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/dbf_file.h"
#include "dbf/dbf_parser.h"
#include "platform/code_page.h"
#include "tools/dbftool/command.h"

namespace {

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (const char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string FloatText(double value) {
  if (!std::isfinite(value)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  // The shortest text that reads back as the same double.
  for (int digits = 1; digits <= 17; ++digits) {
    char shorter[40];
    std::snprintf(shorter, sizeof shorter, "%.*g", digits, value);
    if (std::strtod(shorter, nullptr) == value) return shorter;
  }
  return text;
}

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
  int64_t z = day - 25569 + 719468;  // civil date from days since 1970-01-01
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char text[48];
  if (millis == 0) {
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02d\"", static_cast<int>(y), static_cast<int>(m),
                  static_cast<int>(d));
  } else {
    const int64_t seconds = millis / 1000;
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03d\"", static_cast<int>(y),
                  static_cast<int>(m), static_cast<int>(d), static_cast<int>(seconds / 3600),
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
      return v.kind == dbf::ekFloat ? FloatText(d) : DateTimeText(d);
    }
    default: {
      const std::string bytes(reinterpret_cast<const char*>(v.data), static_cast<size_t>(v.length));
      return JsonString(platform::CodePageToUtf8(bytes, text_code_page));
    }
  }
}

int RunEval(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  bool raw = false;
  bool ignore_case = false;
  for (const std::string& arg : args) {
    if (arg == "--raw") {
      raw = true;
    } else if (arg == "--ignore-case") {
      ignore_case = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      throw dbftool::UsageError("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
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
    std::printf("{\"recno\":%d,\"kind\":\"%s\",\"value\":%s}\n", recno,
                dbf::ExprKindName(value.kind), ValueText(value, text_code_page).c_str());
  }
  file.CloseTable();
  return 0;
}

const dbftool::Registrar reg({"eval", "TABLE.dbf EXPRESSION [--raw] [--ignore-case]", &RunEval});

}  // namespace

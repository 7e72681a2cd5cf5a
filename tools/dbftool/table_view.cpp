// dbftool's view of a table: values as JSON, code page text as UTF-8.
#include "tools/dbftool/table_view.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "dbf/base/day_number.h"
#include "dbf/base/errors.h"
#include "dbf/record/field_value.h"
#include "platform/code_page.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/json.h"

namespace dbftool {

using namespace dbf;

// Each byte is its own code point, so bytes from 0x80 up become two: 0xE9 gives 0xC0 | 3 = 0xC3
// and 0x80 | 0x29 = 0xA9. No input can fail, which makes this usable as the last resort.
static std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Always yields some text: when the table has no code page, the page is not installed or the
// conversion throws, the bytes are read as Latin-1. One odd value therefore does not stop a
// listing.
std::string TextToUtf8(const TDbfFile& table, std::string_view bytes) {
  const int codePage = table.UseCodePage();
  if (codePage > 0 && platform::IsCodePageInstalled(codePage)) {
    try {
      return platform::CodePageToUtf8(bytes, codePage);
    } catch (const std::exception&) {
    }
  }
  return Latin1ToUtf8(bytes);
}

// Unlike TextToUtf8, this falls back to the system's ANSI code page, not to Latin-1.
int ExpressionCodePage(const TDbfFile& table) {
  const int codePage = table.UseCodePage();
  return codePage > 0 && platform::IsCodePageInstalled(codePage) ? codePage
                                                                 : platform::AnsiCodePage();
}

// Converts strictly: a character without an exact form is an error that lists the characters, not
// a substitution, which could make the expression match other text.
std::string ExpressionText(const TDbfFile& table, const std::string& utf8,
                           const std::string& what) {
  const int codePage = ExpressionCodePage(table);
  const platform::ExactConversion text = platform::Utf8ToCodePageExact(utf8, codePage);
  if (text.ok()) return text.bytes;
  std::string list;
  for (char32_t c : text.unconvertible) {
    if (!list.empty()) list += ' ';
    list += platform::CharactersToUtf8(std::u32string(1, c));
  }
  throw EDbfError(what + ": code page " + std::to_string(codePage) +
                  " of the table has no form of the characters " + list +
                  ", so no text of the table can equal it.");
}

// Looks for a "$" outside quotes that no hexadecimal digit follows. "$1F" gives no hint, nor does
// a "$" inside a quoted text; in NOM $ 'A' the space after it brings the hint. The result is empty
// or starts with a line break, ready to append to a message.
std::string HexPrefixHint(const std::string& text) {
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      // Only the same kind of quote closes the text, so an apostrophe inside double quotes does
      // not end it.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '$' &&
               (i + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])))) {
      return "\nHint: \"$\" is the hexadecimal prefix of numbers (as in $1F); there is no "
             "substring operator.";
    }
  }
  return {};
}

static std::string DateJson(int32_t day) {
  CivilDate d;
  if (!DateOfDayNumber(day, d)) return "null";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return JsonString(buf);
}

// Reads one field of a raw record as JSON. Memo and varbinary fields have their own paths; the
// rest go through ReadFieldValue with a variable whose type matches the kind, and a false answer
// becomes null.
std::string FieldValueJson(TDbfFile& table, int index, const uint8_t* record) {
  const TDbfFieldDef& field = table.FieldDefs().Item(index);
  const DataKind kind = field.FieldType();
  if (field.IsMemoLike()) {
    int32_t block = 0;
    // The record holds the number of the memo's block; zero or less means that there is no memo.
    if (!table.ReadFieldValue(index, dkInteger, record, &block) || block <= 0) return "null";
    // A table opened without its memo file shows null here rather than failing.
    if (table.MemoFile() == nullptr) return "null";
    std::string memo;
    table.MemoFile()->LoadMemo(block, memo);
    return JsonString(TextToUtf8(table, memo));
  }
  if (IsNullInRecord(field, record, static_cast<size_t>(table.RecordSize()))) return "null";
  if (field.Rules().foxProForms && field.NativeFieldType() == 'Q') {
    // Varbinary: its bytes as hexadecimal digits.
    std::string bytes;
    if (!ReadVariableBytes(field, record, static_cast<size_t>(table.RecordSize()), bytes))
      return "null";
    std::string hex;
    static const char kDigits[] = "0123456789ABCDEF";
    for (unsigned char b : bytes) {
      // High half first, so the byte 0x4F gives "4F".
      hex += kDigits[b >> 4];
      hex += kDigits[b & 15];
    }
    return JsonString(hex);
  }
  switch (kind) {
    case dkString: {
      // One byte more than the field's size leaves room for the terminating zero. The text is then
      // taken up to the first zero byte.
      std::vector<char> text(static_cast<size_t>(field.Size()) + 1);
      table.ReadFieldValue(index, dkString, record, text.data());
      return JsonString(TextToUtf8(table, text.data()));
    }
    case dkSmallInt: {
      int16_t v = 0;
      return table.ReadFieldValue(index, kind, record, &v) ? std::to_string(v) : "null";
    }
    case dkInteger:
    case dkAutoInc: {
      int32_t v = 0;
      return table.ReadFieldValue(index, kind, record, &v) ? std::to_string(v) : "null";
    }
    case dkLargeInt: {
      int64_t v = 0;
      return table.ReadFieldValue(index, kind, record, &v) ? std::to_string(v) : "null";
    }
    case dkFloat:
    case dkCurrency: {
      double v = 0;
      return table.ReadFieldValue(index, kind, record, &v) ? JsonNumber(v) : "null";
    }
    case dkBoolean: {
      int16_t v = 0;
      if (!table.ReadFieldValue(index, kind, record, &v)) return "null";
      return v ? "true" : "false";
    }
    case dkDate: {
      int32_t day = 0;
      return table.ReadFieldValue(index, kind, record, &day) ? DateJson(day) : "null";
    }
    case dkDateTime: {
      double ms = 0;
      if (!table.ReadFieldValue(index, kind, record, &ms)) return "null";
      // Has to come before the casts: converting NaN or an out-of-range double to an integer is
      // undefined. At 1e15 milliseconds the day number is about 11.6 million, which fits int32_t.
      if (!std::isfinite(ms) || std::fabs(ms) > 1e15) return "null";  // no date of the calendar
      const int64_t whole = static_cast<int64_t>(ms);
      CivilDate d;
      if (!DateOfDayNumber(static_cast<int32_t>(whole / kMillisecondsPerDay), d)) return "null";
      // The remainder of the day in whole seconds, milliseconds dropped. For example 45296 gives
      // 45296 / 3600 = 12, 45296 / 60 % 60 = 34 and 45296 % 60 = 56, printed as 12:34:56.
      const int64_t seconds = whole % kMillisecondsPerDay / 1000;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day,
                    static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                    static_cast<int>(seconds % 60));
      return JsonString(buf);
    }
    default:
      return "null";
  }
}

// The settings must be made before OpenTable, which works by them.
void OpenReadOnly(TDbfFile& table) {
  table.SetMode(amReadOnly);
  table.SetAutoCreate(false);
  // The records are read even when the index cannot be (OpenForReading says why).
  table.SetReadDespiteDamagedIndex(true);
  table.OpenTable();
  // OpenTable can return normally for such a file and only set this flag, so it is turned into an
  // error here before a caller reads records.
  if (table.AbortOpen()) {
    throw std::runtime_error("Invalid DBF file: \"" + table.FileName() +
                             "\" has a header or record size of 0.");
  }
}

std::string OneTable(const Arguments& args) {
  if (args.positional.empty()) throw UsageError("no table named");
  if (args.positional.size() > 1) throw UsageError("one table only");
  return args.positional[0];
}

}  // namespace dbftool

// What dbftool shows of a table: format names (the engine's), field values as JSON, text as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbf/table/dbf_file.h"
#include "tools/dbftool/arguments.h"

namespace dbftool {

// "dBase III", "dBase IV", "FoxPro" or "dBase 7": the engine's own names.
using dbf::FormatName;
// Table text in the table's code page as UTF-8 (Latin-1 when the code page cannot be
// converted).
std::string TextToUtf8(const dbf::TDbfFile& table, std::string_view bytes);
// The code page an expression on the table handles its texts in: the table's own when it
// can be converted, else the system's ANSI code page.
int ExpressionCodePage(const dbf::TDbfFile& table);
// An expression typed as UTF-8, in ExpressionCodePage: EDbfError naming the characters that
// page has no form of (`what` names the text: "Filter", "Expression").
std::string ExpressionText(const dbf::TDbfFile& table, const std::string& utf8,
                           const std::string& what);
// For an expression that does not compile: a second line saying what "$" is, when the text
// holds a "$" outside quotes that starts no hexadecimal number; otherwise empty.
std::string HexPrefixHint(const std::string& text);
// The value of field `index` of `record` as JSON: a string, number, boolean or null. A memo
// field gives its memo text, read from the memo file and converted to UTF-8 (null when the
// record points to no memo).
std::string FieldValueJson(dbf::TDbfFile& table, int index, const uint8_t* record);
// Opens `path` read-only; the table file never changes. Throws when it cannot be read.
void OpenReadOnly(dbf::TDbfFile& table);
// The one table of a command on one table; UsageError for none or more.
std::string OneTable(const Arguments& args);

}  // namespace dbftool

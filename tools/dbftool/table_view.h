// What dbftool shows of a table: format names, field values as JSON, text as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbf/table/dbf_file.h"
#include "tools/dbftool/arguments.h"

namespace dbftool {

// "dBase III", "dBase IV", "FoxPro" or "dBase 7".
const char* FormatName(dbf::TableFormat format);
// Table text in the table's code page as UTF-8 (Latin-1 when the code page cannot be
// converted).
std::string TextToUtf8(const dbf::TDbfFile& table, std::string_view bytes);
// The value of field `index` of `record` as JSON: a string, number, boolean or null. A memo
// field gives its memo text, read from the memo file and converted to UTF-8 (null when the
// record points to no memo).
std::string FieldValueJson(dbf::TDbfFile& table, int index, const uint8_t* record);
// Opens `path` read-only; the table file never changes. Throws when it cannot be read.
void OpenReadOnly(dbf::TDbfFile& table);
// The one table of a command on one table; UsageError for none or more.
std::string OneTable(const Arguments& args);

}  // namespace dbftool

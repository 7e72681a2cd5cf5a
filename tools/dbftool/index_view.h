// What dbftool shows of an index: keys as text, tags as JSON, and opening a table's tags.
#pragma once

#include <string>

#include "dbf/index/index_file.h"
#include "dbf/table/dbf_file.h"

namespace dbftool {

// The key at `key` of the selected tag as text: characters as UTF-8 without trailing
// blanks, numbers in the shortest form that reads back.
std::string KeyText(const dbf::TDbfFile& table, dbf::TIndexFile& index, const uint8_t* key);
// The tags of the table's production index as a JSON array ("[]" without one).
std::string TagsJson(dbf::TDbfFile& table);
// Opens the table with `mode`; throws when it cannot be used.
void OpenTableForIndex(dbf::TDbfFile& table, dbf::AccessMode mode);
// The production index file holding `tag` (selected), or throws.
dbf::TIndexFile& SelectProductionTag(dbf::TDbfFile& table, const std::string& tag);

}  // namespace dbftool

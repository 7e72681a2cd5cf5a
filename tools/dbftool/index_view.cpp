// Keys and tags as dbftool prints them.
#include "tools/dbftool/index_view.h"

#include <cstdio>
#include <stdexcept>

#include "dbf/index/index_key.h"
#include "dbf/table/table_indexes.h"
#include "tools/dbftool/json.h"
#include "tools/dbftool/table_view.h"

namespace dbftool {

using namespace dbf;

// Turns index contents into text and gets a table ready for reading its production index. The
// selected tag is state held by the index object: KeyText decodes a key with the type and length
// of whichever tag is selected, so the tag that the key belongs to must be selected first.
// SelectProductionTag leaves the requested tag selected, while TagsJson selects each tag in turn
// and leaves the last one selected.
std::string KeyText(const TDbfFile& table, TIndexFile& index, const uint8_t* key) {
  if (index.KeyType() == 'C') {
    std::string text(reinterpret_cast<const char*>(key), index.KeyLength());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return TextToUtf8(table, text);
  }
  // Every type other than 'C' is decoded as a number, from one of two key layouts chosen by the
  // kind of index file.
  const double v = index.IsMultipleIndex() ? DecodePackedKey(key) : DecodeDoubleKey(key);
  char out[40];
  std::snprintf(out, sizeof out, "%.15g", v);
  return out;
}

std::string TagsJson(TDbfFile& table) {
  TIndexFile* index = table.Indexes().Production();
  if (index == nullptr) return "[]";
  std::vector<std::string> names;
  index->GetTagNames(names);
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    TDbfIndexDef def;
    index->DescribeTag(names[i], def);
    // KeyType, KeyLength, UniqueMode and IsDescending below are asked of the index, not of the
    // name, so the tag must be selected before they are read.
    index->SelectTagByName(names[i]);
    if (i > 0) out += ",";
    out += "{\"name\":" + JsonString(TextToUtf8(table, names[i])) +
           ",\"expression\":" + JsonString(TextToUtf8(table, def.SortField())) +
           ",\"type\":" + JsonString(std::string(1, index->KeyType())) +
           ",\"key_length\":" + std::to_string(index->KeyLength()) +
           ",\"unique\":" + std::to_string(index->UniqueMode()) +
           ",\"descending\":" + (index->IsDescending() ? "true" : "false") + "}";
  }
  return out + "]";
}

void OpenTableForIndex(TDbfFile& table, AccessMode mode) {
  table.SetMode(mode);
  table.SetAutoCreate(false);
  table.OpenTable();
  // OpenTable can return with the open given up, so the flag is turned into an exception here.
  if (table.AbortOpen()) {
    throw std::runtime_error("Invalid DBF file: \"" + table.FileName() +
                             "\" has a header or record size of 0.");
  }
}

TIndexFile& SelectProductionTag(TDbfFile& table, const std::string& tag) {
  TIndexFile* index = table.Indexes().Production();
  if (index == nullptr) {
    throw std::runtime_error("\"" + table.FileName() + "\" has no production index.");
  }
  // Checked before selecting, so that a missing tag gets an error with its name.
  if (index->FindTagSlot(tag) < 0) {
    throw std::runtime_error("The production index has no tag \"" + tag + "\".");
  }
  index->SelectTagByName(tag);
  return *index;
}

}  // namespace dbftool

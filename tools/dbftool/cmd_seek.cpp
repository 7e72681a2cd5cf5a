// dbftool seek TABLE.dbf TAG VALUE [--partial] | --keys FILE: finds keys through the tag's
// cursor. Found: "RECNO KEY" of the first record with the key (with --partial the first key
// that begins with the value). Not found: nothing and exit status 1; with --keys, "0" on the
// value's line.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/index/index_cursor.h"
#include "dbf/table/table_indexes.h"
#include "platform/code_page.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/index_view.h"

namespace dbftool {
namespace {

using namespace dbf;

// The first record whose key equals the value (or begins with it), or 0.
int32_t Seek(TDbfFile& table, TIndexFile& index, TIndexCursor& cursor, const std::string& value,
             bool partial) {
  std::string text = value;
  if (index.KeyType() == 'C') {
    try {
      text = platform::Utf8ToCodePage(value, table.UseCodePage());
    } catch (const std::exception&) {
      text = value;
    }
  }
  uint8_t key[kSearchKeyBufferSize] = {};
  cursor.ValueToKey(text, key);
  // Under a locale the search key is compared in the collation code page.
  if (index.KeyType() == 'C') index.TranslateKey(key, key);
  if (!cursor.SeekKey(key, partial ? smGreaterEqual : smEqual)) return 0;
  if (partial && index.KeyType() == 'C') {
    const uint8_t* found = index.Leaf()->KeyData();
    if (text.size() > static_cast<size_t>(index.KeyLength()) ||
        std::string(reinterpret_cast<const char*>(found), text.size()) != text) {
      return 0;
    }
  }
  return cursor.CurrentRecordNumber();
}

int RunSeek(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  bool partial = false;
  std::string keysFile;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--partial") {
      partial = true;
    } else if (a == "--keys") {
      if (i + 1 >= args.size()) throw UsageError("--keys needs a file");
      keysFile = args[++i];
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  const size_t wanted = keysFile.empty() ? 3 : 2;
  if (positional.size() != wanted) throw UsageError("TABLE, TAG and VALUE (or --keys FILE)");
  TDbfFile table(positional[0]);
  OpenTableForIndex(table, amReadOnly);
  TIndexFile& index = SelectProductionTag(table, positional[1]);
  TIndexCursor cursor(&index);
  auto answer = [&](const std::string& value) {
    const int32_t r = Seek(table, index, cursor, value, partial);
    if (r > 0) {
      std::printf("%d %s\n", r, KeyText(table, index, index.Leaf()->KeyData()).c_str());
    }
    return r;
  };
  if (keysFile.empty()) return answer(positional[2]) > 0 ? 0 : 1;
  std::ifstream in(keysFile);
  if (!in) throw std::runtime_error("Cannot read \"" + keysFile + "\".");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (answer(line) == 0) std::printf("0\n");
  }
  return 0;
}

Registrar reg({"seek", "TABLE.dbf TAG VALUE [--partial] | TABLE.dbf TAG --keys FILE", &RunSeek});

}  // namespace
}  // namespace dbftool

// dbftool seek TABLE.dbf TAG VALUE [--partial] | --keys FILE: finds keys through the tag's
// cursor. Found: "RECNO KEY" of the first record with the key (with --partial the first key
// that begins with the value). Not found: nothing and exit status 1; with --keys, "0" on the
// value's line. seek --database CONN NOM VALUE answers "ID NAME" on the exam table on a server.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/index/index_cursor.h"
#include "dbf/table/table_indexes.h"
#include "platform/code_page.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/index_view.h"
#include "tools/dbftool/paths.h"
#include "tools/dbftool/server_mode.h"
#include "tools/dbftool/standard_output.h"

namespace dbftool {
namespace {

using namespace dbf;

// The number a value on a numeric tag stands for ("." or "," as decimal separator); a text
// that is no number is an error, not a search for 0.
double NumericValue(const std::string& value) {
  std::string text = value;
  for (char& c : text)
    if (c == ',') c = '.';
  char* end = nullptr;
  const double number = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || text.find_first_of(" \t") == 0) {
    throw std::runtime_error("'" + value + "' is not a number (the tag's keys are numbers).");
  }
  return number;
}

bool BeginsWith(const uint8_t* key, const std::string& text, int key_length) {
  return text.size() <= static_cast<size_t>(key_length) &&
         std::string(reinterpret_cast<const char*>(key), text.size()) == text;
}

// A descending tag holds the keys that begin with the value just before the value itself:
// the search stops after them, and the walk goes back over them to the first in the tag's
// order.
int32_t SeekPartialDescending(TIndexFile& index, TIndexCursor& cursor, const std::string& text,
                              uint8_t* key) {
  // The value alone (zero bytes after it), which sorts after every key that begins with it.
  std::fill(key + std::min<size_t>(text.size(), kSearchKeyBufferSize), key + kSearchKeyBufferSize,
            uint8_t{0});
  index.TranslateKey(key, key);
  if (!cursor.SeekKey(key, smGreaterEqual)) cursor.MoveAfterLast();
  int32_t found = 0;
  while (cursor.StepPrior() && BeginsWith(index.Leaf()->KeyData(), text, index.KeyLength())) {
    found = cursor.CurrentRecordNumber();
  }
  if (found == 0) return 0;
  // Back on the first matching entry (the walk stopped one before it, or before the first).
  if (!BeginsWith(index.Leaf()->KeyData(), text, index.KeyLength()) ||
      cursor.CurrentRecordNumber() != found) {
    cursor.StepNext();
  }
  return cursor.CurrentRecordNumber();
}

// The first record whose key equals the value (or begins with it), or 0.
int32_t Seek(TDbfFile& table, TIndexFile& index, TIndexCursor& cursor, const std::string& value,
             bool partial) {
  uint8_t key[kSearchKeyBufferSize] = {};
  if (index.KeyType() != 'C') {
    cursor.ValueToKey(NumericValue(value), key);
    return cursor.SeekKey(key, smEqual) ? cursor.CurrentRecordNumber() : 0;
  }
  std::string text = value;
  try {
    text = platform::Utf8ToCodePage(value, table.UseCodePage());
  } catch (const std::exception&) {
    text = value;
  }
  cursor.ValueToKey(text, key);
  if (partial && index.IsDescending()) return SeekPartialDescending(index, cursor, text, key);
  // Under a locale the search key is compared in the collation code page.
  index.TranslateKey(key, key);
  if (!cursor.SeekKey(key, partial ? smGreaterEqual : smEqual)) return 0;
  if (partial && !BeginsWith(index.Leaf()->KeyData(), text, index.KeyLength())) return 0;
  return cursor.CurrentRecordNumber();
}

int RunSeek(const Arguments& args) {
  if (args.Has("--database")) return SeekServerRows(args);
  const std::vector<std::string>& positional = args.positional;
  const bool partial = args.Has("--partial");
  const std::string keysFile = args.Value("--keys").value_or("");
  if (args.Has("--keys") && keysFile.empty()) throw UsageError("--keys needs a file");
  const size_t wanted = keysFile.empty() ? 3 : 2;
  if (positional.size() != wanted) throw UsageError("TABLE, TAG and VALUE (or --keys FILE)");
  TDbfFile table(positional[0]);
  OpenTableForIndex(table, amReadOnly);
  TIndexFile& index = SelectProductionTag(table, positional[1]);
  TIndexCursor cursor(&index);
  auto answer = [&](const std::string& value) {
    const int32_t r = Seek(table, index, cursor, value, partial);
    if (r > 0) {
      PrintOut("%d %s\n", r, KeyText(table, index, index.Leaf()->KeyData()).c_str());
    }
    return r;
  };
  if (keysFile.empty()) return answer(positional[2]) > 0 ? 0 : 1;
  std::ifstream in(PathOf(keysFile));
  if (!in) throw std::runtime_error("Cannot read \"" + keysFile + "\".");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (answer(line) == 0) PrintOut("0\n");
  }
  return 0;
}

Registrar reg({"seek",
               "TABLE.dbf TAG VALUE [--partial] | TABLE.dbf TAG --keys FILE | "
               "--database CONN NOM VALUE [--partial] | --database CONN NOM --keys FILE",
               &RunSeek,
               {{"--database", "CONN", "the exam table on a PostgreSQL server, in name order"},
                {"--partial", nullptr, "the first key that begins with VALUE"},
                {"--keys", "FILE", "one answer per line of FILE"}},
               2});

}  // namespace
}  // namespace dbftool

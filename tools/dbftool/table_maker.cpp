// Field descriptions (NAME:TYPE:WIDTH[:DECIMALS]) and table creation for dbftool.
#include "tools/dbftool/table_maker.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "dbf/base/file_names.h"
#include "dbf/table/dbf_file.h"
#include "platform/file_stream.h"
#include "tools/dbftool/command.h"

namespace dbftool {

using namespace dbf;

// Block size of the memo file of a new table.
constexpr int32_t kMemoBlockSize = 512;

// Cuts at every separator and keeps empty parts: "NOM:C:30" gives three parts, "NOM:" gives "NOM"
// and "", and an empty text gives one empty part. The caller relies on this to notice missing
// pieces.
static std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

static int ParseCount(const std::string& text, const std::string& field) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end is compared too: "12x" is
  // refused, not read as 12. Empty and overflowing numbers come back in ec, and "-1" parses but
  // fails the sign test.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    throw UsageError("bad number \"" + text + "\" in field \"" + field + "\"");
  }
  return value;
}

// Runs every check before `defs` is touched, so a refused description leaves the definitions as
// they were.
void AddFieldText(TDbfFieldDefs& defs, const std::string& field) {
  const std::vector<std::string> parts = Split(field, ':');
  if (parts.size() < 2 || parts.size() > 4 || parts[0].empty() || parts[1].size() != 1) {
    throw UsageError("bad field \"" + field + "\" (NAME:TYPE:WIDTH[:DECIMALS])");
  }
  std::string name = parts[0];
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (name.size() > static_cast<size_t>(dbf_layout::kMaxNameChars)) {
    throw UsageError("field name \"" + parts[0] + "\" is longer than 10 characters");
  }
  // Names are compared after upper-casing, so "nom" and "NOM" count as the same field.
  for (int i = 0; i < defs.Count(); ++i) {
    if (defs.Item(i).FieldName() == name) throw UsageError("field \"" + name + "\" given twice");
  }
  char letter = parts[1][0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const bool fixedWidth = letter == 'D' || letter == 'L' || letter == 'M';
  if (parts.size() < 3 && !fixedWidth) throw UsageError("field \"" + field + "\" needs a width");
  const int width = parts.size() >= 3 ? ParseCount(parts[2], field) : 0;
  const int decimals = parts.size() == 4 ? ParseCount(parts[3], field) : 0;

  // A scratch definition tries out the combination. Its setters may adjust what they are given, so
  // reading the values back shows whether the type accepts them.
  TDbfFieldDef probe;
  probe.SetSize(width);
  probe.SetPrecision(decimals);
  probe.SetNativeFieldType(letter);
  if (probe.NativeFieldType() == 0 || letter == 'T' || letter == '@' || letter == 'I' ||
      letter == '+' || letter == 'O') {
    throw UsageError("field \"" + name + "\": type " + parts[1] +
                     " is not one of C, N, F, D, L, M, B, G");
  }
  // A width or decimal count that did not survive unchanged is reported instead of being silently
  // replaced. D, L and M are exempt because their width may be left out and is then passed as 0.
  if (!fixedWidth && (probe.Size() != width || probe.Precision() != decimals)) {
    throw UsageError("field \"" + name + "\": width " + std::to_string(width) + " and " +
                     std::to_string(decimals) + " decimals are not allowed for type " +
                     std::string(1, letter));
  }
  TDbfFieldDef& def = defs.AddFieldDef();
  def.SetFieldName(name);
  def.SetSize(width);
  def.SetPrecision(decimals);
  def.SetNativeFieldType(letter);
}

// Both existence checks come before the table is opened, because the clean-up below deletes these
// paths and must not remove files that were there before.
void MakeTable(const std::string& path, const TDbfFieldDefs& defs, TableFormat format,
               int languageDriver) {
  if (platform::FileExists(path)) {
    throw std::runtime_error("The table \"" + path + "\" already exists; it is left as it is.");
  }
  bool memo = false;
  for (int i = 0; i < defs.Count(); ++i) memo = memo || defs.Item(i).IsMemoLike();
  const std::string memoPath = CompanionFileName(path, TFormatRules::Of(format).MemoExtension());
  // Checked only when a field needs a memo file; otherwise a file of that name is neither refused
  // nor deleted.
  if (memo && platform::FileExists(memoPath)) {
    throw std::runtime_error("The memo file \"" + memoPath +
                             "\" already exists; it is left as it is.");
  }
  TDbfFile table(path);
  table.SetMode(amExclusiveCreate);
  table.SetFormatForCreate(format);
  table.SetLanguageDriverForCreate(languageDriver);
  // Stays outside the try: when the open itself fails, nothing is deleted.
  table.OpenTable();
  try {
    table.CreateTable(defs, kMemoBlockSize);
    table.CloseTable();
  } catch (...) {
    // The file is closed before it is deleted, since Windows does not normally delete a file that
    // is held open. The original exception then goes on to the caller.
    table.CloseTable();
    platform::DeleteFile(path);
    if (memo && platform::FileExists(memoPath)) platform::DeleteFile(memoPath);
    throw;
  }
}

}  // namespace dbftool

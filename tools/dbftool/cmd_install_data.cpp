// dbftool install-data DIR: the delivered exam table, made in DIR (never over an existing one).
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/record/field_def.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/paths.h"
#include "tools/dbftool/table_maker.h"

namespace dbftool {
namespace {

using namespace dbf;

// Makes a table with a fixed name and field layout in a given directory, creating the directory
// when needed. The layout is a constant list that RunInstallData turns into field definitions, in
// list order, and hands to MakeTable with the dBase 4 format and the language driver. Before that,
// the directory is searched for the same file name in any letter case, and a match ends the
// command with nothing made.
constexpr char kTableName[] = "talvoren.dbf";
constexpr int kLanguageDriver = 0x0E;  // code page 850, French

struct FieldRow {
  const char* name;
  char type;
  int width;
  int decimals;
};

// For 'N' fields the width counts the decimal point too: width 6 with 2 decimals holds at most
// 999.99.
constexpr FieldRow kFields[] = {
    {"NOM", 'C', 30, 0},       {"PRENOM", 'C', 30, 0},   {"NAISSANCE", 'D', 8, 0},
    {"EXAMEN", 'D', 8, 0},     {"TAILLE", 'N', 3, 0},    {"ACTUEL", 'N', 6, 2},
    {"IDEAL", 'N', 7, 2},      {"MINIMAL", 'N', 7, 2},   {"MAXIMAL", 'N', 7, 2},
    {"DIFFERENCE", 'N', 8, 2}, {"POURCENT", 'N', 10, 2}, {"RAPPORT", 'N', 10, 4},
    {"REMARQUES", 'M', 10, 0},
};

// True when DIR holds a file named `name` whatever the case of its letters.
bool HasFileNamed(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string entryName = Utf8Of(entry.path().filename());
    // Equal lengths let the loop below index both names with the same i.
    if (entryName.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      // The casts matter because tolower is undefined for negative values, which bytes of
      // non-ASCII names can be where char is signed.
      same = std::tolower(static_cast<unsigned char>(entryName[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return true;
  }
  return false;
}

int RunInstallData(const Arguments& args) {
  if (args.positional.size() != 1 || args.positional[0].empty()) {
    throw UsageError("one directory expected");
  }
  const std::filesystem::path dir = PathOf(args.positional[0]);
  std::error_code ec;
  // The error code is not examined: the directory test that follows decides, so an existing
  // directory passes and a plain file of that name is refused.
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) {
    throw std::runtime_error("Cannot make the data directory \"" + Utf8Of(dir) + "\".");
  }
  if (HasFileNamed(dir, kTableName)) {
    throw std::runtime_error("A table \"" + std::string(kTableName) + "\" is already in \"" +
                             Utf8Of(dir) + "\"; it is left as it is.");
  }
  TDbfFieldDefs defs;
  for (const FieldRow& row : kFields) {
    TDbfFieldDef& def = defs.AddFieldDef();
    def.SetFieldName(row.name);
    def.SetSize(row.width);
    def.SetPrecision(row.decimals);
    def.SetNativeFieldType(row.type);
  }
  MakeTable(Utf8Of(dir / kTableName), defs, tfDBase4, kLanguageDriver);
  return 0;
}

Registrar reg({"install-data", "DIR", &RunInstallData, {}});

}  // namespace
}  // namespace dbftool

// Test fixtures: exam tables made by our own code.
#include "exam_table.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/temp_dir.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/memo/dbase_memo_file.h"
#include "dbf/record/field_def.h"
#include "dbf/recordset/data_source.h"
#include "dbf/table/dbf_file.h"

namespace dbf::testing {

TempDir::TempDir() {
  const std::string made = testing_support::MakeTempDir("talvoren-dataset-");
  // With an empty name path_ would become "/", and the destructor would then remove everything
  // under the root.
  if (made.empty()) throw std::runtime_error("no temporary directory could be made");
  path_ = made + "/";
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal through ec, which is ignored here, so the
  // destructor does not throw for it.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void CreateTable(const std::string& fileName, const std::vector<std::string>& fields,
                 int languageDriver) {
  TDbfFieldDefs defs;
  for (const std::string& column : fields) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (true) {
      const size_t next = column.find(':', at);
      // "TAILLE:N:3:0" splits into TAILLE, N, 3 and 0. For the last part next is npos, which as a
      // count takes the rest of the string.
      parts.push_back(column.substr(at, next == std::string::npos ? next : next - at));
      if (next == std::string::npos) break;
      at = next + 1;
    }
    TDbfFieldDef& def = defs.AddFieldDef();
    def.SetFieldName(parts[0]);
    // Name and type are required, since parts[1][0] is read without a check; "REMARQUES:M" has two
    // parts, so size and precision are not set for it.
    def.SetNativeFieldType(parts[1][0]);
    if (parts.size() > 2) def.SetSize(std::stoi(parts[2]));
    if (parts.size() > 3) def.SetPrecision(std::stoi(parts[3]));
  }
  TDbfFile file(fileName);
  file.SetMode(amExclusiveCreate);
  file.SetAutoCreate(true);
  file.SetLanguageDriverForCreate(languageDriver);
  file.OpenTable();
  file.CreateTable(defs, 512);
  // Asked while the table is still open, and kept for the memo step that follows the close.
  const bool memo = file.HasMemoFields();
  file.CloseTable();
  if (memo) {
    // Swaps the last four characters, so exam.dbf gets exam.dbt; fileName must therefore end in a
    // dot and a three-letter extension.
    TDbaseMemoFile memoFile(fileName.substr(0, fileName.size() - 4) + ".dbt", tfDBase4, 512);
    memoFile.SetMode(amExclusiveCreate);
    memoFile.SetAutoCreate(true);
    memoFile.OpenMemoFile();
    memoFile.CloseMemoFile();
  }
}

void CreateExamTable(const std::string& fileName,
                     const std::vector<std::pair<std::string, std::string>>& rows) {
  CreateTable(fileName, {"NOM:C:30", "PRENOM:C:30", "NAISSANCE:D", "EXAMEN:D", "TAILLE:N:3:0",
                         "ACTUEL:N:6:2", "IDEAL:N:7:2", "MINIMAL:N:7:2", "MAXIMAL:N:7:2",
                         "DIFFERENCE:N:8:2", "POURCENT:N:10:2", "RAPPORT:N:10:4", "REMARQUES:M"});
  if (rows.empty()) return;
  TDbfDataset ds;
  ds.SetTableName(fileName);
  ds.Exclusive = true;
  ds.Open();
  // Only NOM and PRENOM are filled, and each row is posted before the next Insert, so the records
  // follow the order of `rows`.
  for (const auto& [nom, prenom] : rows) {
    ds.Insert();
    ds.FieldByName("NOM")->SetText(nom);
    ds.FieldByName("PRENOM")->SetText(prenom);
    ds.Post();
  }
  ds.Close();
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFileBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace dbf::testing

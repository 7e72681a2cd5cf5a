// Fuzz target: a table file made of arbitrary bytes, beside a sound memo file and index, opened
// read-only and read record by record (dbftool dump and info, then the dataset field by field).
// The three files must come out unchanged.
#include <cstdlib>
#include <string>

#include "dbf/dataset/dbf_dataset.h"
#include "dbf/recordset/field.h"
#include "fuzz_support.h"

namespace {

struct Fixture {
  std::string dir = fuzz::ScratchDir() + "/table";
  std::string table = dir + "/talvoren.dbf";
  std::string memo;
  std::string index;
  Fixture() {
    fuzz::MakeExamTable(dir, 6, false);
    memo = fuzz::ReadFile(dir + "/talvoren.dbt");
    index = fuzz::ReadFile(dir + "/talvoren.mdx");
  }
};

void ReadThroughDataset(const std::string& path) {
  dbf::TDbfDataset ds;
  ds.ReadOnly = true;
  ds.SetTableName(path);
  ds.Open();
  int rows = 0;
  for (ds.First(); !ds.Eof() && rows < 2000; ds.Next(), ++rows) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
      dbf::TField* field = ds.Fields(i);
      if (!field->IsNull()) (void)field->AsString();
    }
  }
  ds.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  fuzz::WriteFile(fixture.table, data, size);
  fuzz::RunTool({"dump", fixture.table, "--deleted"});
  fuzz::RunTool({"info", fixture.table, "--json"});
  fuzz::Guarded([&] { ReadThroughDataset(fixture.table); });
  if (fuzz::ReadFile(fixture.table) != std::string(reinterpret_cast<const char*>(data), size) ||
      fuzz::ReadFile(fixture.dir + "/talvoren.dbt") != fixture.memo ||
      fuzz::ReadFile(fixture.dir + "/talvoren.mdx") != fixture.index) {
    std::abort();  // a read-only open changed a file
  }
  return 0;
}

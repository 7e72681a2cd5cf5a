// Fuzz target: an index file made of arbitrary bytes as the production index of a sound exam
// table. dbftool check verifies every tag against the records, walk runs every tag both ways,
// info lists them; all read-only, so neither file may change.
#include <cstdlib>
#include <string>
#include <vector>

#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "fuzz_support.h"

namespace {

struct Fixture {
  std::string dir = fuzz::ScratchDir() + "/index";
  std::string table = dir + "/talvoren.dbf";
  std::string mdx = dir + "/talvoren.mdx";
  std::string tableBytes;
  Fixture() {
    fuzz::MakeExamTable(dir, 40, true);
    tableBytes = fuzz::ReadFile(table);
  }
};

std::vector<std::string> TagNames(const std::string& path) {
  std::vector<std::string> names;
  dbf::TDbfFile table(path);
  table.SetMode(dbf::amReadOnly);
  table.OpenTable();
  if (dbf::TIndexFile* index = table.Indexes().Production()) index->GetTagNames(names);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  fuzz::WriteFile(fixture.mdx, data, size);
  fuzz::RunTool({"check", fixture.table});
  fuzz::RunTool({"info", fixture.table, "--json"});
  std::vector<std::string> tags;
  fuzz::Guarded([&] { tags = TagNames(fixture.table); });
  for (const auto& tag : tags) {
    fuzz::RunTool({"walk", fixture.table, tag});
    fuzz::RunTool({"walk", fixture.table, tag, "--reverse"});
    fuzz::RunTool({"seek", fixture.table, tag, "MARTIN", "--partial"});
  }
  if (fuzz::ReadFile(fixture.mdx) != std::string(reinterpret_cast<const char*>(data), size) ||
      fuzz::ReadFile(fixture.table) != fixture.tableBytes) {
    std::abort();  // a read-only open changed a file
  }
  return 0;
}

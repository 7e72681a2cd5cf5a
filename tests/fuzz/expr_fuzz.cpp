// Fuzz target: arbitrary expression text compiled by the table parser of the exam table, as an
// index key (raw field text) and as a record filter (translated text, with and without case),
// and evaluated on every record.
#include <string>

#include "dbf/expr/dbf_parser.h"
#include "dbf/table/dbf_file.h"
#include "fuzz_support.h"

namespace {

struct Fixture {
  std::string dir = fuzz::ScratchDir() + "/expr";
  dbf::TDbfFile table{dir + "/talvoren.dbf"};
  std::vector<std::vector<uint8_t>> records;
  Fixture() {
    fuzz::MakeExamTable(dir, 8, false);
    table.SetMode(dbf::amReadOnly);
    table.OpenTable();
    for (int32_t r = 1; r <= table.CountRecords(); ++r) {
      records.emplace_back(static_cast<size_t>(table.RecordSize()));
      table.LoadRecord(r, records.back().data());
    }
    records.emplace_back(static_cast<size_t>(table.RecordSize()));
    table.BlankRecord(records.back().data());
  }
};

void Run(Fixture& fixture, const std::string& text, bool raw, bool ignoreCase) {
  dbf::TDbfParser parser(&fixture.table);
  parser.SetRawFieldText(raw);
  parser.SetIgnoreCase(ignoreCase);
  parser.SetExpression(text);
  if (parser.ResultKind() == dbf::ekUnknown) return;
  for (const auto& record : fixture.records) {
    parser.EvaluateValue(record.data());
    parser.RecordPasses(record.data());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size > 400) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::Guarded([&] { Run(fixture, text, true, true); });
  fuzz::Guarded([&] { Run(fixture, text, false, false); });
  fuzz::Guarded([&] { Run(fixture, text, false, true); });
  return 0;
}

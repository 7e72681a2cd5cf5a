// The workloads through TDbfDataset.
#include "bench/engine_workloads.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "bench/bench_data.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_def.h"
#include "dbf/table/dbf_file.h"

namespace bench {
namespace {

bool marking = false;

double Start() {
  if (marking) getppid();
  return CpuSeconds();
}

double Since(double start) {
  const double seconds = CpuSeconds() - start;
  if (marking) getppid();
  return seconds;
}

// The dataset as the main window sets it up: shared, tag NOM active.
void SetUpIndexed(dbf::TDbfDataset& ds, const std::string& path) {
  ds.SetTableName(path);
  ds.AddIndexDef("NOM", "NOM", dbf::ixExpression);
  ds.SetIndexName("NOM");
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("benchmark check failed: ") + what);
}

}  // namespace

void SetMarking(bool on) { marking = on; }

void FilterPerson(int64_t rows, std::string* nom, std::string* prenom) {
  const ExamRow row = RowAt(rows / 2);
  *nom = row.nom;
  *prenom = row.prenom;
}

Measured EngineAppend(const std::string& path, int64_t first, int64_t rows) {
  dbf::TDbfDataset ds;
  SetUpIndexed(ds, path);
  ds.Open();
  ExamFields fields(ds);
  // The rows are made in chunks outside the timed parts (their texts are not the engine's work,
  // and a whole table of them would count in the peak memory).
  constexpr int64_t kChunk = 1000;
  std::vector<ExamRow> data;
  double seconds = 0;
  for (int64_t at = 0; at < rows; at += kChunk) {
    data.clear();
    for (int64_t i = at; i < std::min(rows, at + kChunk); ++i) data.push_back(RowAt(first + i));
    const double start = Start();
    for (const ExamRow& row : data) {
      ds.Insert();
      fields.Put(row);
      ds.Post();
    }
    seconds += Since(start);
  }
  Check(ds.DbfFile()->CountRecords() == first + rows, "append count");
  ds.Close();
  return {seconds, rows};
}

Measured EngineLocate(const std::string& path, int64_t rows, int64_t locates) {
  std::vector<dbf::TVariant> names;
  names.reserve(static_cast<size_t>(locates));
  for (int64_t i = 0; i < locates; ++i) {
    names.emplace_back(
        RowAt(static_cast<int64_t>(Draw(static_cast<uint64_t>(i), 11, static_cast<uint64_t>(rows))))
            .nom);
  }
  dbf::TDbfDataset ds;
  SetUpIndexed(ds, path);
  ds.Open();
  int64_t found = 0;
  std::vector<dbf::TVariant> value(1);
  const double start = Start();
  for (const dbf::TVariant& name : names) {
    value[0] = name;
    if (ds.Locate("NOM", value, 0)) ++found;
  }
  const double seconds = Since(start);
  Check(found == locates, "every name found");
  ds.Close();
  return {seconds, locates};
}

Measured EngineFilterWalk(const std::string& path, int64_t rows) {
  std::string nom, prenom;
  FilterPerson(rows, &nom, &prenom);
  dbf::TDbfDataset ds;
  ds.SetTableName(path);
  ds.Open();
  // Set on the open table, as the exam list does: fields compare as trimmed, translated text.
  ds.SetFilter("NOM = '" + nom + "' AND PRENOM = '" + prenom + "'");
  ds.SetFiltered(true);
  int64_t seen = 0;
  const double start = Start();
  for (ds.First(); !ds.Eof(); ds.Next()) ++seen;
  const double seconds = Since(start);
  Check(seen >= 1, "the person is listed");
  ds.Close();
  return {seconds, rows};
}

Measured EngineCreateTag(const std::string& path, int64_t rows) {
  dbf::TDbfDataset ds;
  SetUpIndexed(ds, path);
  const double start = Start();
  ds.Open();
  const double seconds = Since(start);
  Check(ds.IndexName() == "NOM", "tag made");
  ds.Close();
  return {seconds, rows};
}

Measured EngineIndexWalk(const std::string& path, int64_t rows, int64_t walk) {
  dbf::TDbfDataset ds;
  SetUpIndexed(ds, path);
  ds.Open();
  int64_t seen = 0;
  const double start = Start();
  for (ds.First(); !ds.Eof() && seen < walk; ds.Next()) ++seen;
  const double seconds = Since(start);
  Check(seen == std::min(rows, walk), "every row walked");
  ds.Close();
  return {seconds, seen};
}

Measured EngineOpen(const std::string& path, int64_t opens) {
  double seconds = 0;
  size_t shown = 0;
  for (int64_t i = 0; i < opens; ++i) {
    dbf::TDbfDataset ds;
    SetUpIndexed(ds, path);
    const double start = Start();
    ds.Open();
    for (int f = 0; f < ds.FieldCount(); ++f) shown += ds.Fields(f)->DisplayText().size();
    seconds += Since(start);
    ds.Close();
  }
  Check(shown > 0, "first row shown");
  return {seconds, opens};
}

}  // namespace bench

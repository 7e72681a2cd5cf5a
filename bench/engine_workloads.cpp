// The workloads through TDbfDataset.
#include "bench/engine_workloads.h"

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

// A timed part: processor time and the engine's stream calls.
class Timed {
 public:
  void Start() {
    calls_ = dbf::StreamCalls();
    watch_.Start();
  }
  void Stop(Measured* m) {
    watch_.Stop(&m->seconds, &m->wall_seconds);
    const dbf::TStreamCalls d = dbf::StreamCalls() - calls_;
    m->calls.reads += d.reads;
    m->calls.writes += d.writes;
    m->calls.bytes_written += d.bytes_written;
    m->calls.length_queries += d.length_queries;
    m->calls.locks += d.locks;
    m->calls.resizes += d.resizes;
    m->calls.syncs += d.syncs;
  }

 private:
  Stopwatch watch_;
  dbf::TStreamCalls calls_;
};

// The dataset as the main window sets it up: tag NOM active.
void SetUpIndexed(dbf::TDbfDataset& ds, const std::string& path, bool shared) {
  ds.SetTableName(path);
  ds.Exclusive = !shared;
  ds.AddIndexDef("NOM", "NOM", dbf::ixExpression);
  ds.SetIndexName("NOM");
}

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("benchmark check failed: ") + what);
}

std::vector<dbf::TVariant> Names(int64_t rows, int64_t locates, bool prefix) {
  std::vector<dbf::TVariant> names;
  names.reserve(static_cast<size_t>(locates));
  for (int64_t i = 0; i < locates; ++i) {
    const std::string nom =
        RowAt(static_cast<int64_t>(Draw(static_cast<uint64_t>(i), 11, static_cast<uint64_t>(rows))))
            .nom;
    names.emplace_back(prefix ? SearchPrefix(nom) : nom);
  }
  return names;
}

Measured Locates(const std::string& path, int64_t rows, int64_t locates, bool shared, bool search,
                 double budget = 0) {
  const std::vector<dbf::TVariant> names = Names(rows, locates, search);
  dbf::TDbfDataset ds;
  SetUpIndexed(ds, path, shared);
  ds.Open();
  int64_t found = 0;
  std::vector<dbf::TVariant> value(1);
  const dbf::TLocateOptions options = search ? dbf::loCaseInsensitive | dbf::loPartialKey : 0;
  Measured m;
  Timed t;
  t.Start();
  const double start_time = CpuSeconds();
  int64_t done = 0;
  for (const dbf::TVariant& name : names) {
    value[0] = name;
    if (ds.Locate("NOM", value, options)) ++found;
    ++done;
    // A slow search stops at its time budget (a few searches measure it well enough).
    if (budget > 0 && done >= 3 && CpuSeconds() - start_time > budget) break;
  }
  t.Stop(&m);
  Check(found == done, "every name found");
  ds.Close();
  m.ops = done;
  return m;
}

}  // namespace

void FilterPerson(int64_t rows, std::string* nom, std::string* prenom) {
  const ExamRow row = RowAt(rows / 2);
  *nom = row.nom;
  *prenom = row.prenom;
}

Measured EngineAppend(const std::string& path, int64_t first, int64_t rows, bool shared) {
  dbf::TDbfDataset ds;
  SetUpIndexed(ds, path, shared);
  ds.Open();
  ExamFields fields(ds);
  // The rows are made in chunks outside the timed parts (their texts are not the engine's work,
  // and a whole table of them would count in the peak memory).
  constexpr int64_t kChunk = 1000;
  std::vector<ExamRow> data;
  Measured m;
  Timed t;
  for (int64_t at = 0; at < rows; at += kChunk) {
    data.clear();
    for (int64_t i = at; i < std::min(rows, at + kChunk); ++i) data.push_back(RowAt(first + i));
    t.Start();
    for (const ExamRow& row : data) {
      ds.Insert();
      fields.Put(row);
      ds.Post();
    }
    t.Stop(&m);
  }
  // The exclusive mode writes its header when the table closes: that write is the append's.
  t.Start();
  ds.Close();
  t.Stop(&m);
  dbf::TDbfFile check(path);
  check.SetMode(dbf::amReadOnly);
  check.OpenTable();
  Check(check.CountRecords() == first + rows, "append count");
  m.ops = rows;
  return m;
}

Measured EngineLocate(const std::string& path, int64_t rows, int64_t locates, bool shared) {
  return Locates(path, rows, locates, shared, false);
}

Measured EngineSearch(const std::string& path, int64_t rows, int64_t locates) {
  return Locates(path, rows, locates, true, true, 20.0);
}

Measured EngineFilterWalk(const std::string& path, int64_t rows) {
  std::string nom, prenom;
  FilterPerson(rows, &nom, &prenom);
  dbf::TDbfDataset ds;
  ds.SetTableName(path);
  ds.Open();
  int64_t seen = 0;
  Measured m;
  Timed t;
  t.Start();
  // Set on the open table, as the exam list does: fields compare as trimmed, translated text.
  // Setting it refills the window, which reads rows up to the first that passes.
  ds.SetFilter("NOM = '" + nom + "' AND PRENOM = '" + prenom + "'");
  ds.SetFiltered(true);
  for (ds.First(); !ds.Eof(); ds.Next()) ++seen;
  t.Stop(&m);
  Check(seen >= 1, "the person is listed");
  ds.Close();
  m.ops = rows;
  return m;
}

Measured EngineCreateTag(const std::string& path, int64_t rows) {
  dbf::TDbfDataset ds;
  SetUpIndexed(ds, path, true);
  Measured m;
  Timed t;
  t.Start();
  ds.Open();
  t.Stop(&m);
  Check(ds.IndexName() == "NOM", "tag made");
  ds.Close();
  m.ops = rows;
  return m;
}

Measured EngineIndexWalk(const std::string& path, int64_t rows, int64_t walk, bool shared) {
  dbf::TDbfDataset ds;
  SetUpIndexed(ds, path, shared);
  ds.Open();
  int64_t seen = 0;
  Measured m;
  Timed t;
  t.Start();
  for (ds.First(); !ds.Eof() && seen < walk; ds.Next()) ++seen;
  t.Stop(&m);
  Check(seen == std::min(rows, walk), "every row walked");
  ds.Close();
  m.ops = seen;
  return m;
}

Measured EngineOpen(const std::string& path, int64_t opens) {
  size_t shown = 0;
  Measured m;
  Timed t;
  for (int64_t i = 0; i < opens; ++i) {
    dbf::TDbfDataset ds;
    SetUpIndexed(ds, path, true);
    t.Start();
    ds.Open();
    for (int f = 0; f < ds.FieldCount(); ++f) shown += ds.Fields(f)->DisplayText().size();
    t.Stop(&m);
    ds.Close();
  }
  Check(shown > 0, "first row shown");
  m.ops = opens;
  return m;
}

}  // namespace bench

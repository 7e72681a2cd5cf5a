// The six workloads through the engine's dataset, as the application runs them.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// What one run of a workload measured: the seconds of its timed part and the operations in it.
struct Measured {
  double seconds = 0;
  int64_t ops = 0;
};

// Marks the start and the end of each timed part with a system call of its own
// (getppid), so that a trace of the run shows which calls the timed work made.
void SetMarking(bool on);

// W1: appends rows `first` .. `first + rows - 1` to the table `path` (which holds `first`
// rows) in shared mode, tag NOM maintained.
Measured EngineAppend(const std::string& path, int64_t first, int64_t rows);
// W2: `locates` exact locates on NOM of names of the table's `rows` rows.
Measured EngineLocate(const std::string& path, int64_t rows, int64_t locates);
// W3: the exam-list filter on one person, walked first to last in physical order.
Measured EngineFilterWalk(const std::string& path, int64_t rows);
// W4: creates the tag NOM over the rows of `path` (which has no index file).
Measured EngineCreateTag(const std::string& path, int64_t rows);
// W5: walks the table in NOM order from the first row, `walk` rows (all when `walk` is
// `rows`).
Measured EngineIndexWalk(const std::string& path, int64_t rows, int64_t walk);
// W6: opens the table (tag NOM active) and shows the first row, `opens` times.
Measured EngineOpen(const std::string& path, int64_t opens);

// The person the exam-list filter selects in a table of `rows` rows.
void FilterPerson(int64_t rows, std::string* nom, std::string* prenom);

}  // namespace bench

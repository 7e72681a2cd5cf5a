// The workloads through the engine's dataset, as the application runs them.
#pragma once

#include <cstdint>
#include <string>

#include "dbf/pager/stream_calls.h"

namespace bench {

// What one run of a workload measured: the seconds of its timed part, the operations in it
// and the stream calls the engine made in it.
struct Measured {
  double seconds = 0;       // processor time
  double wall_seconds = 0;  // elapsed time
  int64_t ops = 0;
  dbf::TStreamCalls calls;
};

// W1: appends rows `first` .. `first + rows - 1` to the table `path` (which holds `first`
// rows), tag NOM maintained, each row posted (and synced) on its own.
Measured EngineAppend(const std::string& path, int64_t first, int64_t rows, bool shared);
// W2: `locates` exact locates on NOM of names of the table's `rows` rows.
Measured EngineLocate(const std::string& path, int64_t rows, int64_t locates, bool shared);
// W3: the exam-list filter on one person set on the open table and walked first to last in
// physical order (shared); timed from setting the filter, which already reads rows.
Measured EngineFilterWalk(const std::string& path, int64_t rows);
// W4: creates the tag NOM over the rows of `path` (which has no index file).
Measured EngineCreateTag(const std::string& path, int64_t rows);
// W5: walks the table in NOM order from the first row, `walk` rows at most.
Measured EngineIndexWalk(const std::string& path, int64_t rows, int64_t walk, bool shared);
// W6: opens the table (tag NOM active, shared) and shows the first row, `opens` times.
Measured EngineOpen(const std::string& path, int64_t opens);
// W7: the main window's search: `locates` partial, case-insensitive locates on NOM of the
// first letters of names of the table's rows (shared); fewer when they take more than 20 s.
Measured EngineSearch(const std::string& path, int64_t rows, int64_t locates);

// The person the exam-list filter selects in a table of `rows` rows.
void FilterPerson(int64_t rows, std::string* nom, std::string* prenom);

}  // namespace bench

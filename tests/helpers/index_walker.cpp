// Second process for shared index tests: walks a tag of a table opened amSharedOpen.
//
//   index_walker PATH TAG ROUNDS
//
// Waits for one line on standard input (the start signal), then walks the tag ROUNDS times
// from the first key to the last and prints "ok" when every walk met its keys in order, or
// the first disorder; then "done".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "dbf/index/index_cursor.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  try {
    dbf::TDbfFile table(argv[1]);
    table.SetMode(dbf::amSharedOpen);
    table.OpenTable();
    dbf::TIndexFile* index = table.Indexes().IndexFileOf(argv[2]);
    if (index == nullptr) {
      std::printf("error: no tag %s\n", argv[2]);
      return 1;
    }
    index->SelectTagByName(argv[2]);
    dbf::TIndexCursor cursor(index);
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return 1;
    const int rounds = std::atoi(argv[3]);
    std::string problem;
    for (int round = 0; round < rounds && problem.empty(); ++round) {
      std::vector<uint8_t> previous;
      int seen = 0;
      cursor.MoveBeforeFirst();
      while (cursor.StepNext()) {
        const uint8_t* key = index->Leaf()->KeyData();
        std::vector<uint8_t> current(key, key + index->KeyLength());
        if (!previous.empty() && index->KeyCompare(previous.data(), current.data()) > 0) {
          problem = "disorder in round " + std::to_string(round) + " after " +
                    std::to_string(seen) + " keys";
          break;
        }
        previous = current;
        ++seen;
      }
    }
    std::printf("%s\n", problem.empty() ? "ok" : problem.c_str());
    table.CloseTable();
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return 1;
  }
  std::printf("done\n");
  return 0;
}

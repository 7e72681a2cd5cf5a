// Second process for shared-append tests: appends records to a table opened amSharedOpen.
//
//   table_appender PATH COUNT TAG
//
// Waits for one line on standard input (the start signal), then appends COUNT records whose
// first field holds TAG and the running number, and prints the record numbers it got.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "dbf/table/dbf_file.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  try {
    dbf::TDbfFile table(argv[1]);
    table.SetMode(dbf::amSharedOpen);
    table.OpenTable();
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return 1;
    const int count = std::atoi(argv[2]);
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
    for (int i = 0; i < count; ++i) {
      table.BlankRecord(record.data());
      const std::string text = std::string(argv[3]) + std::to_string(i);
      table.WriteFieldValue(0, dbf::dkString, text.c_str(), record.data());
      std::printf("%d\n", table.AppendRecord(record.data()));
    }
    table.CloseTable();
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return 1;
  }
  std::printf("done\n");
  return 0;
}

// Second process for the shared memo file tests: appends memos to a memo file opened shared.
//
//   memo_appender PATH COUNT TAG
//
// Waits for a line on standard input ("go"), then writes COUNT memos, memo i holding TAG
// repeated (i % 7 + 1) * 100 times, each at the end of the file, and prints the first block
// of each, one per line, then "done".
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "dbf/memo/dbase_memo_file.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  try {
    dbf::TDbaseMemoFile memo(argv[1], dbf::tfDBase4, 0);
    memo.SetMode(dbf::amSharedOpen);
    memo.OpenMemoFile();
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return 1;
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
      std::string text;
      for (int k = 0; k < (i % 7 + 1) * 100; ++k) text += argv[3];
      int32_t block = 0;
      memo.SaveMemo(block, 0, text);
      std::printf("%d\n", block);
    }
    std::printf("done\n");
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return 1;
  }
  return 0;
}

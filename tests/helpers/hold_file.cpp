// Second process for sharing and lock tests: opens a file, optionally locks a region, then
// holds both until its standard input closes.
//
//   hold_file MODE PATH [OFFSET LENGTH [shared]]
//
// MODE is the AccessMode number. Prints "ready" once it holds what was asked, or
// "sharing-violation" / "error: ..." when the open or the lock failed.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "platform/file_stream.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const auto mode = static_cast<platform::AccessMode>(std::atoi(argv[1]));
  std::unique_ptr<platform::FileStream> stream;
  try {
    stream = platform::FileStream::Open(argv[2], mode);
  } catch (const platform::EFOpenError& e) {
    std::printf("%s\n", e.SharingViolation() ? "sharing-violation" : "error: open");
    std::fflush(stdout);
    return 1;
  }
  if (argc >= 5) {
    const bool exclusive = !(argc >= 6 && std::string(argv[5]) == "shared");
    auto result = stream->Lock(std::strtoull(argv[3], nullptr, 0),
                               std::strtoull(argv[4], nullptr, 0), exclusive, false);
    if (result != platform::LockResult::kGranted) {
      std::printf("error: lock\n");
      std::fflush(stdout);
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  int c;
  while ((c = std::getchar()) != EOF) {
  }
  return 0;
}

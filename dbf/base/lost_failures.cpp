// The process's record of failures that nothing could report.
#include "dbf/base/lost_failures.h"

#include <exception>
#include <mutex>

namespace dbf {
namespace {

std::mutex& Guard() {
  static std::mutex guard;
  return guard;
}

TLostFailures& Record() {
  static TLostFailures record;
  return record;
}

}  // namespace

void NoteLostFailure(const char* where) noexcept {
  try {
    std::string text = "unknown failure";
    try {
      throw;
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
      // Not a std::exception: it has no text to keep.
    }
    std::lock_guard<std::mutex> lock(Guard());
    ++Record().count;
    Record().last = std::string(where) + ": " + text;
  } catch (...) {
    // No memory left even for the note: the count alone cannot be kept either.
  }
}

TLostFailures LostFailures() {
  std::lock_guard<std::mutex> lock(Guard());
  return Record();
}

}  // namespace dbf

// The read commands' options: the table without its memo file, text in another code page.
#include "tools/dbftool/read_options.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "dbf/base/errors.h"
#include "dbf/base/language_driver.h"
#include "platform/code_page.h"
#include "tools/dbftool/command.h"

namespace dbftool {
namespace {

// Takes the read options out of a command's arguments, copies them to a table or a dataset, and
// opens the table with advice when a memo file is missing. TakeReadOptions checks a code page
// against ReadableCodePages while parsing, so an unusable one is refused before the options are
// returned. OpenForReading is handed the opening step as a function and adds its own messages
// around it.
bool IsMemoFileName(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".dbt" || ext == ".fpt";
}

int ParseCodePage(const std::string& text) {
  int value = 0;
  // At most five digits, so the value cannot exceed 99999 and the sum below cannot overflow an
  // int.
  if (text.empty() || text.size() > 5) throw UsageError("--code-page needs a number");
  for (char c : text) {
    if (c < '0' || c > '9') throw UsageError("--code-page needs a number, not \"" + text + "\"");
    value = value * 10 + (c - '0');
  }
  const std::vector<int> pages = ReadableCodePages();
  // The binary search relies on ReadableCodePages returning a sorted list.
  if (!std::binary_search(pages.begin(), pages.end(), value)) {
    throw std::runtime_error("Code page " + text +
                             " cannot be used: dbftool info lists the code pages it reads.");
  }
  return value;
}

}  // namespace

ReadOptions TakeReadOptions(std::vector<std::string>& args) {
  ReadOptions options;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--no-memo") {
      options.no_memo = true;
    } else if (args[i] == "--code-page") {
      if (i + 1 >= args.size()) throw UsageError("--code-page needs a number");
      // The increment also consumes the number, so it does not end up among the remaining
      // arguments. If the option is repeated, the last one wins.
      options.code_page = ParseCodePage(args[++i]);
    } else {
      rest.push_back(args[i]);
    }
  }
  // Replaced only once everything is parsed: an exception above leaves the caller's arguments as
  // they were.
  args = rest;
  return options;
}

void ApplyReadOptions(const ReadOptions& options, dbf::TDbfFile& table) {
  table.SetReadWithoutMemo(options.no_memo);
  table.SetCodePageOverride(options.code_page);
}

void ApplyReadOptions(const ReadOptions& options, dbf::TDbfDataset& dataset) {
  dataset.ReadWithoutMemo = options.no_memo;
  dataset.ReadCodePage = options.code_page;
}

void OpenForReading(const std::function<void()>& open,
                    const std::function<const dbf::TDbfFile*()>& table) {
  try {
    open();
  } catch (const dbf::EFileNotFound& e) {
    // Other missing files, the table itself for one, keep their original exception, since
    // --no-memo would not help.
    if (!IsMemoFileName(e.fileName())) throw;
    throw std::runtime_error(std::string(e.what()) +
                             " The option --no-memo reads the table without its memo file.");
  }
  // Asked for only after open() has returned; a null answer skips the notices. They go to standard
  // error, apart from the command's output.
  const dbf::TDbfFile* file = table();
  if (file != nullptr && !file->OpenNotice().empty()) {
    std::fprintf(stderr, "dbftool: %s\n", file->OpenNotice().c_str());
  }
  if (file != nullptr && !file->IndexProblem().empty()) {
    std::fprintf(stderr, "dbftool: %s The table is read without its index.\n",
                 file->IndexProblem().c_str());
  }
}

std::vector<int> ReadableCodePages() {
  std::vector<int> pages;
  for (int id = 1; id < 256; ++id) {
    const int page = dbf::LanguageDriverCodePage(id);
    if (page > 0 && platform::IsCodePageInstalled(page)) pages.push_back(page);
  }
  // Several driver ids can share a code page, and unique removes only adjacent duplicates, so the
  // sort must come first.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

}  // namespace dbftool

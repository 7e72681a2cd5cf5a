// The options of the commands that only read a table: --no-memo and --code-page N.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbf/dataset/dbf_dataset.h"
#include "dbf/table/dbf_file.h"
#include "tools/dbftool/arguments.h"

namespace dbftool {

struct ReadOptions {
  bool no_memo = false;  // read without the memo file: memo fields show null
  int code_page = 0;     // read text in this code page instead of the table's (0: its own)
};

// The usage text of the options, for a command's usage line.
inline constexpr const char* kReadOptionsUsage = "[--no-memo] [--code-page N]";

// `options` with --no-memo and --code-page N added, for a read command's option list.
std::vector<OptionSpec> WithReadOptions(std::vector<OptionSpec> options);

// The read options given in `args`. UsageError for a --code-page that is no number; an error
// (exit status 1) for a code page that cannot be used.
ReadOptions ReadOptionsOf(const Arguments& args);

void ApplyReadOptions(const ReadOptions& options, dbf::TDbfFile& table);
void ApplyReadOptions(const ReadOptions& options, dbf::TDbfDataset& dataset);

// Runs `open`; when it fails because the memo file is missing, the error says that
// --no-memo reads the table without it. Then reports on standard error what the open had
// to adapt to (a cut last field).
void OpenForReading(const std::function<void()>& open,
                    const std::function<const dbf::TDbfFile*()>& table);

// The code pages --code-page takes: those of the language drivers that can be converted,
// in increasing order.
std::vector<int> ReadableCodePages();

}  // namespace dbftool

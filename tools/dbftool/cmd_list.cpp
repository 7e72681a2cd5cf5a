// dbftool list: the rows the dataset shows, in its order, as JSON lines.
#include <cstdio>

#include "platform/code_page.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/dataset_values.h"
#include "tools/dbftool/read_options.h"

namespace dbftool {
namespace {

int RunList(const std::vector<std::string>& all_args) {
  std::vector<std::string> args = all_args;
  const ReadOptions read_options = TakeReadOptions(args);
  if (args.empty()) throw UsageError("a table is needed");
  std::string index, filter, locate;
  bool partial = false, ignore_case = false, has_filter = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* option) {
      if (i + 1 >= args.size()) throw UsageError(std::string(option) + " needs a value");
      return args[++i];
    };
    if (a == "--index") {
      index = value("--index");
    } else if (a == "--filter") {
      filter = value("--filter");
      has_filter = true;
    } else if (a == "--locate") {
      locate = value("--locate");
    } else if (a == "--partial") {
      partial = true;
    } else if (a == "--ignore-case") {
      ignore_case = true;
    } else {
      throw UsageError("unknown option \"" + a + "\"");
    }
  }
  if ((partial || ignore_case) && locate.empty())
    throw UsageError("--partial and --ignore-case go with --locate");
  auto ds = std::make_unique<dbf::TDbfDataset>();
  ds->SetTableName(CommandLineTablePath(args[0]));
  ds->ReadOnly = true;
  ApplyReadOptions(read_options, *ds);
  OpenForReading([&] { ds->Open(); }, [&] { return ds->DbfFile(); });
  if (!index.empty()) ds->SetIndexName(index);
  if (has_filter) {
    ds->SetFilter(platform::Utf8ToCodePage(filter, platform::AnsiCodePage()));
    ds->SetFiltered(true);
  }
  if (!locate.empty()) {
    const auto [field, value] = SplitAssignment(locate);
    dbf::TLocateOptions options = 0;
    if (partial) options |= dbf::loPartialKey;
    if (ignore_case) options |= dbf::loCaseInsensitive;
    const std::string v = platform::Utf8ToCodePage(value, platform::AnsiCodePage());
    if (!ds->Locate(field, {dbf::TVariant(v)}, options)) {
      std::fprintf(stderr, "No row found.\n");
      return 1;
    }
    std::printf("%s\n", RowJson(*ds).c_str());
    return 0;
  }
  for (ds->First(); !ds->Eof(); ds->Next()) std::printf("%s\n", RowJson(*ds).c_str());
  return 0;
}

Registrar reg({"list",
               "TABLE.dbf [--index TAG] [--filter EXPR] "
               "[--locate FIELD=VALUE [--partial] [--ignore-case]] [--no-memo] [--code-page N]",
               &RunList});

}  // namespace
}  // namespace dbftool

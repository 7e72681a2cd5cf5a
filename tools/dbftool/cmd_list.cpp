// dbftool list: the rows the dataset shows, in its order, as JSON lines.
#include <cstdio>

#include "dbf/base/errors.h"
#include "dbf/expr/dbf_parser.h"
#include "platform/code_page.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/dataset_values.h"
#include "tools/dbftool/read_options.h"
#include "tools/dbftool/server_mode.h"
#include "tools/dbftool/standard_output.h"
#include "tools/dbftool/table_view.h"

namespace dbftool {
namespace {

// A filter that does not compile, or whose value is not true or false, lets no row pass in the
// dataset: the tool refuses it instead of printing nothing, which would look like no rows.
// The text is in the table's code page (ExpressionText), as the dataset is told.
void CheckFilter(dbf::TDbfDataset& ds, const std::string& text) {
  const int page = ExpressionCodePage(*ds.DbfFile());
  dbf::TDbfParser parser(ds.DbfFile());
  parser.SetRawFieldText(false);
  parser.SetTextCodePage(page);
  try {
    parser.SetExpression(text);
  } catch (const std::exception& e) {
    throw dbf::EDbfError("Filter does not compile: " + platform::CodePageToUtf8(e.what(), page) +
                         HexPrefixHint(text));
  }
  if (parser.ResultKind() == dbf::ekUnknown) {
    const std::string& error = parser.LastCompileError();
    throw dbf::EDbfError(
        "Filter does not compile: " +
        (error.empty() ? std::string("empty expression") : platform::CodePageToUtf8(error, page)) +
        HexPrefixHint(text));
  }
  if (parser.ResultKind() != dbf::ekBoolean)
    throw dbf::EDbfError("Filter is not a condition (true or false): " +
                         platform::CodePageToUtf8(text, page));
}

int RunList(const Arguments& arguments) {
  if (arguments.Has("--database")) return ListServerRows(arguments);
  const ReadOptions read_options = ReadOptionsOf(arguments);
  const std::string table = OneTable(arguments);
  const std::string index = arguments.Value("--index").value_or("");
  const std::string filter = arguments.Value("--filter").value_or("");
  const std::string locate = arguments.Value("--locate").value_or("");
  const bool partial = arguments.Has("--partial");
  const bool ignore_case = arguments.Has("--ignore-case");
  const bool has_filter = arguments.Has("--filter");
  if ((partial || ignore_case) && locate.empty())
    throw UsageError("--partial and --ignore-case go with --locate");
  auto ds = std::make_unique<dbf::TDbfDataset>();
  ds->SetTableName(CommandLineTablePath(table));
  ds->ReadOnly = true;
  ApplyReadOptions(read_options, *ds);
  OpenForReading([&] { ds->Open(); }, [&] { return ds->DbfFile(); });
  PassMemoBytesThrough(*ds);
  if (!index.empty()) {
    ds->SetIndexName(index);
    // The dataset falls back to physical order without a word; the tool says so.
    if (!ds->IndexActive()) throw dbf::EDbfError("Unknown index tag \"" + index + "\".");
  }
  if (has_filter) {
    const std::string text = ExpressionText(*ds->DbfFile(), filter, "Filter");
    CheckFilter(*ds, text);
    ds->FilterInTableCodePage = true;
    ds->SetFilter(text);
    ds->SetFiltered(true);
  }
  if (!locate.empty()) {
    const auto [field, value] = SplitAssignment(locate);
    dbf::TLocateOptions options = 0;
    if (partial) options |= dbf::loPartialKey;
    if (ignore_case) options |= dbf::loCaseInsensitive;
    // The value in the table's own code page, compared with the field's stored text (not
    // through the ANSI page, which holds no Cyrillic, say).
    const std::string v = ExpressionText(*ds->DbfFile(), value, "Locate");
    if (ExpressionCodePage(*ds->DbfFile()) == ds->DbfFile()->UseCodePage()) {
      ds->FieldByName(field)->SetTransliterate(false);
    }
    if (!ds->Locate(field, {dbf::TVariant(v)}, options)) {
      std::fprintf(stderr, "No row found.\n");
      return 1;
    }
    PrintOut("%s\n", RowJson(*ds).c_str());
    return 0;
  }
  for (ds->First(); !ds->Eof(); ds->Next()) PrintOut("%s\n", RowJson(*ds).c_str());
  return 0;
}

Registrar reg({"list",
               "TABLE.dbf | --database CONN [--index TAG] [--filter EXPR] "
               "[--locate FIELD=VALUE [--partial] [--ignore-case]] [--no-memo] [--code-page N]",
               &RunList,
               WithReadOptions({{"--database", "CONN", "the exam table on a PostgreSQL server"},
                                {"--index", "TAG", "in the order of tag TAG"},
                                {"--filter", "EXPR", "only the rows for which EXPR is true"},
                                {"--locate", "FIELD=VALUE", "the first row whose FIELD is VALUE"},
                                {"--partial", nullptr, "--locate: FIELD begins with VALUE"},
                                {"--ignore-case", nullptr, "--locate: case does not matter"}})});

}  // namespace
}  // namespace dbftool

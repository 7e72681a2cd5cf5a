// The server mode of dbftool over server/ (ExamLoader, TPgDataset).
#include "tools/dbftool/server_mode.h"

#include <cstdio>
#include <stdexcept>

#include "tools/dbftool/command.h"

#ifndef TALVOREN_NO_SERVER
#include <fstream>
#include <memory>

#include "dbf/base/day_number.h"
#include "dbf/recordset/db_errors.h"
#include "platform/code_page.h"
#include "server/exam_loader.h"
#include "server/exam_schema.h"
#include "server/pg_dataset.h"
#include "tools/dbftool/dataset_values.h"
#include "tools/dbftool/json.h"
#include "tools/dbftool/paths.h"
#include "tools/dbftool/progress.h"
#include "tools/dbftool/standard_output.h"
#endif

namespace dbftool {

#ifdef TALVOREN_NO_SERVER

namespace {
// Throws in place of every server command in a build without libpq. Being [[noreturn]], it lets
// the int functions below end without a return statement.
[[noreturn]] void NoServer() {
  throw std::runtime_error(
      "This dbftool was built without the server mode (no libpq in this build): --database and "
      "--postgres are not available.");
}
}  // namespace

// These definitions keep the signatures of the real ones, so callers compile and link the same way
// in both builds and the refusal comes at run time. A function added to server_mode.h needs a body
// in both branches of the #ifdef.
int ExportToServer(const std::string&, const std::string&, bool, const ReadOptions&) { NoServer(); }
int ListServerRows(const Arguments&) { NoServer(); }
int DumpServerRows(const Arguments&) { NoServer(); }
int SeekServerRows(const Arguments&) { NoServer(); }
int AppendServerRow(const Arguments&) { NoServer(); }
int EditServerRow(const Arguments&) { NoServer(); }
int DeleteServerRow(const Arguments&) { NoServer(); }

#else

namespace {

// Turns one field of the current row into a JSON value. Null is tested first, because the readers
// below would otherwise have to give some value for a field that has none.
std::string FieldJson(dbf::TField* field) {
  if (field->IsNull()) return "null";
  switch (field->DataType()) {
    case dbf::TFieldType::ftString:
    case dbf::TFieldType::ftMemo: {
      // Untranslated: the table's code page 850 bytes, converted here.
      field->SetTransliterate(false);
      const std::string stored = field->AsString();
      // Switched back on after the raw read, so that later reads of this field through the dataset
      // are translated again.
      field->SetTransliterate(true);
      return JsonString(platform::CodePageToUtf8(stored, server::kExamCodePage));
    }
    case dbf::TFieldType::ftDate: {
      dbf::CivilDate d;
      // The day number comes as a floating-point value and its fraction is cut off. A number that
      // is no calendar date prints as null instead of failing the whole row.
      if (!dbf::DateOfDayNumber(static_cast<int32_t>(field->AsFloat()), d)) return "null";
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
      return JsonString(buf);
    }
    case dbf::TFieldType::ftFloat:
      return JsonNumber(field->AsFloat());
    default:
      return std::to_string(field->AsInteger());
  }
}

// Builds the line for the row the dataset stands on, such as {"id":7,"values":{"NOM":"A"}}, with
// the fields in dataset order. It does not move the cursor, so callers position the dataset first.
std::string ServerRowJson(server::TPgDataset& ds) {
  std::string out = "{\"id\":" + std::to_string(ds.RowId()) + ",\"values\":{";
  for (int i = 0; i < ds.FieldCount(); ++i) {
    dbf::TField* field = ds.Fields(i);
    if (i > 0) out += ",";
    out += JsonString(field->FieldName()) + ":" + FieldJson(field);
  }
  return out + "}}";
}

// The options that name something of a table file, which the server's rows do not have.
void RefuseTableOptions(const Arguments& arguments) {
  for (const char* option : {"--no-memo", "--code-page"}) {
    if (arguments.Has(option))
      throw UsageError(std::string(option) + " does not go with --database: it reads a table file");
  }
}

}  // namespace

// Checks the table completely before the loader is made, so a table with the wrong fields or code
// page is refused without a loader for the server. Then it sends the records one by one and
// commits once at the end.
int ExportToServer(const std::string& table, const std::string& setting, bool append,
                   const ReadOptions& options) {
  dbf::TDbfDataset ds;
  ds.SetTableName(CommandLineTablePath(table));
  ds.ReadOnly = true;
  ApplyReadOptions(options, ds);
  OpenForReading([&] { ds.Open(); }, [&] { return ds.DbfFile(); });
  PassMemoBytesThrough(ds);
  const dbf::TDbfFieldDefs& fields = ds.DbfFile()->FieldDefs();
  if (const std::string mismatch = server::ExamFieldsMismatch(fields); !mismatch.empty()) {
    throw std::runtime_error("\"" + table + "\" is not an exam table: " + mismatch + ".");
  }
  // The record images are handed over as stored bytes, so the text has to be in the server table's
  // code page already. UseCodePage is read after ApplyReadOptions, so a --code-page given by the
  // user counts here.
  if (ds.DbfFile()->UseCodePage() != server::kExamCodePage) {
    throw std::runtime_error("\"" + table + "\" holds its text in code page " +
                             std::to_string(ds.DbfFile()->UseCodePage()) +
                             "; the exam table on a server takes the delivered table's code page " +
                             std::to_string(server::kExamCodePage) + ".");
  }
  server::ExamLoader loader(
      setting, append ? server::ExamLoader::Mode::kAppend : server::ExamLoader::Mode::kIntoEmpty);
  Progress progress("records", "exported", ds.DbfFile()->CountRecords());
  int64_t loaded = 0;
  // Looked up once, before the loop. The memo text travels beside the record image because a DBF
  // record holds only a reference into the memo file, not the text.
  dbf::TField* remarks = ds.FieldByName("REMARQUES");
  for (ds.First(); !ds.Eof(); ds.Next()) {
    progress.Update(loaded);
    loader.Add(fields, ds.ActiveRecordImage(), remarks->AsString());
    ++loaded;
  }
  // Reached only when every Add succeeded; an exception in the loop leaves the function without a
  // commit.
  loader.Commit();
  progress.Finish(loaded);
  return 0;
}

// Option conflicts are settled before the dataset is opened, so a usage error needs no connection.
// After that the command either prints the one row --locate finds or walks all rows.
int ListServerRows(const Arguments& arguments) {
  if (!arguments.positional.empty()) {
    throw UsageError("--database takes the place of TABLE.dbf");
  }
  if (arguments.Has("--index")) {
    throw UsageError("--index does not go with --database: the server's rows come in name order");
  }
  RefuseTableOptions(arguments);
  const std::string locate = arguments.Value("--locate").value_or("");
  const bool partial = arguments.Has("--partial");
  const bool ignore_case = arguments.Has("--ignore-case");
  // An empty --locate value counts as none given, so the two modifiers are refused with it too.
  if ((partial || ignore_case) && locate.empty())
    throw UsageError("--partial and --ignore-case go with --locate");
  // The optional is dereferenced unchecked: callers may come here only when --database was given.
  // The same holds for the other server commands.
  server::TPgDataset ds(*arguments.Value("--database"), server::Wording::kEnglish);
  ds.Open();
  if (arguments.Has("--filter")) {
    const std::string text =
        platform::Utf8ToCodePage(*arguments.Value("--filter"), platform::AnsiCodePage());
    try {
      // Only SetFilter is inside the try, so a database error from opening or reading the rows
      // keeps its own message. The new message quotes the filter as typed, not the converted text.
      ds.SetFilter(text);
    } catch (const dbf::EDatabaseError&) {
      throw std::runtime_error(
          "The server serves filters of the form FIELD = \"text\" [AND ...] "
          "on character fields only: " +
          *arguments.Value("--filter"));
    }
    ds.SetFiltered(true);
  }
  if (!locate.empty()) {
    const auto [field, value] = SplitAssignment(locate);
    dbf::TLocateOptions options = 0;
    if (partial) options |= dbf::loPartialKey;
    if (ignore_case) options |= dbf::loCaseInsensitive;
    const std::string v = platform::Utf8ToCodePage(value, platform::AnsiCodePage());
    // A miss gives exit status 1 with the message on standard error, so standard output stays
    // empty for a script that reads it.
    if (!ds.Locate(field, {dbf::TVariant(v)}, options)) {
      std::fprintf(stderr, "No row found.\n");
      return 1;
    }
    PrintOut("%s\n", ServerRowJson(ds).c_str());
    return 0;
  }
  for (ds.First(); !ds.Eof(); ds.Next()) PrintOut("%s\n", ServerRowJson(ds).c_str());
  return 0;
}

int DumpServerRows(const Arguments& arguments) {
  if (!arguments.positional.empty()) {
    throw UsageError("--database takes the place of TABLE.dbf");
  }
  if (arguments.Has("--deleted")) {
    throw UsageError("--deleted does not go with --database: the server keeps no deleted rows");
  }
  RefuseTableOptions(arguments);
  server::TPgDataset ds(*arguments.Value("--database"), server::Wording::kEnglish);
  // The order is chosen before Open, so the rows are read by id from the start instead of in the
  // name order that list uses.
  ds.SetRowIdOrder(true);
  ds.Open();
  for (ds.First(); !ds.Eof(); ds.Next()) PrintOut("%s\n", ServerRowJson(ds).c_str());
  return 0;
}

// Answers either one VALUE or each line of a --keys file, through the same lambda and one open
// dataset.
int SeekServerRows(const Arguments& arguments) {
  const std::vector<std::string>& positional = arguments.positional;
  const bool partial = arguments.Has("--partial");
  const std::string keys_file = arguments.Value("--keys").value_or("");
  if (arguments.Has("--keys") && keys_file.empty()) throw UsageError("--keys needs a file");
  // With --keys only TAG is left as a positional argument; without it both TAG and VALUE are
  // required.
  const size_t wanted = keys_file.empty() ? 2 : 1;
  if (positional.size() != wanted) throw UsageError("TAG and VALUE (or --keys FILE)");
  std::string tag = positional[0];
  // Upper-cases ASCII letters only, independent of the locale, so "nom" is accepted as "NOM".
  for (char& c : tag) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (tag != "NOM") {
    throw std::runtime_error(
        "The exam table on the server has one order, the name order: tag "
        "NOM (not \"" +
        positional[0] + "\").");
  }
  server::TPgDataset ds(*arguments.Value("--database"), server::Wording::kEnglish);
  ds.Open();
  const dbf::TLocateOptions options = partial ? dbf::TLocateOptions{dbf::loPartialKey} : 0;
  // Looks up one value and prints its line on a hit. On a miss it prints nothing and returns
  // false, because the two callers below report a miss differently.
  auto answer = [&](const std::string& value) {
    const std::string text = platform::Utf8ToCodePage(value, platform::AnsiCodePage());
    if (!ds.Locate("NOM", {dbf::TVariant(text)}, options)) return false;
    dbf::TField* name = ds.FieldByName("NOM");
    // The stored bytes are read untranslated so that the conversion from the exam code page below
    // is the only one applied.
    name->SetTransliterate(false);
    std::string stored = name->AsString();
    name->SetTransliterate(true);
    while (!stored.empty() && stored.back() == ' ') stored.pop_back();
    PrintOut("%lld %s\n", static_cast<long long>(ds.RowId()),
             platform::CodePageToUtf8(stored, server::kExamCodePage).c_str());
    return true;
  };
  // A single value that is not found shows only in the exit status, 1.
  if (keys_file.empty()) return answer(positional[1]) ? 0 : 1;
  std::ifstream in(PathOf(keys_file));
  if (!in) throw std::runtime_error("Cannot read \"" + keys_file + "\".");
  std::string line;
  while (std::getline(in, line)) {
    // A keys file with CRLF line ends leaves a carriage return on each line, which would become
    // part of the name searched for.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Each input line yields exactly one output line, "0" for a miss, so line N of the output
    // answers line N of the file. Misses do not change the exit status here.
    if (!answer(line)) PrintOut("0\n");
  }
  return 0;
}

namespace {

// Opens the dataset for the three writing commands; the caller owns it, and it closes down with
// the returned pointer.
std::unique_ptr<server::TPgDataset> OpenServer(const Arguments& arguments) {
  auto ds = std::make_unique<server::TPgDataset>(*arguments.Value("--database"),
                                                 server::Wording::kEnglish);
  ds->Open();
  // Memo text passes the table's code page bytes through, as SetUserValue writes them.
  for (int i = 0; i < ds->FieldCount(); ++i) {
    if (ds->Fields(i)->IsBlob()) ds->Fields(i)->SetTransliterate(false);
  }
  return ds;
}

// Accepts plain decimal digits only: a sign, a space or an empty text is a usage error. "42"
// builds up as 4, then 4 * 10 + 2 = 42.
int64_t ParseId(const std::string& text) {
  int64_t id = 0;
  for (char c : text) {
    // The bound is tested before the multiplication. The largest id let through is
    // 100000000000000, which grows to at most 1000000000000009, far inside int64_t, so the sum
    // cannot overflow.
    if (c < '0' || c > '9' || id > 100000000000000LL)
      throw UsageError("not a row id: \"" + text + "\"");
    id = id * 10 + (c - '0');
  }
  // Row ids start at 1, so "0" and "000" are refused along with the empty text.
  if (text.empty() || id < 1) throw UsageError("not a row id: \"" + text + "\"");
  return id;
}

// Makes the row current or throws. Edit and Delete act on the current row, so this has to come
// before them.
void GotoId(server::TPgDataset& ds, int64_t id) {
  if (!ds.GotoRowId(id)) {
    throw std::runtime_error("The exam table on the server has no row " + std::to_string(id) + ".");
  }
}

// Sets the fields from the FIELD=VALUE arguments, beginning at index `from`; the dataset must
// already be in insert or edit state. A field named twice is set twice, in the order given.
void PutValues(server::TPgDataset& ds, const std::vector<std::string>& args, size_t from) {
  for (size_t i = from; i < args.size(); ++i) {
    const auto [field, value] = SplitAssignment(args[i]);
    SetUserValue(ds, server::kExamCodePage, field, value);
  }
}

}  // namespace

int AppendServerRow(const Arguments& arguments) {
  const std::vector<std::string>& args = arguments.positional;
  if (args.empty()) throw UsageError("at least one FIELD=VALUE is needed");
  auto ds = OpenServer(arguments);
  ds->Insert();
  PutValues(*ds, args, 0);
  // Nothing is posted until every value was accepted: an exception from PutValues skips this line.
  ds->Post();
  return 0;
}

int EditServerRow(const Arguments& arguments) {
  const std::vector<std::string>& args = arguments.positional;
  if (args.size() < 2) throw UsageError("a row id and FIELD=VALUE are needed");
  auto ds = OpenServer(arguments);
  // The first argument is the id, so the assignments start at index 1 below.
  GotoId(*ds, ParseId(args[0]));
  ds->Edit();
  PutValues(*ds, args, 1);
  ds->Post();
  return 0;
}

int DeleteServerRow(const Arguments& arguments) {
  const std::vector<std::string>& args = arguments.positional;
  // Exactly one id is taken, so a list of ids is refused as a whole before any row is deleted.
  if (args.size() != 1) throw UsageError("a row id is needed");
  auto ds = OpenServer(arguments);
  GotoId(*ds, ParseId(args[0]));
  ds->Delete();
  return 0;
}

#endif

}  // namespace dbftool

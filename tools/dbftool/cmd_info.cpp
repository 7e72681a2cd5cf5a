// dbftool info TABLE.dbf [--json]: the header and the fields of a table.
#include <cstdio>
#include <string>
#include <vector>

#include "dbf/table/dbf_file.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/index_view.h"
#include "tools/dbftool/json.h"
#include "tools/dbftool/read_options.h"
#include "tools/dbftool/standard_output.h"
#include "tools/dbftool/table_view.h"

namespace dbftool {
namespace {

using namespace dbf;

// Reports the header and field layout of one table opened read-only, as a single JSON object or as
// aligned text. Options and path are taken from the arguments first, then the read options are
// applied to the table before it is opened. The values that need preparing (date, format variant,
// code page list, memo file) are gathered once, ahead of the split between the two forms. The JSON
// branch returns on its own, so the text lines below it run only without --json. The index tags
// appear only in the JSON form and the list of usable code pages only in the text form.
int RunInfo(const Arguments& args) {
  const bool json = args.Has("--json");
  const ReadOptions options = ReadOptionsOf(args);
  const std::string path = OneTable(args);

  TDbfFile table(path);
  ApplyReadOptions(options, table);
  OpenForReading([&] { OpenReadOnly(table); }, [&] { return &table; });
  // The version byte and the date as the file holds them (the open may adjust its own copy).
  uint8_t raw[4] = {0, 0, 0, 0};
  table.ReadBlock(0, raw, sizeof raw);
  char date[16];
  // Bytes 1 to 3 are year, month and day, printed as stored with no check that they form a real
  // date: month 3 and day 7 end in "-03-07", and zero bytes give "-00-00".
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", YearOfUpdateByte(raw[1]), raw[2], raw[3]);
  // Only FoxPro tables are told apart further, by the version byte read from the file; for other
  // formats the variant equals the format name.
  const std::string variant =
      table.Format() == tfFoxPro ? FoxProVariantName(raw[0]) : FormatName(table.Format());
  std::string pages;
  for (int page : ReadableCodePages()) {
    if (!pages.empty()) pages += ",";
    pages += std::to_string(page);
  }
  const TDbfFieldDefs& fields = table.FieldDefs();
  // May be null: both forms test it before asking for the block size, and show null or "none"
  // instead.
  TMemoFile* memo = table.MemoFile();

  if (json) {
    // The optional keys, variant and read_only, carry their own leading comma, so leaving one out
    // still gives valid JSON. Each conditional needs its parentheses because + binds tighter than
    // ?:.
    std::string out =
        "{\"format\":" + JsonString(FormatName(table.Format())) +
        (table.Format() == tfFoxPro ? ",\"variant\":" + JsonString(variant) : std::string()) +
        ",\"version\":" + std::to_string(raw[0]) + ",\"last_update\":" + JsonString(date) +
        ",\"record_count\":" + std::to_string(table.CountRecords()) +
        ",\"header_size\":" + std::to_string(table.HeaderSize()) +
        ",\"record_size\":" + std::to_string(table.RecordSize()) +
        ",\"language_driver\":" + std::to_string(table.LanguageDriverId()) +
        ",\"code_page\":" + std::to_string(table.FileCodePage()) +
        ",\"used_code_page\":" + std::to_string(table.UseCodePage()) +
        (table.WriteRefusal().empty() ? std::string()
                                      : ",\"read_only\":" + JsonString(table.WriteRefusal())) +
        ",\"memo_block_size\":" + (memo ? std::to_string(memo->BlockSize()) : std::string("null")) +
        ",\"tags\":" + TagsJson(table) + ",\"fields\":[";
    for (int i = 0; i < fields.Count(); ++i) {
      const TDbfFieldDef& f = fields.Item(i);
      if (i > 0) out += ",";
      // The name is converted to UTF-8 before it is quoted, and the one-character type becomes a
      // string of length 1 so that it is written as a letter, not a number.
      out += "{\"name\":" + JsonString(TextToUtf8(table, f.FieldName())) +
             ",\"type\":" + JsonString(std::string(1, f.NativeFieldType())) +
             ",\"width\":" + std::to_string(f.Size()) +
             ",\"decimals\":" + std::to_string(f.Precision()) +
             ",\"offset\":" + std::to_string(f.Offset()) + "}";
    }
    out += "]}";
    PrintOut("%s\n", out.c_str());
    return 0;
  }

  PrintOut("Table:            %s\n", path.c_str());
  if (table.Format() == tfFoxPro) {
    PrintOut("Format:           FoxPro: %s (version byte 0x%02X)\n", variant.c_str(), raw[0]);
  } else {
    PrintOut("Format:           %s (version byte 0x%02X)\n", FormatName(table.Format()), raw[0]);
  }
  PrintOut("Last update:      %s\n", date);
  PrintOut("Records:          %d\n", table.CountRecords());
  PrintOut("Header size:      %d\n", table.HeaderSize());
  PrintOut("Record size:      %d\n", table.RecordSize());
  PrintOut("Language driver:  0x%02X (code page %d)\n", table.LanguageDriverId(),
           table.FileCodePage());
  PrintOut("Used code page:   %d\n", table.UseCodePage());
  PrintOut("Code pages:       %s (for --code-page)\n", pages.c_str());
  // An empty refusal text means there is nothing to report, so the line is left out.
  if (!table.WriteRefusal().empty()) {
    PrintOut("Read only:        %s\n", table.WriteRefusal().c_str());
  }
  if (memo) {
    PrintOut("Memo file:        %s (block size %d)\n", memo->FileName().c_str(), memo->BlockSize());
  } else {
    PrintOut("Memo file:        none\n");
  }
  PrintOut("Fields:           %d\n", fields.Count());
  PrintOut("  %-10s  %-4s  %5s  %8s  %6s\n", "NAME", "TYPE", "WIDTH", "DECIMALS", "OFFSET");
  for (int i = 0; i < fields.Count(); ++i) {
    const TDbfFieldDef& f = fields.Item(i);
    PrintOut("  %-10s  %-4c  %5d  %8d  %6d\n", TextToUtf8(table, f.FieldName()).c_str(),
             f.NativeFieldType(), f.Size(), f.Precision(), f.Offset());
  }
  return 0;
}

Registrar reg({"info", "TABLE.dbf [--json] [--no-memo] [--code-page N]", &RunInfo,
               WithReadOptions({{"--json", nullptr, "one JSON object"}})});

}  // namespace
}  // namespace dbftool

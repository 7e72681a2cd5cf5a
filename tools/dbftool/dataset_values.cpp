// dbftool's commands over the dataset: typed values in, JSON rows out.
#include "tools/dbftool/dataset_values.h"

#include <cstdio>
#include <filesystem>

#include "dbf/base/errors.h"
#include "dbf/recordset/db_format.h"
#include "platform/code_page.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/json.h"
#include "tools/dbftool/table_view.h"

namespace dbftool {

namespace {

std::string ToUtf8(const std::string& ansi) {
  return platform::CodePageToUtf8(ansi, platform::AnsiCodePage());
}

std::string FromUtf8(const std::string& utf8) {
  return platform::Utf8ToCodePage(utf8, platform::AnsiCodePage());
}

bool IsNumeric(dbf::TFieldType t) {
  using dbf::TFieldType;
  return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
         t == TFieldType::ftLargeint || t == TFieldType::ftFloat || t == TFieldType::ftCurrency ||
         t == TFieldType::ftAutoInc;
}

}  // namespace

std::string CommandLineTablePath(const std::string& table) {
  if (table.empty()) return table;
  return std::filesystem::absolute(std::filesystem::path(table)).lexically_normal().string();
}

std::unique_ptr<dbf::TDbfDataset> OpenDataset(const std::string& table) {
  auto ds = std::make_unique<dbf::TDbfDataset>();
  ds->SetTableName(CommandLineTablePath(table));
  ds->Open();
  return ds;
}

std::pair<std::string, std::string> SplitAssignment(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError("expected FIELD=VALUE, got \"" + text + "\"");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

void SetUserValue(dbf::TDbfDataset& ds, const std::string& name, const std::string& value) {
  dbf::TField* field = ds.FieldByName(name);
  std::string text = FromUtf8(value);
  if (IsNumeric(field->DataType())) {
    const char sep = dbf::DecimalSeparator();
    if (sep != '.') {
      for (char& c : text)
        if (c == '.') c = sep;
    }
  }
  field->SetText(text);
}

void GotoRecord(dbf::TDbfDataset& ds, int recno) {
  dbf::TBookmark mark(4);
  mark[0] = static_cast<uint8_t>(recno);
  mark[1] = static_cast<uint8_t>(recno >> 8);
  mark[2] = static_cast<uint8_t>(recno >> 16);
  mark[3] = static_cast<uint8_t>(recno >> 24);
  if (recno >= 1 && recno <= ds.RecordCount()) ds.GotoBookmark(mark);
  if (ds.IsEmpty() || ds.PhysicalRecNo() != recno)
    throw dbf::EDbfError("Record " + std::to_string(recno) + " not found.");
}

std::string RowJson(dbf::TDbfDataset& ds) {
  std::string out = "{\"recno\":" + std::to_string(ds.PhysicalRecNo()) +
                    ",\"deleted\":" + (ds.RowDeleted() ? "true" : "false") + ",\"values\":{";
  const uint8_t* record = ds.ActiveRecordImage();
  bool first = true;
  for (int i = 0; i < ds.FieldCount(); ++i) {
    dbf::TField* field = ds.Fields(i);
    // The hidden _NullFlags field of a Visual FoxPro table is no column.
    if (field->FieldNo() >= 1 &&
        ds.DbfFile()->FieldDefs().Item(field->FieldNo() - 1).IsSystemField())
      continue;
    if (!first) out += ",";
    first = false;
    out += JsonString(ToUtf8(field->FieldName())) + ":";
    if (field->IsBlob()) {
      // Memo text through the dataset (translated to the program's code page).
      out += field->IsNull() ? "null" : JsonString(ToUtf8(field->AsString()));
    } else {
      // Every other value as dump shows it.
      out += FieldValueJson(*ds.DbfFile(), field->FieldNo() - 1, record);
    }
  }
  return out + "}}";
}

int ParseRecno(const std::string& text) {
  int64_t v = 0;
  if (!dbf::TryParseInteger(text, &v) || v < 1 || v > 2147483647)
    throw UsageError("not a record number: \"" + text + "\"");
  return static_cast<int>(v);
}

}  // namespace dbftool

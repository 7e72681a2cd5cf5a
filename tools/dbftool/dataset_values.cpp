// dbftool's commands over the dataset: typed values in, JSON rows out.
#include "tools/dbftool/dataset_values.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "dbf/base/errors.h"
#include "dbf/recordset/db_errors.h"
#include "dbf/recordset/db_format.h"
#include "platform/code_page.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/json.h"
#include "tools/dbftool/paths.h"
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

// Text (character or memo field) goes from UTF-8 straight into the table's code page, never
// through another page on the way; a character the page cannot hold refuses the value.
void SetUserText(int page, dbf::TField* field, const std::string& value) {
  const platform::ExactConversion stored = platform::Utf8ToCodePageExact(value, page);
  if (!stored.ok()) {
    std::string list;
    for (char32_t c : stored.unconvertible) {
      if (!list.empty()) list += ' ';
      list += platform::CharactersToUtf8(std::u32string(1, c));
    }
    throw dbf::EDbfError("Field " + field->FieldName() + ": code page " + std::to_string(page) +
                         " has no form of the characters " + list + ".");
  }
  if (field->IsBlob()) {
    field->SetText(stored.bytes);  // memo fields carry the table's bytes (OpenDataset)
    return;
  }
  // The dataset would cut a text that does not fit; the tool refuses it.
  if (field->Size() >= 0 && stored.bytes.size() > static_cast<size_t>(field->Size())) {
    throw dbf::EDbfError("Field " + field->FieldName() + ": the text is longer than the field (" +
                         std::to_string(stored.bytes.size()) + " bytes, the field holds " +
                         std::to_string(field->Size()) + ").");
  }
  const bool transliterate = field->Transliterate();
  field->SetTransliterate(false);  // the bytes are the table's already
  try {
    field->SetText(stored.bytes);
  } catch (...) {
    field->SetTransliterate(transliterate);
    throw;
  }
  field->SetTransliterate(transliterate);
}

// A memo field's text as UTF-8, read straight from the table's code page.
// (PassMemoBytesThrough has made the dataset hand over the table's bytes.)
std::string MemoUtf8(dbf::TDbfDataset& ds, dbf::TField* field) {
  return platform::CodePageToUtf8(field->AsString(), ds.DbfFile()->UseCodePage());
}

}  // namespace

std::string CommandLineTablePath(const std::string& table) {
  if (table.empty()) return table;
  return Utf8Of(std::filesystem::absolute(PathOf(table)).lexically_normal());
}

std::unique_ptr<dbf::TDbfDataset> OpenDataset(const std::string& table) {
  auto ds = std::make_unique<dbf::TDbfDataset>();
  ds->SetTableName(CommandLineTablePath(table));
  ds->Open();
  PassMemoBytesThrough(*ds);
  return ds;
}

void PassMemoBytesThrough(dbf::TDbfDataset& ds) {
  // Memo text is converted by the tool, between UTF-8 and the table's code page directly, so
  // that no other code page comes between (the character fields that SetUserValue writes are
  // passed through the same way).
  for (int i = 0; i < ds.FieldCount(); ++i) {
    if (ds.Fields(i)->IsBlob()) ds.Fields(i)->SetTransliterate(false);
  }
}

std::pair<std::string, std::string> SplitAssignment(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0)
    throw UsageError("expected FIELD=VALUE, got \"" + text + "\"");
  return {text.substr(0, eq), text.substr(eq + 1)};
}

namespace {

constexpr int kExactDigits = 15;  // every decimal number of 15 digits survives a double

// The digits of a typed number that its field keeps: those of the whole part and, of the
// fraction, as many as the field's decimals (the rest is rounded away, as the field says);
// leading and trailing zeros do not count, nor the sign, the separator or an exponent.
int KeptDigits(const std::string& number, int decimals) {
  std::string digits;
  int fraction = -1;  // digits seen after the separator
  for (char c : number) {
    if (c == 'e' || c == 'E') break;
    if (c == '.' || c == ',') {
      fraction = 0;
    } else if (c >= '0' && c <= '9') {
      if (fraction >= 0 && fraction++ >= decimals) continue;
      digits.push_back(c);
    }
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  const size_t last = digits.find_last_not_of('0');
  return static_cast<int>(last - first + 1);
}

}  // namespace

void SetUserValue(dbf::TDbfDataset& ds, const std::string& name, const std::string& value) {
  SetUserValue(ds, ds.DbfFile()->UseCodePage(), name, value);
}

void SetUserValue(dbf::TDataSet& ds, int code_page, const std::string& name,
                  const std::string& value) {
  dbf::TField* field = ds.FieldByName(name);
  if (field->DataType() == dbf::TFieldType::ftString || field->IsBlob()) {
    SetUserText(code_page, field, value);
    return;
  }
  std::string trimmed = value;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(trimmed.begin());
  if (field->DataType() == dbf::TFieldType::ftDate && !trimmed.empty()) {
    int32_t day = 0;
    if (!dbf::TryParseUserDate(trimmed, &day)) {
      throw dbf::EDbfError("Field " + field->FieldName() + ": " +
                           dbf::FormatMessage(dbf::msg::kInvalidDate, value));
    }
    field->SetAsDate(day);
    return;
  }
  std::string text = FromUtf8(value);
  if (IsNumeric(field->DataType()) &&
      KeptDigits(trimmed, std::max(0, field->Precision())) > kExactDigits) {
    // The number goes through a double, which keeps 15 digits: more would be stored changed.
    throw dbf::EDbfError("Field " + field->FieldName() + ": '" + value + "' has more than " +
                         std::to_string(kExactDigits) +
                         " digits to keep and would not be stored as typed");
  }
  if (IsNumeric(field->DataType())) {
    const char sep = dbf::DecimalSeparator();
    if (sep != '.') {
      for (char& c : text)
        if (c == '.') c = sep;
    }
  }
  try {
    field->SetText(text);
  } catch (const std::exception& e) {
    // The engine's words, about the text as the user typed it, and the field named.
    std::string message = e.what();
    const std::string shown = "'" + text + "'";
    const auto at = message.find(shown);
    if (at != std::string::npos) message.replace(at, shown.size(), "'" + value + "'");
    throw dbf::EDbfError("Field " + field->FieldName() + ": " + message);
  }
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
      out += field->IsNull() ? "null" : JsonString(MemoUtf8(ds, field));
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

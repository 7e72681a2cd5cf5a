// CSV export: RFC 4180 (fields quoted when they hold the separator, a quote or a line end,
// CR LF after every record), UTF-8, a header line of field names.
#include <cstdio>

#include "tools/dbftool/export_writer.h"
#include "tools/dbftool/spreadsheet_text.h"
#include "tools/dbftool/text_file_writer.h"

namespace dbftool {

namespace {

// Builds each record as one line in memory and hands it to `out_`: ValueText turns a value into
// text, then AppendField quotes that text if the format requires it. The choices made in the
// constructor hold for the whole file, so header and rows share one separator.
class CsvWriter : public ExportWriter {
 public:
  CsvWriter(const std::string& path, bool excel_fr, bool guard)
      : out_(path),
        excel_fr_(excel_fr),
        guard_(guard || excel_fr),
        separator_(excel_fr ? ';' : ',') {}

  void Begin(const std::string&, const std::vector<ExportColumn>& columns) override {
    // The byte order mark counts only as the first bytes of the file, so it goes out before the
    // header. Column names are quoted where needed but not guarded.
    if (excel_fr_) out_.Write("\xEF\xBB\xBF");
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) line += separator_;
      AppendField(line, columns[i].name);
    }
    out_.Write(line + "\r\n");
  }

  void Row(const std::vector<ExportValue>& values) override {
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) line += separator_;
      AppendField(line, ValueText(values[i]));
    }
    out_.Write(line + "\r\n");
  }

  void Finish() override { out_.Close(); }

 private:
  std::string ValueText(const ExportValue& v) const {
    using Kind = ExportValue::Kind;
    switch (v.kind) {
      case Kind::kNull:
        return "";
      case Kind::kText:
        // Only texts are guarded; a number such as -5 must stay a number for the sheet.
        return guard_ ? GuardedCellText(v.text) : v.text;
      case Kind::kDateTime:
        return v.text;
      case Kind::kInteger:
        return std::to_string(v.integer);
      case Kind::kReal: {
        std::string text = RealText(v.real);
        // 1.5 becomes 1,5, which needs no quotes because the separator is then ";".
        if (excel_fr_) {
          for (char& c : text)
            if (c == '.') c = ',';
        }
        return text;
      }
      case Kind::kBoolean:
        // The words a French sheet reads as logical values.
        if (excel_fr_) return v.boolean ? "VRAI" : "FAUX";
        return v.boolean ? "true" : "false";
      case Kind::kDate: {
        if (!excel_fr_) return IsoDate(v.date);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", v.date.day, v.date.month, v.date.year);
        return buf;
      }
    }
    return "";
  }

  // Quotes are added only when the text holds this file's own separator, a quote or a line end.
  // With ";" the text a"b;c is written "a""b;c", while 1,5 stays bare.
  void AppendField(std::string& line, const std::string& text) const {
    if (text.find_first_of(std::string("\"\r\n") + separator_) == std::string::npos) {
      line += text;
      return;
    }
    line += '"';
    for (char c : text) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }

  TextFileWriter out_;
  bool excel_fr_;
  bool guard_;
  char separator_;
};

}  // namespace

std::unique_ptr<ExportWriter> MakeCsvWriter(const std::string& path, bool excel_fr, bool guard) {
  return std::make_unique<CsvWriter>(path, excel_fr, guard);
}

// Doubling keeps a quote inside the name from ending the identifier: A"B gives "A""B".
std::string QuotedIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace dbftool

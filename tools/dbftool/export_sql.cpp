// PostgreSQL script export: the table with typed columns, then its rows in COPY's text form,
// all in one transaction, so that a script that fails halfway leaves no table behind.
#include "tools/dbftool/export_writer.h"
#include "tools/dbftool/text_file_writer.h"

namespace dbftool {

namespace {

std::string SqlType(const ExportColumn& c) {
  switch (c.type) {
    case ColumnType::kText:
      return "text";
    case ColumnType::kInteger:
      // Up to 18 digits fit a bigint; wider numbers keep every digit in numeric.
      return c.width <= 18 ? "bigint" : "numeric(" + std::to_string(c.width) + ",0)";
    case ColumnType::kReal:
      if (c.decimals > 0 && c.width > c.decimals) {
        return "numeric(" + std::to_string(c.width) + "," + std::to_string(c.decimals) + ")";
      }
      return "double precision";
    case ColumnType::kDate:
      return "date";
    case ColumnType::kDateTime:
      return "timestamp";
    case ColumnType::kBoolean:
      return "boolean";
  }
  return "text";
}

// A value in COPY's text form: \N for null; backslash, tab and line ends escaped.
std::string CopyText(const ExportValue& v) {
  using Kind = ExportValue::Kind;
  switch (v.kind) {
    case Kind::kNull:
      return "\\N";
    case Kind::kInteger:
      return std::to_string(v.integer);
    case Kind::kReal:
      return RealText(v.real);
    case Kind::kBoolean:
      return v.boolean ? "t" : "f";
    case Kind::kDate:
      return IsoDate(v.date);
    case Kind::kText:
    case Kind::kDateTime: {
      std::string out;
      for (char c : v.text) {
        switch (c) {
          case '\\':
            out += "\\\\";
            break;
          case '\t':
            out += "\\t";
            break;
          case '\n':
            out += "\\n";
            break;
          case '\r':
            out += "\\r";
            break;
          default:
            out += c;
        }
      }
      return out;
    }
  }
  return "\\N";
}

class SqlWriter : public ExportWriter {
 public:
  SqlWriter(const std::string& path, SqlNames names) : out_(path), names_(names) {}

  void Begin(const std::string& table, const std::vector<ExportColumn>& columns) override {
    const std::string name = Identifier(table);
    std::string create = (names_.replace_table ? "DROP TABLE IF EXISTS " + name + ";\n" : "") +
                         "CREATE TABLE " + name + " (\n";
    std::string list;
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string column = Identifier(columns[i].name);
      create += "  " + column + " " + SqlType(columns[i]) + (i + 1 < columns.size() ? ",\n" : "\n");
      list += (i > 0 ? ", " : "") + column;
    }
    create += ");\n";
    out_.Write("SET client_encoding = 'UTF8';\nBEGIN;\n" + create + "COPY " + name + " (" + list +
               ") FROM stdin;\n");
  }

  void Row(const std::vector<ExportValue>& values) override {
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) line += '\t';
      line += CopyText(values[i]);
    }
    out_.Write(line + "\n");
  }

  void Finish() override {
    out_.Write("\\.\nCOMMIT;\n");
    out_.Close();
  }

 private:
  // Quoted even when laundered: a field named like a keyword (ORDER, USER) still works.
  std::string Identifier(const std::string& name) const {
    return QuotedIdentifier(names_.keep ? name : LaunderedName(name));
  }

  TextFileWriter out_;
  SqlNames names_;
};

}  // namespace

std::unique_ptr<ExportWriter> MakeSqlWriter(const std::string& path, SqlNames names) {
  return std::make_unique<SqlWriter>(path, names);
}

std::string LaunderedName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\'' || c == '-' || c == '#') c = '_';
  }
  return out;
}

}  // namespace dbftool

// Field lookup and record layout of a table as the expression parser sees it.
#include "dbf/expr/parser_table.h"

#include "dbf/record/field_value.h"

namespace dbf {

// Looks a field up by a linear scan after upper-casing the wanted name, and derives a table's
// record size from the furthest byte a field reaches, the length BlankRecord then fills.
const TDbfFieldDef* FindFieldDefIn(const TDbfFieldDefs& fields, const std::string& name) {
  std::string upper = name;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (int i = 0; i < fields.Count(); ++i) {
    if (fields.Item(i).FieldName() == upper) return &fields.Item(i);
  }
  return nullptr;
}

TFieldDefsTable::TFieldDefsTable(const TDbfFieldDefs* fields, int code_page)
    : fields_(fields), code_page_(code_page) {
  for (int i = 0; i < fields_->Count(); ++i) {
    const TDbfFieldDef& f = fields_->Item(i);
    // The maximum end is taken, so the fields may come in any order. The size starts at 1, so a
    // table without fields still has a one-byte record.
    if (f.Offset() + f.Size() > record_size_) record_size_ = f.Offset() + f.Size();
  }
}

const TDbfFieldDef* TFieldDefsTable::FindFieldDef(const std::string& name) const {
  return FindFieldDefIn(*fields_, name);
}

void TFieldDefsTable::BlankRecord(uint8_t* record) const {
  dbf::BlankRecord(*fields_, record, static_cast<size_t>(record_size_));
}

}  // namespace dbf

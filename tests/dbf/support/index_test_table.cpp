// The in-memory table and single-field key parser of the index tests.
#include "index_test_table.h"

#include <cstdlib>
#include <cstring>

#include "dbf/base/errors.h"
#include "dbf/index/index_def.h"

namespace dbf::testing {
namespace {

// Treats a key expression as one field name: SetExpression looks it up and the other methods work
// from the field found. field_ points into the table's own field list, which is not changed after
// construction, so the table must outlive the parser.
class FieldKeyParser : public TIndexKeyParser {
 public:
  explicit FieldKeyParser(const TestTable* table) : table_(table) {}

  void SetExpression(const std::string& text) override {
    // Cleared first, so an unknown name does not leave the previous field in use after the throw.
    field_ = nullptr;
    for (const auto& f : table_->Fields()) {
      if (AnsiUpperCase(f.name) == AnsiUpperCase(text)) field_ = &f;
    }
    if (field_ == nullptr) throw EDbfError("Unknown field \"" + text + "\".");
  }
  TKeyValueKind ResultKind() override {
    if (field_ == nullptr) return TKeyValueKind::kOther;
    if (field_->type == 'C') return TKeyValueKind::kString;
    if (field_->type == 'N') return TKeyValueKind::kFloat;
    return TKeyValueKind::kOther;
  }
  int ResultLength() override { return field_ != nullptr ? field_->width : 0; }
  // Needs a successful SetExpression first. A character key points into the caller's record and a
  // numeric one at value_, which the next numeric call overwrites.
  const uint8_t* EvaluateRecord(const uint8_t* record) override {
    if (field_->type == 'C') return record + field_->offset;
    // Fields have no terminator, so the text is cut to its width first; otherwise strtod could run
    // on into the digits of the next field. A blank field gives 0.
    const std::string text(reinterpret_cast<const char*>(record + field_->offset), field_->width);
    value_ = std::strtod(text.c_str(), nullptr);
    return reinterpret_cast<const uint8_t*>(&value_);
  }

 private:
  const TestTable* table_;
  const TestField* field_ = nullptr;
  double value_ = 0;
};

}  // namespace

TestTable::TestTable(std::vector<TestField> fields) : fields_(std::move(fields)) {
  for (auto& f : fields_) {
    // recordSize_ starts at 1, so byte 0 lies before the first field and stays blank: widths 10
    // and 3 get offsets 1 and 11 and a record of 14 bytes.
    f.offset = recordSize_;
    recordSize_ += f.width;
  }
  scratch_.resize(recordSize_);
}

std::vector<uint8_t> TestTable::Make(const std::vector<std::string>& values) const {
  std::vector<uint8_t> record(recordSize_, ' ');
  for (size_t i = 0; i < values.size() && i < fields_.size(); ++i) {
    const auto& f = fields_[i];
    // Longer values are cut to the width. Numbers are right-aligned, so "42" in a width of 5 gets
    // three blanks in front; other types keep their blanks behind.
    std::string v = values[i].substr(0, f.width);
    if (f.type == 'N') v = std::string(f.width - v.size(), ' ') + v;
    std::memcpy(record.data() + f.offset, v.data(), v.size());
  }
  return record;
}

int32_t TestTable::Append(const std::vector<std::string>& values) {
  records_.push_back(Make(values));
  // Record numbers start at 1, so the count after the push is the new record's number.
  return Count();
}

void TestTable::Set(int32_t recNo, const std::vector<std::string>& values) {
  records_[recNo - 1] = Make(values);
}

// Matches the name exactly, unlike the key parser, which ignores case. The text keeps its padding,
// and an unknown field gives an empty string.
std::string TestTable::FieldText(int32_t recNo, const std::string& field) const {
  for (const auto& f : fields_) {
    if (f.name == field) {
      return std::string(reinterpret_cast<const char*>(Record(recNo) + f.offset), f.width);
    }
  }
  return "";
}

void TestTable::CheckExclusiveAccess() {
  if (shared) throw EDbfError("Exclusive access is required for this operation.");
}

std::unique_ptr<TIndexKeyParser> TestTable::CreateKeyParser() {
  return std::make_unique<FieldKeyParser>(this);
}

const uint8_t* TestTable::ReadRecordForKey(int32_t recNo) {
  // The caller gets a copy that later Set or Append calls do not touch, but it holds only until
  // the next call here.
  scratch_ = records_[recNo - 1];
  return scratch_.data();
}

}  // namespace dbf::testing

// The loader: the fields checked, one INSERT per row with its values as parameters, one commit.
#include "server/exam_loader.h"

#include <stdexcept>
#include <vector>

#include "platform/code_page.h"
#include "server/exam_schema.h"
#include "server/pg_connection.h"

namespace server {

// The fields are compared in table order after the system and lock fields are left out, and the
// first difference ends the check. Add pairs fields with kExamFields purely by position, so a
// table has to pass here before its rows are loaded.
std::string ExamFieldsMismatch(const dbf::TDbfFieldDefs& fields) {
  std::vector<const dbf::TDbfFieldDef*> own;
  for (int i = 0; i < fields.Count(); ++i) {
    if (!fields.Item(i).IsSystemField() && !fields.Item(i).IsLockField())
      own.push_back(&fields.Item(i));
  }
  if (own.size() != static_cast<size_t>(kExamFieldCount)) {
    return "the table has " + std::to_string(own.size()) + " fields, the exam table " +
           std::to_string(kExamFieldCount);
  }
  for (int i = 0; i < kExamFieldCount; ++i) {
    const ExamField& e = kExamFields[i];
    const dbf::TDbfFieldDef& f = *own[static_cast<size_t>(i)];
    const bool same = f.FieldName() == e.name && f.NativeFieldType() == e.type &&
                      f.Size() == e.width && f.Precision() == e.decimals;
    if (!same) {
      // The position reported is the one among the compared fields, counted from 1, so a skipped
      // system field ahead of it does not count.
      return "field " + std::to_string(i + 1) + " is " + f.FieldName() + " " +
             std::string(1, f.NativeFieldType()) + " " + std::to_string(f.Size()) + "." +
             std::to_string(f.Precision()) + ", the exam table's " + e.name + " " +
             std::string(1, e.type) + " " + std::to_string(e.width) + "." +
             std::to_string(e.decimals);
    }
  }
  return {};
}

ExamLoader::ExamLoader(const std::string& setting, Mode mode)
    : own_(std::make_unique<PgConnection>(setting, Wording::kEnglish)), connection_(own_.get()) {
  Begin(mode);
}

ExamLoader::ExamLoader(PgConnection& connection, Mode mode) : connection_(&connection) {
  Begin(mode);
}

void ExamLoader::Begin(Mode mode) {
  // EnsureExamSchema begins and commits a transaction of its own, and PostgreSQL does not nest
  // them: called after the BEGIN below, its COMMIT would end the load's transaction.
  EnsureExamSchema(*connection_);
  connection_->Exec("BEGIN");
  open_ = true;
  // Other workstations may read meanwhile, not write: the count below stays true.
  connection_->Exec("LOCK TABLE talvoren IN SHARE ROW EXCLUSIVE MODE");
  // Counted before a kReplace delete, so RowsBefore then tells how many rows were replaced.
  rows_before_ = connection_->Exec("SELECT count(*) FROM talvoren").Int(0, 0);
  if (rows_before_ > 0 && mode == Mode::kIntoEmpty) {
    throw std::runtime_error("The exam table on the server already holds " +
                             std::to_string(rows_before_) +
                             " rows; nothing was loaded (--append adds the table's rows to them).");
  }
  if (mode == Mode::kReplace) connection_->Exec("DELETE FROM talvoren");
}

ExamLoader::~ExamLoader() {
  if (!open_) return;
  try {
    connection_->Exec("ROLLBACK");
  } catch (...) {
    // The transaction ends with the connection anyway.
  }
}

void ExamLoader::Add(const dbf::TDbfFieldDefs& fields, const uint8_t* record,
                     const std::string& remarks) {
  std::vector<Param> values;
  std::string names, places;
  int own = 0;
  for (int i = 0; i < fields.Count(); ++i) {
    const dbf::TDbfFieldDef& f = fields.Item(i);
    if (f.IsSystemField() || f.IsLockField()) continue;
    // own advances only for fields that are stored, so after this line it is both the count of
    // columns so far and the number of this field's parameter: the first gets $1. Each branch
    // below adds exactly one value to keep the two in step.
    const ExamField& e = kExamFields[own++];
    names += (names.empty() ? "" : ", ") + ColumnName(e);
    places +=
        (places.empty() ? "$" : ", $") + std::to_string(own) + (e.type == 'D' ? "::date" : "");
    if (e.type == 'M') {
      values.emplace_back(platform::CodePageToUtf8(remarks, kExamCodePage));
      continue;
    }
    // The image holds fixed-width fields without terminators, so the length comes from the field
    // definition.
    std::string raw(reinterpret_cast<const char*>(record + f.Offset()),
                    static_cast<size_t>(f.Size()));
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0')) raw.pop_back();
    if (e.type == 'C') {
      values.emplace_back(platform::CodePageToUtf8(raw, kExamCodePage));
      continue;
    }
    raw.erase(0, std::min(raw.find_first_not_of(' '), raw.size()));
    // A blank date or number is stored as NULL, while blank text was already sent as an empty
    // string because its column is NOT NULL.
    if (raw.empty()) {
      values.emplace_back(std::nullopt);
    } else if (e.type == 'D') {
      // The image's eight digits become an ISO date: "19840312" is sent as "1984-03-12".
      values.emplace_back(raw.substr(0, 4) + "-" + raw.substr(4, 2) + "-" + raw.substr(6, 2));
    } else {
      values.emplace_back(raw);
    }
  }
  connection_->Exec("INSERT INTO talvoren (" + names + ") VALUES (" + places + ")", values);
}

void ExamLoader::Commit() {
  connection_->Exec("COMMIT");
  // Cleared only once COMMIT has succeeded; if it throws, the destructor still tries a ROLLBACK.
  open_ = false;
}

}  // namespace server

// SQLite export: one table with a typed column per field (TEXT, INTEGER or REAL; dates as ISO
// text, logical values as 0 and 1), every row inserted in one transaction.
#include <sqlite3.h>

#include <cmath>
#include <stdexcept>

#include "tools/dbftool/export_writer.h"

namespace dbftool {

namespace {

// Must agree with what Row binds: logical values go in as 0 or 1, hence INTEGER; dates and
// date-times go in as text and take the default.
const char* SqliteType(ColumnType type) {
  switch (type) {
    case ColumnType::kInteger:
    case ColumnType::kBoolean:
      return "INTEGER";
    case ColumnType::kReal:
      return "REAL";
    default:
      return "TEXT";
  }
}

// Holds one connection and one prepared insert. Begin opens the transaction, Row runs the insert
// once per record, and Finish commits. If the writer is destroyed before that, closing the
// connection rolls everything back, the new table included.
class SqliteWriter : public ExportWriter {
 public:
  explicit SqliteWriter(std::string path) : path_(std::move(path)) {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      Fail();
    }
  }

  // The statement goes first, since sqlite3_close refuses while one is still open. The null tests
  // cover a writer that never began or has already finished.
  ~SqliteWriter() override {
    if (insert_ != nullptr) sqlite3_finalize(insert_);
    if (db_ != nullptr) sqlite3_close(db_);
  }

  // For columns NOM and AGE the insert ends in VALUES (?, ?): values are matched by position, so
  // rows must keep the order given here.
  void Begin(const std::string& table, const std::vector<ExportColumn>& columns) override {
    const std::string name = QuotedIdentifier(table);
    std::string create = "CREATE TABLE " + name + " (";
    std::string insert = "INSERT INTO " + name + " VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) {
      create += (i > 0 ? ", " : "") + QuotedIdentifier(columns[i].name) + " " +
                SqliteType(columns[i].type);
      insert += i > 0 ? ", ?" : "?";
    }
    Execute("BEGIN");
    Execute(create + ")");
    types_.clear();
    for (const auto& c : columns) types_.push_back(c.type);
    // Prepared only after CREATE TABLE has run, because SQLite looks the table up while compiling
    // the insert.
    if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
      Fail();
    }
  }

  void Row(const std::vector<ExportValue>& values) override {
    using Kind = ExportValue::Kind;
    // A statement that has been stepped takes no new bindings until it is reset; on the first row
    // this changes nothing.
    sqlite3_reset(insert_);
    for (size_t i = 0; i < values.size(); ++i) {
      // SQLite numbers parameters from 1.
      const int at = static_cast<int>(i) + 1;
      const ExportValue& v = values[i];
      int rc = SQLITE_OK;
      switch (v.kind) {
        case Kind::kNull:
          rc = sqlite3_bind_null(insert_, at);
          break;
        case Kind::kText:
        case Kind::kDateTime:
          rc = sqlite3_bind_text(insert_, at, v.text.data(), static_cast<int>(v.text.size()),
                                 SQLITE_TRANSIENT);
          break;
        case Kind::kInteger:
          rc = sqlite3_bind_int64(insert_, at, v.integer);
          break;
        case Kind::kReal:
          // A whole number in an integer column goes in as an integer.
          if (types_[i] == ColumnType::kInteger && v.real == std::trunc(v.real) &&
              std::fabs(v.real) < 9.2e18) {
            // Fields read as kReal may still have an integer column. 12.0 is bound as 12, 12.5
            // stays a real; the limit lies below 2^63, so the cast cannot overflow.
            rc = sqlite3_bind_int64(insert_, at, static_cast<sqlite3_int64>(v.real));
          } else {
            rc = sqlite3_bind_double(insert_, at, v.real);
          }
          break;
        case Kind::kBoolean:
          rc = sqlite3_bind_int(insert_, at, v.boolean ? 1 : 0);
          break;
        case Kind::kDate: {
          const std::string iso = IsoDate(v.date);
          // SQLITE_TRANSIENT makes SQLite copy the text, needed because `iso` is gone before the
          // insert runs.
          rc = sqlite3_bind_text(insert_, at, iso.c_str(), -1, SQLITE_TRANSIENT);
          break;
        }
      }
      if (rc != SQLITE_OK) Fail();
    }
    if (sqlite3_step(insert_) != SQLITE_DONE) Fail();
  }

  void Finish() override {
    sqlite3_finalize(insert_);
    // Cleared at once, so that the destructor does not finalize it again if COMMIT throws.
    insert_ = nullptr;
    Execute("COMMIT");
    if (sqlite3_close(db_) != SQLITE_OK) Fail();
    db_ = nullptr;
  }

 private:
  void Execute(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }

  // Call it right after the failing call: sqlite3_errmsg speaks of the connection's latest one.
  [[noreturn]] void Fail() {
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    throw std::runtime_error("Cannot write the SQLite database \"" + path_ + "\": " + reason + ".");
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::vector<ColumnType> types_;
};

}  // namespace

std::unique_ptr<ExportWriter> MakeSqliteWriter(const std::string& path) {
  return std::make_unique<SqliteWriter>(path);
}

}  // namespace dbftool

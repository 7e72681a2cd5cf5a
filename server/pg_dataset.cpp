// TPgDataset: connection and schema, fetching in the name order, fields, edits and locks.
#include "server/pg_dataset.h"

#include <algorithm>
#include <cstring>

#include "dbf/base/dbf_globals.h"
#include "dbf/base/translate_text.h"
#include "dbf/record/field_value.h"
#include "dbf/recordset/db_errors.h"
#include "platform/code_page.h"
#include "server/exam_schema.h"
#include "server/pg_connection.h"

namespace server {

using dbf::TBookmark;
using dbf::TBookmarkFlag;
using dbf::TDataSetState;
using dbf::TGetMode;
using dbf::TGetResult;

// The remarks of the current row as a stream, as TDbfDataset's memo streams behave: a text
// written during an edit stays unsaved until the post stores it with the row.
class TPgBlobStream : public dbf::TBlobStream {
 public:
  // One stream serves the dataset for the remarks. OpenBlobStream adds a reference for each user
  // and Release gives it back through ReleaseStream, so the dataset's own hold keeps the text
  // between uses.
  TPgBlobStream(TPgDataset* dataset, dbf::TField* field) : dataset_(dataset), field_(field) {}
  void Release() override { dataset_->ReleaseStream(this); }

  TPgDataset* dataset_;
  dbf::TField* field_;
  int references = 1;  // the dataset's own hold
  dbf::TBlobStreamMode mode = dbf::TBlobStreamMode::bmRead;
  bool unsaved = false;
};

namespace {

// The session locks of the server mode (the two-key form, apart from the row locks, which
// use the one-key form keyed by the row id).
constexpr const char* kLockClass = "1413566550";  // "TALV"
// Each session holds this key shared from its start, and WhileAlone tries to take it exclusively,
// which succeeds only when no other session is there.
constexpr const char* kConnectedKey = "1";
// Rows read per statement by the search of a name.
constexpr int kSearchBatch = 64;
// Remarks kept for rows read lately; beyond that the cache starts again.
constexpr size_t kMemoCacheRows = 4096;

// Copied byte by byte because an id may lie at any address in a buffer or bookmark, where a direct
// int64_t read could be misaligned.
int64_t LoadId(const uint8_t* p) {
  int64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void StoreId(uint8_t* p, int64_t v) { std::memcpy(p, &v, 8); }

// A bookmark is the eight bytes of the id followed by the name in UTF-8 without a terminator, so
// the name's length is the size less 8: "Durand" gives 14 bytes. Both parts are needed to find the
// place in the name order again.
dbf::TBookmark MakeBookmark(int64_t id, const char* name, size_t length) {
  dbf::TBookmark mark(8 + length);
  StoreId(mark.data(), id);
  if (length > 0) std::memcpy(mark.data() + 8, name, length);
  return mark;
}

// The order is a contract with the readers of the result: column 0 is the id, 1 the version, and
// field i of kExamFields stands at 2 + i, so the name is column 2. Dates are asked for as the
// eight digits that the record image holds.
std::string Columns() {
  std::string s = "id, version";
  for (const ExamField& f : kExamFields) {
    const std::string c = ColumnName(f);
    if (f.type == 'D') {
      s += ", to_char(" + c + ", 'YYYYMMDD')";
    } else if (f.type == 'N') {
      s += ", " + c + "::text";
    } else {
      s += ", " + c;
    }
  }
  return s;
}

dbf::TFieldType FrameworkType(dbf::DataKind kind) {
  switch (kind) {
    case dbf::dkString:
      return dbf::TFieldType::ftString;
    case dbf::dkSmallInt:
      return dbf::TFieldType::ftSmallint;
    case dbf::dkInteger:
      return dbf::TFieldType::ftInteger;
    case dbf::dkLargeInt:
      return dbf::TFieldType::ftLargeint;
    case dbf::dkFloat:
      return dbf::TFieldType::ftFloat;
    case dbf::dkDate:
      return dbf::TFieldType::ftDate;
    case dbf::dkMemo:
      return dbf::TFieldType::ftMemo;
    default:
      return dbf::TFieldType::ftUnknown;
  }
}

// Takes text in the storage code page; text from the program goes through Translate first.
std::string ToUtf8(const std::string& stored) {
  return platform::CodePageToUtf8(stored, kExamCodePage);
}

}  // namespace

// ---- Connection, schema, open and close ----

TPgDataset::TPgDataset(const std::string& setting, Wording wording)
    : connection_(std::make_unique<PgConnection>(setting, wording)) {
  dbf::TDbfGlobals::Instance();
  // The connection is already made at this point, so the callback serves only later ones and the
  // first session's locks are taken by the direct call below.
  connection_->OnConnected = [this] { TakeSessionLocks(); };
  TakeSessionLocks();
  EnsureExamSchema(*connection_);
  // The first byte of a dBASE record is its deletion mark, so the fields start at 1: NOM at 1,
  // PRENOM at 31, NAISSANCE at 61. With widths that add up to 144, record_size_ becomes 145.
  int32_t offset = 1;
  for (const ExamField& f : kExamFields) {
    dbf::TDbfFieldDef& def = defs_.AddFieldDef();
    def.SetFieldName(f.name);
    def.SetSize(f.width);
    def.SetPrecision(f.decimals);
    def.SetNativeFieldType(f.type);
    def.SetOffset(offset);
    if (f.type == 'M') memo_index_ = defs_.Count() - 1;
    offset += f.width;
  }
  record_size_ = offset;
}

TPgDataset::~TPgDataset() {
  try {
    // Close may send statements, for example to release a row lock, and an exception leaving a
    // destructor would end the program. The stream is deleted afterwards because InternalClose
    // still uses it.
    Close();
  } catch (...) {
  }
  delete memo_stream_;
}

void TPgDataset::TakeSessionLocks() {
  // A new session holds nothing: the "connected" lock and the notifications are taken again;
  // a row lock of an edit in progress is taken again at its post.
  connection_->Exec("SELECT pg_advisory_lock_shared($1::integer, $2::integer)",
                    {kLockClass, kConnectedKey});
  // LISTEN takes a channel name, which cannot be sent as a parameter, so the constant is put into
  // the text.
  connection_->Exec(std::string("LISTEN ") + kChangeChannel);
  // What other workstations changed while this one was away sent no notification here.
  if (connection_->Generation() > 1) changes_pending_ = true;
}

int TPgDataset::Socket() const { return connection_->Socket(); }

void TPgDataset::InternalOpen() {
  InternalInitFieldDefs();
  CreateFields();
  // No row is read at opening; from this place the first gmNext fetches the first row of the
  // order.
  place_ = Place::kBeforeFirst;
  memos_.clear();
}

void TPgDataset::InternalClose() {
  if (locked_id_ != 0) ReleaseRowLock();
  // Remarks that were not posted are given up here; otherwise the flag would make the next opening
  // show or store them for another row.
  if (memo_stream_) memo_stream_->unsaved = false;
  DestroyFields();
  memos_.clear();
}

void TPgDataset::InternalInitFieldDefs() {
  std::vector<dbf::TFieldDef>& defs = MutableFieldDefs();
  defs.clear();
  for (int i = 0; i < defs_.Count(); ++i) {
    const dbf::TDbfFieldDef& fd = defs_.Item(i);
    dbf::TFieldDef def;
    def.name = fd.FieldName();
    def.data_type = FrameworkType(fd.FieldType());
    // Only text fields carry a size; the others report 0.
    def.size = def.data_type == dbf::TFieldType::ftString ? fd.Size() : 0;
    def.precision = fd.Precision();
    // Field numbers count from 1, so the accessors below subtract 1 to index defs_, and
    // LocateRecord knows the name as number 1.
    def.field_no = i + 1;
    defs.push_back(def);
  }
}

// A buffer is a header with id, flag, version and name, followed at kOffImage by the record image
// that the field functions work on.
size_t TPgDataset::RecordBufferSize() { return kOffImage + static_cast<size_t>(record_size_); }

// ---- Text ----

std::string TPgDataset::Translate(const std::string& text, bool to_storage) {
  const int ansi = dbf::TDbfGlobals::Instance().AnsiCodePage();
  return to_storage ? dbf::TranslateText(ansi, kExamCodePage, text)
                    : dbf::TranslateText(kExamCodePage, ansi, text);
}

int TPgDataset::StorageCodePage() { return kExamCodePage; }

// ---- Rows between the server and the buffers ----

void TPgDataset::FillBuffer(uint8_t* buffer, const PgResult& rows, int row) {
  // The zeroed header also terminates the name: at most kNameBytes - 1 bytes are copied, and
  // GetBookmarkData looks for the zero.
  std::memset(buffer, 0, kOffImage);
  const int64_t id = rows.Int(row, 0);
  StoreId(buffer + kOffId, id);
  buffer[kOffFlag] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
  StoreId(buffer + kOffVersion, rows.Int(row, 1));
  const std::string name = rows.Text(row, 2);
  std::memcpy(buffer + kOffName, name.data(), std::min(name.size(), kNameBytes - 1));
  uint8_t* image = Image(buffer);
  // The image is prepared as a blank record first, because a NULL column is skipped below and
  // shorter values write only the bytes they have.
  dbf::BlankRecord(defs_, image, static_cast<size_t>(record_size_));
  for (int i = 0; i < kExamFieldCount; ++i) {
    const ExamField& f = kExamFields[i];
    const int column = 2 + i;
    if (rows.IsNull(row, column)) continue;
    const std::string text = rows.Text(row, column);
    uint8_t* at = image + defs_.Item(i).Offset();
    const size_t width = static_cast<size_t>(f.width);
    if (f.type == 'M') {
      // The cache is emptied as a whole when full. MemoOf reads a dropped text from the server
      // again when it is needed.
      if (memos_.size() >= kMemoCacheRows) memos_.clear();
      memos_[id] = platform::Utf8ToCodePage(text, kExamCodePage);
    } else if (f.type == 'C') {
      const std::string stored = platform::Utf8ToCodePage(text, kExamCodePage);
      std::memcpy(at, stored.data(), std::min(stored.size(), width));
    } else if (text.size() > width) {
      // The schema's bounds keep this out; a value that does not fit is said, never cut.
      throw dbf::EDatabaseError("La valeur « " + text + " » du champ " + f.name +
                                " ne tient pas dans le champ");
    } else if (f.type == 'D') {
      std::memcpy(at, text.data(), text.size());
    } else {
      // Numbers are set against the right edge of the field: "1.2345" in the ten bytes of RAPPORT
      // is written from byte 4 on, with the four before it left as they were prepared.
      std::memcpy(at + width - text.size(), text.data(), text.size());
    }
  }
}

std::vector<Param> TPgDataset::RowValues(uint8_t* buffer) {
  // The values come out in the order of kExamFields, so the value of field i is parameter i + 1 in
  // the statements of InternalPost.
  std::vector<Param> values;
  const uint8_t* image = Image(buffer);
  for (int i = 0; i < kExamFieldCount; ++i) {
    const ExamField& f = kExamFields[i];
    if (f.type == 'M') {
      std::string text;
      // Remarks written during this edit live only in the stream, in the program's code page when
      // the field transliterates. Without them the stored text is sent back, since the UPDATE sets
      // every column; an id of 0 gives an empty text.
      if (memo_stream_ && memo_stream_->unsaved) {
        memo_stream_->Truncate();
        text = memo_stream_->Text();
        if (memo_stream_->field_->Transliterate()) text = Translate(text, true);
      } else if (const int64_t id = LoadId(buffer + kOffId); id != 0) {
        text = MemoOf(id);
      }
      values.emplace_back(ToUtf8(text));
      continue;
    }
    std::string raw(reinterpret_cast<const char*>(image + defs_.Item(i).Offset()),
                    static_cast<size_t>(f.width));
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0')) raw.pop_back();
    if (f.type == 'C') {
      values.emplace_back(ToUtf8(raw));
      continue;
    }
    // Numbers are right-aligned in the image, so their leading blanks go too. What is empty then
    // becomes NULL, whereas the text fields above are sent as empty strings for their NOT NULL
    // columns.
    raw.erase(0, std::min(raw.find_first_not_of(' '), raw.size()));
    if (raw.empty()) {
      values.emplace_back(std::nullopt);
    } else if (f.type == 'D') {
      values.emplace_back(raw.substr(0, 4) + "-" + raw.substr(4, 2) + "-" + raw.substr(6, 2));
    } else {
      values.emplace_back(raw);
    }
  }
  return values;
}

// Gives the remarks in the storage code page, from the cache or by one query. A row that no longer
// exists gives an empty text, which is cached as well.
std::string TPgDataset::MemoOf(int64_t id) {
  auto found = memos_.find(id);
  if (found != memos_.end()) return found->second;
  const PgResult r =
      connection_->Exec("SELECT remarques FROM talvoren WHERE id = $1", {std::to_string(id)});
  std::string text = r.Rows() > 0 ? platform::Utf8ToCodePage(r.Text(0, 0), kExamCodePage) : "";
  if (memos_.size() >= kMemoCacheRows) memos_.clear();
  memos_[id] = text;
  return text;
}

// ---- Filter ----

void TPgDataset::SetFilter(const std::string& text) {
  std::vector<FieldEquals> terms;
  if (!text.empty()) {
    auto parsed = ParseFilterText(text);
    // A filter is taken whole or refused whole: one comparison with an unknown field or one that
    // is not of type C is enough. The exception leaves before the members are set, so the earlier
    // filter stays in force.
    bool served = parsed.has_value();
    if (served) {
      for (const FieldEquals& t : *parsed) {
        auto field = std::find_if(std::begin(kExamFields), std::end(kExamFields),
                                  [&](const ExamField& f) { return t.field == f.name; });
        // This check is also what lets FilterSql write the field's name into the statement text,
        // where no parameter can stand for a column.
        if (field == std::end(kExamFields) || field->type != 'C') served = false;
      }
    }
    if (!served) throw dbf::EDatabaseError(dbf::FormatMessage(msg::kFilterNotServed, text));
    terms = *parsed;
  }
  filter_ = text;
  filter_terms_ = terms;
  // Outside browsing the terms are only stored, so a row in edit is not fetched anew under the
  // user; later fetches use them.
  if (Active() && filtered_ && State() == TDataSetState::dsBrowse) ApplyFilterChange();
}

void TPgDataset::SetFiltered(bool value) {
  filtered_ = value;
  if (Active() && State() == TDataSetState::dsBrowse) ApplyFilterChange();
}

void TPgDataset::ApplyFilterChange() {
  UpdateCursorPos();
  Resync();
}

// Returns conditions that each begin with " AND ", to follow an existing WHERE. Callers must add
// their own parameters first, because the numbers continue from the size of params: after a name
// and an id the first term is $3.
std::string TPgDataset::FilterSql(std::vector<Param>& params) {
  if (!filtered_ || filter_terms_.empty()) return {};
  std::string sql;
  for (const FieldEquals& t : filter_terms_) {
    std::string column = t.field;
    for (char& c : column) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // A character field compares as its text without trailing blanks, one blank when empty:
    // a constant of one blank matches the empty field, one with trailing blanks nothing.
    if (t.text == " ") {
      sql += " AND " + column + " = ''";
    } else if (!t.text.empty() && t.text.back() == ' ') {
      sql += " AND false";
    } else {
      // The constant goes from the program's code page to that of the table and then to UTF-8, the
      // same path as stored text, so that a character the table cannot hold is treated alike on
      // both sides.
      params.emplace_back(ToUtf8(Translate(t.text, true)));
      sql += " AND " + column + " = $" + std::to_string(params.size());
    }
  }
  return sql;
}

// ---- Fetching ----

TGetResult TPgDataset::GetRecord(uint8_t* buffer, TGetMode mode) {
  // The cursor is a position in the order and not an open result: each call asks for the single
  // row next to (place_name_, place_id_). Moving on therefore works even when the row at that
  // place has been deleted meanwhile.
  std::vector<Param> params;
  // The place in the order: (name, id), or the id alone in the order of the ids.
  const char* const key = row_id_order_ ? "id" : "(nom, id)";
  const auto place_params = [&] {
    if (!row_id_order_) params.emplace_back(place_name_);
    params.emplace_back(std::to_string(place_id_));
    return row_id_order_ ? std::string("$1") : std::string("($1, $2)");
  };
  std::string where = "true", order = row_id_order_ ? " ORDER BY id" : " ORDER BY nom, id";
  if (mode == TGetMode::gmCurrent) {
    if (place_ != Place::kOn) return TGetResult::grError;
    // Looked up by id alone, so a row whose name was changed elsewhere is still found, and
    // place_name_ then takes the new name.
    params.emplace_back(std::to_string(place_id_));
    where = "id = $1";
  } else if (mode == TGetMode::gmNext) {
    if (place_ == Place::kAfterLast) return TGetResult::grEOF;
    // PostgreSQL compares the pair from left to right, and the id separates equal names: after
    // ("Durand", 7) comes ("Durand", 9), then ("Duval", 2). From kBeforeFirst the condition stays
    // "true" and the first row is taken.
    if (place_ == Place::kOn) where = std::string(key) + " > " + place_params();
  } else {
    if (place_ == Place::kBeforeFirst) return TGetResult::grBOF;
    // Reading backwards needs the reverse order, as LIMIT 1 must give the nearest row before the
    // place and not the first of the table.
    order = row_id_order_ ? " ORDER BY id DESC" : " ORDER BY nom DESC, id DESC";
    if (place_ == Place::kOn) where = std::string(key) + " < " + place_params();
  }
  // Added after the place's parameters, whose numbers are already fixed in where.
  const std::string filter = FilterSql(params);
  const PgResult r = connection_->Exec(
      "SELECT " + Columns() + " FROM talvoren WHERE " + where + filter + order + " LIMIT 1",
      params);
  if (r.Rows() == 0) {
    if (mode == TGetMode::gmNext) {
      // The place moves off the rows, so another gmNext ends without a query and a gmPrior starts
      // from the last row. A failed gmCurrent leaves the place as it was.
      place_ = Place::kAfterLast;
      return TGetResult::grEOF;
    }
    if (mode == TGetMode::gmPrior) {
      place_ = Place::kBeforeFirst;
      return TGetResult::grBOF;
    }
    return TGetResult::grError;
  }
  FillBuffer(buffer, r, 0);
  place_ = Place::kOn;
  place_id_ = r.Int(0, 0);
  place_name_ = r.Text(0, 2);
  return TGetResult::grOK;
}

void TPgDataset::InternalFirst() { place_ = Place::kBeforeFirst; }
void TPgDataset::InternalLast() { place_ = Place::kAfterLast; }

void TPgDataset::InternalGotoBookmark(const TBookmark& bookmark) {
  // A mark too short to hold an id is ignored and the cursor stays. Whether the row still exists
  // is not asked here; a gmCurrent fetch will tell.
  if (bookmark.size() < 8) return;
  place_ = Place::kOn;
  place_id_ = LoadId(bookmark.data());
  place_name_.assign(bookmark.begin() + 8, bookmark.end());
}

TBookmark TPgDataset::CursorBookmark() {
  if (place_ != Place::kOn) return {};
  return MakeBookmark(place_id_, place_name_.data(), place_name_.size());
}

void TPgDataset::InternalSetToRecord(uint8_t* buffer) {
  // A row being inserted has no place on the server yet, so the cursor is left where it is.
  if (!buffer || GetBookmarkFlag(buffer) == TBookmarkFlag::bfInserted) return;
  InternalGotoBookmark(GetBookmarkData(buffer));
}

TBookmark TPgDataset::GetBookmarkData(const uint8_t* buffer) {
  const char* name = reinterpret_cast<const char*>(buffer + kOffName);
  return MakeBookmark(LoadId(buffer + kOffId), name, strnlen(name, kNameBytes));
}

void TPgDataset::SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) {
  // The old name is wiped first, so that a shorter one leaves no remainder behind it. A bookmark
  // without an id is stored as id 0.
  std::memset(buffer + kOffName, 0, kNameBytes);
  if (bookmark.size() < 8) {
    StoreId(buffer + kOffId, 0);
    return;
  }
  std::memcpy(buffer + kOffId, bookmark.data(), 8);
  std::memcpy(buffer + kOffName, bookmark.data() + 8,
              std::min(bookmark.size() - 8, kNameBytes - 1));
}

TBookmarkFlag TPgDataset::GetBookmarkFlag(const uint8_t* buffer) {
  return static_cast<TBookmarkFlag>(buffer[kOffFlag]);
}

void TPgDataset::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  buffer[kOffFlag] = static_cast<uint8_t>(flag);
}

int TPgDataset::CompareBookmarkData(const TBookmark& a, const TBookmark& b) {
  // Only the ids are compared, so a mark taken before a change of name still equals a later one of
  // the same row. The sign gives the order of the ids, not of the names. Both marks must hold at
  // least the eight id bytes.
  const int64_t x = LoadId(a.data()), y = LoadId(b.data());
  return x < y ? -1 : x > y ? 1 : 0;
}

bool TPgDataset::BookmarkAvailable(const TBookmark& bookmark) {
  if (bookmark.size() < 8) return false;
  return connection_
             ->Exec("SELECT 1 FROM talvoren WHERE id = $1",
                    {std::to_string(LoadId(bookmark.data()))})
             .Rows() > 0;
}

int TPgDataset::GetRecordCount() {
  // Counts the rows of the whole table; the filter plays no part.
  return static_cast<int>(connection_->Exec("SELECT count(*) FROM talvoren").Int(0, 0));
}

int64_t TPgDataset::RowId() {
  uint8_t* buffer = ActiveBuffer();
  // 0 can mean "no row" because the identity column numbers from 1.
  if (!buffer || GetBookmarkFlag(buffer) == TBookmarkFlag::bfInserted) return 0;
  return LoadId(buffer + kOffId);
}

bool TPgDataset::GotoRowId(int64_t id) {
  const PgResult r =
      connection_->Exec("SELECT nom FROM talvoren WHERE id = $1", {std::to_string(id)});
  if (r.Rows() == 0) return false;
  const std::string name = r.Text(0, 0);
  GotoBookmark(MakeBookmark(id, name.data(), name.size()));
  // The fetch applies the filter as well, so an existing row may not become current; comparing the
  // id tells whether it did.
  return RowId() == id;
}

void TPgDataset::SetRowIdOrder(bool value) {
  row_id_order_ = value;
  // The current row stays current, its neighbours now those of the other order (the cursor
  // may have walked past it, to the end, since it was read).
  if (Active() && State() == TDataSetState::dsBrowse) {
    UpdateCursorPos();
    Resync();
  }
}

// ---- Fields ----

uint8_t* TPgDataset::RowBuffer() {
  // While filter or calculated fields are worked out, the field functions must see the row being
  // processed and not the active one.
  switch (State()) {
    case TDataSetState::dsFilter:
      return filter_buffer_;
    case TDataSetState::dsCalcFields:
      return CalcBuffer();
    default:
      return ActiveBuffer();
  }
}

bool TPgDataset::GetFieldData(const dbf::TField* field, void* dest) {
  uint8_t* row = RowBuffer();
  // False reports that there is no value; field numbers outside 1 to 13 have no place in the
  // image.
  if (!row || field->FieldNo() < 1 || field->FieldNo() > defs_.Count()) return false;
  const dbf::TDbfFieldDef& def = defs_.Item(field->FieldNo() - 1);
  return dbf::ReadFieldValue(def, def.FieldType(), Image(row), static_cast<size_t>(record_size_),
                             dest);
}

void TPgDataset::SetFieldData(dbf::TField* field, const void* src) {
  uint8_t* row = RowBuffer();
  if (!row || field->FieldNo() < 1 || field->FieldNo() > defs_.Count()) return;
  const dbf::TDbfFieldDef& def = defs_.Item(field->FieldNo() - 1);
  dbf::WriteFieldValue(def, def.FieldType(), src, Image(row), static_cast<size_t>(record_size_));
  const TDataSetState s = State();
  // The change is not announced in these three states, where the value set is not an edit of the
  // current row.
  if (s != TDataSetState::dsCalcFields && s != TDataSetState::dsFilter &&
      s != TDataSetState::dsNewValue)
    DataEvent(dbf::TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

dbf::TBlobStream* TPgDataset::OpenBlobStream(dbf::TField* field, dbf::TBlobStreamMode mode) {
  // REMARQUES is the only field with a stream.
  if (field->FieldNo() - 1 != memo_index_) return nullptr;
  if (!memo_stream_) memo_stream_ = new TPgBlobStream(this, field);
  TPgBlobStream* stream = memo_stream_;
  ++stream->references;
  stream->mode = mode;
  if (mode == dbf::TBlobStreamMode::bmWrite) {
    // Writing starts from an empty text, and the mark makes RowValues take the stream instead of
    // the stored remarks.
    stream->Clear();
    stream->unsaved = true;
  } else if (!stream->unsaved) {
    stream->Clear();
    uint8_t* row = RowBuffer();
    if (row && GetBookmarkFlag(row) != TBookmarkFlag::bfInserted) {
      if (const int64_t id = LoadId(row + kOffId); id != 0) {
        std::string text = MemoOf(id);
        if (field->Transliterate()) text = Translate(text, false);
        stream->WriteText(text);
      }
    }
  }
  // The stream is shared, so its position is wherever the previous user left it.
  stream->SetPosition(0);
  return stream;
}

void TPgDataset::ReleaseStream(TPgBlobStream* stream) {
  // Read before the count goes down, because the stream may be deleted below.
  const bool written = stream->mode != dbf::TBlobStreamMode::bmRead;
  if (--stream->references <= 0) {
    if (memo_stream_ == stream) memo_stream_ = nullptr;
    delete stream;
    return;
  }
  const TDataSetState s = State();
  if (written && s != TDataSetState::dsCalcFields && s != TDataSetState::dsFilter &&
      s != TDataSetState::dsNewValue)
    DataEvent(dbf::TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(stream->field_));
}

// ---- Editing ----

void TPgDataset::InternalInitRecord(uint8_t* buffer) {
  // The zeroed header gives the new row id 0 and version 0.
  std::memset(buffer, 0, kOffImage);
  buffer[kOffFlag] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
  dbf::BlankRecord(defs_, Image(buffer), static_cast<size_t>(record_size_));
}

bool TPgDataset::TryRowLock(int64_t id) {
  // The try form answers at once instead of waiting for the other workstation. It is a session
  // lock, so it outlasts transactions and covers the whole edit until ReleaseRowLock.
  const PgResult r =
      connection_->Exec("SELECT pg_try_advisory_lock($1::bigint)", {std::to_string(id)});
  if (r.Text(0, 0) != "t") return false;
  locked_id_ = id;
  // Taken after the statement, which may itself have made a new connection; the lock belongs to
  // that one.
  locked_generation_ = connection_->Generation();
  return true;
}

void TPgDataset::ReleaseRowLock() {
  const int64_t id = locked_id_;
  // Forgotten before anything can fail, so no later call takes the lock for still held.
  locked_id_ = 0;
  // A lock of an earlier session went with it.
  if (id == 0 || locked_generation_ != connection_->Generation() || !connection_->Connected())
    return;
  try {
    connection_->Exec("SELECT pg_advisory_unlock($1::bigint)", {std::to_string(id)});
  } catch (const EServerLost&) {
    // The session ended, and the server released its locks with it.
  }
}

void TPgDataset::InternalEdit() {
  uint8_t* buffer = ActiveBuffer();
  const int64_t id = LoadId(buffer + kOffId);
  if (memo_stream_ && !memo_stream_->unsaved) memo_stream_->Clear();
  // The lock comes before the reading: in the other order, another workstation could post between
  // the two and the edit would start from old values.
  if (!TryRowLock(id)) throw dbf::EDatabaseError(msg::kRecordLocked);
  try {
    // The row as it is now, as the table mode re-reads a record when it locks it.
    const PgResult r = connection_->Exec("SELECT " + Columns() + " FROM talvoren WHERE id = $1",
                                         {std::to_string(id)});
    if (r.Rows() == 0) throw dbf::EDatabaseError(msg::kRecordDeleted);
    memos_.erase(id);
    FillBuffer(buffer, r, 0);
  } catch (...) {
    // The edit does not begin after a failure, so neither a post nor a cancel would come to
    // release the lock.
    ReleaseRowLock();
    throw;
  }
}

void TPgDataset::InternalPost() {
  uint8_t* buffer = ActiveBuffer();
  std::vector<Param> values = RowValues(buffer);
  const std::string memo_text = values[static_cast<size_t>(memo_index_)].value_or("");
  std::string sets, names, places;
  for (int i = 0; i < kExamFieldCount; ++i) {
    // The same numbering serves both statements: $1 to $13 are the fields in the order of
    // RowValues, and the UPDATE adds $14 for the id and $15 for the version.
    const std::string n = std::to_string(i + 1);
    const std::string column = ColumnName(kExamFields[i]);
    const std::string value = kExamFields[i].type == 'D' ? "$" + n + "::date" : "$" + n;
    sets += (i ? ", " : "") + column + " = " + value;
    names += (i ? ", " : "") + column;
    places += (i ? ", " : "") + value;
  }
  int64_t id = 0;
  if (State() == TDataSetState::dsEdit) {
    id = LoadId(buffer + kOffId);
    // Any reconnection has to happen before the comparison below, as it raises Generation() and
    // thereby shows that the lock is gone.
    connection_->EnsureConnected();
    // The session that took the row lock is gone (the connection was lost and made again):
    // the lock is taken anew, and the version check below tells whether the row changed.
    if (locked_id_ != id || locked_generation_ != connection_->Generation()) {
      if (!TryRowLock(id)) throw dbf::EDatabaseError(msg::kRecordLocked);
    }
    values.emplace_back(std::to_string(id));
    values.emplace_back(std::to_string(LoadId(buffer + kOffVersion)));
    connection_->InTransaction([&] {
      const PgResult r = connection_->Exec(
          "UPDATE talvoren SET " + sets + " WHERE id = $14 AND version = $15 RETURNING version",
          values);
      // No row returned means that the id is gone or its version has moved on: a row read at
      // version 3 and changed elsewhere is at 4. Throwing here rolls back, and the lock stays with
      // the unfinished edit.
      if (r.Rows() == 0) throw dbf::EDatabaseError(msg::kChangedElsewhere);
    });
    ReleaseRowLock();
    // The cursor follows the row to its place in the order.
    place_ = Place::kOn;
    place_id_ = id;
    // The first value is NOM, already in UTF-8 as the server orders it.
    place_name_ = values[0].value_or("");
  } else {
    connection_->InTransaction([&] {
      id = connection_
               ->Exec("INSERT INTO talvoren (" + names + ") VALUES (" + places + ") RETURNING id",
                      values)
               .Int(0, 0);
    });
  }
  // Reached only after the commit, so a refused post keeps the written remarks for another
  // attempt.
  if (memo_stream_) memo_stream_->unsaved = false;
  memos_[id] = platform::Utf8ToCodePage(memo_text, kExamCodePage);
}

void TPgDataset::InternalCancel() {
  if (memo_stream_) {
    memo_stream_->unsaved = false;
    memo_stream_->Clear();
  }
  // Releasing after the stream is reset means that the unsaved text is dropped even if the unlock
  // fails.
  if (locked_id_ != 0) ReleaseRowLock();
}

void TPgDataset::InternalDelete() {
  const int64_t id = LoadId(ActiveBuffer() + kOffId);
  // A lock from an earlier session does not count as held, as it ended with that session.
  const bool held = locked_id_ == id && locked_generation_ == connection_->Generation();
  if (!held && !TryRowLock(id)) throw dbf::EDatabaseError(msg::kRecordLocked);
  try {
    connection_->InTransaction([&] {
      if (connection_->Exec("DELETE FROM talvoren WHERE id = $1", {std::to_string(id)})
              .AffectedRows() == 0)
        throw dbf::EDatabaseError(msg::kRecordDeleted);
    });
  } catch (...) {
    // A lock taken just for this deletion is given back; one that was held before stays with its
    // holder.
    if (!held) ReleaseRowLock();
    throw;
  }
  ReleaseRowLock();
  if (memo_stream_) memo_stream_->unsaved = false;
  memos_.erase(id);
}

// ---- Locate ----

bool TPgDataset::LocateRecord(const std::vector<dbf::TField*>& fields,
                              const std::vector<dbf::TVariant>& values,
                              dbf::TLocateOptions options) {
  const std::string* text = values.size() == 1 ? std::get_if<std::string>(&values[0]) : nullptr;
  // The fast search handles one text value on the name field in the name order; anything else goes
  // to the general search of the base class.
  if (row_id_order_ || fields.size() != 1 || fields[0]->FieldNo() != 1 || !text)
    return TDataSet::LocateRecord(fields, values, options);
  // The name: every row that may match lies in the name order between the value in lower case
  // (the smallest of its case forms) and the value followed by U+FFFF (which sorts after every
  // character); the rows between are read in order and tested as the table mode tests them.
  const std::string value = ToUtf8(Translate(*text, true));
  // The candidates are loaded into the first buffer of the row window, so its present rows are
  // given up.
  ClearBuffers();
  std::string after_name;
  int64_t after_id = 0;
  bool more = true;
  while (more) {
    std::vector<Param> params = {value, value + "\xEF\xBF\xBF"};
    std::string where =
        "nom >= lower($1::varchar COLLATE talvoren_fr) AND nom < $2::varchar COLLATE talvoren_fr";
    // Each further batch starts after the last row of the one before, with the id separating equal
    // names; 0 marks the first batch.
    if (after_id != 0) {
      params.emplace_back(after_name);
      params.emplace_back(std::to_string(after_id));
      where += " AND (nom, id) > ($3, $4)";
    }
    // Its numbers follow on from those above: $3 in the first batch, $5 in later ones.
    const std::string filter = FilterSql(params);
    const PgResult r =
        connection_->Exec("SELECT " + Columns() + " FROM talvoren WHERE " + where + filter +
                              " ORDER BY nom, id LIMIT " + std::to_string(kSearchBatch),
                          params);
    for (int i = 0; i < r.Rows(); ++i) {
      FillBuffer(RowWindowBuffer0(), r, i);
      ActivateSingleRow();
      // The range in the query only narrows the candidates; this test decides, with the caller's
      // options. The cursor moves only on a match.
      if (MatchesValue(fields[0], values[0], true, options)) {
        place_ = Place::kOn;
        place_id_ = r.Int(i, 0);
        place_name_ = r.Text(i, 2);
        Resync();
        return true;
      }
    }
    // A batch that is not full was the last: 150 candidates are read as 64, 64 and 22. With
    // exactly 64, one more query finds nothing and ends the search.
    more = r.Rows() == kSearchBatch;
    if (more) {
      after_name = r.Text(r.Rows() - 1, 2);
      after_id = r.Int(r.Rows() - 1, 0);
    }
  }
  ClearBuffers();
  return false;
}

// ---- Other workstations ----

bool TPgDataset::TakeChanges() {
  // A connection found lost earlier is made again first (its loss has been said then).
  if (!connection_->Connected()) connection_->EnsureConnected();
  // Reading takes the notifications off the connection, so the caller has to remember a positive
  // answer.
  return !connection_->TakeNotifications().empty();
}

bool TPgDataset::RefreshIfChanged() {
  // Asked even when no refresh is possible now: the flag keeps the news until the dataset browses
  // again. A reconnection inside TakeChanges sets the flag too, through TakeSessionLocks.
  if (TakeChanges()) changes_pending_ = true;
  // A row in edit is left alone; the changes are shown once the dataset browses again.
  if (!changes_pending_ || !Active() || State() != TDataSetState::dsBrowse || ControlsDisabled())
    return false;
  changes_pending_ = false;
  Refresh();
  return true;
}

bool TPgDataset::WhileAlone(const std::function<void()>& work) {
  // PostgreSQL does not let a session's own locks conflict with each other, so this session's
  // shared hold is no obstacle. While the exclusive lock is held, a workstation that starts waits
  // in TakeSessionLocks.
  const PgResult r = connection_->Exec("SELECT pg_try_advisory_lock($1::integer, $2::integer)",
                                       {kLockClass, kConnectedKey});
  if (r.Text(0, 0) != "t") return false;
  try {
    work();
  } catch (...) {
    // A session lock is not released by an exception or a rollback, so both ways out unlock it.
    // Only the exclusive hold goes; the shared one remains.
    connection_->Exec("SELECT pg_advisory_unlock($1::integer, $2::integer)",
                      {kLockClass, kConnectedKey});
    throw;
  }
  connection_->Exec("SELECT pg_advisory_unlock($1::integer, $2::integer)",
                    {kLockClass, kConnectedKey});
  return true;
}

}  // namespace server

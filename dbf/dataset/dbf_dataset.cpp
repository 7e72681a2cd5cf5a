// TDbfDataset: opening and closing a table, its field list, fetching rows, bookmarks, edits.
#include "dbf/dataset/dbf_dataset.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>

#include "dbf/base/dbf_globals.h"
#include "dbf/base/errors.h"
#include "dbf/base/lost_failures.h"
#include "dbf/base/translate_text.h"
#include "dbf/dataset/dbf_blob_stream.h"
#include "dbf/index/index_cursor.h"
#include "dbf/memo/dbase_memo_file.h"
#include "dbf/memo/memo_file.h"
#include "dbf/pager/virtual_cursor.h"
#include "dbf/record/field_value.h"
#include "dbf/recordset/db_errors.h"
#include "dbf/table/dbf_cursor.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "platform/file_stream.h"

namespace dbf {

namespace {

int32_t LoadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void StoreInt32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

TFieldType FrameworkType(DataKind kind) {
  switch (kind) {
    case dkString:
    case dkFixedChar:
    case dkWideString:
      return TFieldType::ftString;
    case dkSmallInt:
      return TFieldType::ftSmallint;
    case dkInteger:
      return TFieldType::ftInteger;
    case dkWord:
      return TFieldType::ftWord;
    case dkLargeInt:
      return TFieldType::ftLargeint;
    case dkFloat:
      return TFieldType::ftFloat;
    case dkCurrency:
      return TFieldType::ftCurrency;
    case dkBoolean:
      return TFieldType::ftBoolean;
    case dkDate:
      return TFieldType::ftDate;
    case dkDateTime:
      return TFieldType::ftDateTime;
    case dkAutoInc:
      return TFieldType::ftAutoInc;
    case dkMemo:
      return TFieldType::ftMemo;
    case dkBlob:
      return TFieldType::ftBlob;
    case dkOle:
      return TFieldType::ftOle;
    default:
      return TFieldType::ftUnknown;
  }
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string ExecutableDirectory() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path().string();
  return exe.parent_path().string();
}

}  // namespace

// ---- Construction and properties ----

TDbfDataset::TDbfDataset() : createFieldDefs_(this) {
  TDbfGlobals::Instance();  // the process-wide settings live from the first dataset on
}

// A destructor reports nothing: a close that fails here (a header write on a full disk) is
// noted for the process, the files stay as the last complete write left them.
TDbfDataset::~TDbfDataset() {
  try {
    Close();
  } catch (...) {
    NoteLostFailure("closing a dataset");
  }
}

void TDbfDataset::SetFilePath(const std::string& path) {
  CheckInactive();
  filePath_ = path;
}

std::string TDbfDataset::FilePathFull() const {
  std::filesystem::path p(filePath_);
  std::string dir =
      p.is_absolute() ? filePath_ : (std::filesystem::path(ExecutableDirectory()) / p).string();
  if (dir.empty() || !platform::IsPathSeparator(dir.back())) dir += '/';
  return dir;
}

void TDbfDataset::SetTableName(const std::string& name) {
  CheckInactive();
  const auto slash = name.find_last_of(platform::kPathSeparators);
  if (slash == std::string::npos) {
    tableName_ = name;
  } else {
    filePath_ = name.substr(0, slash + 1);
    tableName_ = name.substr(slash + 1);
  }
}

std::string TDbfDataset::FullTableName() const { return FilePathFull() + tableName_; }

void TDbfDataset::SetTableLevel(int level) {
  if (level != 3 && level != 4 && level != 7 && level != 25) return;
  CheckInactive();
  tableLevel_ = level;
}

void TDbfDataset::SetShowDeleted(bool value) {
  if (value == showDeleted_) return;
  showDeleted_ = value;
  if (Active() && State() == TDataSetState::dsBrowse) {
    UpdateCursorPos();
    Resync();
  }
}

int TDbfDataset::PhysicalRecNo() {
  uint8_t* buffer = ActiveBuffer();
  if (!buffer || GetBookmarkFlag(buffer) == TBookmarkFlag::bfInserted) return 0;
  return LoadInt32(buffer);
}

bool TDbfDataset::RowDeleted() {
  uint8_t* buffer = ActiveBuffer();
  return buffer && RecordImage(buffer)[0] == '*';
}

const uint8_t* TDbfDataset::ActiveRecordImage() {
  uint8_t* buffer = ActiveBuffer();
  return buffer ? RecordImage(buffer) : nullptr;
}

// ---- Opening and closing ----

void TDbfDataset::InternalOpen() {
  // 1. The full name.
  const std::string fullName = FullTableName();
  // 2. A missing table is created in the creating modes.
  if ((OpenMode == omAutoCreate || OpenMode == omTemporary) && !std::filesystem::exists(fullName)) {
    bool allow = true;
    if (BeforeAutoCreate) BeforeAutoCreate(*this, allow);
    if (!allow) throw EAbort();
    try {
      TDbfFile creator(fullName);
      creator.SetMode(amExclusiveCreate);
      creator.SetAutoCreate(true);
      creator.SetUseFloatFields(UseFloatFields);
      switch (tableLevel_) {
        case 3:
          creator.SetFormatForCreate(tfDBase3);
          break;
        case 7:
          creator.SetFormatForCreate(tfDBase7);
          break;
        case 25:
          creator.SetFormatForCreate(tfFoxPro);
          break;
        default:
          creator.SetFormatForCreate(tfDBase4);
          break;
      }
      creator.OpenTable();
      creator.CreateTable(createFieldDefs_, 512);
      creator.CloseTable();
    } catch (...) {
      std::error_code ec;
      std::filesystem::remove(fullName, ec);
      throw;
    }
  }
  // 3. The table file with the access mode of Exclusive and ReadOnly.
  AccessMode mode = amSharedOpen;
  if (ReadOnly) {
    mode = amReadOnly;
  } else if (Exclusive) {
    mode = amExclusiveOpen;
  }
  dbfFile_ = std::make_unique<TDbfFile>(fullName);
  dbfFile_->SetMode(mode);
  dbfFile_->SetAutoCreate(false);
  dbfFile_->SetUseFloatFields(UseFloatFields);
  dbfFile_->SetReadWithoutMemo(ReadWithoutMemo);
  dbfFile_->SetCodePageOverride(ReadCodePage);
  dbfFile_->onIndexMissing = [this](bool& keep) {
    if (OnIndexMissing) OnIndexMissing(*this, keep);
  };
  if (OnLocaleError) {
    dbfFile_->Indexes().onLocaleError = [this](int& error, int& solution) {
      OnLocaleError(*this, error, solution);
    };
  }
  dbfFile_->OpenTable();
  // 4. A header without fields or records: a silent abort.
  if (dbfFile_->AbortOpen()) throw EAbort();
  // 5. The level found in the file.
  switch (dbfFile_->Format()) {
    case tfDBase3:
      tableLevel_ = 3;
      break;
    case tfFoxPro:
      tableLevel_ = 25;
      break;
    case tfDBase7:
      tableLevel_ = 7;
      break;
    default:
      tableLevel_ = 4;
      break;
  }
  // 6. The field list and the default field objects.
  InternalInitFieldDefs();
  CreateFields();
  // 7. One empty memo stream slot per field.
  blobStreams_.assign(static_cast<size_t>(dbfFile_->FieldDefs().Count()), nullptr);
  // 8. The translation mode.
  ResolveTranslationMode();
  // 9. The index definitions.
  OpenIndexDefs();
  // 10. A filter text set before the open.
  CompileFilterAtOpen();
  // 11. The active index, or physical order.
  SelectIndex();
  // 12. Before the first row: the framework's First, which ends every open, puts the cursor
  // there (an index cursor's move to the start descends the tag: once is enough).
}

void TDbfDataset::WhileWritersWait(const std::function<void()>& work) {
  CheckActive();
  dbfFile_->WhileWritersWait(work);
}

void TDbfDataset::InternalClose() {
  FreeMemoStreams();
  DestroyFields();
  FreeFilterParser();
  if (dbfFile_ && dbfFile_->Opened() && !ReadOnly) dbfFile_->StoreHeader();
  cursor_.reset();
  if (dbfFile_) dbfFile_->CloseTable();
  dbfFile_.reset();
  editingRecNo_ = -1;
}

void TDbfDataset::InternalInitFieldDefs() {
  std::unique_ptr<TDbfFile> temporary;
  TDbfFile* file = dbfFile_.get();
  if (!file) {
    // On a closed dataset the table is opened read-only for its field list only.
    temporary = std::make_unique<TDbfFile>(FullTableName());
    temporary->SetMode(amReadOnly);
    temporary->SetAutoCreate(false);
    temporary->SetUseFloatFields(UseFloatFields);
    temporary->SetReadWithoutMemo(ReadWithoutMemo);
    temporary->OpenTable();
    file = temporary.get();
  }
  std::vector<TFieldDef>& defs = MutableFieldDefs();
  defs.clear();
  const TDbfFieldDefs& fileDefs = file->FieldDefs();
  for (int i = 0; i < fileDefs.Count(); ++i) {
    const TDbfFieldDef& fd = fileDefs.Item(i);
    TFieldDef def;
    std::string name = fd.FieldName();
    auto taken = [&defs](const std::string& n) {
      return std::any_of(defs.begin(), defs.end(),
                         [&n](const TFieldDef& d) { return Upper(d.name) == Upper(n); });
    };
    if (taken(name)) {
      for (int suffix = 2;; ++suffix) {
        if (!taken(name + std::to_string(suffix))) {
          name += std::to_string(suffix);
          break;
        }
      }
    }
    def.name = name;
    def.data_type = FrameworkType(fd.FieldType());
    def.size = def.data_type == TFieldType::ftString ? fd.Size() : 0;
    def.precision = fd.Precision();
    def.field_no = i + 1;
    def.required = fd.Required();
    def.read_only = fd.FieldType() == dkAutoInc;
    def.hidden = fd.IsLockField() || fd.IsSystemField();
    defs.push_back(def);
  }
  SyncIndexDefsWithFile(file);
  if (temporary) temporary->CloseTable();
}

size_t TDbfDataset::RecordBufferSize() {
  return static_cast<size_t>(dbfFile_ ? dbfFile_->RecordSize() : 0) + kBufferHeader;
}

// ---- Translation ----

void TDbfDataset::ResolveTranslationMode() {
  const TDbfGlobals& g = TDbfGlobals::Instance();
  const int used = dbfFile_->UseCodePage();
  if (used == g.AnsiCodePage() || used == 0) {
    translationMode_ = TDbfTranslationMode::tmAnsi;
  } else if (used == g.OemCodePage()) {
    translationMode_ = TDbfTranslationMode::tmOem;
  } else if (g.IsCodePageInstalled(used)) {
    translationMode_ = TDbfTranslationMode::tmOther;
  } else {
    TDbfLanguageAction action = laReadOnly;
    if (OnLanguageWarning) OnLanguageWarning(*this, action);
    switch (action) {
      case laForceOEM:
        translationMode_ = TDbfTranslationMode::tmOem;
        break;
      case laForceANSI:
        translationMode_ = TDbfTranslationMode::tmAnsi;
        break;
      default:
        translationMode_ = TDbfTranslationMode::tmNone;
        break;
    }
  }
}

std::string TDbfDataset::Translate(const std::string& text, bool to_table) {
  if (OnTranslate) {
    std::vector<char> dest(text.size() * 4 + 16, 0);
    const int n = OnTranslate(*this, text.c_str(), dest.data(), dest.size() - 1, to_table);
    if (n < 0) return std::string(dest.data());
    return std::string(dest.data(), std::min(static_cast<size_t>(n), dest.size()));
  }
  const TDbfGlobals& g = TDbfGlobals::Instance();
  int other = 0;
  switch (translationMode_) {
    case TDbfTranslationMode::tmOem:
      other = g.OemCodePage();
      break;
    case TDbfTranslationMode::tmOther:
      other = dbfFile_ ? dbfFile_->UseCodePage() : 0;
      break;
    default:
      return text;
  }
  return to_table ? TranslateText(g.AnsiCodePage(), other, text)
                  : TranslateText(other, g.AnsiCodePage(), text);
}

int TDbfDataset::StorageCodePage() {
  if (OnTranslate) return 0;
  switch (translationMode_) {
    case TDbfTranslationMode::tmOem:
      return TDbfGlobals::Instance().OemCodePage();
    case TDbfTranslationMode::tmOther:
      return dbfFile_ ? dbfFile_->UseCodePage() : 0;
    default:
      return 0;
  }
}

void TDbfDataset::TranslateBytes(std::vector<uint8_t>& bytes, bool to_table) {
  if (bytes.empty()) return;
  std::string out;
  constexpr size_t kChunk = 512;
  for (size_t at = 0; at < bytes.size(); at += kChunk) {
    const size_t n = std::min(kChunk, bytes.size() - at);
    std::string chunk(reinterpret_cast<const char*>(bytes.data() + at), n);
    // A chunk ends at a zero byte as a zero-terminated text would.
    const auto zero = chunk.find('\0');
    if (zero != std::string::npos) chunk.resize(zero);
    out += Translate(chunk, to_table);
  }
  bytes.assign(out.begin(), out.end());
}

// ---- Fetching ----

bool TDbfDataset::FilterAccepts(uint8_t* buffer) {
  bool accept = true;
  if (!filter_.empty()) {
    accept = FilterPasses(RecordImage(buffer));
  }
  if (accept && OnFilterRecord) OnFilterRecord(*this, accept);
  return accept;
}

TGetResult TDbfDataset::GetRecord(uint8_t* buffer, TGetMode mode) {
  TGetResult result = TGetResult::grOK;
  // One fetch asks for the table's length once: its bounds checks share the answer (a record
  // another process appends during the fetch is seen by the next one).
  TLengthScope scope(dbfFile_.get());
  const int32_t count = dbfFile_ ? dbfFile_->CountRecords() : 0;
  if (count <= 0 || !cursor_) {
    StoreInt32(buffer, -1);
    return TGetResult::grEOF;
  }
  bool acceptable = false;
  do {
    if (mode == TGetMode::gmNext) {
      if (!cursor_->StepNext()) {
        result = TGetResult::grEOF;
        break;
      }
    } else if (mode == TGetMode::gmPrior) {
      if (!cursor_->StepPrior()) {
        result = TGetResult::grBOF;
        break;
      }
    }
    const int32_t r = cursor_->CurrentRecordNumber();
    if (r < 1 || !dbfFile_->WithinRecords(r)) {
      // An entry of the name order that names no record is damage of the tag: said, never a
      // list that stops there.
      if (auto* indexCursor = dynamic_cast<TIndexCursor*>(cursor_.get()); indexCursor && r != -1) {
        indexCursor->Index()->TagDamaged("an entry names record " + std::to_string(r) +
                                         ", which the table does not hold");
      }
      result = TGetResult::grError;
      break;
    }
    dbfFile_->LoadRecord(r, RecordImage(buffer));
    const uint8_t first = RecordImage(buffer)[0];
    acceptable = dbf_layout::SlotWritten(first) && (showDeleted_ || first != '*');
    if (acceptable && filtered_) {
      uint8_t* saved = filterBuffer_;
      filterBuffer_ = buffer;
      const TDataSetState state = SetTempState(TDataSetState::dsFilter);
      try {
        acceptable = FilterAccepts(buffer);
      } catch (...) {
        RestoreState(state);
        filterBuffer_ = saved;
        throw;
      }
      RestoreState(state);
      filterBuffer_ = saved;
    }
    if (mode == TGetMode::gmCurrent && !acceptable) result = TGetResult::grError;
  } while (result == TGetResult::grOK && !acceptable);
  if (result != TGetResult::grOK) {
    StoreInt32(buffer, -1);
    return result;
  }
  ClearCalcFields(buffer);
  StoreInt32(buffer, cursor_->CurrentBookmark());
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
  return TGetResult::grOK;
}

// The framework fetches from the start or the end at once (a step, or the current row, which
// before the first row is none and is followed by a step): an index cursor leaves the descent
// to that step where a step makes one anyway.
void TDbfDataset::InternalFirst() {
  if (TIndexCursor* cursor = IndexCursor()) {
    cursor->PlaceBeforeFirstForStep();
  } else if (cursor_) {
    cursor_->MoveBeforeFirst();
  }
}

void TDbfDataset::InternalLast() {
  if (TIndexCursor* cursor = IndexCursor()) {
    cursor->PlaceAfterLastForStep();
  } else if (cursor_) {
    cursor_->MoveAfterLast();
  }
}

void TDbfDataset::InternalGotoBookmark(const TBookmark& bookmark) {
  if (cursor_ && bookmark.size() == 4) cursor_->MoveToBookmark(LoadInt32(bookmark.data()));
}

TBookmark TDbfDataset::CursorBookmark() {
  if (!cursor_) return {};
  uint8_t mark[4];
  StoreInt32(mark, cursor_->CurrentBookmark());
  return TBookmark(mark, mark + 4);
}

void TDbfDataset::InternalSetToRecord(uint8_t* buffer) {
  if (!cursor_ || !buffer || GetBookmarkFlag(buffer) == TBookmarkFlag::bfInserted) return;
  cursor_->MoveToBookmark(LoadInt32(buffer));
}

TBookmark TDbfDataset::GetBookmarkData(const uint8_t* buffer) {
  return TBookmark(buffer, buffer + 4);
}

void TDbfDataset::SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) {
  StoreInt32(buffer, bookmark.size() == 4 ? LoadInt32(bookmark.data()) : 0);
}

TBookmarkFlag TDbfDataset::GetBookmarkFlag(const uint8_t* buffer) {
  return static_cast<TBookmarkFlag>(buffer[4]);
}

void TDbfDataset::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  buffer[4] = static_cast<uint8_t>(flag);
}

int TDbfDataset::CompareBookmarkData(const TBookmark& a, const TBookmark& b) {
  const int32_t x = LoadInt32(a.data()), y = LoadInt32(b.data());
  return x < y ? -1 : x > y ? 1 : 0;
}

int TDbfDataset::GetRecNo() {
  if (!cursor_) return -1;
  uint8_t* buffer = ActiveBuffer();
  if (buffer && GetBookmarkFlag(buffer) == TBookmarkFlag::bfCurrent)
    cursor_->MoveToBookmark(LoadInt32(buffer));
  return cursor_->CurrentOrdinal();
}

void TDbfDataset::SetRecNoTo(int value) {
  if (cursor_) cursor_->MoveToOrdinal(value);
}

int TDbfDataset::GetRecordCount() { return cursor_ ? cursor_->OrdinalCount() : 0; }

// ---- Reading and writing fields ----

uint8_t* TDbfDataset::RowBuffer() {
  switch (State()) {
    case TDataSetState::dsFilter:
      return filterBuffer_;
    case TDataSetState::dsCalcFields:
      return CalcBuffer();
    default:
      return ActiveBuffer();
  }
}

bool TDbfDataset::GetFieldData(const TField* field, void* dest) {
  uint8_t* row = RowBuffer();
  if (!row || !dbfFile_ || field->FieldNo() < 1) return false;
  const int index = field->FieldNo() - 1;
  const TDbfFieldDef& def = dbfFile_->FieldDefs().Item(index);
  return dbfFile_->ReadFieldValue(index, def.FieldType(), RecordImage(row), dest);
}

void TDbfDataset::SetFieldData(TField* field, const void* src) {
  uint8_t* row = RowBuffer();
  if (!row || !dbfFile_ || field->FieldNo() < 1) return;
  const int index = field->FieldNo() - 1;
  const TDbfFieldDef& def = dbfFile_->FieldDefs().Item(index);
  dbfFile_->WriteFieldValue(index, def.FieldType(), src, RecordImage(row));
  const TDataSetState s = State();
  if (s != TDataSetState::dsCalcFields && s != TDataSetState::dsFilter &&
      s != TDataSetState::dsNewValue)
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

// ---- Editing ----

bool TDbfDataset::StorageCanModify() {
  // A table the engine may not write says why at the first attempt (the framework asks
  // before every insert, edit and delete, and a data-aware control before it edits).
  if (!ReadOnly && dbfFile_) dbfFile_->CheckWritable();
  return !ReadOnly && translationMode_ != TDbfTranslationMode::tmNone;
}

void TDbfDataset::InternalInitRecord(uint8_t* buffer) {
  StoreInt32(buffer, 0);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
  dbfFile_->BlankRecord(RecordImage(buffer));
}

void TDbfDataset::InternalEdit() {
  uint8_t* buffer = ActiveBuffer();
  const int32_t recNo = LoadInt32(buffer);
  ForgetMemoStreams(true);
  // A row another process deleted since it was read is not edited: the edit would go into a
  // record the dataset no longer shows.
  dbfFile_->LockRecordForEdit(recNo, RecordImage(buffer), !showDeleted_);
  editingRecNo_ = recNo;
}

void TDbfDataset::InternalPost() {
  uint8_t* image = RecordImage(ActiveBuffer());
  dbfFile_->CheckWritable();  // before any memo is written
  // A post that fails leaves the memo file, the row being edited and its memo streams as they
  // were before it (the table and the index files undo their own writes), so that it can be
  // posted again or cancelled.
  struct StreamState {
    TDbfBlobStream* stream;
    int32_t block, length;
    bool unsaved;
  };
  std::vector<StreamState> streams;
  for (TDbfBlobStream* stream : blobStreams_) {
    if (stream) {
      streams.push_back({stream, stream->BlockNumber(), stream->LoadedLength(), stream->Unsaved()});
    }
  }
  const std::vector<uint8_t> before(image, image + dbfFile_->RecordSize());
  // The whole post is one operation of the table's journal: the memo, the keys and the
  // record are all on the disk, or none of them (after a failure here, or a crash anywhere,
  // the journal writes the files back as they were). A post that is not synced (a bulk
  // writer's) belongs to the writer's own operation.
  TJournalScope journal(SyncOnPost ? dbfFile_->Journal() : nullptr);
  TMemoFile* memo = Memo();
  if (memo) memo->BeginUndo();
  // Not shared: the table and index files keep their header and pages in memory, written at
  // the sync below; the undo of the whole post covers those writes too (no other process can
  // have written in between).
  std::vector<TPagedFile*> whole;
  if (!dbfFile_->IsShared()) {
    for (const auto& f : dbfFile_->Indexes().Files()) {
      f->FlushIndex();
      whole.push_back(f.get());
    }
    whole.push_back(dbfFile_.get());
  }
  for (TPagedFile* f : whole) f->BeginUndo();
  try {
    CommitMemoStreams();
    WriteRow(image);
    // The commit point: every written file synced, then the journal emptied. A failure up to
    // it leaves the files as before the post; after it nothing can fail.
    if (SyncOnPost) {
      if (dbfFile_->Journal() != nullptr) {
        try {
          journal.Commit();
        } catch (const ENotDurable&) {
          // The row is stored: the post goes on as done, and then says what the disk said.
          notDurable_ = std::current_exception();
        }
      } else {
        dbfFile_->SyncFiles();
      }
    }
  } catch (...) {
    for (TPagedFile* f : whole) {
      try {
        f->RollbackUndo();
      } catch (...) {
        // That file is broken (RollbackUndo noted it) and refuses every later operation; the
        // others are still put back, and the failure that began it goes on.
      }
    }
    if (memo) {
      try {
        memo->RollbackUndo(memo->IsShared());
      } catch (...) {
        // The memo file is broken (RollbackUndo noted it); the post's failure goes on.
      }
    }
    std::memcpy(image, before.data(), before.size());
    for (const StreamState& s : streams) {
      s.stream->SetBlockNumber(s.block);
      s.stream->SetLoadedLength(s.length);
      s.stream->SetUnsaved(s.unsaved);
    }
    throw;
  }
  for (TPagedFile* f : whole) f->CommitUndo();
  if (memo) memo->CommitUndo();
}

void TDbfDataset::PostFinished() {
  if (!notDurable_) return;
  std::exception_ptr said = std::move(notDurable_);
  notDurable_ = nullptr;
  std::rethrow_exception(said);
}

void TDbfDataset::SyncFiles() {
  if (dbfFile_) dbfFile_->SyncFiles();
}

void TDbfDataset::WriteRow(uint8_t* image) {
  const int32_t cursorRecNo = cursor_ ? cursor_->CurrentRecordNumber() : 0;
  TIndexCursor* indexCursor = IndexCursor();
  if (State() == TDataSetState::dsEdit) {
    dbfFile_->WriteEditedRecord(editingRecNo_, image);
    // The cursor follows the row by its new key, made from the image just written.
    if (indexCursor) {
      indexCursor->MoveToWrittenRecord(editingRecNo_, image);
    } else if (cursor_) {
      cursor_->MoveToRecordNumber(editingRecNo_);
    }
    editingRecNo_ = -1;
  } else {
    // The cursor stays on the row it was on (re-placed: keys may have moved under it), found
    // again by the key it stood on.
    TIndexCursor::THeldEntry held;
    if (indexCursor) held = indexCursor->HeldEntry();
    dbfFile_->AppendRecord(image);
    if (cursor_ && cursorRecNo >= 1 && cursorRecNo <= dbfFile_->CountRecords()) {
      if (!(indexCursor && held.recNo == cursorRecNo && indexCursor->ReturnToEntry(held))) {
        cursor_->MoveToRecordNumber(cursorRecNo);
      }
    }
  }
}

void TDbfDataset::InternalCancel() {
  ForgetMemoStreams(false);
  if (editingRecNo_ >= 0) {
    if (dbfFile_) dbfFile_->UnlockRecord(editingRecNo_);
    editingRecNo_ = -1;
  }
}

void TDbfDataset::InternalDelete() {
  // The keys dropped at the deletion and the row written: one operation.
  TJournalScope journal(SyncOnPost && dbfFile_ ? dbfFile_->Journal() : nullptr);
  Edit();
  uint8_t* image = RecordImage(ActiveBuffer());
  image[0] = '*';
  dbfFile_->NotifyDeletion(editingRecNo_, image);
  Post();
  journal.Commit();
}

}  // namespace dbf

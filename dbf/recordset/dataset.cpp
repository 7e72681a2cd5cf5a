// The record-set framework's dataset: state machine, window of record buffers, moves, edits.
#include "dbf/recordset/dataset.h"

#include <algorithm>
#include <cctype>

#include "dbf/base/text_compare.h"
#include "dbf/recordset/data_source.h"
#include "dbf/recordset/db_errors.h"
#include "dbf/recordset/db_format.h"

namespace dbf {

namespace {

std::string Upper(const std::string& s) {
  std::string r = s;
  // The cast matters: toupper is undefined for negative char values other than EOF.
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool IsEditState(TDataSetState s) {
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // Each source detaches itself from data_sources_ while being unbound, hence the copy.
  for (TDataSource* source : std::vector<TDataSource*>(data_sources_)) source->SetDataSet(nullptr);
}

// ---- Open and close ----

void TDataSet::SetActive(bool value) {
  // in_open_ turns away a nested open or close requested while the cursor is still being opened.
  if (value == Active() || in_open_) return;
  if (value) {
    Fire(BeforeOpen, *this);
    in_open_ = true;
    try {
      // A failed open goes through CloseCursor to drop what was set up so far. EAbort then ends
      // quietly with the dataset closed, other exceptions go on to the caller.
      OpenCursor();
    } catch (const EAbort&) {
      in_open_ = false;
      CloseCursor();
      return;
    } catch (...) {
      in_open_ = false;
      CloseCursor();
      throw;
    }
    in_open_ = false;
    // The state must be set before First(), whose CheckBrowseMode raises on a closed dataset.
    SetState(TDataSetState::dsBrowse);
    First();
    Fire(AfterOpen, *this);
  } else {
    Fire(BeforeClose, *this);
    // Closing discards an unposted edit; it does not post it.
    if (IsEditState(state_)) InternalCancel();
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    DataEvent(TDataEvent::deDataSetChange, 0);
    Fire(AfterClose, *this);
  }
}

void TDataSet::OpenCursor() {
  InternalOpen();
  // InternalOpen comes first, before the record size is asked for. A count of 0 makes
  // SetBufferCount allocate even for a single row; as the state is not dsBrowse yet, no rows are
  // read until First().
  buffer_count_ = 0;
  int count = 1;
  for (TDataSource* source : data_sources_) count = std::max(count, source->MaxBufferCount());
  SetBufferCount(count);
}

void TDataSet::CloseCursor() {
  // Also runs after a failed open, so it must cope with a window that was never filled.
  buffers_.clear();
  buffer_count_ = 0;
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = eof_ = true;
  modified_ = false;
  InternalClose();
}

void TDataSet::SetState(TDataSetState state) {
  // Setting the same state again sends nothing and keeps modified_; a real change clears it.
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
  // Swaps the state without an event and without touching modified_. The caller must hand the
  // returned state to RestoreState, on a throw as well.
  const TDataSetState old = state_;
  state_ = state;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) { state_ = state; }

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(msg::kDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDatabaseError(msg::kDataSetOpen);
}

// ---- The window of buffers ----

void TDataSet::SetBufferCount(int count) {
  if (count < 1) count = 1;
  if (count == buffer_count_) return;
  // During an edit the buffers stay, as the row being edited lives in one of them.
  if (count < buffer_count_ && state_ != TDataSetState::dsBrowse && Active() && buffer_count_ > 0)
    return;  // shrink later, when browsing again
  // The window is buffer_count_ buffers plus one spare at the end, into which rows are read when
  // the window is full.
  const size_t size = RecordBufferSize();
  const bool browsing = state_ == TDataSetState::dsBrowse && buffer_count_ > 0;
  if (count > buffer_count_) {
    // New buffers go after the spare one; the spare moves to the end.
    while (static_cast<int>(buffers_.size()) < count + 1) buffers_.emplace_back(size, 0);
    buffer_count_ = count;
    if (browsing) {
      // Fills the added room with following rows first, then with earlier ones. An earlier row
      // goes in front, so active_record_ rises with it to stay on the same row.
      int added = GetNextRecords();
      while (record_count_ < buffer_count_ && GetPriorRecord()) {
        ++active_record_;
        ++added;
      }
      if (added > 0) DataEvent(TDataEvent::deDataSetChange, 0);
    }
  } else {
    // Keep the current row inside the smaller window.
    if (active_record_ >= count) {
      // Drops rows from the top until the active one is the last kept: active 4 with count 3 gives
      // drop 2, so rows 2 to 4 remain and the active row becomes 2.
      const int drop = active_record_ - count + 1;
      std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.begin() + record_count_);
      active_record_ -= drop;
      record_count_ -= drop;
    }
    record_count_ = std::min(record_count_, count);
    buffers_.resize(static_cast<size_t>(count) + 1);
    buffer_count_ = count;
    // -1 means the cursor matches no known row of the window, so the next read or UpdateCursorPos
    // positions it again.
    current_record_ = -1;
  }
}

void TDataSet::LinkBufferCountChanged() {
  if (!Active()) return;
  int count = 1;
  for (TDataSource* source : data_sources_) count = std::max(count, source->MaxBufferCount());
  SetBufferCount(count);
}

void TDataSet::ClearBuffers() {
  // Empties the window by its counters alone; the buffers stay allocated for the next reads.
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  bof_ = eof_ = true;
}

uint8_t* TDataSet::ActiveBuffer() {
  if (!Active() || record_count_ == 0 || buffers_.empty()) return nullptr;
  return buffers_[static_cast<size_t>(active_record_)].data();
}

void TDataSet::SetWindowActiveRow(int row) {
  // Changes neither the cursor nor the controls. Row 0 is accepted for an empty window too; other
  // rows outside it are ignored.
  if (row >= 0 && row < std::max(record_count_, 1)) active_record_ = row;
}

void TDataSet::UpdateCursorPos() {
  // Reading ahead or scrolling inside the window leaves the storage cursor on another row than the
  // active one. It is moved here, when an operation needs it.
  if (record_count_ > 0 && current_record_ != active_record_) {
    InternalSetToRecord(ActiveBuffer());
    current_record_ = active_record_;
  }
}

bool TDataSet::GetNextRecord() {
  // gmNext continues from the cursor, so that must stand on the window's last row. With an empty
  // window it continues from where the caller put the cursor.
  if (record_count_ > 0 && current_record_ != record_count_ - 1) {
    InternalSetToRecord(buffers_[static_cast<size_t>(record_count_ - 1)].data());
  }
  // A window with room takes the row into its first unused buffer, a full one into the spare. If
  // the read fails, the rows of the window are untouched.
  const int target = record_count_ < buffer_count_ ? record_count_ : buffer_count_;
  const TGetResult r = GetRecord(buffers_[static_cast<size_t>(target)].data(), TGetMode::gmNext);
  if (r != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  GetCalcFields(buffers_[static_cast<size_t>(target)].data());
  if (record_count_ < buffer_count_) {
    ++record_count_;
  } else {
    // With 3 rows, A B C and the new D in the spare become B C D with A as the spare.
    // active_record_ keeps its index and so means the next row; MoveBy relies on that.
    std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.begin() + buffer_count_ + 1);
  }
  current_record_ = record_count_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  // As in GetNextRecord, but the cursor must stand on the window's first row.
  if (record_count_ > 0 && current_record_ != 0) InternalSetToRecord(buffers_[0].data());
  uint8_t* spare = buffers_[static_cast<size_t>(buffer_count_)].data();
  const TGetResult r = GetRecord(spare, TGetMode::gmPrior);
  if (r != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  GetCalcFields(spare);
  // Brings the spare to the front: A B C with Z in the spare becomes Z A B, and C is the new
  // spare. active_record_ is left alone: callers that want to stay on the same row add 1.
  std::rotate(buffers_.begin(), buffers_.begin() + buffer_count_,
              buffers_.begin() + buffer_count_ + 1);
  if (record_count_ < buffer_count_) ++record_count_;
  current_record_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int n = 0;
  while (record_count_ < buffer_count_ && GetNextRecord()) ++n;
  return n;
}

void TDataSet::Resync() {
  // The cursor must already stand on the wanted row. The window is rebuilt around it, keeping the
  // row at its former height in the window if enough earlier rows exist.
  const int old_active = active_record_;
  uint8_t* first = buffers_[0].data();
  // Fails when the row under the cursor can't be read any more, for example after a delete; a
  // neighbour then takes its place.
  bool found = GetRecord(first, TGetMode::gmCurrent) == TGetResult::grOK;
  if (!found) {
    // Forward from the current row, then backward from it (not from the end the forward
    // search reached): each row is read once.
    const TBookmark start = CursorBookmark();
    found = GetRecord(first, TGetMode::gmNext) == TGetResult::grOK;
    if (!found) {
      if (!start.empty()) InternalGotoBookmark(start);
      found = GetRecord(first, TGetMode::gmPrior) == TGetResult::grOK;
    }
  }
  if (!found) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange, 0);
    return;
  }
  GetCalcFields(first);
  FillAroundFirstRow(old_active);
}

void TDataSet::ResyncFromFetchedRow() {
  const int old_active = active_record_;
  // For a caller that has already read the row into buffers_[0] and left the cursor on it, so it
  // is not read again.
  GetCalcFields(buffers_[0].data());
  FillAroundFirstRow(old_active);
}

void TDataSet::FillAroundFirstRow(int old_active) {
  record_count_ = 1;
  current_record_ = 0;
  active_record_ = 0;
  bof_ = eof_ = false;
  // With 5 buffers and old_active 2, two earlier rows are read, then two later ones. If just one
  // later row exists, the last loop reads a third earlier row and active_record_ ends at 3.
  for (int i = 0; i < std::min(old_active, buffer_count_ - 1); ++i) {
    if (!GetPriorRecord()) break;
    ++active_record_;
  }
  GetNextRecords();
  while (record_count_ < buffer_count_ && GetPriorRecord()) ++active_record_;
  DataEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::GetCalcFields(uint8_t* buffer) {
  if (!OnCalcFields) return;
  // Saved and restored instead of cleared, so that a nested calculation returns to the outer
  // buffer.
  uint8_t* saved_buffer = calc_buffer_;
  calc_buffer_ = buffer;
  // In this state SetFieldDataFor accepts writes without an edit and to read-only fields, which is
  // how the handler stores its results.
  const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  try {
    ClearCalcFields(buffer);
    OnCalcFields(*this);
  } catch (...) {
    RestoreState(saved);
    calc_buffer_ = saved_buffer;
    throw;
  }
  RestoreState(saved);
  calc_buffer_ = saved_buffer;
}

// ---- Moves ----

bool TDataSet::IsEmpty() const { return record_count_ == 0 && state_ != TDataSetState::dsInsert; }

void TDataSet::DoBeforeScroll() { Fire(BeforeScroll, *this); }
void TDataSet::DoAfterScroll() { Fire(AfterScroll, *this); }

void TDataSet::First() {
  // A pending edit is posted or cancelled before its buffer is dropped. If that raises, the
  // dataset has not moved.
  CheckBrowseMode();
  DoBeforeScroll();
  // With record_count_ at 0, GetNextRecord does not reposition the cursor and so reads on from
  // where InternalFirst put it.
  ClearBuffers();
  InternalFirst();
  GetNextRecords();
  bof_ = true;
  eof_ = record_count_ == 0;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalLast();
  // Each row read goes in front of those already there, so the last row of the data ends at the
  // bottom of the window.
  while (record_count_ < buffer_count_ && GetPriorRecord()) {
  }
  active_record_ = record_count_ > 0 ? record_count_ - 1 : 0;
  eof_ = true;
  bof_ = record_count_ == 0;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  // The rows really moved, negative when going back; fewer than asked for when an end is reached.
  int moved = 0;
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    DoBeforeScroll();
    // A flag comes back when a read fails at that end, not on merely reaching the first or last
    // row.
    bof_ = eof_ = false;
    int shift = 0;
    while (distance > 0) {
      if (active_record_ < record_count_ - 1) {
        ++active_record_;
      } else if (GetNextRecord()) {
        // If the window was full it slid and the same index now holds the next row. Otherwise the
        // window grew by one and the index has to follow.
        if (record_count_ == buffer_count_ && active_record_ == record_count_ - 1) {
          ++shift;  // the window moved by one row
        } else {
          ++active_record_;
        }
      } else {
        eof_ = true;
        break;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (active_record_ > 0) {
        --active_record_;
      } else if (GetPriorRecord()) {
        --shift;
      } else {
        bof_ = true;
        break;
      }
      ++distance;
      --moved;
    }
    // In a full window of 3 with active row 1, MoveBy(3) takes one step inside the window and
    // slides it twice: shift is 2 and the result 3.
    DataEvent(TDataEvent::deDataSetScroll, shift);
    DoAfterScroll();
  }
  return moved;
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeScroll();
  if (record_count_ > 0) {
    // Set without comparing positions, so that Resync reads the active row again and not the one
    // last fetched.
    InternalSetToRecord(ActiveBuffer());
    current_record_ = active_record_;
  }
  InternalRefresh();
  Resync();
  DoAfterScroll();
}

int TDataSet::RecNo() {
  CheckActive();
  if (record_count_ == 0) return -1;
  // The number comes from the storage cursor, which may stand on another row after reads.
  UpdateCursorPos();
  return GetRecNo();
}

void TDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetRecNoTo(value);
  // The cursor left the window's rows, so none of them may count as its position. Resync then
  // fills the window from the new place.
  current_record_ = -1;
  Resync();
  DoAfterScroll();
}

int TDataSet::RecordCount() {
  if (!Active()) return 0;
  return GetRecordCount();
}

// ---- Editing ----

bool TDataSet::CanModify() { return Active() && StorageCanModify(); }

void TDataSet::CheckCanModify() {
  if (!StorageCanModify()) throw EDatabaseError(msg::kDataSetReadOnly);
}

void TDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert, *this);
  DoBeforeScroll();
  UpdateCursorPos();  // the cursor stays on the row that was current
  // The new row takes the active row's place, and that row and those below it move down.
  const int idx = record_count_ == 0 ? 0 : active_record_;
  TBookmark before;
  const bool empty = record_count_ == 0;
  if (!empty) before = GetBookmarkData(buffers_[static_cast<size_t>(idx)].data());
  if (record_count_ < buffer_count_) {
    // Room left: the first unused buffer is moved up to idx.
    std::rotate(buffers_.begin() + idx, buffers_.begin() + record_count_,
                buffers_.begin() + record_count_ + 1);
    ++record_count_;
  } else {
    // A full window gives up its last row for the new one: A B C with B active becomes A, new, B.
    // The spare is not touched.
    std::rotate(buffers_.begin() + idx, buffers_.begin() + buffer_count_ - 1,
                buffers_.begin() + buffer_count_);
  }
  // The row the cursor stands on moved down with the others; if it was pushed out of the window,
  // its position counts as unknown.
  if (current_record_ >= idx) {
    ++current_record_;
    if (current_record_ >= record_count_) current_record_ = -1;
  }
  active_record_ = idx;
  uint8_t* buffer = buffers_[static_cast<size_t>(idx)].data();
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  // The new row carries the bookmark of the row it was inserted at. Its flag is not bfCurrent, so
  // GetBookmark returns an empty bookmark for it.
  SetBookmarkData(buffer, before);
  SetBookmarkFlag(buffer, empty ? TBookmarkFlag::bfBOF : TBookmarkFlag::bfInserted);
  bof_ = eof_ = false;
  // Before OnNewRecord, because setting field values is refused outside an edit state.
  SetState(TDataSetState::dsInsert);
  if (OnNewRecord) {
    OnNewRecord(*this);
  }
  // Values set by OnNewRecord do not count as changes: a new row the user never touched is
  // cancelled by CheckBrowseMode, not posted.
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange, 0);
  Fire(AfterInsert, *this);
  DoAfterScroll();
}

void TDataSet::Edit() {
  if (IsEditState(state_)) return;
  CheckActive();
  // With no row to edit, editing starts a new one.
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit, *this);
  // The storage works on the row under its cursor, so that must be the active row before
  // InternalEdit. Calculated fields follow, as they depend on the row's values.
  UpdateCursorPos();
  InternalEdit();
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange, 0);
  Fire(AfterEdit, *this);
}

void TDataSet::UpdateRecord() {
  if (!IsEditState(state_)) throw EDatabaseError(msg::kNotEditing);
  // The links write their pending edits into the fields, which may set modified_ through the field
  // change events.
  DataEvent(TDataEvent::deUpdateRecord, 0);
}

void TDataSet::CheckRequiredFields() {
  for (const auto& field : fields_) {
    // A read-only field is passed over, as the user could not fill it in.
    if (field->Required() && !field->ReadOnly() && field->IsNull())
      throw EDatabaseError(FormatMessage(msg::kFieldRequired, field->FieldName()));
  }
}

void TDataSet::Post() {
  // First of all, so that BeforePost and the required check see what the controls hold. A throw in
  // any step up to InternalPost leaves the state as it is, and the user can correct the row and
  // post again.
  UpdateRecord();
  Fire(BeforePost, *this);
  CheckRequiredFields();
  UpdateCursorPos();
  InternalPost();
  SetState(TDataSetState::dsBrowse);
  // Reads the window again from the cursor, as the stored row may now have other neighbours.
  Resync();
  Fire(AfterPost, *this);
  PostFinished();
}

void TDataSet::Cancel() {
  if (!IsEditState(state_)) return;
  Fire(BeforeCancel, *this);
  const bool was_insert = state_ == TDataSetState::dsInsert;
  // A cancelled edit returns to the active row. For an insert that row was never stored, so the
  // cursor is left alone.
  if (!was_insert) UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  // After an insert the cursor is still on the row that was current before it.
  Resync();
  Fire(AfterCancel, *this);
}

void TDataSet::Delete() {
  CheckActive();
  // A row not yet posted has nothing to delete in the storage; dropping it is enough.
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (record_count_ == 0) throw EDatabaseError(msg::kDataSetEmpty);
  // Just the event, not CheckBrowseMode(): an edit of the row is not posted, since the row is
  // about to go.
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  CheckCanModify();
  Fire(BeforeDelete, *this);
  DoBeforeScroll();
  UpdateCursorPos();
  InternalDelete();
  SetState(TDataSetState::dsBrowse);
  // If the deleted row can't be read, the next one becomes current, or the previous one when there
  // is none after it.
  Resync();
  Fire(AfterDelete, *this);
  DoAfterScroll();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  if (IsEditState(state_)) {
    // Must come before the test: modified_ may be set only now, when the controls write their
    // pending text. An edit that changed nothing is cancelled and so writes no row.
    UpdateRecord();
    if (modified_) {
      Post();
    } else {
      Cancel();
    }
  }
}

// ---- Fields ----

void TDataSet::CreateFields() {
  // Existing fields are kept, so pointers to them stay valid until DestroyFields.
  if (!fields_.empty()) return;
  for (const TFieldDef& def : field_defs_) {
    auto field = std::make_unique<TField>(this, def);
    field->SetIndex(static_cast<int>(fields_.size()));
    if (def.read_only) field->SetReadOnly(true);
    if (def.hidden) field->SetVisible(false);
    fields_.push_back(std::move(field));
  }
}

void TDataSet::DestroyFields() { fields_.clear(); }

TField* TDataSet::FindField(const std::string& name) const {
  // Names match whatever their case. The result is owned by the dataset.
  const std::string wanted = Upper(name);
  for (const auto& field : fields_)
    if (Upper(field->FieldName()) == wanted) return field.get();
  return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (!field) throw EDatabaseError(FormatMessage(msg::kFieldNotFound, name));
  return field;
}

bool TDataSet::GetFieldDataFor(const TField* field, void* dest) {
  if (!Active()) return false;
  return GetFieldData(field, dest);
}

void TDataSet::SetFieldDataFor(TField* field, const void* src) {
  // Calculation, filter and new-value states write without an edit and even to read-only fields;
  // elsewhere the dataset must be in edit or insert state.
  if (state_ != TDataSetState::dsCalcFields && state_ != TDataSetState::dsFilter &&
      state_ != TDataSetState::dsNewValue) {
    if (!IsEditState(state_)) throw EDatabaseError(msg::kNotEditing);
    if (field->ReadOnly())
      throw EDatabaseError(FormatMessage(msg::kFieldReadOnly, field->FieldName()));
  }
  SetFieldData(field, src);
}

std::string TDataSet::Translate(const std::string& text, bool /*to_storage*/) { return text; }

TBlobStreamHolder TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  CheckActive();
  // Reading needs just an open dataset; a stream that may write needs an edit state, or
  // dsNewValue.
  if (mode != TBlobStreamMode::bmRead && !IsEditState(state_) &&
      state_ != TDataSetState::dsNewValue)
    throw EDatabaseError(msg::kNotEditing);
  return TBlobStreamHolder(OpenBlobStream(field, mode));
}

TBlobStream* TDataSet::OpenBlobStream(TField* /*field*/, TBlobStreamMode /*mode*/) {
  return nullptr;
}

// ---- Controls off and on ----

void TDataSet::DisableControls() {
  // Calls nest. The state at the outermost one is kept, so that EnableControls can tell whether it
  // changed meanwhile.
  if (disable_count_ == 0) disable_state_ = state_;
  ++disable_count_;
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  // Events in between were dropped, not queued. The last call makes up for them with a state event
  // if the state differs, and one full row change unless the dataset was closed before and still
  // is.
  if (--disable_count_ > 0) return;
  if (state_ != disable_state_) DataEvent(TDataEvent::deUpdateState, 0);
  if (Active() || disable_state_ != TDataSetState::dsInactive)
    DataEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::AttachDataSource(TDataSource* source) {
  if (std::find(data_sources_.begin(), data_sources_.end(), source) == data_sources_.end())
    data_sources_.push_back(source);
  // The new source's links may show more rows than are buffered.
  LinkBufferCountChanged();
}

void TDataSet::DetachDataSource(TDataSource* source) {
  data_sources_.erase(std::remove(data_sources_.begin(), data_sources_.end(), source),
                      data_sources_.end());
  LinkBufferCountChanged();
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  // Done even with the controls off, so edits made by code in that time still mark the row as
  // modified and run the field's OnChange.
  if (event == TDataEvent::deFieldChange) {
    if (IsEditState(state_)) modified_ = true;
    TField* field = reinterpret_cast<TField*>(info);
    if (field && field->OnChange) field->OnChange(*field);
  }
  if (disable_count_ > 0) return;
  // A handler may attach or detach sources during the loop, which would upset iteration over
  // data_sources_ itself.
  for (TDataSource* source : std::vector<TDataSource*>(data_sources_)) {
    source->DataEvent(event, info);
  }
}

// ---- Bookmarks ----

TBookmark TDataSet::GetBookmark() {
  if (!Active() || record_count_ == 0) return {};
  uint8_t* buffer = ActiveBuffer();
  // A newly inserted row has no place in the storage yet, so it gives an empty bookmark.
  if (GetBookmarkFlag(buffer) != TBookmarkFlag::bfCurrent) return {};
  return GetBookmarkData(buffer);
}

bool TDataSet::BookmarkAvailable(const TBookmark& bookmark) { return !bookmark.empty(); }

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
  return Active() && !bookmark.empty() && BookmarkAvailable(bookmark);
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  current_record_ = -1;
  Resync();
  DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() && b.empty()) return 0;
  // An empty bookmark sorts after a real one, and two empty ones are equal.
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  return CompareBookmarkData(a, b);
}

// ---- Locate ----

bool TDataSet::Locate(const std::string& key_fields, const std::vector<TVariant>& values,
                      TLocateOptions options) {
  CheckActive();
  DoBeforeScroll();
  // Edit mode is left while the controls are still on, so that they write their pending
  // edits into the row first (with the controls off they would be told nothing and their
  // text would be lost).
  CheckBrowseMode();
  DisableControls();
  bool found = false;
  try {
    // The place to return to when nothing matches; empty if there is no stored current row.
    TBookmark start = GetBookmark();
    std::vector<TField*> fields;
    size_t at = 0;
    // For "A; B" the first pass takes "A" and sets at to 2, the second takes "B" and sets at to 5,
    // past the length 4, which ends the loop. Empty names are skipped, unknown ones raise.
    while (at <= key_fields.size()) {
      size_t next = key_fields.find(';', at);
      if (next == std::string::npos) next = key_fields.size();
      std::string name = key_fields.substr(at, next - at);
      while (!name.empty() && name.front() == ' ') name.erase(name.begin());
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (!name.empty()) fields.push_back(FieldByName(name));
      at = next + 1;
    }
    found = LocateRecord(fields, values, options);
    if (!found) {
      // The search emptied the window and moved the cursor, so the window is rebuilt at the old
      // row, or at the first one without a bookmark.
      if (start.empty()) {
        InternalFirst();
      } else {
        InternalGotoBookmark(start);
      }
      current_record_ = -1;
      Resync();
    }
  } catch (...) {
    // The counterpart of DisableControls must run on a throw too, or the controls would stay off.
    EnableControls();
    throw;
  }
  EnableControls();
  if (found) DoAfterScroll();
  return found;
}

bool TDataSet::MatchesValue(TField* field, const TVariant& value, bool last_field,
                            TLocateOptions options) {
  if (field->DataType() != TFieldType::ftString && !field->IsBlob()) {
    const TVariant have = field->AsVariant();
    // Null equals null and nothing else. Text fields don't come here: for them a null value is
    // compared as empty text.
    if (std::holds_alternative<std::monostate>(value) ||
        std::holds_alternative<std::monostate>(have))
      return std::holds_alternative<std::monostate>(value) &&
             std::holds_alternative<std::monostate>(have);
    auto as_number = [](const TVariant& v, double* out) {
      if (auto* d = std::get_if<double>(&v)) return *out = *d, true;
      if (auto* i = std::get_if<int64_t>(&v)) return *out = static_cast<double>(*i), true;
      if (auto* b = std::get_if<bool>(&v)) return *out = *b ? 1.0 : 0.0, true;
      if (auto* s = std::get_if<std::string>(&v)) {
        // Text is tried with the user's decimal separator, then with a point, so with a comma as
        // separator both "1,5" and "1.5" can match 1.5.
        return TryParseFloat(*s, DecimalSeparator(), out) || TryParseFloat(*s, '.', out);
      }
      return false;
    };
    if (field->DataType() == TFieldType::ftDate || field->DataType() == TFieldType::ftDateTime) {
      // A date given as text is compared with the field's display text, so it must be written in
      // that same format.
      if (auto* s = std::get_if<std::string>(&value)) return field->Text() == *s;
    }
    double a, b;
    // A value that can't be read as a number is no match, not an error.
    if (!as_number(have, &a) || !as_number(value, &b)) return false;
    return a == b;
  }
  std::string v;
  if (auto* s = std::get_if<std::string>(&value)) {
    v = *s;
  } else if (auto* d = std::get_if<double>(&value)) {
    v = FormatGeneral(*d);
  } else if (auto* i = std::get_if<int64_t>(&value)) {
    v = std::to_string(*i);
  } else if (auto* b = std::get_if<bool>(&value)) {
    v = *b ? "True" : "False";
  }
  const std::string f = field->AsString();
  const bool ci = options & loCaseInsensitive;
  // Without case: the locale's comparison that ignores case (accents still count), the one
  // the filters use; a field read untranslated holds the storage's code page.
  const int page = field->Transliterate() ? 0 : StorageCodePage();
  auto equal = [ci, page](const std::string& x, const std::string& y) {
    return ci ? CompareLocaleText(x, y, true, page) == 0 : x == y;
  };
  if (equal(f, v)) return true;
  // A partial key applies to the last field alone, the earlier ones must match in full: "Sm" finds
  // "Smith" by comparing its first 2 characters. An empty key matches any longer text.
  if (last_field && (options & loPartialKey) && v.size() < f.size()) {
    if (v.empty()) return true;
    return equal(f.substr(0, v.size()), v);
  }
  return false;
}

bool TDataSet::LocateRecord(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                            TLocateOptions options) {
  if (fields.empty()) return false;
  // One value for each field is needed; another number finds nothing instead of raising.
  if (!(values.size() == fields.size() || (values.size() == 1 && fields.size() == 1))) return false;
  ClearBuffers();
  InternalFirst();
  // Walk the rows with a one-row window, so that the fields read the row under test.
  uint8_t* row = buffers_[0].data();
  while (GetRecord(row, TGetMode::gmNext) == TGetResult::grOK) {
    GetCalcFields(row);
    // Makes the row just read the active one, so that the fields take their values from it.
    record_count_ = 1;
    active_record_ = 0;
    current_record_ = 0;
    bool all = true;
    for (size_t i = 0; i < fields.size() && all; ++i) {
      all = MatchesValue(fields[i], values.size() == 1 ? values[0] : values[i],
                         i + 1 == fields.size(), options);
    }
    if (all) {
      // active_record_ is 0 here, so the found row goes to the top of the window, lower only when
      // too few rows follow it.
      ResyncFromFetchedRow();  // the row just read and tested is the first of the window
      return true;
    }
  }
  // Leaves the window empty; Locate puts the cursor back and fills it again.
  record_count_ = 0;
  current_record_ = -1;
  return false;
}

}  // namespace dbf

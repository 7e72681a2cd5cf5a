// The record-set framework: a dataset over a storage back end, its states, its window of
// record buffers, its moves, its edits and the notifications to its data sources.
//
// States and the function behind each transition:
//
//                 Open()                           Edit()
//   dsInactive ----------> dsBrowse ----------------------------------> dsEdit
//       ^                   |  ^  ^          Post() / Cancel()            |
//       |      Close()      |  |  +---------------------------------------+
//       +-------------------+  |            Post() / Cancel()
//       (from any state,       +------------------------------------- dsInsert
//        edits abandoned)          Insert(), or Edit() on an empty dataset  ^
//                                                                           |
//   Delete(): dsBrowse/dsEdit -> (InternalDelete) -> dsBrowse; in dsInsert it is Cancel().
//   Moves, Refresh(), Locate() and a new Insert()/Edit() first leave dsEdit/dsInsert with
//   CheckBrowseMode(): pending control edits are written (UpdateRecord), then Post() when
//   the row is modified, else Cancel().
//
//   Transient states, entered with SetTempState() and left with RestoreState(), never
//   announced to the links: dsCalcFields while a fetched row's calculated fields are
//   computed (GetCalcFields), dsFilter while the back end tests a row against its filter,
//   dsNewValue while a back end writes values that are not the user's.
//
// The window: buffers_[0 .. record_count_-1] hold consecutive rows in the dataset's order;
// active_record_ is the current row; current_record_ the buffer the back end's cursor is on
// (-1 when unknown). buffers_[buffer_count_] is the spare buffer fetches go into before the
// window shifts. The window is as large as the largest BufferCount of the attached links.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbf/recordset/field.h"

namespace dbf {

class TDataSource;

enum class TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsCalcFields,
  dsFilter,
  dsNewValue
};

// What the data links are told.
enum class TDataEvent {
  deFieldChange,      // one field of the current row changed (info: the field)
  deRecordChange,     // the current row changed as a whole (edit start: re-read from storage)
  deDataSetChange,    // the rows changed: open, close, refresh, post, cancel, first, last
  deDataSetScroll,    // the current row moved (info: how far the window shifted)
  deLayoutChange,     // the field list changed
  deUpdateRecord,     // write pending control edits into the row (before a post)
  deUpdateState,      // the state changed
  deCheckBrowseMode,  // leave edit mode (a control ends its own editing)
  deFocusControl,     // focus the control of a field (info: the field)
};

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
enum class TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// A saved position: the back end's bookmark bytes; empty means no bookmark.
using TBookmark = std::vector<uint8_t>;

class TDataSet {
 public:
  TDataSet();
  // Derived classes close the dataset in their own destructor (the storage is theirs).
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // Open and close. Opening an open dataset or closing a closed one does nothing.
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }

  // The current row and the moves.
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const;
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  void Refresh();
  int RecNo();
  void SetRecNo(int value);
  int RecordCount();

  // Editing.
  bool CanModify();
  bool Modified() const { return modified_; }
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();
  void UpdateRecord();

  // Fields, found by name without regard to case.
  const std::vector<TFieldDef>& FieldDefs() const { return field_defs_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const { return fields_[static_cast<size_t>(index)].get(); }
  TField* FindField(const std::string& name) const;
  TField* FieldByName(const std::string& name) const;  // "Champ '%s' non trouvé"

  // Controls off and on, nesting; the final switch-on announces one row change.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }

  // Bookmarks.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  int CompareBookmarks(const TBookmark& a, const TBookmark& b);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  bool BookmarkValid(const TBookmark& bookmark);

  // The first row in the dataset's order whose key fields (names separated by ";") match
  // the values (one value, or one per key field). Found: it becomes current.
  virtual bool Locate(const std::string& key_fields, const std::vector<TVariant>& values,
                      TLocateOptions options);

  // Memo content: a stream on the field's content in the active row (see TBlobStream).
  TBlobStreamHolder CreateBlobStream(TField* field, TBlobStreamMode mode);

  // Events.
  std::function<void(TDataSet&)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  std::function<void(TDataSet&)> BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  std::function<void(TDataSet&)> BeforePost, AfterPost, BeforeCancel, AfterCancel;
  std::function<void(TDataSet&)> BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  std::function<void(TDataSet&)> OnNewRecord, OnCalcFields;
  std::function<void(TDataSet&, bool& accept)> OnFilterRecord;

  // The window as seen by data links (a grid reads rows 0 .. WindowRowCount()-1).
  int WindowRowCount() const { return record_count_; }
  int WindowActiveRow() const { return active_record_; }
  int WindowSize() const { return buffer_count_; }

  // Framework plumbing for data sources, data links and field objects.
  void AttachDataSource(TDataSource* source);
  void DetachDataSource(TDataSource* source);
  void LinkBufferCountChanged();
  void SetWindowActiveRow(int row);  // for links that paint several rows
  void DataEvent(TDataEvent event, intptr_t info);
  bool GetFieldDataFor(const TField* field, void* dest);
  void SetFieldDataFor(TField* field, const void* src);
  virtual std::string Translate(const std::string& text, bool to_storage);
  // The code page Translate stores the program's (ANSI) text in, so that a caller can tell
  // which characters the storage cannot hold; 0 when text is stored as it is given.
  virtual int StorageCodePage() { return 0; }

 protected:
  // ---- The storage back end ----
  // Opens the storage and fills the field definitions (InitFieldDefs); may throw EAbort for
  // a silent abort.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual size_t RecordBufferSize() = 0;
  virtual TGetResult GetRecord(uint8_t* buffer, TGetMode mode) = 0;
  virtual void InternalFirst() = 0;  // cursor before the first row
  virtual void InternalLast() = 0;   // cursor after the last row
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  // The bookmark of the cursor's own position (empty when the storage cannot tell): the
  // window refill returns there after a fruitless forward search, so that its backward search
  // reads only the rows before that position.
  virtual TBookmark CursorBookmark() { return {}; }
  virtual void InternalSetToRecord(uint8_t* buffer) = 0;  // inserted buffers are ignored
  virtual TBookmark GetBookmarkData(const uint8_t* buffer) = 0;
  virtual void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) = 0;
  virtual void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) = 0;
  virtual int CompareBookmarkData(const TBookmark& a, const TBookmark& b) = 0;
  virtual bool BookmarkAvailable(const TBookmark& bookmark);
  virtual int GetRecNo() { return -1; }
  virtual void SetRecNoTo(int /*value*/) {}
  virtual int GetRecordCount() { return -1; }
  virtual bool GetFieldData(const TField* field, void* dest) = 0;
  virtual void SetFieldData(TField* field, const void* src) = 0;
  virtual bool StorageCanModify() { return true; }
  virtual void InternalInitRecord(uint8_t* buffer) = 0;
  virtual void InternalEdit() {}
  virtual void InternalPost() = 0;
  // Called at the very end of a post that stored its row (after AfterPost): a storage that
  // has something to say about a stored row says it here (by raising its error).
  virtual void PostFinished() {}
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() {}
  virtual TBlobStream* OpenBlobStream(TField* field, TBlobStreamMode mode);
  virtual void ClearCalcFields(uint8_t* /*buffer*/) {}
  // The sequential path of locate: positions on the found row and re-reads the window.
  virtual bool LocateRecord(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                            TLocateOptions options);

  // ---- Helpers for back ends ----
  std::vector<TFieldDef>& MutableFieldDefs() { return field_defs_; }
  void CreateFields();  // one field object per definition, when none exist
  void DestroyFields();
  uint8_t* ActiveBuffer();  // the current row's buffer; nullptr when there is none
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void GetCalcFields(uint8_t* buffer);
  uint8_t* CalcBuffer() const { return calc_buffer_; }
  // Re-reads the window from the cursor's row (else the next, else the previous one).
  void Resync();
  // The same when the first buffer already holds the cursor's row, fetched by the caller in
  // the same operation (a search that has just read and tested it): that row is not read
  // again, the rest of the window is.
  void ResyncFromFetchedRow();
  void ClearBuffers();
  void UpdateCursorPos();
  void CursorPosChanged() { current_record_ = -1; }
  void CheckActive() const;
  // For a back end's own search: the first buffer of the window, and the window made of
  // that one row (fields then read it).
  uint8_t* RowWindowBuffer0() { return buffers_[0].data(); }
  void ActivateSingleRow() {
    record_count_ = 1;
    active_record_ = 0;
    current_record_ = 0;
  }
  void CheckInactive() const;
  bool MatchesValue(TField* field, const TVariant& value, bool last_field, TLocateOptions options);

 private:
  // The window filled around the row the first buffer holds: earlier rows as many as stood
  // before the active one (old_active), then the following ones, then earlier ones again.
  void FillAroundFirstRow(int old_active);
  void OpenCursor();
  void CloseCursor();
  void SetState(TDataSetState state);
  void SetBufferCount(int count);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  void CheckCanModify();
  void CheckRequiredFields();
  void DoBeforeScroll();
  void DoAfterScroll();
  static void Fire(const std::function<void(TDataSet&)>& handler, TDataSet& ds) {
    if (handler) handler(ds);
  }

  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<TFieldDef> field_defs_;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<TDataSource*> data_sources_;
  std::vector<std::vector<uint8_t>> buffers_;
  int buffer_count_ = 0;
  int record_count_ = 0;
  int active_record_ = 0;
  int current_record_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  int disable_count_ = 0;
  TDataSetState disable_state_ = TDataSetState::dsInactive;
  uint8_t* calc_buffer_ = nullptr;
  bool in_open_ = false;
};

}  // namespace dbf

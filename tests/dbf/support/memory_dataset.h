// A dataset over rows held in memory: the framework's test back end.
#pragma once

#include <string>
#include <vector>

#include "dbf/recordset/dataset.h"

namespace dbf::testing {

// Rows are stored as images: byte 0 the deletion flag (' ' or '*'), then one slot per field:
// a presence byte followed by the native form of the value (memo fields: a 32-bit number of
// a text in the memo list). Record buffers: 32-bit bookmark, 8-bit flag, then the image.
class TMemoryDataset : public TDataSet {
 public:
  explicit TMemoryDataset(std::vector<TFieldDef> defs);
  ~TMemoryDataset() override;

  bool ReadOnly = false;
  bool ShowDeleted = false;
  bool Filtered = false;

  // Storage seen from outside (what a second process would see in a file).
  int StoredCount() const { return static_cast<int>(records_.size()); }
  bool StoredDeleted(int recno) const { return records_[static_cast<size_t>(recno - 1)][0] == '*'; }
  // Appends a row directly to the storage, bypassing the dataset (texts per field).
  void StoreRow(const std::vector<std::string>& texts);
  int memo_loads = 0;
  int posts = 0;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override {}
  size_t RecordBufferSize() override;
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode) override;
  void InternalFirst() override { position_ = 0; }
  void InternalLast() override { position_ = static_cast<int>(records_.size()) + 1; }
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalSetToRecord(uint8_t* buffer) override;
  TBookmark GetBookmarkData(const uint8_t* buffer) override;
  void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  int CompareBookmarkData(const TBookmark& a, const TBookmark& b) override;
  int GetRecNo() override { return position_; }
  void SetRecNoTo(int value) override { position_ = value; }
  int GetRecordCount() override { return static_cast<int>(records_.size()); }
  bool GetFieldData(const TField* field, void* dest) override;
  void SetFieldData(TField* field, const void* src) override;
  bool StorageCanModify() override { return !ReadOnly; }
  void InternalInitRecord(uint8_t* buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override { editing_ = -1; }
  void InternalDelete() override;
  TBlobStream* OpenBlobStream(TField* field, TBlobStreamMode mode) override;

 private:
  friend class MemoryBlob;
  size_t SlotOffset(int field_index) const { return offsets_[static_cast<size_t>(field_index)]; }
  uint8_t* RowBuffer();

  std::vector<TFieldDef> defs_;
  std::vector<size_t> offsets_;
  size_t record_size_ = 0;
  std::vector<std::vector<uint8_t>> records_;
  std::vector<std::string> memos_;
  int position_ = 0;
  int editing_ = -1;
  uint8_t* filter_buffer_ = nullptr;
};

}  // namespace dbf::testing

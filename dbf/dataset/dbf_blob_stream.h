// TDbfBlobStream: the text of one memo field of the dataset's current row, in memory.
#pragma once

#include <cstdint>

#include "dbf/recordset/field.h"

namespace dbf {

class TDbfDataset;

// Held by the dataset in its per-field slot for as long as the table is open (reference
// count 1 for that hold); each opening adds a reference and each Release removes one.
class TDbfBlobStream : public TBlobStream {
 public:
  TDbfBlobStream(TDbfDataset* dataset, TField* field) : dataset_(dataset), field_(field) {}

  void Release() override;

  TField* Field() const { return field_; }
  int32_t BlockNumber() const { return blockNumber_; }
  void SetBlockNumber(int32_t block) { blockNumber_ = block; }
  int32_t LoadedLength() const { return loadedLength_; }
  void SetLoadedLength(int32_t length) { loadedLength_ = length; }
  int References() const { return references_; }
  void AddReference() { ++references_; }
  int RemoveReference() { return --references_; }
  TBlobStreamMode Mode() const { return mode_; }
  void SetMode(TBlobStreamMode mode) { mode_ = mode; }
  bool Unsaved() const { return unsaved_; }
  void SetUnsaved(bool value) { unsaved_ = value; }

 private:
  TDbfDataset* dataset_;
  TField* field_;
  int32_t blockNumber_ = 0;
  int32_t loadedLength_ = 0;
  int references_ = 1;
  TBlobStreamMode mode_ = TBlobStreamMode::bmRead;
  bool unsaved_ = false;
};

}  // namespace dbf

// TDbfDataset's memo streams: opened by the field objects, committed at post, forgotten at
// cancel, translated in chunks of 512 bytes.
#include <algorithm>
#include <string>

#include "dbf/dataset/dbf_blob_stream.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/memo/dbase_memo_file.h"
#include "dbf/memo/memo_file.h"
#include "dbf/table/dbf_file.h"

namespace dbf {

// Keeps one shared memo stream per field slot of the dataset. Opening a stream loads or reuses the
// text of the block named in the row, committing writes unsaved streams out and puts their block
// numbers into the row, and forgetting marks loaded text as stale. The streams are reference
// counted: Release hands the stream to the dataset, which may delete it, so the caller must not
// touch it afterwards.
void TDbfBlobStream::Release() { dataset_->ReleaseStream(this); }

TBlobStream* TDbfDataset::OpenBlobStream(TField* field, TBlobStreamMode mode) {
  if (!dbfFile_ || field->FieldNo() < 1) return nullptr;
  const size_t slot = static_cast<size_t>(field->FieldNo() - 1);
  if (slot >= blobStreams_.size()) return nullptr;
  TDbfBlobStream*& stream = blobStreams_[slot];
  if (!stream) stream = new TDbfBlobStream(this, field);
  stream->AddReference();
  stream->SetMode(mode);
  // Opening for write already counts as a change: closing it with nothing written commits an empty
  // memo.
  if (mode == TBlobStreamMode::bmWrite) stream->SetUnsaved(true);
  int32_t block = 0;
  uint8_t* row = RowBuffer();
  const bool hasValue =
      row && dbfFile_->ReadFieldValue(static_cast<int>(slot), dkInteger, RecordImage(row), &block);
  if (!hasValue || block <= 0) {
    // No memo (a block number of 0 is none too: block 0 is the memo file's header).
    block = 0;
    // A new memo has no block until post, so its unsaved text lives only in the stream and a
    // reader must not clear it.
    if (!stream->Unsaved() || mode == TBlobStreamMode::bmWrite) {
      stream->Clear();
      stream->SetLoadedLength(0);
    }
  } else if (mode == TBlobStreamMode::bmWrite) {
    stream->Clear();
    stream->SetLoadedLength(0);
  } else if (block != stream->BlockNumber()) {
    // Reached only when the stream holds another block; for the same number the bytes in memory
    // are reused, edits included.
    std::string text;
    if (Memo()) Memo()->LoadMemo(block, text);
    stream->Clear();
    stream->Bytes().assign(text.begin(), text.end());
    stream->SetLoadedLength(static_cast<int32_t>(text.size()));
    if (field->Transliterate()) TranslateBytes(stream->Bytes(), false);
  }
  stream->SetBlockNumber(block);
  stream->SetPosition(0);
  return stream;
}

void TDbfDataset::ReleaseStream(TDbfBlobStream* stream) {
  const bool written = stream->Mode() != TBlobStreamMode::bmRead;
  if (stream->RemoveReference() <= 0) {
    for (auto& slot : blobStreams_)
      if (slot == stream) slot = nullptr;
    delete stream;
    return;
  }
  const TDataSetState s = State();
  if (written && s != TDataSetState::dsCalcFields && s != TDataSetState::dsFilter &&
      s != TDataSetState::dsNewValue)
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(stream->Field()));
}

void TDbfDataset::CommitMemoStreams() {
  uint8_t* row = ActiveBuffer();
  if (!row) return;
  for (size_t slot = 0; slot < blobStreams_.size(); ++slot) {
    TDbfBlobStream* stream = blobStreams_[slot];
    if (!stream || !stream->Unsaved()) continue;
    // What was written up to the position is the new text.
    stream->Truncate();
    // Translation works on a copy, so the open stream keeps the text in the dataset's own code
    // page.
    std::vector<uint8_t> bytes = stream->Bytes();
    if (stream->Field()->Transliterate()) TranslateBytes(bytes, true);
    int32_t block = stream->BlockNumber();
    TMemoFile* memo = Memo();
    if (memo) {
      memo->SaveMemo(block, stream->LoadedLength(),
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
      block = 0;
    }
    // Empty text is stored as block 0, which OpenBlobStream reads as no memo.
    if (bytes.empty()) block = 0;
    dbfFile_->WriteFieldValue(static_cast<int>(slot), dkInteger, &block, RecordImage(row));
    stream->SetBlockNumber(block);
    stream->SetLoadedLength(static_cast<int32_t>(bytes.size()));
    stream->SetUnsaved(false);
  }
}

void TDbfDataset::ForgetMemoStreams(bool keepUnsaved) {
  for (TDbfBlobStream* stream : blobStreams_) {
    if (!stream) continue;
    if (keepUnsaved && stream->Unsaved()) continue;
    stream->SetUnsaved(false);
    // Open loads only positive blocks that differ from the stream's number, so 0 forces the next
    // read to go to the file.
    stream->SetBlockNumber(0);
  }
}

TMemoFile* TDbfDataset::Memo() { return dbfFile_ ? dbfFile_->MemoFile() : nullptr; }

// Deletes the streams whatever their reference counts, so holders must have released theirs
// before.
void TDbfDataset::FreeMemoStreams() {
  for (TDbfBlobStream*& stream : blobStreams_) {
    delete stream;
    stream = nullptr;
  }
  blobStreams_.clear();
}

}  // namespace dbf

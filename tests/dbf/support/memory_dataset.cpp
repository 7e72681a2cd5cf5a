// The in-memory test back end of the record-set framework.
#include "memory_dataset.h"

#include <cstring>

#include "dbf/recordset/db_format.h"

namespace dbf::testing {

namespace {
// Keeps rows as byte images in records_ and serves them to the record-set framework through its
// overrides. GetRecord moves position_ and copies one image into a record buffer behind the
// bookmark and flag, field access then reads or writes slots in that buffer, and InternalPost
// copies the image back. position_ counts from 1, with 0 before the first row and the row count
// plus one after the last, and it doubles as the bookmark. Memo slots hold an index into memos_,
// which is only appended to.
constexpr size_t kHead = 4 + 1;  // bookmark, flag

// Copies through memcpy because slot values follow a one-byte presence mark, so their addresses
// need not be aligned for an int32_t.
int32_t LoadInt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void StoreInt(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// The leading byte is the presence mark. A memo takes 5 bytes in all, since its slot holds a
// 32-bit index and not the text.
size_t SlotSize(const TFieldDef& def) {
  return 1 + (IsBlobType(def.data_type) ? 4 : FieldDataSize(def.data_type, def.size));
}
}  // namespace

class MemoryBlob : public TBlobStream {
 public:
  MemoryBlob(TMemoryDataset* ds, TField* field, TBlobStreamMode mode)
      : ds_(ds), field_(field), mode_(mode) {}
  void Release() override {
    // A writable stream commits here, not on each write. The text goes in as a new memos_ entry
    // and only the row buffer gets the new index, so the stored image keeps pointing at the old
    // text until the row is posted.
    if (mode_ != TBlobStreamMode::bmRead) {
      uint8_t* row = ds_->RowBuffer();
      if (row) {
        const size_t at = kHead + ds_->SlotOffset(field_->Index());
        ds_->memos_.push_back(Text());
        row[at] = 1;
        StoreInt(row + at + 1, static_cast<int32_t>(ds_->memos_.size() - 1));
        ds_->DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field_));
      }
    }
    // The stream owns itself: after Release the pointer is dead.
    delete this;
  }

 private:
  TMemoryDataset* ds_;
  TField* field_;
  TBlobStreamMode mode_;
};

TMemoryDataset::TMemoryDataset(std::vector<TFieldDef> defs) : defs_(std::move(defs)) {
  // Offsets are counted from the start of the image and begin at 1, past the deletion flag. If the
  // first field is a memo, it sits at 1 and the second field at 6.
  size_t at = 1;
  for (size_t i = 0; i < defs_.size(); ++i) {
    defs_[i].field_no = static_cast<int>(i) + 1;
    offsets_.push_back(at);
    at += SlotSize(defs_[i]);
  }
  record_size_ = at;
}

// Closes here because virtual calls no longer reach this class's overrides once the base
// destructor runs.
TMemoryDataset::~TMemoryDataset() { Close(); }

void TMemoryDataset::InternalOpen() {
  MutableFieldDefs() = defs_;
  CreateFields();
  position_ = 0;
}

// Only the field objects go; records_ and memos_ stay, so a reopened dataset shows the same rows.
void TMemoryDataset::InternalClose() { DestroyFields(); }

size_t TMemoryDataset::RecordBufferSize() { return kHead + record_size_; }

// Picks the buffer that field access works on in the current state. The result may be null, and
// callers check for that.
uint8_t* TMemoryDataset::RowBuffer() {
  if (State() == TDataSetState::dsFilter) return filter_buffer_;
  if (State() == TDataSetState::dsCalcFields) return CalcBuffer();
  return ActiveBuffer();
}

// Texts match fields by position: missing ones leave their fields null and surplus ones are
// ignored. Neither position_ nor the active buffer changes.
void TMemoryDataset::StoreRow(const std::vector<std::string>& texts) {
  std::vector<uint8_t> image(record_size_, 0);
  image[0] = ' ';
  // Build the row through a scratch dataset-less conversion: text, integers and numbers.
  for (size_t i = 0; i < defs_.size() && i < texts.size(); ++i) {
    uint8_t* slot = image.data() + offsets_[i];
    const std::string& t = texts[i];
    // The presence byte stays 0, so GetFieldData reports the field as null.
    if (t.empty()) continue;
    slot[0] = 1;
    switch (defs_[i].data_type) {
      case TFieldType::ftString:
        std::memcpy(slot + 1, t.data(), std::min(t.size(), static_cast<size_t>(defs_[i].size)));
        break;
      case TFieldType::ftInteger: {
        int64_t v = 0;
        TryParseInteger(t, &v);
        StoreInt(slot + 1, static_cast<int32_t>(v));
        break;
      }
      case TFieldType::ftFloat: {
        double v = 0;
        TryParseFloat(t, '.', &v);
        std::memcpy(slot + 1, &v, 8);
        break;
      }
      case TFieldType::ftMemo:
        memos_.push_back(t);
        StoreInt(slot + 1, static_cast<int32_t>(memos_.size() - 1));
        break;
      // Takes back the presence mark set above, as no value was written for this type.
      default:
        slot[0] = 0;
        break;
    }
  }
  records_.push_back(std::move(image));
}

// Steps until a row passes the deletion and filter tests or an end is reached. With three rows,
// the second marked '*' and ShowDeleted off, gmNext from position 1 rejects row 2 and returns row
// 3 with bookmark 3. An empty store answers grEOF in each mode and leaves the buffer untouched.
TGetResult TMemoryDataset::GetRecord(uint8_t* buffer, TGetMode mode) {
  const int count = static_cast<int>(records_.size());
  if (count == 0) return TGetResult::grEOF;
  TGetResult result = TGetResult::grOK;
  bool accepted = false;
  do {
    if (mode == TGetMode::gmNext) {
      // Repeated steps past the end must not push the position further, or a later gmPrior would
      // need several steps to get back to the last row.
      if (position_ > count) {
        position_ = count + 1;
        result = TGetResult::grEOF;
        break;
      }
      ++position_;
      if (position_ > count) {
        result = TGetResult::grEOF;
        break;
      }
    } else if (mode == TGetMode::gmPrior) {
      if (position_ < 1) {
        position_ = 0;
        result = TGetResult::grBOF;
        break;
      }
      --position_;
      if (position_ < 1) {
        result = TGetResult::grBOF;
        break;
      }
    }
    if (position_ < 1 || position_ > count) {
      result = TGetResult::grError;
      break;
    }
    std::memcpy(buffer + kHead, records_[static_cast<size_t>(position_ - 1)].data(), record_size_);
    accepted = ShowDeleted || buffer[kHead] != '*';
    if (accepted && Filtered && OnFilterRecord) {
      // The handler reads fields through RowBuffer, so both the buffer and the dsFilter state must
      // be set before the call. The state is put back on an exception too.
      filter_buffer_ = buffer;
      const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
      try {
        OnFilterRecord(*this, accepted);
      } catch (...) {
        RestoreState(saved);
        throw;
      }
      RestoreState(saved);
    }
    // gmCurrent does not move, so without this error a rejected row would be tested again forever.
    if (mode == TGetMode::gmCurrent && !accepted) result = TGetResult::grError;
  } while (result == TGetResult::grOK && !accepted);
  if (result != TGetResult::grOK) {
    StoreInt(buffer, -1);
    return result;
  }
  StoreInt(buffer, position_);
  buffer[4] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
  return TGetResult::grOK;
}

void TMemoryDataset::InternalGotoBookmark(const TBookmark& bookmark) {
  // A bookmark of another length is ignored and the position stays.
  if (bookmark.size() == 4) position_ = LoadInt(bookmark.data());
}

void TMemoryDataset::InternalSetToRecord(uint8_t* buffer) {
  // An inserted buffer has no stored row to go to yet.
  if (GetBookmarkFlag(buffer) == TBookmarkFlag::bfInserted) return;
  position_ = LoadInt(buffer);
}

TBookmark TMemoryDataset::GetBookmarkData(const uint8_t* buffer) {
  return TBookmark(buffer, buffer + 4);
}

void TMemoryDataset::SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) {
  StoreInt(buffer, bookmark.size() == 4 ? LoadInt(bookmark.data()) : 0);
}

TBookmarkFlag TMemoryDataset::GetBookmarkFlag(const uint8_t* buffer) {
  return static_cast<TBookmarkFlag>(buffer[4]);
}

void TMemoryDataset::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  buffer[4] = static_cast<uint8_t>(flag);
}

// Both bookmarks must hold at least 4 bytes, as the lengths are not checked here.
int TMemoryDataset::CompareBookmarkData(const TBookmark& a, const TBookmark& b) {
  const int32_t x = LoadInt(a.data()), y = LoadInt(b.data());
  return x < y ? -1 : x > y ? 1 : 0;
}

bool TMemoryDataset::GetFieldData(const TField* field, void* dest) {
  uint8_t* row = RowBuffer();
  if (!row) return false;
  const uint8_t* slot = row + kHead + SlotOffset(field->Index());
  if (slot[0] == 0) return false;
  // A null dest asks only whether the field has a value.
  if (dest) {
    const size_t n = FieldDataSize(field->DataType(), field->Size());
    std::memcpy(dest, slot + 1, n);
    if (field->DataType() == TFieldType::ftString) {
      // Stored without its terminator; strip the blanks a fixed-width store would keep.
      char* text = static_cast<char*>(dest);
      // The terminator goes at index Size(), so dest needs Size() + 1 bytes. Shorter text ends
      // earlier, at the zeros that fill the slot.
      text[field->Size()] = 0;
    }
  }
  return true;
}

void TMemoryDataset::SetFieldData(TField* field, const void* src) {
  uint8_t* row = RowBuffer();
  if (!row) return;
  uint8_t* slot = row + kHead + SlotOffset(field->Index());
  const size_t n = FieldDataSize(field->DataType(), field->Size());
  // Clearing first makes a null src store a null field and removes the old tail: writing "LUC"
  // over "MARTIN" would otherwise read back as "LUCTIN".
  std::memset(slot, 0, 1 + n);
  if (src) {
    if (field->DataType() == TFieldType::ftString) {
      const char* text = static_cast<const char*>(src);
      const size_t len = strnlen(text, static_cast<size_t>(field->Size()));
      std::memcpy(slot + 1, text, len);
      // An empty string is stored as null.
      slot[0] = len > 0;
    } else {
      std::memcpy(slot + 1, src, n);
      slot[0] = 1;
    }
  }
  if (State() != TDataSetState::dsCalcFields && State() != TDataSetState::dsFilter &&
      State() != TDataSetState::dsNewValue)
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

void TMemoryDataset::InternalInitRecord(uint8_t* buffer) {
  // Zeros clear each presence byte, so a new row starts with all fields null.
  std::memset(buffer, 0, RecordBufferSize());
  buffer[kHead] = ' ';
}

void TMemoryDataset::InternalEdit() {
  // Remembers the row being edited, so that InternalPost writes to it whatever position_ is by
  // then. The position must be on a stored row.
  editing_ = position_;
  // Re-read the row from the storage (another writer's changes are seen).
  std::memcpy(ActiveBuffer() + kHead, records_[static_cast<size_t>(editing_ - 1)].data(),
              record_size_);
}

void TMemoryDataset::InternalPost() {
  ++posts;
  const uint8_t* image = ActiveBuffer() + kHead;
  if (State() == TDataSetState::dsEdit) {
    std::memcpy(records_[static_cast<size_t>(editing_ - 1)].data(), image, record_size_);
    editing_ = -1;
  } else {
    // A row posted in another state than dsEdit goes to the end of the store, wherever the cursor
    // stands.
    records_.emplace_back(image, image + record_size_);
  }
}

// Marks the row through an ordinary edit and post. The image stays in records_, so the numbers of
// later rows, and bookmarks to them, do not shift.
void TMemoryDataset::InternalDelete() {
  Edit();
  ActiveBuffer()[kHead] = '*';
  Post();
}

TBlobStream* TMemoryDataset::OpenBlobStream(TField* field, TBlobStreamMode mode) {
  auto* stream = new MemoryBlob(this, field, mode);
  // A bmWrite stream starts empty; the other modes first get the field's present text.
  if (mode == TBlobStreamMode::bmWrite) return stream;
  uint8_t* row = RowBuffer();
  if (row) {
    const uint8_t* slot = row + kHead + SlotOffset(field->Index());
    if (slot[0]) {
      ++memo_loads;
      stream->WriteText(memos_[static_cast<size_t>(LoadInt(slot + 1))]);
      // Rewinds, so that the caller reads from the start of the text just loaded.
      stream->SetPosition(0);
    }
  }
  return stream;
}

}  // namespace dbf::testing

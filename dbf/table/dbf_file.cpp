// TDbfFile: opening, validating, creating and appending to a table file.
#include "dbf/table/dbf_file.h"

#include <algorithm>
#include <cstring>

#include "dbf/base/coding.h"
#include "dbf/base/dbf_globals.h"
#include "dbf/base/errors.h"
#include "dbf/base/file_names.h"
#include "dbf/base/language_driver.h"
#include "dbf/base/lost_failures.h"
#include "dbf/record/field_value.h"
#include "dbf/table/table_indexes.h"
#include "platform/file_stream.h"
#include "platform/system_services.h"

namespace dbf {

using namespace dbf_layout;

namespace {

const char kInvalidFile[] = "Invalid DBF file.";

const char kLockFieldName[] = "_DBASELOCK";
const char kNullFlagsName[] = "_NULLFLAGS";
constexpr int kLockFieldMinWidth = 8;

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

TDbfFile::TDbfFile(std::string fileName) : TPagedFile(std::move(fileName)) {}

TDbfFile::~TDbfFile() {
  try {
    CloseTable();
  } catch (...) {
    NoteLostFailure("closing a table");
  }
  SetJournal(nullptr);
}

void TDbfFile::SetRecordSize(int32_t size) {
  TPagedFile::SetRecordSize(size);
  previousImage_.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
}

// ---- Opening ----

void TDbfFile::OpenTable() {
  if (opened_) return;
  abortOpen_ = false;
  OpenStream();
  if (Mode() != amMemory) {
    if (!journal_) journal_ = std::make_unique<TJournal>(this);
    SetJournal(journal_.get());
  }
  if (platform::IsCreatingMode(Mode())) {
    opened_ = true;  // nothing to read: the caller creates the table
    return;
  }
  // A journal left by a writer that is gone is rolled back before anything is read (a
  // reader reads through it instead).
  journalProblem_.clear();
  if (journal_) {
    journalProblem_ = journal_->RecoverAtOpen(platform::IsWritableMode(Mode()));
  }
  SetHeaderSize(kFileHeaderSize);
  RecogniseFormat();
  const uint8_t* h = Header();
  const int32_t recordSize = DecodeFixed16(h + kRecordSize);
  const int32_t headerSize = DecodeFixed16(h + kHeaderSize);
  if (headerSize == 0 || recordSize == 0) {
    SetHeaderSize(0);
    SetRecordSize(0);
    abortOpen_ = true;
    return;
  }
  // A header shorter than its own fixed part cannot be read (its buffer would not hold the
  // fields this code reads).
  if (headerSize < rules_.fixedHeaderSize) throw EDbfError(kInvalidFile);
  SetRecordSize(recordSize);
  SetHeaderSize(headerSize);

  DetermineCodePages();
  LoadFieldDefs();
  if (!journalProblem_.empty() && writeRefusal_.empty()) writeRefusal_ = journalProblem_;
  if (readWithoutMemo_ && HasMemoFields() && writeRefusal_.empty()) {
    writeRefusal_ =
        "The table \"" + FileName() + "\" was opened without its memo file: it can only be read.";
  }
  if (codePageOverride_ > 0 && writeRefusal_.empty()) {
    writeRefusal_ = "The table \"" + FileName() + "\" is read in code page " +
                    std::to_string(codePageOverride_) + ", not its own: it can only be read.";
  }
  // A table this engine may not write is read through a read-only stream: nothing of it,
  // its memo file or its index files changes.
  if (!writeRefusal_.empty() && Mode() != amReadOnly) {
    CloseStream();
    SetMode(amReadOnly);
    OpenStream();
    ReloadHeader();
  }

  if (Mode() == amReadOnly) NoteRecordsAgainstLength();
  if (static_cast<uint32_t>(CountRecords()) != HeaderRecordCount() && writeRefusal_.empty()) {
    RepairRecordCount();
  }

  // Memo file: a table with B, G or M fields has one; the version byte says so.
  if (HasMemoFields()) {
    if (!readWithoutMemo_) OpenMemoFile(0);
    Header()[kVersion] |= 0x80;
  } else if (format_ == tfDBase3 || format_ == tfDBase4) {
    // Neither the memo bit (0x80) nor the dBase IV memo bits (0x08) without memo fields: a
    // dBase IV table that lost its memos is written back 0x03, as other programs expect (they
    // refuse 0x0B).
    Header()[kVersion] &= static_cast<uint8_t>(~0x88);
  } else {
    Header()[kVersion] &= 0x7F;
  }

  // Production index: when the flag is set but the file is missing, the owner decides.
  if (ProductionIndexFlag()) {
    const std::string mdx = CompanionFileName(FileName(), ".mdx");
    if (platform::FileExists(mdx)) {
      indexProblem_.clear();
      try {
        Indexes().OpenProductionIndex(mdx);
      } catch (const EDbfError& e) {
        // A reader that asked for it reads the records without the index it cannot read.
        if (!readDespiteDamagedIndex_ || Mode() != amReadOnly) throw;
        indexProblem_ = e.what();
      }
    } else if (rules_.foreignIndexFlag) {
      // The byte flags the other program's own index (".cdx" of FoxPro): it is neither a
      // missing index of this engine nor cleared.
    } else {
      bool keep = true;
      if (onIndexMissing) onIndexMissing(keep);
      if (keep) {
        SetProductionIndexFlag(false);
      } else {
        abortOpen_ = true;
      }
    }
  }
  Indexes().OpenAll();
  opened_ = true;
}

void TDbfFile::RepairRecordCount() {
  // Shared: under the header lock, with the header and the length read again. An appender
  // holds that lock from its new count to its record; an undone append gives its record back
  // under it. A count taken before the lock could name a record that is no longer there.
  const bool shared = IsShared();
  if (shared) {
    LockHeader();
    try {
      ReloadHeader();
    } catch (...) {
      UnlockHeader();
      throw;
    }
  }
  try {
    const auto count = static_cast<uint32_t>(CountRecords());
    if (count != HeaderRecordCount()) {
      EncodeFixed32(Header() + kRecordCount, count);
      StoreHeader();
    }
  } catch (...) {
    if (shared) UnlockHeader();
    throw;
  }
  if (shared) UnlockHeader();
}

void TDbfFile::RecogniseFormat() {
  if (!TFormatRules::Recognise(Header()[kVersion], Header()[kLanguageDriver], rules_)) {
    throw EDbfError(kInvalidFile);
  }
  format_ = rules_.format;
  fieldDefs_.SetRules(rules_);
}

void TDbfFile::DetermineCodePages() {
  fileCodePage_ =
      FileCodePageFromHeader(Header(), static_cast<size_t>(HeaderSize()), format_ == tfDBase7);
  useCodePage_ = codePageOverride_ > 0 ? codePageOverride_ : UsedCodePage(fileCodePage_);
}

void TDbfFile::CheckWritable() const {
  if (!writeRefusal_.empty()) throw EDbfError(writeRefusal_);
}

void TDbfFile::CloseTable() {
  if (!opened_) return;
  if (indexes_) indexes_->CloseAll();
  if (memoFile_) memoFile_->CloseMemoFile();
  memoFile_.reset();
  CloseStream();
  previousImage_.clear();
  opened_ = false;
}

// ---- Field descriptors ----

void TDbfFile::LoadDescriptor(int index, uint8_t* descriptor, int descriptorSize) {
  // Descriptor i is page i of a file with a header of the fixed part and records of one
  // descriptor. What the file does not hold reads as zero bytes.
  const int64_t position = format_ == tfDBase7
                               ? rules_.fixedHeaderSize + int64_t{index - 1} * descriptorSize
                               : int64_t{index} * descriptorSize;
  std::memset(descriptor, 0, static_cast<size_t>(descriptorSize));
  // Within the header (read whole at open) it is taken from the header buffer: the same bytes
  // without a read of their own.
  if (HeaderOffset() == 0 && position + descriptorSize <= HeaderSize()) {
    std::memcpy(descriptor, Header() + position, static_cast<size_t>(descriptorSize));
    return;
  }
  ReadBlock(position, descriptor, static_cast<size_t>(descriptorSize));
}

void TDbfFile::LoadFieldDefs() {
  fieldDefs_.Clear();
  hasLockField_ = false;
  hasAutoIncField_ = false;
  const bool level7 = format_ == tfDBase7;
  const int fixedPart = rules_.fixedHeaderSize;
  const int descriptorSize = rules_.descriptorSize;
  const int nameLength = rules_.nameLength;
  const int typeAt = rules_.typeAt;
  const int widthAt = rules_.widthAt;
  const int decimalsAt = rules_.decimalsAt;

  const int headerSize =
      HeaderSize() >= kFileHeaderSize ? DecodeFixed16(Header() + kHeaderSize) : 0;
  const int count = headerSize > fixedPart ? (headerSize - fixedPart) / descriptorSize : 0;
  int32_t offset = 1;
  std::vector<uint8_t> descriptor(static_cast<size_t>(descriptorSize));
  std::vector<int> highBytes;  // the C fields whose decimals byte is not 0
  for (int i = 1;; ++i) {
    LoadDescriptor(i, descriptor.data(), descriptorSize);
    const auto* nameBytes = reinterpret_cast<const char*>(descriptor.data());
    const std::string name = UpperAscii(std::string(nameBytes, strnlen(nameBytes, nameLength)));
    const char letter = static_cast<char>(descriptor[typeAt]);
    int32_t width = descriptor[widthAt];
    int32_t decimals = descriptor[decimalsAt];
    if (letter == 'C' || letter == 'c') {
      width = descriptor[decimalsAt] * 256 + descriptor[widthAt];
      decimals = 0;
      if (descriptor[decimalsAt] != 0) highBytes.push_back(fieldDefs_.Count());
    }
    TDbfFieldDef& field = fieldDefs_.AddFieldDef();
    field.SetFieldName(name);
    field.SetOffset(offset);
    field.SetSize(width);
    field.SetPrecision(decimals);
    field.SetNativeFieldType(letter);
    if (name.empty()) throw EDbfError(kInvalidFile);
    if (field.FieldType() == dkUnknown) {
      // Named with its type: the refusal says which field this program cannot read.
      const auto byte = static_cast<uint8_t>(letter);
      const std::string type =
          byte > 0x20 && byte < 0x7F ? std::string(1, letter) : "byte " + std::to_string(byte);
      throw EDbfError(std::string(kInvalidFile) + " Its field \"" + name + "\" has type " + type +
                      ", which this program cannot read in a " + FormatName(format_) + " table.");
    }
    if (rules_.descriptorFlags) {
      field.SetIsSystemField((descriptor[kDescFlags] & kFlagSystem) != 0);
      field.SetNullable((descriptor[kDescFlags] & kFlagNullable) != 0);
    }
    if (name == kLockFieldName) NoteLockField(field);
    if (field.NativeFieldType() == '+') hasAutoIncField_ = true;
    offset += width;
    if (i >= count) break;
    const int64_t following =
        level7 ? fixedPart + int64_t{i} * descriptorSize : int64_t{i + 1} * descriptorSize;
    const int next =
        HeaderOffset() == 0 && following < HeaderSize() ? Header()[following] : ReadByte(following);
    if (next == kHeaderTerminator) break;
  }
  if (fieldDefs_.Count() > kMaxFields) {
    throw EDbfError("Invalid field count: " + std::to_string(fieldDefs_.Count()) +
                    " (must be between 1 and 4095).");
  }
  // Record 1 starts at the header size: a header too small for its descriptors and their
  // terminator would have a written record land on them. Reading stays possible.
  const int64_t needed = fixedPart + int64_t{descriptorSize} * fieldDefs_.Count() + 1;
  if (headerSize < needed && platform::IsWritableMode(Mode())) {
    throw EDbfError("Invalid DBF file: its header size " + std::to_string(headerSize) +
                    " is below the " + std::to_string(needed) + " bytes its " +
                    std::to_string(fieldDefs_.Count()) +
                    " field descriptors take; it can only be opened read-only.");
  }
  writeRefusal_.clear();
  openNotice_.clear();
  // A header size beyond the descriptors (and, in Visual FoxPro, the 263-byte block after
  // them) after which the file holds no whole records, while it does right after the
  // descriptors: the records are where the file has them, read-only, with a notice.
  const int64_t descriptorsEnd = needed + rules_.headerTrailer;
  auto recordsAfter = [this](int64_t start) {
    return Stream() ? (StreamLength() - start) / std::max(RecordSize(), 1) : 0;
  };
  if (!level7 && headerSize > descriptorsEnd && HoldsWholeRecords(descriptorsEnd, RecordSize()) &&
      (!HoldsWholeRecords(headerSize, RecordSize()) ||
       (recordsAfter(headerSize) <= 0 && recordsAfter(descriptorsEnd) > 0))) {
    SetHeaderSize(static_cast<int32_t>(descriptorsEnd));
    writeRefusal_ = "Invalid DBF file: its header size " + std::to_string(headerSize) +
                    " is past the end of its descriptors (" + std::to_string(descriptorsEnd) +
                    " bytes).";
    openNotice_ = "\"" + FileName() + "\": the header size " + std::to_string(headerSize) +
                  " is past the end of its descriptors and the file holds whole records after " +
                  std::to_string(descriptorsEnd) +
                  " bytes: the records are read from there and the table can only be read.";
  }
  // A C field's decimals byte is the high byte of its width only when the widths then fit the
  // record; some writers (a spreadsheet program) put a decimal count there, and with plain
  // widths the fields fill the record exactly.
  if (offset > RecordSize() && !highBytes.empty()) {
    int32_t plain = offset;
    for (int index : highBytes) plain -= fieldDefs_.Item(index).Size() / 256 * 256;
    if (plain <= RecordSize()) {
      int32_t at = 1;
      for (int i = 0; i < fieldDefs_.Count(); ++i) {
        TDbfFieldDef& field = fieldDefs_.Item(i);
        if (std::find(highBytes.begin(), highBytes.end(), i) != highBytes.end()) {
          field.SetSize(field.Size() % 256);
        }
        field.SetOffset(at);
        at += field.Size();
      }
      offset = plain;
    }
  }
  // The fields must lie inside the record; a record size that lies would make every field
  // access reach past the record buffer. When the header's record size disagrees with the
  // fields, the file length decides the stride (ChooseStride); failing that, a record one
  // byte short of its fields (as some writers make it) is read with its last field cut to
  // what the record holds. Either way the table is never written.
  if (offset != RecordSize() && ChooseStride(offset)) {
    // read at the fields' size (the notice says so)
  } else if (offset > RecordSize()) {
    const std::string fault = "Invalid DBF file: the fields take " + std::to_string(offset) +
                              " bytes but the record size is " + std::to_string(RecordSize()) + ".";
    TDbfFieldDef& last = fieldDefs_.Item(fieldDefs_.Count() - 1);
    if (offset != RecordSize() + 1 || last.Size() < 1) throw EDbfError(fault);
    last.CutSize(last.Size() - 1);
    writeRefusal_ = fault;
    openNotice_ = "\"" + FileName() + "\": the fields take " + std::to_string(offset) +
                  " bytes but the record size is " + std::to_string(RecordSize()) +
                  ": the last field \"" + last.FieldName() + "\" is read as " +
                  std::to_string(last.Size()) + " bytes and the table can only be read.";
  }
  if (rules_.descriptorFlags) AssignNullFlags();
  for (int i = 0; i < fieldDefs_.Count() && writeRefusal_.empty(); ++i) {
    const TDbfFieldDef& field = fieldDefs_.Item(i);
    if (!field.IsReadOnlyForm()) continue;
    const std::string form = std::string("type ") + field.NativeFieldType() +
                             (field.Nullable() ? ", which may hold null" : "");
    writeRefusal_ = "The table \"" + FileName() + "\" can only be read: its field \"" +
                    field.FieldName() + "\" (" + form +
                    ") is in a form this program does not write.";
  }
}

// ---- Record layout against the file length ----
//
// The record count is the number of whole records the file holds after the header:
// (file length - header size) / record size, rounded down (CountRecords). A part of a record
// at the end (other than the single end-of-file byte 0x1A) is no record, and the count at
// header offset 4 is only what the last writer stored: an open that may write sets it to the
// file's count (a writer that stopped between the count and its record leaves one too many);
// a read-only open reports a header count above the file's (records it promises are not
// there), a header size past the records or a part record at the end, in OpenNotice and in
// check. Nothing is ever read beyond the whole records the file holds.

bool TDbfFile::HoldsWholeRecords(int64_t start, int32_t size) {
  if (size <= 0 || Stream() == nullptr) return false;
  const int64_t data = StreamLength() - start;
  if (data < 0) return false;
  const int64_t rest = data % size;
  if (rest == 1) {
    if (ReadByte(start + data - 1) != kEndOfFile) return false;
  } else if (rest != 0) {
    return false;
  }
  // Each record (the first ones: enough to tell a stride from a wrong one) begins with its
  // deletion flag.
  const int64_t count = data / size;
  constexpr int64_t kFlagsLookedAt = 64;
  for (int64_t k = 0; k < std::min(count, kFlagsLookedAt); ++k) {
    const int flag = ReadByte(start + k * size);
    if (flag != kActive && flag != kDeleted) return false;
  }
  return true;
}

bool TDbfFile::ChooseStride(int32_t fieldsSize) {
  // Only when the fields' size fills the file and the header's does not: where both do (a
  // single short record and the end-of-file byte), the header's stride stays.
  const int32_t stated = RecordSize();
  if (!HoldsWholeRecords(HeaderSize(), fieldsSize) || HoldsWholeRecords(HeaderSize(), stated)) {
    return false;
  }
  SetRecordSize(fieldsSize);
  writeRefusal_ = "Invalid DBF file: the fields take " + std::to_string(fieldsSize) +
                  " bytes but the record size is " + std::to_string(stated) + ".";
  openNotice_ = "\"" + FileName() + "\": the header gives records of " + std::to_string(stated) +
                " bytes but the fields take " + std::to_string(fieldsSize) +
                " and the file holds whole records of " + std::to_string(fieldsSize) +
                ": it is read at that size and can only be read.";
  return true;
}

void TDbfFile::NoteRecordsAgainstLength() {
  if (Stream() == nullptr || RecordSize() <= 0) return;
  const int64_t length = StreamLength();
  auto add = [this](const std::string& text) {
    openNotice_ += (openNotice_.empty() ? "\"" + FileName() + "\": " : std::string(" ")) + text;
  };
  if (HeaderSize() > length) {
    add("the header size " + std::to_string(HeaderSize()) + " lies past the end of the file (" +
        std::to_string(length) + " bytes): no record can be read.");
    return;
  }
  const int64_t whole = CountRecords();
  const int64_t rest = length - HeaderSize() - whole * RecordSize();
  if (rest > 1 || (rest == 1 && ReadByte(length - 1) != kEndOfFile)) {
    add("the " + std::to_string(rest) + " bytes after record " + std::to_string(whole) +
        " are no whole record of " + std::to_string(RecordSize()) + " bytes (header size " +
        std::to_string(HeaderSize()) + ").");
  }
  if (HeaderRecordCount() > whole) {
    add("the header counts " + std::to_string(HeaderRecordCount()) +
        " records but the file holds " + std::to_string(whole) + ".");
  }
}

void TDbfFile::AssignNullFlags() {
  // The bits of the hidden _NullFlags field, in field order: a V or Q field first takes its
  // length bit, then every field that may hold null takes its null bit. Bits beyond the
  // field are none: a damaged table must not read other fields' bytes as flags.
  const TDbfFieldDef* flags = nullptr;
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    const TDbfFieldDef& field = fieldDefs_.Item(i);
    if (field.NativeFieldType() == '0' && field.FieldName() == kNullFlagsName) flags = &field;
  }
  if (flags == nullptr) return;
  const int32_t capacity = 8 * flags->Size();
  int32_t bit = 0;
  auto take = [&bit, capacity]() { return bit < capacity ? bit++ : -1; };
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    TDbfFieldDef& field = fieldDefs_.Item(i);
    const char letter = field.NativeFieldType();
    if (letter == '0') continue;
    const int32_t lengthBit = letter == 'V' || letter == 'Q' ? take() : -1;
    const int32_t nullBit = field.Nullable() ? take() : -1;
    field.SetNullFlags(flags->Offset(), nullBit, lengthBit);
  }
}

void TDbfFile::NoteLockField(TDbfFieldDef& field) {
  if (field.NativeFieldType() != 'C' || field.Size() < kLockFieldMinWidth) return;
  field.SetIsLockField(true);
  hasLockField_ = true;
  lockFieldOffset_ = field.Offset();
  lockFieldLength_ = field.Size();
  lockFieldNameLength_ =
      std::min(field.Size() - kLockFieldMinWidth, TDbfGlobals::Instance().ComputerNameLength());
}

const TDbfFieldDef* TDbfFile::FindFieldDef(const std::string& name) const {
  const int index = FieldIndex(name);
  return index < 0 ? nullptr : &fieldDefs_.Item(index);
}

int TDbfFile::FieldIndex(const std::string& name) const {
  const std::string wanted = UpperAscii(name);
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    if (fieldDefs_.Item(i).FieldName() == wanted) return i;
  }
  return -1;
}

bool TDbfFile::HasMemoFields() const {
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    if (fieldDefs_.Item(i).IsMemoLike()) return true;
  }
  return false;
}

// ---- Header ----

uint8_t TDbfFile::VersionByte() const { return HeaderSize() > kVersion ? Header()[kVersion] : 0; }

int YearOfUpdateByte(uint8_t value) { return value < 80 ? 2000 + value : 1900 + value; }

int TDbfFile::LastUpdateYear() const {
  return HeaderSize() >= kFileHeaderSize ? YearOfUpdateByte(Header()[kLastUpdate]) : 0;
}
int TDbfFile::LastUpdateMonth() const {
  return HeaderSize() >= kFileHeaderSize ? Header()[kLastUpdate + 1] : 0;
}
int TDbfFile::LastUpdateDay() const {
  return HeaderSize() >= kFileHeaderSize ? Header()[kLastUpdate + 2] : 0;
}

uint32_t TDbfFile::HeaderRecordCount() const {
  return HeaderSize() >= kFileHeaderSize ? DecodeFixed32(Header() + kRecordCount) : 0;
}

uint8_t TDbfFile::LanguageDriverId() const {
  return HeaderSize() >= kFileHeaderSize ? Header()[kLanguageDriver] : 0;
}

void TDbfFile::SetLanguageDriverId(uint8_t id) {
  if (HeaderSize() >= kFileHeaderSize) Header()[kLanguageDriver] = id;
}

bool TDbfFile::ProductionIndexFlag() const {
  return HeaderSize() >= kFileHeaderSize && Header()[kProductionIndex] != 0;
}

void TDbfFile::SetProductionIndexFlag(bool value) {
  if (HeaderSize() >= kFileHeaderSize) Header()[kProductionIndex] = value ? 1 : 0;
}

void TDbfFile::StoreHeader() {
  if (HeaderSize() == 0 || !writeRefusal_.empty()) return;  // a table that is only read
  // Shared: the end-of-file byte goes where another appender may be about to write its
  // record; appenders write their records under the header lock, so this write takes it too.
  const bool locked = IsShared() && LockHeader();
  if (HeaderSize() >= kFileHeaderSize) {
    StampDate();
    if (IsShared()) {
      // Records appended by others since this header was read stay counted (never more than
      // the file holds).
      uint8_t onDisk[4] = {0, 0, 0, 0};
      if (ReadBlock(HeaderOffset() + kRecordCount, onDisk, sizeof onDisk) == sizeof onDisk) {
        const uint32_t counted =
            std::min(DecodeFixed32(onDisk), static_cast<uint32_t>(CountRecords()));
        if (counted > HeaderRecordCount()) EncodeFixed32(Header() + kRecordCount, counted);
      }
    }
  }
  TPagedFile::StoreHeader();
  WriteEndOfFileAfter(CountRecords());
  if (locked) UnlockHeader();
}

bool TDbfFile::LockHeader() {
  if (headerLocks_++ == 0) {
    headerLockGranted_ = AcquirePageLock(0, true);
    // Appenders extend the file under this lock: the length known so far may be behind.
    ForgetLength();
  }
  return true;
}

void TDbfFile::StampDate() {
  const platform::LocalDateTime now = platform::LocalNow();
  Header()[kLastUpdate] = static_cast<uint8_t>(now.year - 1900);
  Header()[kLastUpdate + 1] = static_cast<uint8_t>(now.month);
  Header()[kLastUpdate + 2] = static_cast<uint8_t>(now.day);
}

void TDbfFile::StoreAppendedCount() {
  // The header as it is on disk (shared: under the header lock the caller holds), the count
  // one up.
  ReloadHeader();
  if (HeaderSize() < kFileHeaderSize) {
    StoreHeader();
    return;
  }
  EncodeFixed32(Header() + kRecordCount, HeaderRecordCount() + 1);
  StampDate();
  if (IsShared()) {
    // An append changes bytes 1-7 of the header only (the date of last update and the
    // record count): written in one call, the rest of the header on disk as it was read.
    constexpr size_t kSpan = kRecordCount + 4 - kLastUpdate;
    WriteBlock(HeaderOffset() + kLastUpdate, Header() + kLastUpdate, kSpan);
  } else {
    // Written whole by the next header reload or when the file closes. The end-of-file
    // byte follows the record (AppendRecord).
    TPagedFile::StoreHeader();
  }
}

void TDbfFile::UnlockHeader() {
  if (headerLocks_ == 0) return;
  if (--headerLocks_ == 0 && headerLockGranted_) {
    ReleasePageLock(0);
    headerLockGranted_ = false;
  }
}

void TDbfFile::WriteEndOfFileAfter(int32_t recordNumber) {
  WriteByte(PageOffset(recordNumber + 1), kEndOfFile);
}

// ---- Creating ----

void TDbfFile::CreateTable(const TDbfFieldDefs& defs, int32_t memoBlockSize) {
  (void)memoBlockSize;  // the memo file is made with this block size
  if (format_ == tfDBase7) throw EDbfError("Creating dBase 7 tables is not supported.");
  const int count = defs.Count();
  if (count < 1 || count > kMaxFields) {
    throw EDbfError("Invalid field count: " + std::to_string(count) +
                    " (must be between 1 and 4095).");
  }
  const int64_t headerSize = kFileHeaderSize + int64_t{kDescriptorSize} * count + 1;
  int64_t recordSize = 1;
  for (int i = 0; i < count; ++i) recordSize += defs.Item(i).Size();
  if (headerSize > 0xFFFF) {
    throw EDbfError("Too many fields: the header would take " + std::to_string(headerSize) +
                    " bytes (at most 65535).");
  }
  if (recordSize > 0xFFFF) {
    throw EDbfError("The fields take " + std::to_string(recordSize) +
                    " bytes (at most 65535 in a record).");
  }

  int id = 0;
  if (format_ != tfDBase3) {
    id = languageDriverForCreate_ >= 0
             ? languageDriverForCreate_
             : FindLanguageDriver(TDbfGlobals::Instance().CurrentCodePage(),
                                  TDbfGlobals::Instance().CurrentLocale(), format_ == tfFoxPro);
  }
  fieldDefs_.Clear();
  rules_ = TFormatRules::Of(format_);
  fieldDefs_.SetRules(rules_);
  SetHeaderSize(static_cast<int32_t>(headerSize));
  SetRecordSize(static_cast<int32_t>(recordSize));
  uint8_t* h = Header();
  std::memset(h, 0, static_cast<size_t>(headerSize));
  h[kVersion] = 0x03;
  h[kLanguageDriver] = static_cast<uint8_t>(id & 0xFF);

  bool memo = false;
  int32_t offset = 1;
  for (int i = 0; i < count; ++i) {
    const TDbfFieldDef& source = defs.Item(i);
    const std::string name = UpperAscii(source.FieldName());
    if (name.empty() || name.find('\0') != std::string::npos) {
      throw EDbfError("Invalid field name for field " + std::to_string(i + 1) + ".");
    }
    if (source.NativeFieldType() == 0) {
      throw EDbfError("Invalid field type for field \"" + name + "\".");
    }
    uint8_t* d = h + kFileHeaderSize + i * kDescriptorSize;
    std::memcpy(d, name.data(), std::min<size_t>(name.size(), kMaxNameChars));
    d[kDescType] = static_cast<uint8_t>(source.NativeFieldType());
    d[kDescWidth] = static_cast<uint8_t>(source.Size() & 0xFF);
    d[kDescDecimals] = source.NativeFieldType() == 'C' ? static_cast<uint8_t>(source.Size() / 256)
                                                       : static_cast<uint8_t>(source.Precision());
    TDbfFieldDef& copy = fieldDefs_.AddFieldDef();
    copy.Assign(source);
    copy.SetFieldName(name.substr(0, kMaxNameChars));
    copy.SetOffset(offset);
    if (copy.FieldName() == kLockFieldName) NoteLockField(copy);
    offset += source.Size();
    memo = memo || source.IsMemoLike();
  }
  h[headerSize - 1] = kHeaderTerminator;
  if (memo) h[kVersion] |= rules_.memoVersionBits;
  EncodeFixed16(h + kRecordSize, static_cast<uint16_t>(recordSize));
  EncodeFixed16(h + kHeaderSize, static_cast<uint16_t>(headerSize));
  StoreHeader();
  DetermineCodePages();
  if (memo) OpenMemoFile(memoBlockSize);
  opened_ = true;
}

// ---- Records ----

void TDbfFile::BlankRecord(uint8_t* record) const {
  dbf::BlankRecord(fieldDefs_, record, static_cast<size_t>(RecordSize()));
}

bool TDbfFile::ReadFieldValue(int fieldIndex, DataKind kind, const uint8_t* record,
                              void* destination) const {
  return dbf::ReadFieldValue(fieldDefs_.Item(fieldIndex), kind, record,
                             static_cast<size_t>(RecordSize()), destination);
}

void TDbfFile::WriteFieldValue(int fieldIndex, DataKind kind, const void* source,
                               uint8_t* record) const {
  dbf::WriteFieldValue(fieldDefs_.Item(fieldIndex), kind, source, record,
                       static_cast<size_t>(RecordSize()));
}

bool TDbfFile::RecordWrittenMeanwhile(int32_t recordNumber) {
  if (!IsShared()) return false;
  // The length as it is now, with the record's lock held: the one the append began with may
  // be older than the record another appender has just written.
  ForgetLength();
  if (recordNumber > CountRecords()) return false;
  const int flag = ReadByte(PageOffset(recordNumber));
  if (flag != dbf_layout::kActive && flag != dbf_layout::kDeleted) return false;
  ReleasePageLock(recordNumber);
  return true;
}

int32_t TDbfFile::AppendRecord(uint8_t* record) {
  CheckWritable();
  // Shared appends (all locks are granted at once in the exclusive modes):
  //
  //   pick n: record lock -> index keys as record n -> header lock -> count + 1 written
  //     -> record n written, 0x1A after the last record -> header lock released
  //     -> record lock released
  //
  // 1. The first record number after the end that no other process is appending.
  // A lock granted on a record that another appender wrote and released after the count
  // was taken is given back: that number is in use (a written record starts with its
  // deletion flag; the place of one still being appended holds zeros or the end-of-file
  // byte).
  // The file length is asked for to pick n, once the lock of n is held, and under the header
  // lock (each time appenders may have grown the file since).
  TLengthScope scope(this);
  int32_t n = CountRecords() + 1;
  while (!AcquirePageLock(n, false) || RecordWrittenMeanwhile(n)) ++n;
  // 2.-4. Auto-increment values (dBase 7); the unique check and the keys of the open index
  // files (nothing is added anywhere when one of them would refuse the record).
  // From here to the end a failed write is undone: the index files stay under their
  // maintenance scope (their lock held) until the record is written, so that their bytes, the
  // table header and the table length all go back to what they were (no other process
  // writes records or the header while the header lock is held).
  if (indexes_) indexes_->BeginMaintenance();
  bool headerLocked = false;
  try {
    if (indexes_) indexes_->CheckAndInsertKeys(n, record);

    // 5. The header count, incremented from the count on disk, under the header lock.
    headerLocked = LockHeader();
    BeginUndo();
    StoreAppendedCount();

    // 6. The lock-information field.
    FillLockField(record);

    // 7. The record, then the end-of-file byte when it is the last one. The header lock is
    // kept over the write: every header write puts the end-of-file byte at the start of the
    // first record past the end as that process last counted; meeting a record saved just
    // after that count, it would turn its deletion flag into 0x1A and the record would look
    // unwritten (the next appender would take its number and write over it).
    SaveRecord(n, record);
    if (n == CountRecords()) WriteEndOfFileAfter(n);
  } catch (...) {
    if (headerLocked) {
      try {
        RollbackUndo();
      } catch (...) {
        // The table is broken (RollbackUndo noted it) and refuses every later operation; the
        // failure that began it goes on.
      }
      UnlockHeader();
    }
    if (indexes_) indexes_->EndMaintenance(true);
    ReleasePageLock(n);
    throw;
  }
  CommitUndo();
  UnlockHeader();
  if (indexes_) indexes_->EndMaintenance(false);
  ReleasePageLock(n);
  return n;
}

void TDbfFile::LockRecordForEdit(int32_t recordNumber, uint8_t* record, bool refuseDeleted) {
  CheckWritable();
  if (!AcquirePageLock(recordNumber, false)) throw EDbfError("Record locked.");
  LoadRecord(recordNumber, record);
  if (refuseDeleted && record[0] == dbf_layout::kDeleted) {
    ReleasePageLock(recordNumber);
    throw EDbfError("Record deleted.");
  }
  if (!previousImage_.empty()) std::memcpy(previousImage_.data(), record, previousImage_.size());
  // The lock-information field, written at once.
  if (hasLockField_) {
    FillLockField(record);
    SaveRecord(recordNumber, record);
  }
}

void TDbfFile::WriteEditedRecord(int32_t recordNumber, const uint8_t* record) {
  CheckWritable();
  // The open index files replace the keys of the previous image.
  // A record that cannot be written leaves its bytes and its keys as they were (the index
  // files stay under their maintenance scope until it is written); the record stays locked
  // (the edit goes on, or is cancelled).
  const bool rekeyed = indexes_ && !previousImage_.empty();
  if (indexes_) indexes_->BeginMaintenance();
  bool begun = false;
  try {
    if (rekeyed) indexes_->UpdateKeys(recordNumber, previousImage_.data(), record);
    BeginUndo();
    begun = true;
    SaveRecord(recordNumber, record);
  } catch (...) {
    if (begun) {
      try {
        RollbackUndo(IsShared());
      } catch (...) {
        // The table is broken (RollbackUndo noted it) and refuses every later operation; the
        // failure that began it goes on.
      }
    }
    if (indexes_) indexes_->EndMaintenance(true);
    try {
      if (rekeyed && record[0] == '*' && previousImage_[0] != '*') {
        indexes_->UndoDeletion(recordNumber, previousImage_.data());
      }
    } catch (...) {
      // The failure of the edit goes on; the index file that could not take the keys back
      // refuses its next operation too (broken) or reports its damage when read.
    }
    throw;
  }
  CommitUndo();
  if (indexes_) indexes_->EndMaintenance(false);
  ReleasePageLock(recordNumber);
}

void TDbfFile::NotifyDeletion(int32_t recordNumber, const uint8_t* record) {
  CheckWritable();
  // The open index files drop the record's keys from the tags that refuse duplicates.
  if (indexes_) indexes_->NotifyDeletion(recordNumber, record);
}

void TDbfFile::SyncFiles() {
  if (memoFile_) memoFile_->SyncFile();
  if (indexes_) {
    for (const auto& f : indexes_->Files()) f->SyncFile();
  }
  SyncFile();
}

TTableIndexes& TDbfFile::Indexes() {
  if (!indexes_) indexes_ = std::make_unique<TTableIndexes>(this);
  return *indexes_;
}

void TDbfFile::UnlockRecord(int32_t recordNumber) { ReleasePageLock(recordNumber); }

}  // namespace dbf

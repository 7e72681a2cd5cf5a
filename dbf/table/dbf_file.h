// TDbfFile: one dBase table file (".dbf"): header, field descriptors and records.
//
// Level 4 layout (all integers little-endian). File header, 32 bytes:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       1     version byte: 0x03 no memo fields, 0x8B with memo fields
//   1       3     date of last update: year - 1900, month 1-12, day 1-31
//   4       4     number of records, unsigned
//   8       2     header size: 32 + 32 x number of fields + 1
//   10      2     record size: 1 + the sum of all field widths
//   12      16    reserved: zero in a new file, carried unchanged, not interpreted
//   28      1     production index flag: non-zero when <table>.mdx is its production index
//   29      1     language driver ID; 0 makes the table read as dBase III
//   30      2     reserved: zero in a new file, carried unchanged
//
// Field descriptors follow from offset 32, 32 bytes each:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       11    field name, zero-padded (at most 10 characters written; read up to the
//                 first zero byte)
//   11      1     type letter
//   12      4     reserved
//   16      1     width; for type C the low byte of the width
//   17      1     decimal count; for type C the high byte of the width
//   18      14    reserved
//
// 0x0D follows the last descriptor and is the last byte of the header. Records follow with
// no gap: byte 0 is the deletion flag (blank: active, '*': deleted), then the fields at
// their offsets. 0x1A follows the last record.
//
// Other formats, recognised from the version byte v: FoxPro (v & 7 is 2 or 5, or
// v & 0x70 == 0x30, or v = 0xFB; Visual FoxPro descriptors carry flags at byte 18 and a
// 263-byte block follows the terminator inside the header), dBase III (v & 7 == 3 with language
// byte 0), dBase 7 (v & 7 == 4: 68-byte header with the language driver name at 32..63, 48-byte
// descriptors with a 32-byte name and type, width, decimals at 32, 33, 34).
//
// Page mapping: header offset 0, records after the header, page n = record n (from 1);
// page 0 is the header, used as a lock unit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbf/base/data_kind.h"
#include "dbf/base/table_format.h"
#include "dbf/memo/memo_file.h"
#include "dbf/pager/paged_file.h"
#include "dbf/record/field_def.h"

namespace dbf {

// Byte layout of the level 4 header and descriptors.
namespace dbf_layout {
inline constexpr int kVersion = 0;
inline constexpr int kLastUpdate = 1;  // year - 1900, month, day
inline constexpr int kRecordCount = 4;
inline constexpr int kHeaderSize = 8;
inline constexpr int kRecordSize = 10;
inline constexpr int kProductionIndex = 28;
inline constexpr int kLanguageDriver = 29;
inline constexpr int kFileHeaderSize = 32;
inline constexpr int kDescriptorSize = 32;
inline constexpr int kNameLength = 11;  // zero-padded, at most 10 characters written
inline constexpr int kMaxNameChars = 10;
inline constexpr int kDescType = 11;
inline constexpr int kDescWidth = 16;
inline constexpr int kDescDecimals = 17;
// dBase 7
inline constexpr int kFileHeaderSize7 = 68;
inline constexpr int kDescriptorSize7 = 48;
inline constexpr int kNameLength7 = 32;
inline constexpr int kDescType7 = 32;
inline constexpr int kDescWidth7 = 33;
inline constexpr int kDescDecimals7 = 34;
inline constexpr uint8_t kHeaderTerminator = 0x0D;
inline constexpr uint8_t kEndOfFile = 0x1A;
inline constexpr uint8_t kActive = ' ';
inline constexpr uint8_t kDeleted = '*';
inline constexpr int kMaxFields = 4095;
// Visual FoxPro descriptor flags (byte 18): system field (hidden), may hold null.
inline constexpr int kDescFlags = 18;
inline constexpr uint8_t kFlagSystem = 0x01;
inline constexpr uint8_t kFlagNullable = 0x02;
// FoxBASE with memo: a FoxPro table although its low three bits say 3.
inline constexpr uint8_t kFoxBaseWithMemo = 0xFB;
// A record slot whose first byte is neither kActive nor kDeleted was never written: an
// appender took its number and stopped before writing it (zeros), or the end-of-file byte.
// It is no row: fetching skips it, a rebuild makes no key for it, check names it.
inline constexpr bool SlotWritten(uint8_t first) { return first == kActive || first == kDeleted; }
}  // namespace dbf_layout

// The year a header's year byte stands for: several writers store the year modulo 100, so a
// byte b below 80 is 2000 + b, any other 1900 + b (this engine writes year - 1900).
int YearOfUpdateByte(uint8_t value);

class TTableIndexes;

class TDbfFile : public TPagedFile {
 public:
  // `fileName`: the full path of the table (directory of the dataset + table name).
  explicit TDbfFile(std::string fileName);
  ~TDbfFile() override;

  // ---- Open and close ----

  // Opens and validates the table (access mode, auto-create and UseFloatFields set
  // beforehand). In a creating mode nothing is read: call CreateTable next. Header or record
  // size 0 sets AbortOpen() and stops without an error. A damaged file raises EDbfError.
  void OpenTable();
  // Closes the stream (writing a changed header) and releases the previous image.
  void CloseTable();
  bool Opened() const { return opened_; }
  bool AbortOpen() const { return abortOpen_; }

  // Creates the table in the empty file opened in a creating mode: header with the language
  // driver (LanguageDriverForCreate, or the one for the current code page and locale),
  // one descriptor per definition, the terminator; records none.
  void CreateTable(const TDbfFieldDefs& fieldDefs, int32_t memoBlockSize = 0);
  // Reading choices, made before OpenTable. Each makes the table read-only.
  // Without its memo file: memo fields read as having no memo.
  void SetReadWithoutMemo(bool value) { readWithoutMemo_ = value; }
  // Text read in `codePage` instead of the language driver's (0: the table's own).
  void SetCodePageOverride(int codePage) { codePageOverride_ = codePage; }

  // Why this table may not be written (empty when it may): a field in a form this engine
  // does not write, a record one byte short of its fields, a reading choice above. Every
  // write then raises EDbfError with this text.
  const std::string& WriteRefusal() const { return writeRefusal_; }
  void CheckWritable() const;
  // Read-only opens only: a production index that cannot be read (damaged) does not stop the
  // open; the table is read without it and IndexProblem() says what was wrong.
  void SetReadDespiteDamagedIndex(bool value) { readDespiteDamagedIndex_ = value; }
  const std::string& IndexProblem() const { return indexProblem_; }
  // The table's rollback journal ("<file name>-journal"); nullptr for a table in memory.
  // Every operation that writes the table, its memo file and its index files runs inside
  // one of its operations (TJournalScope) to be all or nothing.
  TJournal* Journal() { return journal_.get(); }
  // What the journal met at open said, when it keeps the table from being written ("").
  const std::string& JournalProblem() const { return journalProblem_; }
  // What the open had to adapt to read the table (a cut last field); empty otherwise.
  const std::string& OpenNotice() const { return openNotice_; }

  // -1 (default): choose; 0..255: the language driver byte a new table gets.
  void SetLanguageDriverForCreate(int id) { languageDriverForCreate_ = id; }
  // The level CreateTable writes (tfDBase4 by default; tfDBase3 writes language byte 0).
  void SetFormatForCreate(TableFormat format) { format_ = format; }

  // ---- Field definitions ----

  // Reads the descriptors into FieldDefs(); EDbfError "Invalid DBF file." for an empty name,
  // an unknown type letter or a field beyond the record, "Invalid field count: ..." for more
  // than 4095 fields.
  void LoadFieldDefs();
  TDbfFieldDefs& FieldDefs() { return fieldDefs_; }
  const TDbfFieldDefs& FieldDefs() const { return fieldDefs_; }
  // The definition whose name equals `name` upper-cased, or nullptr.
  const TDbfFieldDef* FindFieldDef(const std::string& name) const;
  // Its index, or -1.
  int FieldIndex(const std::string& name) const;
  bool UseFloatFields() const { return fieldDefs_.UseFloatFields(); }
  void SetUseFloatFields(bool value) { fieldDefs_.SetUseFloatFields(value); }
  bool HasMemoFields() const;

  // ---- Records (buffers of RecordSize() bytes; see field_value.h for the conversions) ----

  void BlankRecord(uint8_t* record) const;
  bool ReadFieldValue(int fieldIndex, DataKind kind, const uint8_t* record,
                      void* destination) const;
  void WriteFieldValue(int fieldIndex, DataKind kind, const void* source, uint8_t* record) const;
  // Appends `record` after the last record; returns its record number. The header count and
  // date are rewritten.
  int32_t AppendRecord(uint8_t* record);
  // Locks record n without waiting (EDbfError "Record locked." when another process has it;
  // the buffer is then unchanged), reads it into `record` and into the previous image. With
  // `refuseDeleted`, a record that carries the deletion mark as read under the lock (another
  // process deleted it since it was shown) is given back with EDbfError "Record deleted.",
  // nothing written.
  void LockRecordForEdit(int32_t recordNumber, uint8_t* record, bool refuseDeleted = false);
  // Writes `record` as record n and releases its lock.
  void WriteEditedRecord(int32_t recordNumber, const uint8_t* record);
  // The record about to be written with its deletion flag set.
  void NotifyDeletion(int32_t recordNumber, const uint8_t* record);
  // The table, its memo file and its index files made durable as they stand (SyncFile of
  // each): what was written before the call survives a power cut.
  void SyncFiles();
  // Releases the lock of an edit that was cancelled.
  void UnlockRecord(int32_t recordNumber);
  // The record as it was when it was locked for editing (RecordSize() bytes).
  std::vector<uint8_t>& PreviousImage() { return previousImage_; }

  // ---- Header fields ----

  TableFormat Format() const { return format_; }
  uint8_t VersionByte() const;
  // Year (full), month and day of the last update as stored.
  int LastUpdateYear() const;
  int LastUpdateMonth() const;
  int LastUpdateDay() const;
  // The record count at offset 4 (CountRecords() is the one from the file length).
  uint32_t HeaderRecordCount() const;
  uint8_t LanguageDriverId() const;
  void SetLanguageDriverId(uint8_t id);
  bool ProductionIndexFlag() const;
  void SetProductionIndexFlag(bool value);
  // Code page of the language driver (0: none) and the code page text is used in.
  int FileCodePage() const { return fileCodePage_; }
  int UseCodePage() const { return useCodePage_; }

  // The _DBASELOCK field, when the table has one at least 8 bytes wide.
  bool HasLockField() const { return hasLockField_; }
  int32_t LockFieldOffset() const { return lockFieldOffset_; }
  int32_t LockFieldLength() const { return lockFieldLength_; }
  int32_t LockFieldNameLength() const { return lockFieldNameLength_; }

  // The memo file (".dbt", ".fpt" for FoxPro), opened with the table when it has B, G or M
  // fields; nullptr otherwise.
  TMemoFile* MemoFile() { return memoFile_.get(); }

  // Called at open when the production index flag is set but the ".mdx" file is missing;
  // setting the flag to false abandons the open.
  std::function<void(bool& keep)> onIndexMissing;

  // The index files attached to the table (production index, indexes opened by name).
  TTableIndexes& Indexes();

  // Runs `work` while the writers of other processes wait, so that the table, its memo file
  // and its index files can be read as one consistent set: this process's changed headers and
  // index pages are written first; then, when the table is shared, the table's header lock,
  // the memo file's header lock and each open index file's maintenance lock are taken in that
  // order (waiting for them) and released in reverse after `work`, also when it throws.
  void WhileWritersWait(const std::function<void()>& work);

  // ---- TPagedFile overrides ----

  void SetRecordSize(int32_t size) override;
  // The table's own attempt, then (when the table is now exclusive) the memo file's and
  // those of the open index files; a file another process keeps open stays shared.
  void GainExclusive() override;
  // The index files and the memo file return to their modes first, then the table.
  void ReleaseExclusive() override;
  // Stamps today's date into the header, writes it (through when shared) and writes the
  // end-of-file byte after the last record. When shared, this happens under the header lock
  // and the record count on disk is never lowered (another process may have appended since
  // this header was read).
  void StoreHeader() override;

 private:
  void RecogniseFormat();
  // Sets the header's record count to the records the file holds (at open).
  void RepairRecordCount();
  void LoadDescriptor(int index, uint8_t* descriptor, int descriptorSize);
  void DetermineCodePages();
  void NoteLockField(TDbfFieldDef& field);
  void AssignNullFlags();
  void WriteEndOfFileAfter(int32_t recordNumber);
  // Today's date in the header buffer (bytes 1-3).
  void StampDate();
  // The append's header change: the record count on disk + 1 and today's date, written as
  // bytes 1-7 at once when shared (the header lock held), marked for the close otherwise.
  void StoreAppendedCount();
  // The header lock (page 0), counted so that nested holders in this process keep it until
  // the outermost one lets go. Returns whether it is held.
  bool LockHeader();
  void UnlockHeader();
  // With the lock of `recordNumber` held by an appender: true (and the lock released) when
  // another process has written that record since the count was taken.
  bool RecordWrittenMeanwhile(int32_t recordNumber);
  // Constructs and opens the memo file with the table's access mode (dbf_file_sharing.cpp).
  void OpenMemoFile(int32_t blockSize);
  // Fills the _DBASELOCK field of `record`, when the table has one.
  void FillLockField(uint8_t* record) const;

  // Declared before the files it covers: destroyed after them.
  std::unique_ptr<TJournal> journal_;
  std::string journalProblem_;
  bool readDespiteDamagedIndex_ = false;
  std::string indexProblem_;
  std::unique_ptr<TMemoFile> memoFile_;
  TDbfFieldDefs fieldDefs_;
  TableFormat format_ = tfDBase4;
  std::vector<uint8_t> previousImage_;
  int32_t lockFieldOffset_ = 0;
  int32_t lockFieldLength_ = 0;
  int32_t lockFieldNameLength_ = 0;
  int fileCodePage_ = 0;
  int useCodePage_ = 0;
  int languageDriverForCreate_ = -1;
  int codePageOverride_ = 0;
  bool readWithoutMemo_ = false;
  std::string writeRefusal_;
  std::string openNotice_;
  bool abortOpen_ = false;
  bool hasLockField_ = false;
  bool hasAutoIncField_ = false;
  bool opened_ = false;
  int headerLocks_ = 0;
  bool headerLockGranted_ = false;
  std::unique_ptr<TTableIndexes> indexes_;
};

}  // namespace dbf

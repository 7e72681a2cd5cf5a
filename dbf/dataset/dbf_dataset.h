// TDbfDataset: one dBase table as a record set, the storage back end of the framework.
//
// Record buffer (the framework's buffer for one row):
//
//   OFFSET          SIZE          DESCRIPTION
//   0               4             bookmark: physical record number (1-based); 0 fresh; -1
//                                 after a failed fetch
//   4               1             bookmark flag (TBookmarkFlag)
//   5               3             unused
//   8               record size   the record exactly as stored, deletion flag first
//   8 + rec. size   calc. size    calculated fields (none in this system)
//
// Bookmarks are the 4 bytes of the physical record number.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbf/index/index_def.h"
#include "dbf/pager/paged_file.h"
#include "dbf/record/field_def.h"
#include "dbf/recordset/dataset.h"

namespace dbf {

class TDbfFile;
class TVirtualCursor;
class TDbfParser;
class TDbfBlobStream;
class TMemoFile;
class TIndexCursor;
class TIndexFile;

enum TDbfOpenMode { omNormal, omAutoCreate, omTemporary };

// How the text of the table is converted for the program (decided at open).
enum class TDbfTranslationMode {
  tmNone,   // the table's code page is not installed: text as stored, no change allowed
  tmAnsi,   // the table's code page is the system's ANSI one: nothing to convert
  tmOem,    // the system's OEM code page
  tmOther,  // another installed code page
};

// The answers of OnLanguageWarning, the first one being the default.
enum TDbfLanguageAction { laReadOnly, laForceOEM, laForceANSI };

enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

class TDbfDataset : public TDataSet {
 public:
  TDbfDataset();
  ~TDbfDataset() override;

  // ---- Properties (the table's location and access) ----
  const std::string& FilePath() const { return filePath_; }
  void SetFilePath(const std::string& path);
  // The directory the table is looked for in: FilePath made absolute, separator at the end.
  std::string FilePathFull() const;
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name);
  // FilePathFull() followed by TableName().
  std::string FullTableName() const;
  int TableLevel() const { return tableLevel_; }
  void SetTableLevel(int level);
  bool Exclusive = false;
  // Every post (and deletion) is durable when it returns: the table, memo and index files are
  // synced to the disk. Bulk writers (an import) turn it off and call SyncFiles at the end.
  bool SyncOnPost = true;
  void SyncFiles();
  bool ReadOnly = false;
  TDbfOpenMode OpenMode = omNormal;
  bool UseFloatFields = true;
  // Reading choices (each makes the table refuse writes): the table without its memo file,
  // memo fields showing no memo; text in code page ReadCodePage instead of the table's own
  // (0: its own).
  bool ReadWithoutMemo = false;
  int ReadCodePage = 0;
  bool ShowDeleted() const { return showDeleted_; }
  void SetShowDeleted(bool value);

  // ---- Filter ----
  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& text);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool value);
  TFilterOptions FilterOptions = 0;

  // ---- Indexes ----
  std::vector<TDbfIndexDef>& IndexDefs() { return indexDefs_; }
  TDbfIndexDef& AddIndexDef(const std::string& indexFile, const std::string& sortField,
                            TIndexOptions options);
  // With one option (ixExpression, say).
  TDbfIndexDef& AddIndexDef(const std::string& indexFile, const std::string& sortField,
                            TIndexOption option) {
    return AddIndexDef(indexFile, sortField, IndexOptionBit(option));
  }
  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& name);
  std::string IndexFieldNames() const;
  void SetIndexFieldNames(const std::string& fields);
  // True when rows come in the order of an index tag.
  bool IndexActive() const;

  // ---- Events ----
  // Converts `src` into `dest` (at most dest_size bytes) towards the table (to_table) or
  // from it; returns the length, or -1 for the length of the zero-terminated result.
  std::function<int(TDbfDataset&, const char* src, char* dest, size_t dest_size, bool to_table)>
      OnTranslate;
  std::function<void(TDbfDataset&, TDbfLanguageAction&)> OnLanguageWarning;
  std::function<void(TDbfDataset&, bool& delete_link)> OnIndexMissing;
  std::function<void(TDbfDataset&, bool& allow)> BeforeAutoCreate;
  // An index file whose locale does not fit (TLocaleError); the answer is a TLocaleSolution.
  std::function<void(TDbfDataset&, int& error, int& solution)> OnLocaleError;

  // ---- State ----
  TDbfFile* DbfFile() { return dbfFile_.get(); }
  // Runs `work` while other processes' writers of the open table, its memo file and its index
  // files wait (TDbfFile::WhileWritersWait); EDbfError when the dataset is closed.
  void WhileWritersWait(const std::function<void()>& work);
  TDbfTranslationMode TranslationMode() const { return translationMode_; }
  int PhysicalRecNo();  // the current row's record number, 0 when there is none
  bool RowDeleted();    // the current row carries the deletion mark
  // The current row's record image (deletion flag first); nullptr when there is no row.
  const uint8_t* ActiveRecordImage();
  // The field list (FieldDefs()) of a closed dataset, read from the table opened read-only
  // for the purpose; an open dataset has it already.
  void InitFieldDefs() {
    if (!Active()) InternalInitFieldDefs();
  }
  // The table's fields for a table created at open (omAutoCreate, omTemporary).
  TDbfFieldDefs& CreateFieldDefs() { return createFieldDefs_; }

  // Text conversion between the program and the table, as the field objects use it.
  std::string Translate(const std::string& text, bool to_storage) override;
  // The table's code page (or the OEM one) when text is translated; 0 without translation or
  // with an OnTranslate of the program's own.
  int StorageCodePage() override;
  // In place, in chunks of at most 512 bytes (memo text).
  void TranslateBytes(std::vector<uint8_t>& bytes, bool to_table);

  bool Locate(const std::string& key_fields, const std::vector<TVariant>& values,
              TLocateOptions options) override;
  // What the last locate read through the active index: descents of the tree, its levels and
  // the entries examined after the descent (all 0, `indexed` false, when it scanned).
  struct TLocateCost {
    bool indexed = false;
    int descents = 0;
    int levels = 0;
    int entries = 0;
  };
  const TLocateCost& LastLocateCost() const { return lastLocateCost_; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  size_t RecordBufferSize() override;
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  TBookmark CursorBookmark() override;
  void InternalSetToRecord(uint8_t* buffer) override;
  TBookmark GetBookmarkData(const uint8_t* buffer) override;
  void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  int CompareBookmarkData(const TBookmark& a, const TBookmark& b) override;
  int GetRecNo() override;
  void SetRecNoTo(int value) override;
  int GetRecordCount() override;
  bool GetFieldData(const TField* field, void* dest) override;
  void SetFieldData(TField* field, const void* src) override;
  bool StorageCanModify() override;
  void InternalInitRecord(uint8_t* buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void PostFinished() override;
  void InternalCancel() override;
  void InternalDelete() override;
  TBlobStream* OpenBlobStream(TField* field, TBlobStreamMode mode) override;
  bool LocateRecord(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                    TLocateOptions options) override;

 private:
  friend class TDbfBlobStream;
  uint8_t* RowBuffer();  // the row read or written now (filter, calc or active row)
  uint8_t* RecordImage(uint8_t* buffer) { return buffer + kBufferHeader; }
  bool FilterAccepts(uint8_t* buffer);
  void ResolveTranslationMode();
  void OpenIndexDefs();
  void SyncIndexDefsWithFile(TDbfFile* file);
  std::string ResolveIndexName(const std::string& name) const;
  TIndexCursor* IndexCursor() const;
  void SelectIndex();
  void CompileFilterAtOpen();
  void CompileFilter(const std::string& text);
  void FreeFilterParser();
  bool FilterPasses(const uint8_t* record);
  static std::unique_ptr<TDbfParser, void (*)(TDbfParser*)> NewParser(const TDbfFile* file);
  void FreeMemoStreams();
  void CommitMemoStreams();
  void ForgetMemoStreams(bool keepUnsaved);
  void ReleaseStream(TDbfBlobStream* stream);
  bool LocateByIndex(TIndexCursor* cursor, TField* field, const TVariant& value,
                     TLocateOptions options, bool* found);
  struct KeyWalk;
  bool PlanTextWalk(TIndexCursor* cursor, const std::string& text, TLocateOptions options,
                    KeyWalk* walk);
  static bool PastTheMatches(TIndexFile* index, const KeyWalk& walk, const uint8_t* entry_key);
  void ReadFieldDefsFromClosedTable();

  static constexpr size_t kBufferHeader = 8;

  std::string filePath_;
  std::string tableName_;
  int tableLevel_ = 4;
  bool showDeleted_ = false;
  std::string filter_;
  bool filtered_ = false;
  std::vector<TDbfIndexDef> indexDefs_;
  std::string indexName_;
  TLocateCost lastLocateCost_;
  TDbfFieldDefs createFieldDefs_;

  std::unique_ptr<TDbfFile> dbfFile_;
  // The memo file: the table file's own, opened with the table when it has memo fields.
  TMemoFile* Memo();
  // The record and its keys written (InternalPost without its undo).
  void WriteRow(uint8_t* image);
  std::unique_ptr<TVirtualCursor> cursor_;
  std::unique_ptr<TDbfParser, void (*)(TDbfParser*)> filterParser_{nullptr, nullptr};
  bool filterCompiled_ = false;
  std::vector<TDbfBlobStream*> blobStreams_;
  TDbfTranslationMode translationMode_ = TDbfTranslationMode::tmAnsi;
  int32_t editingRecNo_ = -1;
  // A post stored and committed whose last sync failed: said when the post has finished.
  std::exception_ptr notDurable_;
  uint8_t* filterBuffer_ = nullptr;
};

}  // namespace dbf

// The index files attached to a table: the production index, indexes opened by name, and
// the index steps of appending, editing and deleting records.
//
// The table file owns one TTableIndexes. It is the owner every index file of the table
// sees (TIndexOwner): the table's language driver, level, sharing and key parser.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbf/index/index_file.h"

namespace dbf {

class TDbfFile;

class TTableIndexes : public TIndexOwner {
 public:
  explicit TTableIndexes(TDbfFile* table);
  ~TTableIndexes() override;

  // ---- TIndexOwner ----
  int LanguageDriverId() override;
  TableFormat Format() override;
  void CheckExclusiveAccess() override;
  std::unique_ptr<TIndexKeyParser> CreateKeyParser() override;
  const uint8_t* ReadRecordForKey(int32_t recNo) override;
  std::string TableFileName() override;

  // ---- Opening and closing (OpenTable, CloseTable) ----
  // Opens `mdxPath` as the production index; an index skipped by its locale check is freed.
  void OpenProductionIndex(const std::string& mdxPath);
  void OpenAll();
  void CloseAll();

  // Opening an index by name: a tag of the production index (made when missing, with the
  // table's production index flag set) or a separate index file (a name with an
  // extension). With `create` (or a tag the index lacks) the tag is made from `expression`
  // and filled from every record. Answers the index file, or nullptr.
  TIndexFile* OpenIndex(const std::string& name, const std::string& expression, bool create,
                        TIndexOptions options);
  // The index file holding tag or file `name` (index-name list), or nullptr.
  TIndexFile* IndexFileOf(const std::string& name);
  TIndexFile* Production() const { return production_; }
  const std::vector<std::unique_ptr<TIndexFile>>& Files() const { return files_; }
  // Rebuilds tag `name` of `index` from every record (deleted ones included).
  void RebuildTag(TIndexFile* index, const std::string& name);

  // ---- Record steps ----
  // Raises the key violation of the first index file that would refuse `record`.
  void CheckKeyViolation(const uint8_t* record);
  void InsertKeys(int32_t recNo, const uint8_t* record);
  // The unique check and the keys of an appended record, with every index file locked for
  // key maintenance between the two (in the shared modes).
  void CheckAndInsertKeys(int32_t recNo, const uint8_t* record);
  void UpdateKeys(int32_t recNo, const uint8_t* previous, const uint8_t* record);
  void NotifyDeletion(int32_t recNo, const uint8_t* record);
  // Every index file under its maintenance scope (BeginMaintenance of each): a failure before
  // EndMaintenance(true) leaves all of them as they were.
  void BeginMaintenance();
  void EndMaintenance(bool failed);
  // The keys of a record whose write failed after its keys were placed, taken back.
  void DeleteKeys(int32_t recNo, const uint8_t* record);
  void UndoDeletion(int32_t recNo, const uint8_t* record);

  TDbfLocaleErrorEvent onLocaleError;
  // Told how far RebuildTag is: records read so far and the table's record count (a tool's
  // progress display; nothing in the engine depends on it).
  std::function<void(int32_t done, int32_t total)> onRebuildProgress;
  // Set before the table opens by a rebuild of every tag: an index that cannot be used is
  // opened (with read-only keys) instead of refused, to be cleared and rebuilt.
  bool ForRebuild = false;

 private:
  std::unique_ptr<TIndexFile> NewIndexFile(const std::string& path, AccessMode mode);
  AccessMode ModeForNewIndex(bool creating) const;
  void ForEachFile(const std::function<void(TIndexFile&)>& step);
  // The steps of OpenIndex: the file that holds the index, the tag made in it, and the undo of
  // what was made when filling the tag fails.
  struct OpenedFile {
    TIndexFile* index = nullptr;
    bool create = false;       // the tag is to be made
    bool madeFile = false;     // the file did not exist before
    bool enteredName = false;  // the name was entered in the index-name list
  };
  OpenedFile FileForIndex(const std::string& name, const std::string& expression, bool create);
  void MakeTag(const OpenedFile& opened, const std::string& name, const std::string& expression,
               TIndexOptions options);
  void UndoMadeTag(const OpenedFile& opened, const std::string& name);

  TDbfFile* table_;
  std::vector<std::unique_ptr<TIndexFile>> files_;
  TIndexFile* production_ = nullptr;
  std::map<std::string, TIndexFile*> names_;  // upper-cased name -> index file
  std::vector<uint8_t> scratch_;
};

}  // namespace dbf

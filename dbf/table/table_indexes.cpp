// Index files of a table: which are open, how they are made, and the keys of each record.
#include "dbf/table/table_indexes.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "dbf/base/errors.h"
#include "dbf/base/file_names.h"
#include "dbf/base/lost_failures.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/dbf_key_parser.h"
#include "platform/access_mode.h"
#include "platform/file_stream.h"

namespace dbf {
namespace {

std::string Upper(const std::string& s) { return AnsiUpperCase(s); }

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of(platform::kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Directory(const std::string& path) {
  const size_t slash = path.find_last_of(platform::kPathSeparators);
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

TTableIndexes::TTableIndexes(TDbfFile* table) : table_(table) {}

TTableIndexes::~TTableIndexes() {
  try {
    CloseAll();
  } catch (...) {
    NoteLostFailure("closing the index files of a table");
  }
}

int TTableIndexes::LanguageDriverId() { return table_->LanguageDriverId(); }
TableFormat TTableIndexes::Format() { return table_->Format(); }
void TTableIndexes::CheckExclusiveAccess() { table_->CheckExclusiveAccess(); }

std::unique_ptr<TIndexKeyParser> TTableIndexes::CreateKeyParser() {
  return std::make_unique<TDbfKeyParser>(table_);
}

// A scratch buffer of our own, so that placing a cursor never overwrites the previous
// image of a record being edited.
const uint8_t* TTableIndexes::ReadRecordForKey(int32_t recNo) {
  scratch_.assign(static_cast<size_t>(std::max(table_->RecordSize(), 1)), ' ');
  table_->LoadRecord(recNo, scratch_.data());
  return scratch_.data();
}

std::string TTableIndexes::TableFileName() { return table_->FileName(); }

std::unique_ptr<TIndexFile> TTableIndexes::NewIndexFile(const std::string& path, AccessMode mode) {
  auto index = std::make_unique<TIndexFile>(this, path);
  index->SetMode(mode);
  index->SetJournal(table_->Journal());
  index->SetTableCodePage(table_->UseCodePage());
  if (onLocaleError) index->SetOnLocaleError(onLocaleError);
  return index;
}

void TTableIndexes::OpenProductionIndex(const std::string& mdxPath) {
  auto index = NewIndexFile(mdxPath, table_->Mode());
  index->SetAutoCreate(false);
  index->OpenIndex();
  // An index that cannot be used (its language driver differs from the table's, or is
  // unknown) would not be kept in step by the writes of this opener: the table is refused for
  // writing rather than let the index fall out of step. A rebuild takes it (ForRebuild).
  const bool unusable = index->Skipped() || index->ReadOnlyKeys();
  if (unusable && platform::IsWritableMode(table_->Mode()) && !ForRebuild) {
    throw EDbfError("Index file \"" + mdxPath +
                    "\" cannot be used with this table (its language driver differs from the "
                    "table's or is unknown); the table cannot be written until it is rebuilt "
                    "(reindex).");
  }
  if (index->Skipped()) return;
  production_ = index.get();
  std::vector<std::string> tags;
  index->GetTagNames(tags);
  for (const auto& t : tags) names_[Upper(t)] = production_;
  files_.push_back(std::move(index));
}

void TTableIndexes::OpenAll() {
  for (auto& f : files_) f->OpenIndex();
}

void TTableIndexes::CloseAll() {
  for (auto& f : files_) f->CloseIndex();
  files_.clear();
  names_.clear();
  production_ = nullptr;
}

TIndexFile* TTableIndexes::IndexFileOf(const std::string& name) {
  auto it = names_.find(Upper(name));
  return it == names_.end() ? nullptr : it->second;
}

AccessMode TTableIndexes::ModeForNewIndex(bool creating) const {
  switch (table_->Mode()) {
    case amMemory:
      return amMemory;
    case amExclusiveCreate:
    case amExclusiveOpen:
      return creating ? amExclusiveCreate : amExclusiveOpen;
    case amSharedCreate:
    case amSharedOpen:
      return creating ? amSharedCreate : amSharedOpen;
    default:
      return amReadOnly;
  }
}

void TTableIndexes::RebuildTag(TIndexFile* index, const std::string& name) {
  index->SelectTagByName(name);
  index->SetUpdateMode(true);
  std::vector<uint8_t>& image = table_->PreviousImage();
  const int32_t count = table_->CountRecords();
  try {
    index->MarkRebuilding(true);
    if (index->CanBuildInBulk()) {
      // The keys of every record, then the tree from them in key order: the tree of a
      // key-by-key insertion in key order, with no search per key.
      const size_t length = static_cast<size_t>(index->KeyLength());
      std::vector<uint8_t> keys;
      std::vector<int32_t> recNos;
      keys.reserve(static_cast<size_t>(std::max(count, 0)) * length);
      recNos.reserve(static_cast<size_t>(std::max(count, 0)));
      for (int32_t r = 1; r <= count; ++r) {
        table_->LoadRecord(r, image.data());
        if (!dbf_layout::SlotWritten(image[0])) continue;  // no row, no key
        const uint8_t* key = index->KeyOfRecord(image.data());
        keys.insert(keys.end(), key, key + length);
        recNos.push_back(r);
        if (onRebuildProgress) onRebuildProgress(r, count);
      }
      index->BuildInBulk(keys, recNos);
    } else {
      for (int32_t r = 1; r <= count; ++r) {
        table_->LoadRecord(r, image.data());
        if (!dbf_layout::SlotWritten(image[0])) continue;  // no row, no key
        index->InsertRecordKeys(r, image.data());
        if (onRebuildProgress) onRebuildProgress(r, count);
      }
    }
    index->MarkRebuilding(false);
  } catch (...) {
    // The mark stays: the tag is refused until a rebuild completes.
    index->AbandonRebuild();
    index->SetUpdateMode(false);
    throw;
  }
  index->SetUpdateMode(false);
  index->FlushIndex();
}

TIndexFile* TTableIndexes::OpenIndex(const std::string& name, const std::string& expression,
                                     bool create, TIndexOptions options) {
  const OpenedFile opened = FileForIndex(name, expression, create);
  TIndexFile* index = opened.index;
  if (index == nullptr) return nullptr;
  // 3. A tag the production index lacks is made.
  bool make = opened.create;
  if (!make && index == production_) make = index->FindTagSlot(name) < 0;
  if (make) MakeTag(opened, name, expression, options);
  return index;
}

// Steps 1 and 2 of OpenIndex: the file that holds index `name`, opened (or made) and entered
// under the name; no index when the name is empty or a missing file gets no expression.
TTableIndexes::OpenedFile TTableIndexes::FileForIndex(const std::string& name,
                                                      const std::string& expression, bool create) {
  OpenedFile opened;
  opened.create = create;
  // 1. A known name; with `create` a tag of the production index is made again.
  TIndexFile* index = IndexFileOf(name);
  if (index != nullptr && index == production_ && create) {
    index->DeleteTag(name);
    names_.erase(Upper(name));
    index = nullptr;
  }
  // 2. Find or make the file that holds it.
  if (index == nullptr && !name.empty()) {
    std::string path;
    bool newProduction = false;
    if (HasFileExt(name)) {
      path = name.find_first_of(platform::kPathSeparators) == std::string::npos
                 ? Directory(table_->FileName()) + name
                 : name;
    } else if (production_ != nullptr) {
      index = production_;
    } else {
      path = CompanionFileName(table_->FileName(), ".mdx");
      newProduction = true;
      table_->SetProductionIndexFlag(true);
    }
    if (index == nullptr) {
      const bool exists = platform::FileExists(path);
      auto file = NewIndexFile(path, ModeForNewIndex(!exists));
      file->SetAutoCreate(!exists || !expression.empty());
      try {
        file->OpenIndex();
      } catch (...) {
        if (newProduction) table_->SetProductionIndexFlag(false);
        throw;
      }
      if (!exists && expression.empty()) {
        file.reset();
        if (newProduction) table_->SetProductionIndexFlag(false);
        return OpenedFile{};
      }
      opened.create = create || !exists;
      opened.madeFile = !exists;
      index = file.get();
      files_.push_back(std::move(file));
      if (newProduction) production_ = index;
    }
    names_[Upper(name)] = index;
    opened.enteredName = true;
  }
  opened.index = index;
  return opened;
}

// Step 4 of OpenIndex: the tag made and filled, under an exclusive attempt; a failure undoes
// what OpenIndex made (step 5) before it goes on.
void TTableIndexes::MakeTag(const OpenedFile& opened, const std::string& name,
                            const std::string& expression, TIndexOptions options) {
  TIndexFile* index = opened.index;
  table_->GainExclusive();
  try {
    table_->CheckWritable();  // a table that refuses writes gets no new tag either
    const std::string tag = index->IsMultipleIndex() ? name : BaseName(name);
    index->CreateTag(Upper(expression), tag, options);
    RebuildTag(index, tag);
    // A production index made here is named in the table header at once (under the header
    // lock), once it is on the disk: another process that opens the table meanwhile opens the
    // index too and keeps it in step.
    if (opened.madeFile && index == production_ && platform::IsWritableMode(table_->Mode())) {
      index->SyncFile();
      table_->StoreHeader();
      table_->WriteHeaderIfChanged();
      table_->SyncFile();
    }
    if (table_->Mode() == amReadOnly) {
      index->CloseIndex();
      index->SetMode(amReadOnly);
      index->OpenIndex();
    }
  } catch (...) {
    try {
      UndoMadeTag(opened, name);
    } catch (...) {
      table_->ReleaseExclusive();
      throw;
    }
    table_->ReleaseExclusive();
    throw;
  }
  table_->ReleaseExclusive();
}

// Step 5 of OpenIndex: the name, the tag and a file made for it go again.
void TTableIndexes::UndoMadeTag(const OpenedFile& opened, const std::string& name) {
  TIndexFile* index = opened.index;
  if (opened.enteredName) names_.erase(Upper(name));
  if (index->IsMultipleIndex()) {
    index->DeleteTag(name);
  }
  if (opened.madeFile) {
    index->CloseIndex();
    index->Delete();
    if (index == production_) {
      production_ = nullptr;
      table_->SetProductionIndexFlag(false);
    }
    files_.erase(std::find_if(files_.begin(), files_.end(),
                              [&](const auto& f) { return f.get() == index; }));
  }
}

void TTableIndexes::CheckKeyViolation(const uint8_t* record) {
  for (auto& f : files_) {
    if (f->FindKeyViolation(record)) f->RaiseKeyViolation();
  }
}

void TTableIndexes::InsertKeys(int32_t recNo, const uint8_t* record) {
  ForEachFile([&](TIndexFile& f) { f.InsertRecordKeys(recNo, record); });
}

void TTableIndexes::DeleteKeys(int32_t recNo, const uint8_t* record) {
  ForEachFile([&](TIndexFile& f) { f.DeleteRecordKeys(recNo, record); });
}

// Every index file under its maintenance scope for the whole step: a failure in any of them
// leaves all of them as they were before the step.
void TTableIndexes::ForEachFile(const std::function<void(TIndexFile&)>& step) {
  size_t begun = 0;
  try {
    for (; begun < files_.size(); ++begun) files_[begun]->BeginMaintenance();
    for (auto& f : files_) step(*f);
  } catch (...) {
    while (begun > 0) files_[--begun]->EndMaintenance(true);
    throw;
  }
  while (begun > 0) files_[--begun]->EndMaintenance(false);
}

void TTableIndexes::BeginMaintenance() {
  size_t begun = 0;
  try {
    for (; begun < files_.size(); ++begun) files_[begun]->BeginMaintenance();
  } catch (...) {
    while (begun > 0) files_[--begun]->EndMaintenance(true);
    throw;
  }
}

void TTableIndexes::EndMaintenance(bool failed) {
  for (size_t i = files_.size(); i > 0; --i) files_[i - 1]->EndMaintenance(failed);
}

void TTableIndexes::CheckAndInsertKeys(int32_t recNo, const uint8_t* record) {
  ForEachFile([&](TIndexFile& f) {
    if (&f == files_.front().get()) CheckKeyViolation(record);
    f.InsertRecordKeys(recNo, record);
  });
}

void TTableIndexes::UpdateKeys(int32_t recNo, const uint8_t* previous, const uint8_t* record) {
  ForEachFile([&](TIndexFile& f) { f.UpdateRecordKeys(recNo, previous, record); });
}

void TTableIndexes::NotifyDeletion(int32_t recNo, const uint8_t* record) {
  ForEachFile([&](TIndexFile& f) { f.DeleteUniqueKeys(recNo, record); });
}

void TTableIndexes::UndoDeletion(int32_t recNo, const uint8_t* record) {
  ForEachFile([&](TIndexFile& f) { f.InsertUniqueKeys(recNo, record); });
}

}  // namespace dbf

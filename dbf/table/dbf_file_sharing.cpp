// TDbfFile and its dependants in shared use: the memo file opened with the table, the
// exclusive attempt over the table, its memo file and its index files, and _DBASELOCK.
//
// The lock units of the three files, who takes them, their modes and the one order in which
// a process holds them: dbf/pager/lock_map.h.
#include <functional>
#include <memory>
#include <vector>

#include "dbf/base/file_names.h"
#include "dbf/index/index_file.h"
#include "dbf/memo/dbase_memo_file.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/lock_field.h"
#include "dbf/table/table_indexes.h"

namespace dbf {

void TDbfFile::OpenMemoFile(int32_t blockSize) {
  if (memoFile_) return;
  const bool foxPro = format_ == tfFoxPro;
  const std::string name = CompanionFileName(FileName(), foxPro ? ".fpt" : ".dbt");
  std::unique_ptr<TMemoFile> memo;
  if (foxPro) {
    memo = std::make_unique<TFoxProMemoFile>(name, format_, blockSize);
  } else {
    memo = std::make_unique<TDbaseMemoFile>(name, format_, blockSize);
  }
  memo->SetMode(Mode());
  memo->SetAutoCreate(false);
  memo->SetJournal(journal_.get());
  memo->OpenMemoFile();
  memoFile_ = std::move(memo);
}

void TDbfFile::GainExclusive() {
  TPagedFile::GainExclusive();
  if (IsShared()) return;
  if (indexes_) {
    for (const auto& index : indexes_->Files()) {
      if (index->IsOpen()) index->GainExclusive();
    }
  }
  if (memoFile_ && memoFile_->IsOpen()) memoFile_->GainExclusive();
}

void TDbfFile::ReleaseExclusive() {
  if (indexes_) {
    for (const auto& index : indexes_->Files()) {
      if (index->IsOpen()) index->ReleaseExclusive();
    }
  }
  if (memoFile_ && memoFile_->IsOpen()) memoFile_->ReleaseExclusive();
  TPagedFile::ReleaseExclusive();
}

void TDbfFile::WhileWritersWait(const std::function<void()>& work) {
  // The writers' lock first: no journal is live while the work runs (a hot one is rolled
  // back before it), and every writer waits for it.
  TJournalScope journal(journal_.get());
  // This process's own changes first, so that the files hold them.
  WriteHeaderIfChanged();
  if (memoFile_ && memoFile_->IsOpen()) memoFile_->WriteHeaderIfChanged();
  std::vector<TIndexFile*> indexes;
  if (indexes_) {
    for (const auto& index : indexes_->Files()) {
      if (index->IsOpen()) indexes.push_back(index.get());
    }
  }
  for (TIndexFile* index : indexes) index->Flush();
  if (!IsShared()) {
    work();
    journal.Commit();
    return;
  }
  // The locks in the order of lock_map.h, released in reverse whatever happens.
  std::vector<std::function<void()>> release;
  auto release_all = [&release] {
    for (auto it = release.rbegin(); it != release.rend(); ++it) (*it)();
  };
  try {
    LockHeader();
    release.emplace_back([this] { UnlockHeader(); });
    if (memoFile_ && memoFile_->IsOpen() && memoFile_->AcquirePageLock(0, true)) {
      release.emplace_back([memo = memoFile_.get()] { memo->ReleasePageLock(0); });
    }
    for (TIndexFile* index : indexes) {
      index->LockFileHeader(false);
      release.emplace_back([index] { index->UnlockFileHeader(); });
    }
    work();
  } catch (...) {
    release_all();
    throw;
  }
  release_all();
  journal.Commit();
}

void TDbfFile::FillLockField(uint8_t* record) const {
  if (!hasLockField_) return;
  dbf::FillLockField(record, static_cast<size_t>(RecordSize()),
                     LockFieldInfo{lockFieldOffset_, lockFieldLength_, lockFieldNameLength_});
}

}  // namespace dbf

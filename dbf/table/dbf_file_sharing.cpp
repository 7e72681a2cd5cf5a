// TDbfFile and its dependants in shared use: the memo file opened with the table, the
// exclusive attempt over the table, its memo file and its index files, and _DBASELOCK.
//
// Lock regions of the three files (all offsets 32-bit; the upper half of the 64-bit range
// offset is 0). The table's locks are virtual: one byte far beyond any table's end, so that
// a record lock never hides record bytes from readers. The memo and index files switch to
// physical locks when they open: the bytes of the block or page itself.
//
//   FILE          KIND      REGION FOR PAGE n                    USED BY
//   table .dbf    virtual   1 byte at 0xEFFFFFFE - n             page 0: header (append);
//                                                                page n: record n (edit,
//                                                                append of record n)
//   memo  .dbt    physical  n x block size, block size bytes     block 0: header block, while
//                                                                a memo goes to the end
//   index .mdx    physical  PageOffset(n), record size bytes     index pages and block 0
//
// Who waits: a new record number and a record edit never wait (one refusal: next number,
// or "Record locked."); the table header lock and the memo header lock wait, asking again
// every 10 ms while another process holds them. Order inside an append: record lock, header
// lock (released before the record is written), record lock released.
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
    return;
  }
  // The locks, in the order an appender takes them, released in reverse whatever happens.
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
}

void TDbfFile::FillLockField(uint8_t* record) const {
  if (!hasLockField_) return;
  dbf::FillLockField(record, static_cast<size_t>(RecordSize()),
                     LockFieldInfo{lockFieldOffset_, lockFieldLength_, lockFieldNameLength_});
}

}  // namespace dbf

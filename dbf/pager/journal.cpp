// TJournal: writing, committing and rolling back the rollback journal of a table.
#include "dbf/pager/journal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <random>

#include "dbf/base/coding.h"
#include "dbf/base/errors.h"
#include "dbf/base/lost_failures.h"
#include "dbf/pager/paged_file.h"
#include "platform/file_stream.h"

namespace dbf {
namespace {

// CRC-32 (the polynomial of zip and PNG), table made once.
const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // The polynomial stands in its bit-reversed form, so each of the eight steps shifts right
      // and tests the lowest bit.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// Continues a checksum from `crc` (0 to start). The inversion on entry undoes the one on exit, so
// checksumming two pieces in turn gives the same value as checksumming them joined; AppendEntry
// and ReadJournal rely on this for nonce, entry header and payload.
uint32_t Crc(uint32_t crc, const uint8_t* p, size_t n) {
  const auto& t = CrcTable();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of(platform::kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The separator stays at the end, so that folder + name is a path as it stands; a bare file name
// gives an empty folder.
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of(platform::kPathSeparators);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A value that differs from one operation to the next. It enters the checksum of each entry, so
// entries left from another operation do not pass as part of this journal.
uint64_t NewNonce() {
  std::random_device device;
  const auto now =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return (uint64_t{device()} << 32) ^ device() ^ now;
}

}  // namespace

TJournal::TJournal(TPagedFile* table) : table_(table), path_(PathFor(table->FileName())) {}

TJournal::~TJournal() {
  if (depth_ > 0) {
    // However deep the nesting was, this makes the next Rollback the outermost one, which really
    // undoes the writes and releases the lock.
    depth_ = 1;
    Rollback();
  }
}

// Adding a file twice changes nothing in the list. The reader views are matched by name without
// folder, as the journal stores names, so a file attached after RecoverAtOpen gets its view too.
void TJournal::Attach(TPagedFile* file) {
  if (std::find(files_.begin(), files_.end(), file) == files_.end()) files_.push_back(file);
  for (const FileView& view : readerViews_) {
    if (view.name == BaseName(file->FileName())) file->SetReaderView(&view);
  }
}

void TJournal::Detach(TPagedFile* file) {
  files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
  for (Section& s : sections_) {
    // The section is kept with no file instead of being erased: a file's number in the journal is
    // its index in sections_, and erasing would shift the numbers after it.
    if (s.file == file) s.file = nullptr;
  }
  for (auto& [f, image] : images_) {
    if (f == file) f = nullptr;
  }
}

// ---- The writers' lock ----

bool TJournal::TakeWritersLock(bool wait) {
  platform::Stream* s = table_->Stream();
  if (s == nullptr) return false;
  return s->Lock(kWritersLockOffset, 1, true, wait) == platform::LockResult::kGranted;
}

void TJournal::ReleaseWritersLock() {
  if (!locked_) return;
  // Cleared before the unlock, so that a second call does not unlock the byte again.
  locked_ = false;
  if (platform::Stream* s = table_->Stream()) s->Unlock(kWritersLockOffset, 1);
}

// ---- One operation ----

void TJournal::OpenJournal(bool create) {
  if (stream_) return;
  if (!platform::FileExists(path_)) {
    if (!create) return;
    platform::CreateEmptyFile(path_);
  }
  stream_ = TPagedFile::OpenFileStream(path_, amSharedOpen);
}

void TJournal::Begin() {
  // An inner operation only raises the depth; it shares the lock, the journal and the fate of the
  // outermost one.
  if (depth_++ > 0) return;
  failed_ = false;
  sections_.clear();
  // SectionFor hands out references into this vector; with the room reserved, up to 32 sections
  // are added without moving those already there.
  sections_.reserve(32);
  images_.clear();
  pending_.clear();
  journalLength_ = 0;
  // Without a journal stream the depth is still counted, while BeforeWrite does nothing and Commit
  // merely ends the operation.
  if (table_->Mode() == amMemory || !table_->IsOpen() || !table_->Stream()->Writable()) return;
  try {
    locked_ = TakeWritersLock(true);
    // Holding the lock, a journal with content is hot: its writer is gone.
    OpenJournal(true);
    if (stream_->Length() > 0) {
      const std::string problem = RollBackParsed(ReadJournal());
      if (!problem.empty()) throw EDbfError(problem);
      // The replay changed the files underneath the attached objects, which must hear of it before
      // they use what they hold in memory.
      RefreshFiles(true);
    }
  } catch (...) {
    stream_.reset();
    ReleaseWritersLock();
    // The operation has not begun: with the depth at 0, a Commit or Rollback called after this
    // failure returns at once.
    depth_ = 0;
    throw;
  }
  nonce_ = NewNonce();
  // Header changes made before the operation (kept in memory until the close) are written
  // as its first part, so that a rollback, which reads the headers again, keeps them.
  for (TPagedFile* f : files_) {
    if (f->Stream() != nullptr && f->Stream()->Writable() && f->HeaderModified()) {
      try {
        f->WriteHeaderIfChanged();
      } catch (...) {
        depth_ = 1;
        Rollback();
        throw;
      }
    }
  }
}

// Finds the file's section or makes it at the first touch, when the length is still the one from
// before the operation. The file entry goes out ahead of the file's images, since ReadJournal
// refuses an image whose file number it has not met; its position field carries the length.
TJournal::Section& TJournal::SectionFor(TPagedFile& file) {
  for (Section& s : sections_) {
    if (s.file == &file) return s;
  }
  const std::string name = BaseName(file.FileName());
  sections_.push_back(Section{&file, file.Stream()->Length(), {}});
  AppendEntry(kFileEntry, sections_.back().length, static_cast<uint32_t>(sections_.size() - 1),
              reinterpret_cast<const uint8_t*>(name.data()), name.size());
  return sections_.back();
}

// Must run before the bytes change: it reads the old contents from the file and has them synced in
// the journal when it returns. With `truncation` the range runs from `position` to the file's
// original end, and `count` is not used.
void TJournal::BeforeWrite(TPagedFile& file, int64_t position, size_t count, bool truncation) {
  if (depth_ == 0 || !stream_ || file.Stream() == nullptr) return;
  // Taken before SectionFor, which would make the list non-empty.
  const bool first = sections_.empty();
  SectionFor(file);
  if (first) {
    // The first batch also keeps the headers of every file of the table (each operation
    // rewrites some of them), so that most operations sync the journal once or twice.
    for (TPagedFile* other : files_) {
      if (other->Stream() == nullptr || !other->Stream()->Writable()) continue;
      Section& o = SectionFor(*other);
      const int64_t from = other->HeaderOffset();
      const int64_t headerEnd =
          from + std::max(other->HeaderSize(), other->RecordsAfterHeader() ? 0 : other->PageSize());
      AddImage(o, from, headerEnd);
      // The bytes after the last whole record (the end-of-file byte that an append replaces).
      if (other->RecordsAfterHeader() && other->RecordSize() > 0 && o.length > headerEnd) {
        // With a header end of 100, records of 30 bytes and a length of 191, `whole` is 90, so the
        // one byte at 190 is kept.
        const int64_t whole = (o.length - headerEnd) / other->RecordSize() * other->RecordSize();
        AddImage(SectionFor(*other), headerEnd + whole, o.length);
      }
    }
  }
  Section& target = SectionFor(file);
  const int64_t from = position;
  const int64_t to = truncation ? target.length : position + static_cast<int64_t>(count);
  AddImage(target, from, to);
  // A range that is already kept adds no entry, so writing the same place again costs no further
  // sync.
  if (!pending_.empty()) FlushEntries();
}

void TJournal::KeepWhole(TPagedFile& file) {
  if (depth_ == 0 || !stream_ || file.Stream() == nullptr) return;
  // The empty range keeps nothing itself, but it lets the first batch with all the headers be made
  // if this is the operation's first touch.
  BeforeWrite(file, 0, 0);
  Section& s = SectionFor(file);
  AddImage(s, 0, s.length);
  if (!pending_.empty()) FlushEntries();
}

void TJournal::AddImage(Section& s, int64_t from, int64_t to) {
  // Bytes past the original length did not exist before the operation; a rollback removes them by
  // setting the length back, so they need no image.
  to = std::min(to, s.length);
  if (from >= to) return;
  // Only the parts not kept yet.
  std::vector<std::pair<int64_t, int64_t>> gaps;
  // `at` is the first byte not yet accounted for. With [0,512) and [1024,1536) covered, a request
  // for [256,1280) moves it to 512, then records the gap [512,1024) and ends at 1536. This walk
  // needs `covered` sorted and without overlaps.
  int64_t at = from;
  for (const auto& [a, b] : s.covered) {
    if (b <= at) continue;
    if (a >= to) break;
    if (a > at) gaps.push_back({at, a});
    at = std::max(at, b);
  }
  if (at < to) gaps.push_back({at, to});
  if (gaps.empty()) return;
  // The number is the section's index, so `s` must be an element of sections_ and not a copy.
  const auto number = static_cast<uint32_t>(&s - sections_.data());
  for (const auto& [a, b] : gaps) {
    Image image{a, std::vector<uint8_t>(static_cast<size_t>(b - a))};
    const size_t got = s.file->ReadForJournal(a, image.bytes.data(), image.bytes.size());
    // A short read shortens the image to the bytes really obtained, so no filler is written over
    // the file later.
    image.bytes.resize(got);
    if (image.bytes.empty()) continue;
    AppendEntry(kImageEntry, a, number, image.bytes.data(), image.bytes.size());
    // The copy in memory serves Rollback in this process; the one in the journal serves whoever
    // finds it after a crash.
    images_.push_back({s.file, std::move(image)});
  }
  s.covered.insert(s.covered.end(), gaps.begin(), gaps.end());
  std::sort(s.covered.begin(), s.covered.end());
  std::vector<std::pair<int64_t, int64_t>> merged;
  for (const auto& r : s.covered) {
    // Ranges that merely touch are joined as well: [0,512) and [512,1024) become [0,1024), which
    // keeps the list short.
    if (!merged.empty() && r.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  s.covered = std::move(merged);
}

void TJournal::AppendEntry(uint8_t kind, int64_t position, uint32_t fileNumber,
                           const uint8_t* payload, size_t size) {
  // The journal header is made with the first entry, so an operation that writes nothing leaves
  // the journal file empty.
  if (journalLength_ == 0 && pending_.empty()) {
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kMagic, 8);
    EncodeFixed64(header + 8, nonce_);
    // Covers the 8 magic bytes and the nonce, the 16 bytes before it.
    EncodeFixed32(header + 16, Crc(0, header, 16));
    pending_.insert(pending_.end(), header, header + kHeaderSize);
  }
  uint8_t entry[kEntryHeaderSize] = {};
  entry[0] = kind;
  EncodeFixed32(entry + 4, static_cast<uint32_t>(size));
  EncodeFixed64(entry + 8, static_cast<uint64_t>(position));
  EncodeFixed32(entry + 16, fileNumber);
  uint8_t nonce[8];
  EncodeFixed64(nonce, nonce_);
  // The checksum runs over the nonce, the first 20 bytes of the entry header and the payload.
  // ReadJournal repeats exactly this order, so the two must change together.
  uint32_t crc = Crc(0, nonce, 8);
  crc = Crc(crc, entry, 20);
  crc = Crc(crc, payload, size);
  EncodeFixed32(entry + 20, crc);
  pending_.insert(pending_.end(), entry, entry + kEntryHeaderSize);
  pending_.insert(pending_.end(), payload, payload + size);
}

void TJournal::FlushEntries() {
  // The entries are on the disk before the write they protect is made.
  stream_->WriteAt(journalLength_, pending_.data(), pending_.size());
  // Moved on after the write has returned: if the write throws, the entries are still pending for
  // the same place.
  journalLength_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  stream_->Sync();
}

void TJournal::Commit() {
  if (depth_ == 0) return;
  if (--depth_ > 0) return;
  if (!stream_) {
    ReleaseWritersLock();
    return;
  }
  if (failed_) {
    // The count goes back to 1 so that Rollback, which lowers it again, acts as the outermost
    // call.
    ++depth_;
    Rollback();
    throw EDbfError("The operation was undone: a part of it failed.");
  }
  try {
    // Pages and headers held in memory are written now (journaled like every write).
    ++depth_;
    for (TPagedFile* f : files_) {
      if (f->Stream() != nullptr && f->Stream()->Writable()) {
        f->Flush();
        f->WriteHeaderIfChanged();
      }
    }
    for (const Section& s : sections_) {
      // The files reach the disk before the journal is emptied. In the other order a crash between
      // the two could leave half a change with nothing to undo it.
      if (s.file != nullptr) s.file->Stream()->Sync();
    }
    // The commit point: the journal emptied. From here the change is made; a sync the disk
    // refuses now is said as such, never as a failed operation.
    if (journalLength_ > 0) stream_->SetLength(0);
    --depth_;
  } catch (...) {
    Rollback();
    throw;
  }
  // journalLength_ still holds the length from before the emptying: it tells that there was
  // content whose removal must be synced.
  if (journalLength_ > 0) {
    try {
      stream_->Sync();
    } catch (const std::exception& e) {
      stream_.reset();
      images_.clear();
      sections_.clear();
      ReleaseWritersLock();
      // The change stands, so there is no rollback here; the operation is ended as after a normal
      // commit before the caller is told.
      throw ENotDurable(e.what());
    }
  }
  stream_.reset();
  images_.clear();
  sections_.clear();
  ReleaseWritersLock();
}

void TJournal::Rollback() {
  if (depth_ == 0) return;
  if (--depth_ > 0) {
    // An inner failure undoes nothing yet. The mark makes the outermost Commit roll everything
    // back and throw, even if the outer code carried on.
    failed_ = true;
    return;
  }
  failed_ = false;
  if (stream_) {
    bool complete = true;
    // Newest first: the oldest image of a byte is the one left.
    for (auto it = images_.rbegin(); it != images_.rend(); ++it) {
      TPagedFile* f = it->first;
      if (f == nullptr || f->Stream() == nullptr) {
        // The image of a detached file cannot be written back from here, so the journal must keep
        // its content.
        complete = false;
        continue;
      }
      try {
        f->Stream()->WriteAt(it->second.position, it->second.bytes.data(), it->second.bytes.size());
      } catch (...) {
        // A failed image does not stop the others: as much as possible is restored, and the
        // journal is kept for the rest.
        complete = false;
      }
    }
    for (const Section& s : sections_) {
      if (s.file == nullptr || s.file->Stream() == nullptr) continue;
      try {
        // Removes what the operation appended, or restores the length after a truncation.
        if (s.file->Stream()->Length() != s.length) s.file->Stream()->SetLength(s.length);
        s.file->Stream()->Sync();
      } catch (...) {
        complete = false;
      }
    }
    // Written back and synced: the journal has done its work. What could not be written back
    // stays hot in the journal for the next writer or opener.
    if (complete && journalLength_ > 0) {
      try {
        stream_->SetLength(0);
        stream_->Sync();
      } catch (...) {
        // The journal stays as it is: replayed once more by the next writer or opener, it
        // writes the same bytes again.
        NoteLostFailure("emptying the journal after a rollback");
      }
    }
    // An operation that touched no file is not counted as a rollback.
    if (!images_.empty() || !sections_.empty()) ++rollbacks_;
    RefreshFiles(complete);
  }
  stream_.reset();
  images_.clear();
  sections_.clear();
  pending_.clear();
  ReleaseWritersLock();
}

void TJournal::RefreshFiles(bool complete) {
  for (TPagedFile* f : files_) {
    // One file's failure must not keep the others from being refreshed, hence a try for each.
    try {
      f->JournalRolledBack(complete);
    } catch (const std::exception&) {
      // A header that cannot be read again is read at the next use, which reports it.
    }
  }
}

// ---- Reading a journal ----

TJournal::Parsed TJournal::ReadJournal() {
  Parsed parsed;
  std::unique_ptr<platform::Stream> own;
  platform::Stream* s = stream_.get();
  // At open the journal has no stream of its own yet, so one is opened for this reading and closed
  // on return.
  if (s == nullptr) {
    if (!platform::FileExists(path_)) return parsed;
    own = TPagedFile::OpenFileStream(path_, amReadOnly);
    s = own.get();
  }
  const int64_t length = s->Length();
  if (length <= 0) return parsed;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  bytes.resize(s->ReadAt(0, bytes.data(), bytes.size()).bytes);
  if (bytes.empty()) return parsed;
  parsed.empty = false;
  if (bytes.size() < kHeaderSize) {
    // A file shorter than the header is foreign only if its first bytes, six at most, differ from
    // the magic. Otherwise it is a header cut off in writing, and as entries are synced before the
    // write they protect, there is nothing to roll back.
    parsed.foreign = std::memcmp(bytes.data(), kMagic, std::min<size_t>(bytes.size(), 6)) != 0;
    return parsed;
  }
  if (std::memcmp(bytes.data(), kMagic, 6) != 0) {
    parsed.foreign = true;
    return parsed;
  }
  // A damaged header gives a journal without files, which RollBackParsed simply empties.
  if (DecodeFixed32(bytes.data() + 16) != Crc(0, bytes.data(), 16)) return parsed;
  uint8_t nonce[8];
  std::memcpy(nonce, bytes.data() + 8, 8);
  size_t at = kHeaderSize;
  while (at + kEntryHeaderSize <= bytes.size()) {
    const uint8_t* e = bytes.data() + at;
    const uint32_t size = DecodeFixed32(e + 4);
    // Compared with the bytes that remain, by subtraction, so that a damaged size cannot overflow
    // the sum or reach past the buffer.
    if (size > bytes.size() - at - kEntryHeaderSize) break;
    uint32_t crc = Crc(0, nonce, 8);
    crc = Crc(crc, e, 20);
    crc = Crc(crc, e + kEntryHeaderSize, size);
    // Reading stops at the first entry that does not check, and what came before it stays valid. A
    // torn last batch belongs to a write that was still waiting for its sync.
    if (crc != DecodeFixed32(e + 20)) break;
    const uint8_t* payload = e + kEntryHeaderSize;
    const auto position = static_cast<int64_t>(DecodeFixed64(e + 8));
    const uint32_t number = DecodeFixed32(e + 16);
    if (e[0] == kFileEntry) {
      // Files must be numbered 0, 1, 2 in the order they appear, as SectionFor numbers them.
      if (number != parsed.files.size()) break;
      FileView view;
      view.name.assign(reinterpret_cast<const char*>(payload), size);
      view.length = position;
      parsed.files.push_back(std::move(view));
    } else if (e[0] == kImageEntry) {
      if (number >= parsed.files.size()) break;
      parsed.files[number].images.push_back(
          Image{position, std::vector<uint8_t>(payload, payload + size)});
    } else {
      break;
    }
    at += kEntryHeaderSize + size;
  }
  return parsed;
}

// Answers an empty text when the journal may be replayed, else the message for the user. It writes
// nothing, and RollBackParsed calls it before its first write, so a refusal leaves every file as
// it was.
std::string TJournal::Verify(const Parsed& parsed) {
  if (parsed.empty) return "";
  if (parsed.foreign) {
    return "The file \"" + path_ +
           "\" beside the table is not a journal of this program: the table can only be read "
           "until that file is moved away.";
  }
  // A journal whose files another program has written since is not replayed at all.
  const std::string folder = Folder(table_->FileName());
  for (const FileView& view : parsed.files) {
    const std::string path = folder + view.name;
    // -1 stands for a file that is not attached and open; its length is then taken from the disk.
    int64_t length = -1;
    for (TPagedFile* f : files_) {
      if (BaseName(f->FileName()) == view.name && f->Stream() != nullptr) {
        length = f->Stream()->Length();
      }
    }
    if (length < 0) {
      if (!platform::FileExists(path)) {
        // A missing file that was empty and has no images has nothing to restore.
        if (view.images.empty() && view.length == 0) continue;
        return "The journal \"" + path_ + "\" of an interrupted write names the file \"" + path +
               "\", which is missing: nothing was rolled back and the table can only be read.";
      }
      length = TPagedFile::OpenFileStream(path, amReadOnly)->Length();
    }
    if (length > GrowthBound(view.length)) {
      return "The journal \"" + path_ + "\" of an interrupted write does not match \"" + path +
             "\" any more (another program has written it since): nothing was rolled back and "
             "the table can only be read; move the journal away to write the table as it is.";
    }
  }
  return "";
}

std::string TJournal::RollBackParsed(const Parsed& parsed) {
  if (parsed.empty) return "";
  const std::string problem = Verify(parsed);
  if (!problem.empty()) return problem;
  const std::string folder = Folder(table_->FileName());
  // `stream` is the one used, borrowed from an attached file or taken from `own`. Moving a Target
  // leaves the pointer good, since the stream object itself stays where it is.
  struct Target {
    const FileView* view;
    platform::Stream* stream;
    std::unique_ptr<platform::Stream> own;
  };
  std::vector<Target> targets;
  for (const FileView& view : parsed.files) {
    Target t{&view, nullptr, nullptr};
    for (TPagedFile* f : files_) {
      if (BaseName(f->FileName()) == view.name && f->Stream() != nullptr) t.stream = f->Stream();
    }
    if (t.stream == nullptr) {
      const std::string path = folder + view.name;
      if (!platform::FileExists(path)) continue;  // neither written nor grown (Verify)
      // All files are opened before the first one is written, so a file that cannot be opened
      // stops the replay with nothing changed.
      t.own = TPagedFile::OpenFileStream(path, amSharedOpen);
      t.stream = t.own.get();
    }
    targets.push_back(std::move(t));
  }
  for (Target& t : targets) {
    for (auto it = t.view->images.rbegin(); it != t.view->images.rend(); ++it) {
      t.stream->WriteAt(it->position, it->bytes.data(), it->bytes.size());
    }
    if (t.stream->Length() != t.view->length) t.stream->SetLength(t.view->length);
    t.stream->Sync();
  }
  platform::Stream* s = stream_.get();
  std::unique_ptr<platform::Stream> own;
  if (s == nullptr) {
    own = TPagedFile::OpenFileStream(path_, amSharedOpen);
    s = own.get();
  }
  // Emptied once every file is synced. A crash before this point leaves the journal whole, and the
  // next replay writes the same bytes again.
  s->SetLength(0);
  s->Sync();
  ++rollbacks_;
  return "";
}

std::string TJournal::RecoverAtOpen(bool writable) {
  readerViews_.clear();
  if (!platform::FileExists(path_) || table_->Mode() == amMemory) return "";
  {
    // The block closes this probe before the journal is opened again for the replay.
    auto probe = TPagedFile::OpenFileStream(path_, amReadOnly);
    if (probe->Length() == 0) return "";
  }
  if (writable) {
    // Waiting lets a live writer finish. If it committed, the journal read under the lock is empty
    // and nothing is rolled back.
    locked_ = TakeWritersLock(true);
    std::string problem;
    try {
      problem = RollBackParsed(ReadJournal());
    } catch (...) {
      ReleaseWritersLock();
      throw;
    }
    ReleaseWritersLock();
    return problem;
  }
  // A reader: a writer that holds the lock is alive (its journal is live, not hot).
  platform::Stream* s = table_->Stream();
  if (s->Lock(kWritersLockOffset, 1, false, false) != platform::LockResult::kGranted) return "";
  Parsed parsed;
  try {
    parsed = ReadJournal();
  } catch (...) {
    s->Unlock(kWritersLockOffset, 1);
    throw;
  }
  s->Unlock(kWritersLockOffset, 1);
  const std::string problem = Verify(parsed);
  if (!problem.empty()) return problem;
  // A reader does not write the files back. It keeps the old images and lengths here, and each
  // attached file is given its own view of them.
  readerViews_ = std::move(parsed.files);
  // Every file is already in the list, so Attach adds none and the loop's iterators stay valid;
  // the call just sets the views.
  for (TPagedFile* f : files_) Attach(f);
  return "";
}

}  // namespace dbf

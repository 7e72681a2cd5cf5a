// The design floor's workloads: plain system calls on the table, memo and index files.
#include "bench/design_floor.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_data.h"
#include "bench/engine_workloads.h"
#include "dbf/base/translate_text.h"
#include "dbf/index/index_file.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"

namespace bench {
namespace {

constexpr int kBlock = 1024;    // an index node page
constexpr int kUnit = 512;      // the index file's addressing unit
constexpr int kEntryStart = 8;  // entries of a node page start here
constexpr uint8_t kEndOfFile = 0x1A;
constexpr off_t kVirtualLockBase = 0xEFFFFFFEL;
constexpr off_t kShareByte = static_cast<off_t>(uint64_t{1} << 62);  // the sharing convention
constexpr off_t kOffNextFreeUnit = 32;                               // of the index file header
constexpr int kTagExpressionAt = 24;                                 // in a tag header
constexpr int kDescriptorSize = 32;          // a field descriptor of the table header
constexpr off_t kWritersLock = 0xEFFFFFFFL;  // held by a writer from its first write to commit
constexpr size_t kJournalHeader = 24;        // magic, nonce, check
constexpr size_t kJournalEntry = 24;         // kind, length, position, file, check

// The rollback journal of one post: the header, the three files' lengths (an entry and the
// file's name each) and the bytes the post overwrites (an entry and the bytes each), written
// at once; the checks of the entries are not computed (the floor's journal is never read).
class FloorJournal {
 public:
  void Start() {
    bytes_.assign(kJournalHeader, 0);
    for (const char* name : {"talvoren.dbf", "talvoren.mdx", "talvoren.dbt"}) {
      bytes_.resize(bytes_.size() + kJournalEntry, 0);
      bytes_.insert(bytes_.end(), name, name + std::strlen(name));
    }
  }
  void Image(const uint8_t* bytes, size_t n) {
    bytes_.resize(bytes_.size() + kJournalEntry, 0);
    bytes_.insert(bytes_.end(), bytes, bytes + n);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string IndexOf(const std::string& table) { return table.substr(0, table.size() - 4) + ".mdx"; }
std::string MemoOf(const std::string& table) { return table.substr(0, table.size() - 4) + ".dbt"; }

// The system calls, counted.
class Files {
 public:
  explicit Files(FloorCalls* calls) : calls_(calls) {}
  int Open(const std::string& path, int extra = 0) {
    ++calls_->opens;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | extra, 0644);
    if (fd < 0) throw std::runtime_error("floor: cannot open " + path);
    return fd;
  }
  void Close(int fd) {
    ++calls_->opens;
    ::close(fd);
  }
  void Read(int fd, void* buffer, size_t n, off_t at) {
    ++calls_->reads;
    if (::pread(fd, buffer, n, at) < 0) throw std::runtime_error("floor: read failed");
  }
  void Write(int fd, const void* buffer, size_t n, off_t at) {
    ++calls_->writes;
    if (::pwrite(fd, buffer, n, at) != static_cast<ssize_t>(n)) {
      throw std::runtime_error("floor: write failed");
    }
  }
  off_t Length(int fd) {
    ++calls_->length_queries;
    struct stat st;
    ::fstat(fd, &st);
    return st.st_size;
  }
  void Truncate(int fd) {
    ++calls_->writes;
    if (::ftruncate(fd, 0) != 0) throw std::runtime_error("floor: truncate failed");
  }
  void Sync(int fd) {
    ++calls_->syncs;
    if (::fsync(fd) != 0) throw std::runtime_error("floor: sync failed");
  }
  void Lock(int fd, off_t at, off_t length, short type) {
    ++calls_->locks;
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = length;
    if (::fcntl(fd, F_OFD_SETLKW, &l) != 0) throw std::runtime_error("floor: lock failed");
  }
  void Unlock(int fd, off_t at, off_t length) { Lock(fd, at, length, F_UNLCK); }
  // A shared read-write opener's sharing lock (given back when the file is closed).
  void Share(int fd) { Lock(fd, kShareByte, 1, F_RDLCK); }

 private:
  FloorCalls* calls_;
};

// One node page in memory.
struct Page {
  uint8_t bytes[kBlock];
  int Count() const { return static_cast<int>(Get32(bytes)); }
  const uint8_t* Entry(int i, int r) const { return bytes + kEntryStart + i * r; }
  uint8_t* Entry(int i, int r) { return bytes + kEntryStart + i * r; }
  bool Inner(int r, int keys_per_page) const {
    const int n = Count();
    return n < keys_per_page && Get32(Entry(n, r)) != 0;
  }
};

off_t BlockOffset(int32_t block) { return static_cast<off_t>(block) * kUnit; }
off_t RecordOffset(const FloorLayout& l, int64_t r) {
  return l.header_size + static_cast<off_t>(r - 1) * l.record_size;
}

// The first entry of `page` whose key is not below `key` (binary search, `length` bytes
// compared, without case when `fold`).
int LowerBound(const Page& page, const FloorLayout& l, const uint8_t* key, int length, bool fold,
               int entries) {
  int lo = 0, hi = entries;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const uint8_t* k = page.Entry(mid, l.key_record_length) + 4;
    const int c = fold ? strncasecmp(reinterpret_cast<const char*>(k),
                                     reinterpret_cast<const char*>(key), length)
                       : std::memcmp(k, key, length);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Down from the root to the leaf where `key` belongs, one read per level: each level's page
// (the leaf last), its block and the entry taken.
struct Descent {
  std::vector<Page> pages;
  std::vector<int32_t> blocks;
  std::vector<int> entries;
  Page& Leaf() { return pages.back(); }
  size_t Depth() const { return pages.size(); }
};

void Descend(Files& f, int fd, const FloorLayout& l, const uint8_t* key, int length, bool fold,
             Descent* d) {
  d->blocks.clear();
  d->entries.clear();
  int32_t block = l.root_block;
  for (size_t level = 0;; ++level) {
    if (d->pages.size() <= level) d->pages.emplace_back();
    Page& page = d->pages[level];
    f.Read(fd, page.bytes, kBlock, BlockOffset(block));
    const int n = page.Count();
    // Inner: entry i's key is the greatest below child i; entry n carries the last child.
    const int i = LowerBound(page, l, key, length, fold, n);
    d->blocks.push_back(block);
    d->entries.push_back(i);
    if (!page.Inner(l.key_record_length, l.keys_per_page)) {
      d->pages.resize(level + 1);
      return;
    }
    block = static_cast<int32_t>(Get32(page.Entry(i, l.key_record_length)));
  }
}

// A new block at the end of the index file: the file header's next free unit read and moved
// on (under the maintenance lock the caller holds).
int32_t AllocateBlock(Files& f, int mdx) {
  uint8_t next[4];
  f.Read(mdx, next, sizeof next, kOffNextFreeUnit);
  const uint32_t block = Get32(next);
  Put32(next, block + kBlock / kUnit);
  f.Write(mdx, next, sizeof next, kOffNextFreeUnit);
  return static_cast<int32_t>(block);
}

// Puts (number, key) in at entry `at` of level `level` of the descent and writes what changed:
// the page, or, when it is full, its two halves and, one level up, the separator between them
// (which may split that level too; a full root makes a new root, named in the tag header). On
// an inner page the entry goes in before the child that split and that child's entry then
// names `right`, the split's new half.
void InsertAt(Files& f, int mdx, FloorLayout& l, Descent& d, size_t level, int at, uint32_t number,
              const uint8_t* key, int32_t right = 0) {
  const int r = l.key_record_length;
  const int k = l.key_length;
  Page& page = d.pages[level];
  const bool leaf = level + 1 == d.Depth();
  const int n = page.Count();
  const int used = leaf ? n : n + 1;  // entries in use: an inner page's keys and last child
  const int room = leaf ? l.keys_per_page : l.keys_per_page - 1;  // keys a page holds
  std::vector<uint8_t> all(static_cast<size_t>(used + 1) * r);
  std::memcpy(all.data(), page.Entry(0, r), static_cast<size_t>(at) * r);
  std::memcpy(&all[static_cast<size_t>(at + 1) * r], page.Entry(at, r),
              static_cast<size_t>(used - at) * r);
  uint8_t* e = &all[static_cast<size_t>(at) * r];
  std::memset(e, 0, static_cast<size_t>(r));
  Put32(e, number);
  std::memcpy(e + 4, key, static_cast<size_t>(k));
  if (!leaf) Put32(e + r, static_cast<uint32_t>(right));
  const int keys = n + 1;
  auto fill = [&](Page& p, int from, int count, int key_count) {
    std::memset(p.bytes, 0, kBlock);
    std::memcpy(p.Entry(0, r), &all[static_cast<size_t>(from) * r], static_cast<size_t>(count) * r);
    Put32(p.bytes, static_cast<uint32_t>(key_count));
  };
  if (keys <= room) {
    fill(page, 0, used + 1, keys);
    f.Write(mdx, page.bytes, kBlock, BlockOffset(d.blocks[level]));
    return;
  }
  // Split: the left half keeps the block, the right half gets a new one.
  const int left_keys = keys / 2;
  const int32_t right_block = AllocateBlock(f, mdx);
  Page right_page;
  uint8_t separator[128];
  if (leaf) {
    fill(right_page, left_keys, keys - left_keys, keys - left_keys);
    std::memcpy(separator, &all[static_cast<size_t>(left_keys - 1) * r] + 4,
                static_cast<size_t>(k));
    fill(page, 0, left_keys, left_keys);
  } else {
    // The left keeps keys 0 .. left_keys-1 and child left_keys, whose key goes up.
    fill(right_page, left_keys + 1, keys - left_keys, keys - left_keys - 1);
    std::memcpy(separator, &all[static_cast<size_t>(left_keys) * r] + 4, static_cast<size_t>(k));
    fill(page, 0, left_keys + 1, left_keys);
  }
  f.Write(mdx, page.bytes, kBlock, BlockOffset(d.blocks[level]));
  f.Write(mdx, right_page.bytes, kBlock, BlockOffset(right_block));
  if (level > 0) {
    InsertAt(f, mdx, l, d, level - 1, d.entries[level - 1], static_cast<uint32_t>(d.blocks[level]),
             separator, right_block);
    return;
  }
  const int32_t root = AllocateBlock(f, mdx);
  Page top;
  std::memset(top.bytes, 0, kBlock);
  Put32(top.bytes, 1);
  Put32(top.Entry(0, r), static_cast<uint32_t>(d.blocks[0]));
  std::memcpy(top.Entry(0, r) + 4, separator, static_cast<size_t>(k));
  Put32(top.Entry(1, r), static_cast<uint32_t>(right_block));
  f.Write(mdx, top.bytes, kBlock, BlockOffset(root));
  uint8_t root_bytes[4];
  Put32(root_bytes, static_cast<uint32_t>(root));
  f.Write(mdx, root_bytes, sizeof root_bytes, BlockOffset(l.tag_header_block));
  l.root_block = root;
}

void CheckFound(int64_t found, int64_t wanted, const char* what) {
  if (found != wanted) throw std::runtime_error(std::string("floor check failed: ") + what);
}

}  // namespace

FloorLayout ReadLayout(const std::string& table_path) {
  FloorLayout l;
  dbf::TDbfFile table(table_path);
  table.SetMode(dbf::amReadOnly);
  table.OpenTable();
  l.header_size = table.HeaderSize();
  l.code_page = table.UseCodePage();
  l.record_size = table.RecordSize();
  const dbf::TDbfFieldDef& nom = table.FieldDefs().Item(table.FieldIndex("NOM"));
  const dbf::TDbfFieldDef& prenom = table.FieldDefs().Item(table.FieldIndex("PRENOM"));
  l.nom_offset = nom.Offset();
  l.nom_width = nom.Size();
  l.prenom_offset = prenom.Offset();
  l.prenom_width = prenom.Size();
  l.field_count = table.FieldDefs().Count();
  if (dbf::TIndexFile* index = table.Indexes().Production()) {
    index->SelectTagByName("NOM");
    l.root_block = index->RootBlock();
    l.tag_header_block = index->HeaderBlock();
    l.key_length = index->KeyLength();
    l.key_record_length = index->KeyRecordLength();
    l.keys_per_page = index->KeysPerPage();
  }
  table.CloseTable();
  return l;
}

FloorMeasured FloorAppend(const std::string& table_path, int64_t first, int64_t rows, bool shared) {
  FloorLayout l = ReadLayout(table_path);
  FloorMeasured m;
  Files f(&m.calls);
  const int dbf = f.Open(table_path);
  const int mdx = f.Open(IndexOf(table_path));
  const int dbt = f.Open(MemoOf(table_path));
  const std::string journal_path = table_path + "-journal";
  const int jnl = f.Open(journal_path, O_CREAT);
  FloorJournal journal;
  std::vector<uint8_t> record(static_cast<size_t>(l.record_size) + 1, ' ');
  constexpr int64_t kChunk = 1000;
  std::vector<ExamRow> data;
  Descent d;
  uint8_t key[128];
  uint8_t header[8] = {};
  uint32_t count = static_cast<uint32_t>(first);
  Stopwatch watch;
  for (int64_t at = 0; at < rows; at += kChunk) {
    data.clear();
    for (int64_t i = at; i < std::min(rows, at + kChunk); ++i) data.push_back(RowAt(first + i));
    watch.Start();
    for (const ExamRow& row : data) {
      const int64_t n = ++count;
      // The record: its fields as the row gives them (the name is all the key needs).
      std::memset(record.data(), ' ', record.size() - 1);
      std::memcpy(record.data() + l.nom_offset, row.nom.data(),
                  std::min<size_t>(row.nom.size(), l.nom_width));
      record[record.size() - 1] = kEndOfFile;
      if (shared) f.Lock(dbf, kVirtualLockBase - n, 1, F_WRLCK);
      // The writers' lock for the whole post, then the key into the tag: maintenance lock,
      // one read per level; before the first overwrite the journal (the header span, the
      // end-of-file byte the record replaces, the leaf and, when it splits, its parent) written
      // and synced; the leaf written (split when full).
      f.Lock(dbf, kWritersLock, 1, F_WRLCK);
      std::memset(key, ' ', sizeof key);
      std::memcpy(key, row.nom.data(), std::min<size_t>(row.nom.size(), l.key_length));
      if (shared) f.Lock(mdx, 0, kBlock, F_WRLCK);
      Descend(f, mdx, l, key, l.key_length, false, &d);
      journal.Start();
      journal.Image(header + 1, 7);
      journal.Image(record.data() + l.record_size, 1);
      journal.Image(d.Leaf().bytes, kBlock);
      if (d.Leaf().Count() >= l.keys_per_page && d.Depth() > 1) {
        journal.Image(d.pages[d.Depth() - 2].bytes, kBlock);
      }
      f.Write(jnl, journal.Bytes().data(), journal.Bytes().size(), 0);
      f.Sync(jnl);
      InsertAt(f, mdx, l, d, d.Depth() - 1, d.entries.back(), static_cast<uint32_t>(n), key);
      if (shared) f.Unlock(mdx, 0, kBlock);
      // The header's date and count, the record and the end-of-file byte.
      if (shared) {
        f.Lock(dbf, kVirtualLockBase, 1, F_WRLCK);
        f.Read(dbf, header + 1, 7, 1);
        Put32(header + 4, Get32(header + 4) + 1);
        f.Write(dbf, header + 1, 7, 1);
      }
      f.Write(dbf, record.data(), static_cast<size_t>(l.record_size), RecordOffset(l, n));
      f.Write(dbf, record.data() + l.record_size, 1, RecordOffset(l, n + 1));
      if (shared) {
        f.Unlock(dbf, kVirtualLockBase, 1);
        f.Unlock(dbf, kVirtualLockBase - n, 1);
      }
      // Each posted row is durable: the memo, index and table files synced, then the journal
      // emptied and synced (the commit).
      f.Sync(dbt);
      f.Sync(mdx);
      f.Sync(dbf);
      f.Truncate(jnl);
      f.Sync(jnl);
      f.Unlock(dbf, kWritersLock, 1);
    }
    watch.Stop(&m.seconds, &m.wall_seconds);
  }
  // The close: the header's date of last update and count (the exclusive mode's only count
  // write), the three files closed.
  watch.Start();
  Put32(header + 4, count);
  f.Write(dbf, header + 1, 7, 1);
  f.Close(jnl);
  f.Close(dbt);
  f.Close(mdx);
  f.Close(dbf);
  watch.Stop(&m.seconds, &m.wall_seconds);
  ::unlink(journal_path.c_str());
  m.calls.opens = 0;
  m.ops = rows;
  return m;
}

FloorMeasured FloorLocate(const std::string& table_path, int64_t rows, int64_t locates, bool shared,
                          bool partial) {
  FloorLayout l = ReadLayout(table_path);
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(locates));
  for (int64_t i = 0; i < locates; ++i) {
    const std::string nom =
        RowAt(static_cast<int64_t>(Draw(static_cast<uint64_t>(i), 11, static_cast<uint64_t>(rows))))
            .nom;
    names.push_back(partial ? SearchPrefix(nom) : nom);
  }
  FloorMeasured m;
  Files f(&m.calls);
  const int dbf = f.Open(table_path);
  const int mdx = f.Open(IndexOf(table_path));
  std::vector<uint8_t> record(static_cast<size_t>(l.record_size));
  Descent d;
  uint8_t key[128];
  Page tag_header;
  off_t known_length = -1;
  int64_t found = 0;
  Stopwatch watch;
  watch.Start();
  for (const std::string& name : names) {
    const int length = partial ? static_cast<int>(name.size()) : l.key_length;
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, name.data(), std::min<size_t>(name.size(), l.key_length));
    if (shared) {
      // Another process may have split the root: the tag header again when the file changed.
      const off_t length_now = f.Length(mdx);
      if (length_now != known_length) {
        f.Read(mdx, tag_header.bytes, kBlock, BlockOffset(l.tag_header_block));
        l.root_block = static_cast<int32_t>(Get32(tag_header.bytes));
        known_length = length_now;
      }
    }
    Descend(f, mdx, l, key, length, partial, &d);
    if (d.entries.back() < d.Leaf().Count()) {
      const int64_t r = Get32(d.Leaf().Entry(d.entries.back(), l.key_record_length));
      f.Read(dbf, record.data(), record.size(), RecordOffset(l, r));
      const char* nom = reinterpret_cast<const char*>(record.data() + l.nom_offset);
      if ((partial ? strncasecmp(nom, name.data(), name.size())
                   : std::memcmp(nom, name.data(), name.size())) == 0) {
        ++found;
      }
    }
  }
  watch.Stop(&m.seconds, &m.wall_seconds);
  f.Close(mdx);
  f.Close(dbf);
  m.calls.opens = 0;
  CheckFound(found, locates, "every name found by the floor");
  m.ops = locates;
  return m;
}

FloorMeasured FloorFilterWalk(const std::string& table_path, int64_t rows) {
  const FloorLayout l = ReadLayout(table_path);
  std::string nom, prenom;
  FilterPerson(rows, &nom, &prenom);
  // The first name as the table holds it (the rows are text of the program's page, 1252).
  std::vector<char> converted(prenom.size() * 4 + 1, 0);
  const int got = dbf::TranslateText(1252, l.code_page, prenom.data(),
                                     static_cast<int>(prenom.size()), converted.data());
  if (got > 0) prenom.assign(converted.data(), static_cast<size_t>(got));
  FloorMeasured m;
  Files f(&m.calls);
  const int dbf = f.Open(table_path);
  std::vector<uint8_t> record(static_cast<size_t>(l.record_size));
  auto same = [](const uint8_t* field, int width, const std::string& value) {
    if (value.size() > static_cast<size_t>(width)) return false;
    if (std::memcmp(field, value.data(), value.size()) != 0) return false;
    for (int i = static_cast<int>(value.size()); i < width; ++i) {
      if (field[i] != ' ') return false;
    }
    return true;
  };
  int64_t seen = 0;
  Stopwatch watch;
  watch.Start();
  const int64_t count = (f.Length(dbf) - l.header_size) / l.record_size;
  for (int64_t r = 1; r <= count; ++r) {
    f.Read(dbf, record.data(), record.size(), RecordOffset(l, r));
    if (record[0] != '*' && same(record.data() + l.nom_offset, l.nom_width, nom) &&
        same(record.data() + l.prenom_offset, l.prenom_width, prenom)) {
      ++seen;
    }
  }
  watch.Stop(&m.seconds, &m.wall_seconds);
  f.Close(dbf);
  m.calls.opens = 0;
  CheckFound(seen >= 1, 1, "the person is listed");
  m.ops = rows;
  return m;
}

FloorMeasured FloorRebuild(const std::string& table_path, const FloorLayout& tag, int64_t rows) {
  FloorLayout l = ReadLayout(table_path);
  l.key_length = tag.key_length;
  l.key_record_length = tag.key_record_length;
  l.keys_per_page = tag.keys_per_page;
  FloorMeasured m;
  Files f(&m.calls);
  const int dbf = f.Open(table_path);
  const int mdx = f.Open(IndexOf(table_path), O_CREAT | O_TRUNC);
  std::vector<uint8_t> record(static_cast<size_t>(l.record_size));
  const int r = l.key_record_length;
  const int k = l.key_length;
  Stopwatch watch;
  watch.Start();
  // One read per row: its key and number.
  std::vector<uint8_t> keys(static_cast<size_t>(rows) * static_cast<size_t>(r));
  std::vector<uint32_t> order(static_cast<size_t>(rows));
  for (int64_t i = 0; i < rows; ++i) {
    f.Read(dbf, record.data(), record.size(), RecordOffset(l, i + 1));
    uint8_t* e = &keys[static_cast<size_t>(i) * r];
    Put32(e, static_cast<uint32_t>(i + 1));
    std::memcpy(e + 4, record.data() + l.nom_offset, k);
    order[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(&keys[a * static_cast<size_t>(r)] + 4, &keys[b * static_cast<size_t>(r)] + 4,
                       k) < 0;
  });
  // The leaves, full, then the levels above them: one write per page.
  const int per = l.keys_per_page;
  int32_t next_block = 1 << 20;  // past the engine's pages: the floor's own blocks
  std::vector<std::pair<int32_t, const uint8_t*>> level;  // block, its greatest key
  Page page;
  for (int64_t at = 0; at < rows; at += per) {
    const int n = static_cast<int>(std::min<int64_t>(per, rows - at));
    std::memset(page.bytes, 0, kBlock);
    Put32(page.bytes, static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) {
      std::memcpy(page.Entry(i, r),
                  &keys[order[static_cast<size_t>(at + i)] * static_cast<size_t>(r)],
                  static_cast<size_t>(r));
    }
    f.Write(mdx, page.bytes, kBlock, BlockOffset(next_block));
    level.emplace_back(next_block,
                       &keys[order[static_cast<size_t>(at + n - 1)] * static_cast<size_t>(r)] + 4);
    next_block += 2;
  }
  while (level.size() > 1) {
    std::vector<std::pair<int32_t, const uint8_t*>> upper;
    for (size_t at = 0; at < level.size(); at += static_cast<size_t>(per)) {
      const size_t n = std::min(level.size() - at, static_cast<size_t>(per));
      std::memset(page.bytes, 0, kBlock);
      Put32(page.bytes, static_cast<uint32_t>(n - 1));
      for (size_t i = 0; i < n; ++i) {
        Put32(page.Entry(static_cast<int>(i), r), static_cast<uint32_t>(level[at + i].first));
        if (i + 1 < n) std::memcpy(page.Entry(static_cast<int>(i), r) + 4, level[at + i].second, k);
      }
      f.Write(mdx, page.bytes, kBlock, BlockOffset(next_block));
      upper.emplace_back(next_block, level[at + n - 1].second);
      next_block += 2;
    }
    level.swap(upper);
  }
  watch.Stop(&m.seconds, &m.wall_seconds);
  f.Close(mdx);
  f.Close(dbf);
  m.calls.opens = 0;
  m.ops = rows;
  return m;
}

FloorMeasured FloorIndexWalk(const std::string& table_path, int64_t rows, int64_t walk,
                             bool shared) {
  const FloorLayout l = ReadLayout(table_path);
  FloorMeasured m;
  Files f(&m.calls);
  const int dbf = f.Open(table_path);
  const int mdx = f.Open(IndexOf(table_path));
  std::vector<uint8_t> record(static_cast<size_t>(l.record_size));
  const int r = l.key_record_length;
  // The path to the first leaf (not timed: the walk's steps are).
  Descent d;
  uint8_t low[128];
  std::memset(low, 0, sizeof low);
  Descend(f, mdx, l, low, l.key_length, false, &d);
  const size_t leaf = d.Depth() - 1;
  m.calls = FloorCalls();
  Page check;
  int64_t seen = 0;
  Stopwatch watch;
  watch.Start();
  while (seen < walk) {
    if (shared) f.Read(mdx, check.bytes, kBlock, BlockOffset(d.blocks[leaf]));  // unchanged?
    if (d.entries[leaf] >= d.Leaf().Count()) {
      // The next leaf through the levels above (their pages held).
      size_t level = leaf;
      while (level > 0 && d.entries[level - 1] >= d.pages[level - 1].Count()) --level;
      if (level == 0) break;
      ++d.entries[level - 1];
      for (size_t i = level; i <= leaf; ++i) {
        const int32_t child =
            static_cast<int32_t>(Get32(d.pages[i - 1].Entry(d.entries[i - 1], r)));
        f.Read(mdx, d.pages[i].bytes, kBlock, BlockOffset(child));
        d.blocks[i] = child;
        d.entries[i] = 0;
      }
    }
    const int64_t rec = Get32(d.Leaf().Entry(d.entries[leaf], r));
    f.Read(dbf, record.data(), record.size(), RecordOffset(l, rec));
    ++d.entries[leaf];
    ++seen;
  }
  watch.Stop(&m.seconds, &m.wall_seconds);
  f.Close(mdx);
  f.Close(dbf);
  m.calls.opens = 0;
  CheckFound(seen, std::min(rows, walk), "every row walked by the floor");
  m.ops = seen;
  return m;
}

namespace {

// The text a window shows for a field of a record: trimmed text in the windows' code page,
// a number in the general format with the decimal comma, a date as dd/mm/yyyy.
void FormatField(char type, const uint8_t* bytes, int width, int code_page, std::string* out) {
  const char* p = reinterpret_cast<const char*>(bytes);
  int begin = 0, end = width;
  while (end > 0 && p[end - 1] == ' ') --end;
  out->clear();
  switch (type) {
    case 'C': {
      char converted[256];
      const int got = dbf::TranslateText(code_page, 1252, p, end, converted);
      out->assign(converted, static_cast<size_t>(std::max(got, 0)));
      break;
    }
    case 'N':
    case 'F': {
      while (begin < end && p[begin] == ' ') ++begin;
      if (begin == end) break;
      char digits[64];
      std::memcpy(digits, p + begin, static_cast<size_t>(end - begin));
      digits[end - begin] = 0;
      char text[64];
      std::snprintf(text, sizeof text, "%.15g", std::strtod(digits, nullptr));
      for (char* c = text; *c; ++c) {
        if (*c == '.') *c = ',';
      }
      out->assign(text);
      break;
    }
    case 'D':
      if (end == 8) {
        out->assign(p + 6, 2).append("/").append(p + 4, 2).append("/").append(p, 4);
      }
      break;
    default:
      break;  // a memo shows its text only when asked
  }
}

}  // namespace

FloorMeasured FloorOpen(const std::string& table_path, int64_t opens) {
  const FloorLayout l = ReadLayout(table_path);
  FloorMeasured m;
  Files f(&m.calls);
  std::vector<uint8_t> header(static_cast<size_t>(l.header_size));
  std::vector<uint8_t> record(static_cast<size_t>(l.record_size));
  uint8_t memo_header[512];
  Page page;
  const std::string memo = MemoOf(table_path);
  const std::string index = IndexOf(table_path);
  struct Field {
    std::string name;
    char type;
    int width, offset;
  };
  std::vector<Field> fields;
  std::string shown;
  size_t shown_total = 0;
  Stopwatch watch;
  for (int64_t i = 0; i < opens; ++i) {
    watch.Start();
    const int dbf = f.Open(table_path);
    f.Share(dbf);
    f.Read(dbf, header.data(), header.size(), 0);
    f.Length(dbf);
    // The field descriptors: name, type, width; offsets one after the other.
    fields.clear();
    int offset = 1;
    for (int k = 0; k < l.field_count; ++k) {
      const uint8_t* at = header.data() + kDescriptorSize * (k + 1);
      Field field;
      field.name.assign(reinterpret_cast<const char*>(at),
                        strnlen(reinterpret_cast<const char*>(at), 11));
      field.type = static_cast<char>(at[11]);
      field.width = at[16];
      field.offset = offset;
      offset += field.width;
      fields.push_back(field);
    }
    const int dbt = f.Open(memo);
    f.Share(dbt);
    f.Read(dbt, memo_header, sizeof memo_header, 0);
    const int mdx = f.Open(index);
    f.Share(mdx);
    f.Read(mdx, page.bytes, kBlock, 0);                                // file header, tags
    f.Read(mdx, page.bytes, kBlock, BlockOffset(l.tag_header_block));  // tag header
    // The key expression: a field name, looked up without case.
    const char* expression = reinterpret_cast<const char*>(page.bytes + kTagExpressionAt);
    const auto key_field = std::find_if(fields.begin(), fields.end(), [&](const Field& fd) {
      return strcasecmp(fd.name.c_str(), expression) == 0;
    });
    if (key_field == fields.end()) throw std::runtime_error("floor: the key field is missing");
    int32_t block = l.root_block;
    for (;;) {
      f.Read(mdx, page.bytes, kBlock, BlockOffset(block));
      if (!page.Inner(l.key_record_length, l.keys_per_page)) break;
      block = static_cast<int32_t>(Get32(page.Entry(0, l.key_record_length)));
    }
    const int64_t r = Get32(page.Entry(0, l.key_record_length));
    f.Read(dbf, record.data(), record.size(), RecordOffset(l, r));
    for (const Field& fd : fields) {
      FormatField(fd.type, record.data() + fd.offset, fd.width, l.code_page, &shown);
      shown_total += shown.size();
    }
    watch.Stop(&m.seconds, &m.wall_seconds);
    // Closed outside the timed part, as the engine's run closes its dataset.
    ::close(mdx);
    ::close(dbt);
    ::close(dbf);
  }
  CheckFound(shown_total > 0, 1, "the first row shown by the floor");
  m.ops = opens;
  return m;
}

}  // namespace bench

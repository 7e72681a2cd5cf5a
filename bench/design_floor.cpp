// The design floor's workloads: plain system calls on the table, memo and index files.
#include "bench/design_floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
constexpr off_t kWritersLock = 0xEFFFFFFFL;  // the journal's writers' lock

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
  // Cutting a file's length (the journal emptied at the commit), counted as a write.
  void Truncate(int fd) {
    ++calls_->writes;
    if (::ftruncate(fd, 0) != 0) throw std::runtime_error("floor: truncate failed");
  }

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

// Down from the root to the leaf where `key` belongs, one read per level; the leaf's entry.
struct Descent {
  Page leaf;
  int32_t leaf_block = 0;
  int entry = 0;
  std::vector<std::pair<int32_t, int>> path;  // inner blocks and entries taken
};

void Descend(Files& f, int fd, const FloorLayout& l, const uint8_t* key, int length, bool fold,
             Descent* d) {
  d->path.clear();
  int32_t block = l.root_block;
  for (;;) {
    f.Read(fd, d->leaf.bytes, kBlock, BlockOffset(block));
    const int n = d->leaf.Count();
    if (!d->leaf.Inner(l.key_record_length, l.keys_per_page)) {
      d->leaf_block = block;
      d->entry = LowerBound(d->leaf, l, key, length, fold, n);
      return;
    }
    // Inner: entry i's key is the greatest below child i; entry n carries the last child.
    const int i = LowerBound(d->leaf, l, key, length, fold, n);
    d->path.emplace_back(block, i);
    block = static_cast<int32_t>(Get32(d->leaf.Entry(i, l.key_record_length)));
  }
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
  const FloorLayout l = ReadLayout(table_path);
  FloorMeasured m;
  Files f(&m.calls);
  const int dbf = f.Open(table_path);
  const int mdx = f.Open(IndexOf(table_path));
  const int dbt = f.Open(MemoOf(table_path));
  // The rollback journal beside the table: each post keeps the bytes it overwrites there
  // (the leaf, the header's date and count, the end-of-file byte), synced before the first
  // overwrite, and empties it (synced) after the files are synced.
  const int journal = f.Open(table_path + "-journal", O_CREAT);
  std::vector<uint8_t> images(kBlock + 7 + 1);
  std::vector<uint8_t> record(static_cast<size_t>(l.record_size) + 1, ' ');
  constexpr int64_t kChunk = 1000;
  std::vector<ExamRow> data;
  Descent d;
  uint8_t key[128];
  uint8_t header[8] = {};
  uint32_t count = static_cast<uint32_t>(first);
  for (int64_t at = 0; at < rows; at += kChunk) {
    data.clear();
    for (int64_t i = at; i < std::min(rows, at + kChunk); ++i) data.push_back(RowAt(first + i));
    const double start = CpuSeconds();
    for (const ExamRow& row : data) {
      const int64_t n = ++count;
      // The record: its fields as the row gives them (the name is all the key needs).
      std::memset(record.data(), ' ', record.size() - 1);
      std::memcpy(record.data() + l.nom_offset, row.nom.data(),
                  std::min<size_t>(row.nom.size(), l.nom_width));
      record[record.size() - 1] = kEndOfFile;
      f.Lock(dbf, kWritersLock, 1, F_WRLCK);
      if (shared) f.Lock(dbf, kVirtualLockBase - n, 1, F_WRLCK);
      // The key into the tag: maintenance lock, one read per level, the leaf written.
      std::memset(key, ' ', sizeof key);
      std::memcpy(key, row.nom.data(), std::min<size_t>(row.nom.size(), l.key_length));
      if (shared) f.Lock(mdx, 0, kBlock, F_WRLCK);
      Descend(f, mdx, l, key, l.key_length, false, &d);
      const int entries = d.leaf.Count();
      // Before the first overwrite: the before-images in the journal, synced once.
      std::memcpy(images.data(), d.leaf.bytes, kBlock);
      std::memcpy(images.data() + kBlock, header + 1, 7);
      images[kBlock + 7] = kEndOfFile;
      f.Write(journal, images.data(), images.size(), 0);
      f.Sync(journal);
      if (entries < l.keys_per_page) {
        const int r = l.key_record_length;
        std::memmove(d.leaf.Entry(d.entry + 1, r), d.leaf.Entry(d.entry, r),
                     static_cast<size_t>((entries - d.entry) * r));
        Put32(d.leaf.Entry(d.entry, r), static_cast<uint32_t>(n));
        std::memcpy(d.leaf.Entry(d.entry, r) + 4, key, l.key_length);
        Put32(d.leaf.bytes, static_cast<uint32_t>(entries + 1));
        // A leaf's entry after its last carries no number (else the page reads as inner).
        if (entries + 1 < l.keys_per_page) Put32(d.leaf.Entry(entries + 1, r), 0);
      }
      f.Write(mdx, d.leaf.bytes, kBlock, BlockOffset(d.leaf_block));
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
      // Each posted row is durable: the memo, index and table files synced.
      f.Sync(dbt);
      f.Sync(mdx);
      f.Sync(dbf);
      // The commit point: the journal emptied, durably.
      f.Truncate(journal);
      f.Sync(journal);
      f.Unlock(dbf, kWritersLock, 1);
    }
    m.seconds += CpuSeconds() - start;
  }
  if (!shared) {
    // Exclusive: the header's count once, at the end.
    const double start = CpuSeconds();
    Put32(header + 4, count);
    f.Write(dbf, header + 1, 7, 1);
    m.seconds += CpuSeconds() - start;
  }
  f.Close(journal);
  f.Close(dbt);
  f.Close(mdx);
  f.Close(dbf);
  m.calls.opens = 0;
  m.ops = rows;
  return m;
}

FloorMeasured FloorLocate(const std::string& table_path, int64_t rows, int64_t locates, bool shared,
                          bool partial) {
  const FloorLayout l = ReadLayout(table_path);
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
  int64_t found = 0;
  const double start = CpuSeconds();
  for (const std::string& name : names) {
    const int length = partial ? static_cast<int>(name.size()) : l.key_length;
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, name.data(), std::min<size_t>(name.size(), l.key_length));
    if (shared) f.Lock(mdx, 0, kBlock, F_RDLCK);
    Descend(f, mdx, l, key, length, partial, &d);
    if (shared) f.Unlock(mdx, 0, kBlock);
    if (d.entry < d.leaf.Count()) {
      const int64_t r = Get32(d.leaf.Entry(d.entry, l.key_record_length));
      f.Read(dbf, record.data(), record.size(), RecordOffset(l, r));
      const char* nom = reinterpret_cast<const char*>(record.data() + l.nom_offset);
      if ((partial ? strncasecmp(nom, name.data(), name.size())
                   : std::memcmp(nom, name.data(), name.size())) == 0) {
        ++found;
      }
    }
  }
  m.seconds = CpuSeconds() - start;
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
  const double start = CpuSeconds();
  const int64_t count = (f.Length(dbf) - l.header_size) / l.record_size;
  for (int64_t r = 1; r <= count; ++r) {
    f.Read(dbf, record.data(), record.size(), RecordOffset(l, r));
    if (record[0] != '*' && same(record.data() + l.nom_offset, l.nom_width, nom) &&
        same(record.data() + l.prenom_offset, l.prenom_width, prenom)) {
      ++seen;
    }
  }
  m.seconds = CpuSeconds() - start;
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
  const double start = CpuSeconds();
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
  m.seconds = CpuSeconds() - start;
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
  std::vector<Page> uppers(d.path.size());
  for (size_t i = 0; i < d.path.size(); ++i) {
    f.Read(mdx, uppers[i].bytes, kBlock, BlockOffset(d.path[i].first));
  }
  m.calls = FloorCalls();
  Page check;
  int64_t seen = 0;
  const double start = CpuSeconds();
  while (seen < walk) {
    if (shared) {
      f.Lock(mdx, 0, kBlock, F_RDLCK);
      f.Read(mdx, check.bytes, kBlock, BlockOffset(d.leaf_block));  // unchanged?
    }
    if (d.entry >= d.leaf.Count()) {
      // The next leaf through the levels above (their pages held).
      size_t level = d.path.size();
      while (level > 0 && d.path[level - 1].second >= uppers[level - 1].Count()) --level;
      if (level == 0) {
        if (shared) f.Unlock(mdx, 0, kBlock);
        break;
      }
      ++d.path[level - 1].second;
      for (size_t i = level; i <= d.path.size(); ++i) {
        const int32_t child =
            static_cast<int32_t>(Get32(uppers[i - 1].Entry(d.path[i - 1].second, r)));
        if (i < d.path.size()) {
          f.Read(mdx, uppers[i].bytes, kBlock, BlockOffset(child));
          d.path[i] = {child, 0};
        } else {
          f.Read(mdx, d.leaf.bytes, kBlock, BlockOffset(child));
          d.leaf_block = child;
          d.entry = 0;
        }
      }
    }
    if (shared) f.Unlock(mdx, 0, kBlock);
    const int64_t rec = Get32(d.leaf.Entry(d.entry, r));
    f.Read(dbf, record.data(), record.size(), RecordOffset(l, rec));
    ++d.entry;
    ++seen;
  }
  m.seconds = CpuSeconds() - start;
  f.Close(mdx);
  f.Close(dbf);
  m.calls.opens = 0;
  CheckFound(seen, std::min(rows, walk), "every row walked by the floor");
  m.ops = seen;
  return m;
}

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
  for (int64_t i = 0; i < opens; ++i) {
    const double start = CpuSeconds();
    const int dbf = f.Open(table_path);
    f.Read(dbf, header.data(), header.size(), 0);
    f.Length(dbf);
    const int dbt = f.Open(memo);
    f.Read(dbt, memo_header, sizeof memo_header, 0);
    const int mdx = f.Open(index);
    f.Read(mdx, page.bytes, kBlock, 0);                                // file header, tags
    f.Read(mdx, page.bytes, kBlock, BlockOffset(l.tag_header_block));  // tag header
    int32_t block = l.root_block;
    for (;;) {
      f.Read(mdx, page.bytes, kBlock, BlockOffset(block));
      if (!page.Inner(l.key_record_length, l.keys_per_page)) break;
      block = static_cast<int32_t>(Get32(page.Entry(0, l.key_record_length)));
    }
    const int64_t r = Get32(page.Entry(0, l.key_record_length));
    f.Read(dbf, record.data(), record.size(), RecordOffset(l, r));
    m.seconds += CpuSeconds() - start;
    // Closed outside the timed part, as the engine's run closes its dataset.
    ::close(mdx);
    ::close(dbt);
    ::close(dbf);
  }
  m.ops = opens;
  return m;
}

}  // namespace bench

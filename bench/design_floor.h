// The design floor: each workload written for the purpose, on the same files and rows as the
// engine's run, making only the system calls the file design needs and doing only the work
// those calls serve (keys compared byte for byte, no record buffers, no expression).
//
// Per operation, in the shared mode (the exclusive mode drops the locks and, for appends,
// the header count, written once at the end):
//   W1 append      record lock, the writers' lock, header lock, one read and one write of the
//                  header's date and count, the record and end-of-file writes; the rollback
//                  journal of the post (one write of the lengths and the bytes overwritten, a
//                  sync before the first overwrite; emptied and synced after the files' syncs);
//                  for the tag the maintenance lock,
//                  one read per level and the leaf page write, and when the leaf is full its
//                  split: a new block from the index file header (one read, one write), both
//                  halves and the parent written (a full parent splits the same way, a full
//                  root makes a new root and rewrites the tag header); the memo, index and
//                  table files synced (each posted row is durable); the close writes the
//                  header's date and count
//   W2 locate      has the index file changed (its length)? the tag header read again when it
//                  has; one read per level, the record. Readers take no lock: a reader of the
//                  design sees the tree between two writers' changes by the page reads alone
//   W3 filter      one read per row (one length query for the walk)
//   W4 rebuild     one read per row, one write per page
//   W5 walk step   the leaf read again (has it changed?), the record; a new leaf read when the
//                  walk leaves one
//   W6 open        the three files opened with their sharing locks, their headers, the field
//                  descriptors parsed, the tag header and its key expression (a field name)
//                  looked up, one read per level down to the first leaf, the first record and
//                  each of its fields formatted as the windows show it, the three files closed
//   W7 search      as W2, the key compared without case on the typed prefix
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The calls the floor made (its own count: the floor calls the system directly).
struct FloorCalls {
  int64_t reads = 0;
  int64_t writes = 0;
  int64_t length_queries = 0;
  int64_t locks = 0;  // lock and unlock calls
  int64_t opens = 0;  // opens and closes
  int64_t syncs = 0;
  int64_t Total() const { return reads + writes + length_queries + locks + opens + syncs; }
};

struct FloorMeasured {
  double seconds = 0;       // processor time
  double wall_seconds = 0;  // elapsed time
  int64_t ops = 0;
  FloorCalls calls;
};

// The geometry of a table with the tag NOM, read once through the engine (not timed).
struct FloorLayout {
  int32_t header_size = 0;
  int32_t record_size = 0;
  int32_t nom_offset = 0, nom_width = 0;
  int32_t prenom_offset = 0, prenom_width = 0;
  int32_t root_block = 0;  // of the tag NOM (0 when the table has no index file)
  int32_t tag_header_block = 0;
  int32_t key_length = 0;
  int32_t key_record_length = 0;
  int32_t keys_per_page = 0;
  int32_t field_count = 0;
  int code_page = 0;  // the page the table's text is in
};

FloorLayout ReadLayout(const std::string& table_path);

// The workloads, on the files of `table_path` (W1 and W4 change them: run on copies).
FloorMeasured FloorAppend(const std::string& table_path, int64_t first, int64_t rows, bool shared);
FloorMeasured FloorLocate(const std::string& table_path, int64_t rows, int64_t locates, bool shared,
                          bool partial);
FloorMeasured FloorFilterWalk(const std::string& table_path, int64_t rows);
// W4 writes the pages of the tag whose geometry `tag` gives into a new index file beside
// the table.
FloorMeasured FloorRebuild(const std::string& table_path, const FloorLayout& tag, int64_t rows);
FloorMeasured FloorIndexWalk(const std::string& table_path, int64_t rows, int64_t walk,
                             bool shared);
FloorMeasured FloorOpen(const std::string& table_path, int64_t opens);

}  // namespace bench

// TCountedStream: the process's counts of stream calls.
#include "dbf/pager/stream_calls.h"

namespace dbf {
namespace {

// Relaxed counters: a count is read between operations, never to order them.
struct Counters {
  std::atomic<int64_t> reads{0};
  std::atomic<int64_t> writes{0};
  std::atomic<int64_t> bytes_written{0};
  std::atomic<int64_t> length_queries{0};
  std::atomic<int64_t> locks{0};
  std::atomic<int64_t> resizes{0};
  std::atomic<int64_t> syncs{0};
};

// Built on the first call, which C++ makes safe between threads, so a stream opened during static
// initialization already finds its counters.
Counters& TheCounters() {
  static Counters counters;
  return counters;
}

// The atomic add loses no count when several threads use streams at once.
void Add(std::atomic<int64_t>& counter, int64_t n = 1) {
  counter.fetch_add(n, std::memory_order_relaxed);
}

}  // namespace

// The later snapshot stands on the left: 12 reads minus an earlier 5 gives 7. A counter left out
// here would stay 0 in every difference.
TStreamCalls TStreamCalls::operator-(const TStreamCalls& earlier) const {
  TStreamCalls d;
  d.reads = reads - earlier.reads;
  d.writes = writes - earlier.writes;
  d.bytes_written = bytes_written - earlier.bytes_written;
  d.length_queries = length_queries - earlier.length_queries;
  d.locks = locks - earlier.locks;
  d.resizes = resizes - earlier.resizes;
  d.syncs = syncs - earlier.syncs;
  return d;
}

// The loads are separate, so a snapshot taken while another thread writes may hold the write but
// not yet its bytes.
TStreamCalls StreamCalls() {
  const Counters& c = TheCounters();
  TStreamCalls s;
  s.reads = c.reads.load(std::memory_order_relaxed);
  s.writes = c.writes.load(std::memory_order_relaxed);
  s.bytes_written = c.bytes_written.load(std::memory_order_relaxed);
  s.length_queries = c.length_queries.load(std::memory_order_relaxed);
  s.locks = c.locks.load(std::memory_order_relaxed);
  s.resizes = c.resizes.load(std::memory_order_relaxed);
  s.syncs = c.syncs.load(std::memory_order_relaxed);
  return s;
}

// Counted before the call is passed on, so a read that fails or falls short counts too.
platform::ReadResult TCountedStream::ReadAt(int64_t position, void* buffer, size_t count) {
  Add(TheCounters().reads);
  return inner_->ReadAt(position, buffer, count);
}

size_t TCountedStream::WriteAt(int64_t position, const void* buffer, size_t count) {
  Add(TheCounters().writes);
  // Adds the bytes asked for, not those written: a 512-byte request that returns 100 still adds
  // 512.
  Add(TheCounters().bytes_written, static_cast<int64_t>(count));
  return inner_->WriteAt(position, buffer, count);
}

int64_t TCountedStream::Length() {
  Add(TheCounters().length_queries);
  return inner_->Length();
}

void TCountedStream::SetLength(int64_t length) {
  Add(TheCounters().resizes);
  inner_->SetLength(length);
}

void TCountedStream::Sync() {
  Add(TheCounters().syncs);
  inner_->Sync();
}

// A refused lock counts as well; waiting happens inside the inner stream, out of sight here.
platform::LockResult TCountedStream::Lock(uint64_t offset, uint64_t length, bool exclusive,
                                          bool wait) {
  Add(TheCounters().locks);
  return inner_->Lock(offset, length, exclusive, wait);
}

// Shares the lock counter, so one lock and its release add 2.
void TCountedStream::Unlock(uint64_t offset, uint64_t length) {
  Add(TheCounters().locks);
  inner_->Unlock(offset, length);
}

}  // namespace dbf

// The calls the data files of this process made on their streams, counted per kind.
//
// Every stream a paged file opens is wrapped in a TCountedStream, so that the number of reads,
// writes, length queries and lock calls an operation costs can be read before and after it
// (the benchmarks' calls per operation, and the tests that hold an operation to its calls).
// One call on the stream is one system call of the file stream (a lock waited for counts once
// however often it is asked again).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/stream.h"

namespace dbf {

// A snapshot of the counts; the difference of two snapshots is what happened between them.
struct TStreamCalls {
  int64_t reads = 0;
  int64_t writes = 0;
  int64_t bytes_written = 0;
  int64_t length_queries = 0;
  int64_t locks = 0;  // lock and unlock calls
  int64_t resizes = 0;
  int64_t syncs = 0;

  int64_t Total() const { return reads + writes + length_queries + locks + resizes + syncs; }
  TStreamCalls operator-(const TStreamCalls& earlier) const;
};

// The counts of every stream of the process since it started.
TStreamCalls StreamCalls();

// A stream that counts the calls made on the stream it owns, then passes them on.
class TCountedStream : public platform::Stream {
 public:
  explicit TCountedStream(std::unique_ptr<platform::Stream> inner) : inner_(std::move(inner)) {}

  platform::ReadResult ReadAt(int64_t position, void* buffer, size_t count) override;
  size_t WriteAt(int64_t position, const void* buffer, size_t count) override;
  int64_t Length() override;
  void SetLength(int64_t length) override;
  bool Writable() const override { return inner_->Writable(); }
  void Sync() override;
  platform::LockResult Lock(uint64_t offset, uint64_t length, bool exclusive, bool wait) override;
  void Unlock(uint64_t offset, uint64_t length) override;

 private:
  std::unique_ptr<platform::Stream> inner_;
};

}  // namespace dbf

// A stream held in memory (amMemory): no file, no sharing, every lock granted.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/stream.h"

namespace platform {

class MemoryStream : public Stream {
 public:
  ReadResult ReadAt(int64_t position, void* buffer, size_t count) override;
  size_t WriteAt(int64_t position, const void* buffer, size_t count) override;
  int64_t Length() override { return static_cast<int64_t>(data_.size()); }
  void SetLength(int64_t length) override;
  bool Writable() const override { return true; }
  LockResult Lock(uint64_t, uint64_t, bool, bool) override { return LockResult::kGranted; }
  void Unlock(uint64_t, uint64_t) override {}

  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

}  // namespace platform

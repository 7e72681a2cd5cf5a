// In-memory stream: a growable byte vector.
#include "platform/memory_stream.h"

#include <cstring>

namespace platform {

// Streams larger than this are refused (a corrupt size must not exhaust memory).
static constexpr int64_t kMaxMemoryStream = int64_t{1} << 31;

ReadResult MemoryStream::ReadAt(int64_t position, void* buffer, size_t count) {
  ReadResult result;
  // A position at or past the end reads zero bytes. This test also keeps the unsigned subtraction
  // below from wrapping.
  if (position < 0 || position >= Length()) return result;
  const size_t available = data_.size() - static_cast<size_t>(position);
  result.bytes = count < available ? count : available;
  if (result.bytes > 0) std::memcpy(buffer, data_.data() + position, result.bytes);
  return result;
}

size_t MemoryStream::WriteAt(int64_t position, const void* buffer, size_t count) {
  // The count is tested first so that its cast and the subtraction stay in range. Comparing
  // position with the limit minus count avoids a sum that could overflow.
  if (position < 0 || count > static_cast<size_t>(kMaxMemoryStream) ||
      position > kMaxMemoryStream - static_cast<int64_t>(count)) {
    throw EStreamError("Memory stream write beyond its limit");
  }
  const size_t end = static_cast<size_t>(position) + count;
  // A write past the end fills the gap with zeros: 2 bytes at position 10 of a 4-byte stream make
  // it 12 long, with bytes 4 to 9 zero.
  if (end > data_.size()) data_.resize(end, 0);
  if (count > 0) std::memcpy(data_.data() + position, buffer, count);
  return count;
}

void MemoryStream::SetLength(int64_t length) {
  if (length < 0 || length > kMaxMemoryStream) {
    throw EStreamError("Memory stream length beyond its limit");
  }
  data_.resize(static_cast<size_t>(length), 0);
}

}  // namespace platform

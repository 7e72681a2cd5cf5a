// The growable buffers behind the result sinks of expression steps.
#include "dbf/expr/eval_step.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace dbf {

// Manages buffers that belong to a step or to the parser, through references to their address,
// write position and capacity. AppendChars and Store first call Reserve, which lets Grow swap in a
// larger block when the room is short and write all three variables back, so a pointer taken
// earlier must be read again.
void TDynamicType::Reserve(int32_t n) {
  const int64_t needed = static_cast<int64_t>(WritePos() - Buffer()) + n;
  if (needed > Capacity()) {
    if (needed > std::numeric_limits<int32_t>::max() - kBufferStep) {
      throw std::length_error("Expression value too long");
    }
    Grow(static_cast<int32_t>(needed), false);
  }
}

void TDynamicType::Grow(int32_t size, bool exact) {
  // A size already on a multiple still gains a full step: 31 becomes 32, but 32 becomes 64.
  if (!exact) size = (size / kBufferStep) * kBufferStep + kBufferStep;
  uint8_t* old_buffer = Buffer();
  const int32_t old_size = Capacity();
  const ptrdiff_t offset = WritePos() - old_buffer;
  uint8_t* fresh = new uint8_t[static_cast<size_t>(size)];
  const int32_t keep = size < old_size ? size : old_size;
  if (keep > 0) std::memcpy(fresh, old_buffer, static_cast<size_t>(keep));
  delete[] old_buffer;
  *buffer_ref_ = fresh;
  *capacity_ref_ = size;
  *write_pos_ref_ = fresh + offset;
}

void TDynamicType::AppendChars(const char* source, int32_t n) {
  if (n < 0) n = 0;
  // Tested before Reserve so that n + 4 cannot overflow.
  if (n > std::numeric_limits<int32_t>::max() - 4)
    throw std::length_error("Expression value too long");
  Reserve(n + 4);
  uint8_t* pos = WritePos();
  if (n > 0) std::memcpy(pos, source, static_cast<size_t>(n));
  pos += n;
  *pos = 0;
  *write_pos_ref_ = pos;
}

void TDynamicType::Store(const void* value, int32_t n) {
  Reserve(n);
  std::memcpy(WritePos(), value, static_cast<size_t>(n));
}

}  // namespace dbf

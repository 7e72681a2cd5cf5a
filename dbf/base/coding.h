// Little-endian encoding and decoding of the integers stored in the data files.
//
// Every byte the engine reads from or writes to a file buffer goes through these helpers;
// no structure is ever cast onto a buffer. The checked forms take the buffer's size and
// throw EDbfError when the access would fall outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dbf {

inline uint16_t DecodeFixed16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t DecodeFixed32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t DecodeFixed64(const uint8_t* p) {
  return static_cast<uint64_t>(DecodeFixed32(p)) |
         (static_cast<uint64_t>(DecodeFixed32(p + 4)) << 32);
}

inline void EncodeFixed16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void EncodeFixed32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline void EncodeFixed64(uint8_t* p, uint64_t v) {
  EncodeFixed32(p, static_cast<uint32_t>(v));
  EncodeFixed32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Big-endian forms (the dBase III/IV memo and index files store a few values this way).
inline uint32_t DecodeBig32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void EncodeBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Bounds-checked access: `size` is the size of the buffer `p` points to. Throws EDbfError
// naming the offset when [offset, offset + width) does not lie inside it.
[[noreturn]] void ThrowOutOfRange(size_t size, size_t offset, const char* what);

inline void CheckRange(size_t size, size_t offset, size_t width, const char* what) {
  if (offset > size || width > size - offset) ThrowOutOfRange(size, offset, what);
}

inline uint16_t GetU16(const uint8_t* p, size_t size, size_t offset) {
  CheckRange(size, offset, 2, "16-bit value");
  return DecodeFixed16(p + offset);
}

inline uint32_t GetU32(const uint8_t* p, size_t size, size_t offset) {
  CheckRange(size, offset, 4, "32-bit value");
  return DecodeFixed32(p + offset);
}

inline void PutU16(uint8_t* p, size_t size, size_t offset, uint16_t v) {
  CheckRange(size, offset, 2, "16-bit value");
  EncodeFixed16(p + offset, v);
}

inline void PutU32(uint8_t* p, size_t size, size_t offset, uint32_t v) {
  CheckRange(size, offset, 4, "32-bit value");
  EncodeFixed32(p + offset, v);
}

}  // namespace dbf

// An in-memory byte stream with a position, the base of the memo streams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dbf {

class TByteStream {
 public:
  virtual ~TByteStream() = default;

  size_t Read(void* dest, size_t count) {
    const size_t n = std::min(count, bytes_.size() - std::min(position_, bytes_.size()));
    if (n > 0) std::memcpy(dest, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  size_t Write(const void* src, size_t count) {
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    if (count > 0) std::memcpy(bytes_.data() + position_, src, count);
    position_ += count;
    return count;
  }
  void WriteText(const std::string& text) { Write(text.data(), text.size()); }
  // The whole content as text, whatever the position.
  std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }

  size_t Size() const { return bytes_.size(); }
  void SetSize(size_t size) {
    bytes_.resize(size);
    position_ = std::min(position_, size);
  }
  size_t Position() const { return position_; }
  void SetPosition(size_t position) { position_ = position; }
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }
  // Cuts the stream at the current position.
  void Truncate() { bytes_.resize(std::min(position_, bytes_.size())); }

  uint8_t* Data() { return bytes_.data(); }
  const uint8_t* Data() const { return bytes_.data(); }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace dbf

// One step of a compiled expression, and the sink through which a step writes its value.
//
// A step is first a node of the expression tree (its sub-trees in SubSteps) and, once the
// tree is linked, one entry of the flat evaluation list (Next). Values travel between steps
// as raw bytes in small growable buffers: each step writes into its Sink, which refers to
// an argument slot of the parent step (Args/ArgWritePos/ArgCapacity of one index) or to the
// parser's result area. Growing a buffer through the sink updates that slot in place.
//
// Argument buffers are allocated when the tree is linked (32 bytes each) and grow only in
// multiples of 32 bytes, so running a list allocates nothing unless a text outgrows its
// buffer. A leaf step (constant or variable) keeps in Args the address of its word's value
// (slot 0) and of its fixed length (slot 1); those slots are not owned (ArgCapacity 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dbf {

class TExprWord;
struct TEvalStep;

// The routine that computes a word's value for one step.
using TExprFunc = void (*)(TEvalStep* step);

// Most arguments a step can take.
inline constexpr int kMaxFunctionArgs = 6;

// Size of a freshly linked argument buffer and the step by which buffers grow.
inline constexpr int32_t kBufferStep = 32;

// Refers to the three variables that describe one buffer; owns nothing.
class TDynamicType {
 public:
  TDynamicType() = default;
  TDynamicType(uint8_t** buffer, uint8_t** write_pos, int32_t* capacity)
      : buffer_ref_(buffer), write_pos_ref_(write_pos), capacity_ref_(capacity) {}

  bool IsSet() const { return buffer_ref_ != nullptr; }
  uint8_t* Buffer() const { return *buffer_ref_; }
  uint8_t* WritePos() const { return *write_pos_ref_; }
  int32_t Capacity() const { return *capacity_ref_; }
  void Rewind() { *write_pos_ref_ = *buffer_ref_; }

  // Makes room for n more bytes after the write position.
  void Reserve(int32_t n);
  // Replaces the buffer by one of `size` bytes (rounded up to the next multiple of 32 strictly
  // above unless exact), keeping the contents and the write position's offset.
  void Grow(int32_t size, bool exact);
  // Appends n bytes and a 0 byte after them (the 0 is not counted: the position stays on it).
  void AppendChars(const char* source, int32_t n);
  // Stores a fixed-size value at the write position without moving it.
  void Store(const void* value, int32_t n);

 private:
  uint8_t** buffer_ref_ = nullptr;
  uint8_t** write_pos_ref_ = nullptr;
  int32_t* capacity_ref_ = nullptr;
};

struct TEvalStep {
  TExprFunc Evaluator = nullptr;
  TEvalStep* Next = nullptr;
  TDynamicType Sink;
  TExprWord* Word = nullptr;
  bool ResetSink = false;
  uint8_t* Args[kMaxFunctionArgs] = {};
  uint8_t* ArgWritePos[kMaxFunctionArgs] = {};
  int32_t ArgCapacity[kMaxFunctionArgs] = {};  // > 0: Args[i] is a buffer owned by the step
  TEvalStep* SubSteps[kMaxFunctionArgs] = {};  // tree only; cleared when linked
};

// Reading arguments in the representation of their kind (unaligned-safe).
inline bool ArgBool(const TEvalStep* s, int i) { return s->Args[i][0] != 0; }
inline int32_t ArgInt(const TEvalStep* s, int i) {
  int32_t v;
  std::memcpy(&v, s->Args[i], sizeof v);
  return v;
}
inline int64_t ArgLarge(const TEvalStep* s, int i) {
  int64_t v;
  std::memcpy(&v, s->Args[i], sizeof v);
  return v;
}
inline double ArgFloat(const TEvalStep* s, int i) {
  double v;
  std::memcpy(&v, s->Args[i], sizeof v);
  return v;
}
inline const char* ArgText(const TEvalStep* s, int i) {
  return reinterpret_cast<const char*>(s->Args[i]);
}

// Writing a step's value into its sink.
inline void StoreBool(TEvalStep* s, bool v) {
  const uint8_t b = v ? 1 : 0;
  s->Sink.Store(&b, 1);
}
inline void StoreInt(TEvalStep* s, int32_t v) { s->Sink.Store(&v, sizeof v); }
inline void StoreLarge(TEvalStep* s, int64_t v) { s->Sink.Store(&v, sizeof v); }
inline void StoreFloat(TEvalStep* s, double v) { s->Sink.Store(&v, sizeof v); }
inline void AppendText(TEvalStep* s, const char* text, size_t n) {
  s->Sink.AppendChars(text, static_cast<int32_t>(n));
}

}  // namespace dbf

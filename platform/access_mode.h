// The six ways a data file can be opened, and the sharing rights each one grants.
#pragma once

#include <cstdint>

namespace platform {

// Stored as one byte with these numbers.
//
//   value  mode               stream                         creates/truncates  shared
//   1      amMemory           in-memory stream, no file      yes                no
//   2      amExclusiveCreate  file, read-write, others read  yes                no
//   3      amExclusiveOpen    file, read-write, others read  no                 no
//   4      amSharedCreate     file, read-write, no limits    yes                yes
//   5      amSharedOpen       file, read-write, no limits    no                 yes
//   6      amReadOnly         file, read-only, no limits     no                 yes
enum AccessMode : uint8_t {
  amMemory = 1,
  amExclusiveCreate = 2,
  amExclusiveOpen = 3,
  amSharedCreate = 4,
  amSharedOpen = 5,
  amReadOnly = 6,
};

// amMemory, amExclusiveCreate and amSharedCreate start from an empty stream.
inline bool IsCreatingMode(AccessMode mode) {
  return mode == amMemory || mode == amExclusiveCreate || mode == amSharedCreate;
}

// Every mode but amMemory and the two exclusive ones lets other processes in.
inline bool IsSharedMode(AccessMode mode) {
  return mode != amMemory && mode != amExclusiveCreate && mode != amExclusiveOpen;
}

// The modes whose stream accepts writes.
inline bool IsWritableMode(AccessMode mode) { return mode != amReadOnly; }

}  // namespace platform

// Out-of-line part of the little-endian coding helpers: the bounds check.
#include "dbf/base/coding.h"

#include <string>

#include "dbf/base/errors.h"

namespace dbf {

void ThrowOutOfRange(size_t size, size_t offset, const char* what) {
  throw EDbfError("Corrupt data: " + std::string(what) + " at offset " + std::to_string(offset) +
                  " lies outside a buffer of " + std::to_string(size) + " bytes");
}

}  // namespace dbf

// Formatting of a failed engine assertion.
#include "dbf/base/assertion.h"

#include <cstring>

namespace dbf {

void RaiseAssertion(const char* condition, const char* file, int line) {
  // Name the unit without its directory, as the message box has little room.
  const char* slash = std::strrchr(file, '/');
  const char* unit = slash != nullptr ? slash + 1 : file;
  throw EAssertionFailed("Echec de l'assert (" + std::string(unit) + ", ligne " +
                         std::to_string(line) + ") : " + condition);
}

}  // namespace dbf

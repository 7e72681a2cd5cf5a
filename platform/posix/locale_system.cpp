// The user's regional settings on POSIX: none of its own, the French settings the application
// was made for stay.
#include "platform/system_primitives.h"

namespace platform::os {

std::string RegionalText(RegionalItem) { return ""; }

}  // namespace platform::os

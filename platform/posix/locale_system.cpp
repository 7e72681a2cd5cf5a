// The user's regional settings on POSIX: the French settings the application was made for.
#include "platform/locale_settings.h"

namespace platform {

LocaleSettings SystemLocaleSettings() { return LocaleSettings::French(); }

}  // namespace platform

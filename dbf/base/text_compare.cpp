// Locale-aware comparison of expression texts through the platform's collation.
#include "dbf/base/text_compare.h"

#include "platform/code_page.h"
#include "platform/collation.h"

namespace dbf {

int CompareLocaleText(std::string_view a, std::string_view b, bool ignore_case) {
  return platform::CompareLocale(platform::UserDefaultLcid(), a, b, platform::AnsiCodePage(),
                                 ignore_case);
}

}  // namespace dbf

// Locale-aware comparison of expression texts through the platform's collation.
#include "dbf/base/text_compare.h"

#include "platform/code_page.h"
#include "platform/collation.h"

namespace dbf {

int CompareLocaleText(std::string_view a, std::string_view b, bool ignore_case, int code_page) {
  return platform::CompareLocale(platform::UserDefaultLcid(), a, b,
                                 code_page > 0 ? code_page : platform::AnsiCodePage(), ignore_case);
}

}  // namespace dbf

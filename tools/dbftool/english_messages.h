// dbftool speaks English: the record-set framework's and the conversions' French texts (the
// application's own words, which the engine keeps) are reworded where dbftool prints them.
#pragma once

#include <string>

namespace dbftool {

// `message` with each French text of the engine in it put in English, the rest as it is.
std::string EnglishMessage(const std::string& message);

}  // namespace dbftool

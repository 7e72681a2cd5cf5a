// The filters the server mode understands: the table expression language's comparisons of a
// character field with a text constant, joined by AND (the exam list's person filter is one).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace server {

struct FieldEquals {
  std::string field;  // upper case
  std::string text;   // the constant's text, in the program's code page
};

// The comparisons of `filter`; none when it has another form.
std::optional<std::vector<FieldEquals>> ParseFilterText(const std::string& filter);

}  // namespace server

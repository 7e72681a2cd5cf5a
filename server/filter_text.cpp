// Reading FIELD = "text" [+ 'text' ...] [AND ...].
#include "server/filter_text.h"

#include <cctype>

namespace server {

namespace {

struct Reader {
  const std::string& s;
  size_t at = 0;
  void Blanks() {
    while (at < s.size() && s[at] == ' ') ++at;
  }
  // Takes letters, digits and underscores and gives them in upper case, so field names and AND
  // match in either case. False means that no such character stood at the position.
  bool Word(std::string& out) {
    Blanks();
    const size_t start = at;
    while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '_')) ++at;
    out = s.substr(start, at - start);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return !out.empty();
  }
  bool Char(char c) {
    Blanks();
    if (at < s.size() && s[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Appends to out instead of replacing it, which is how the pieces of "Du" + 'pont' join to
  // Dupont. The constant ends at the next quote of the kind that opened it, so "D'Arc" is read
  // whole.
  bool Constant(std::string& out) {
    Blanks();
    if (at >= s.size() || (s[at] != '"' && s[at] != '\'')) return false;
    const char quote = s[at];
    const size_t end = s.find(quote, at + 1);
    if (end == std::string::npos) return false;
    out += s.substr(at + 1, end - at - 1);
    at = end + 1;
    return true;
  }
};

}  // namespace

std::optional<std::vector<FieldEquals>> ParseFilterText(const std::string& filter) {
  Reader r{filter};
  std::vector<FieldEquals> out;
  for (;;) {
    FieldEquals one;
    // An empty filter and one that ends in AND both stop here, since a field name must follow.
    if (!r.Word(one.field) || !r.Char('=') || !r.Constant(one.text)) return std::nullopt;
    while (r.Char('+')) {
      if (!r.Constant(one.text)) return std::nullopt;
    }
    out.push_back(one);
    r.Blanks();
    if (r.at == filter.size()) return out;
    std::string word;
    if (!r.Word(word) || word != "AND") return std::nullopt;
  }
}

}  // namespace server

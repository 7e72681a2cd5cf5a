// The engine's French texts and dbftool's English words for them.
#include "tools/dbftool/english_messages.h"

#include "dbf/recordset/db_errors.h"

namespace dbftool {
namespace {

struct Rewording {
  const char* french;  // the engine's text, "%s" where its argument stands
  const char* english;
};

const Rewording kRewordings[] = {
    {dbf::msg::kNotEditing, "The dataset is not being edited or inserted into"},
    {dbf::msg::kDataSetEmpty, "This cannot be done on an empty dataset"},
    {dbf::msg::kDataSetReadOnly, "A read-only dataset cannot be changed"},
    {dbf::msg::kDataSetClosed, "This cannot be done on a closed dataset"},
    {dbf::msg::kDataSetOpen, "This cannot be done on an open dataset"},
    {dbf::msg::kFieldNotFound, "Field '%s' not found"},
    {dbf::msg::kFieldRequired, "Field '%s' must have a value"},
    {dbf::msg::kFieldReadOnly, "Field '%s' cannot be changed"},
    {dbf::msg::kInvalidInteger, "'%s' is not a valid whole number"},
    {dbf::msg::kInvalidFloat, "'%s' is not a valid number"},
    {dbf::msg::kInvalidDate, "'%s' is not a valid date"},
    {dbf::msg::kInvalidDateTime, "'%s' is not a valid date and time"},
    {dbf::msg::kInvalidBoolean, "'%s' is not a valid logical value"},
    {"Op\xC3\xA9ration abandonn\xC3\xA9"
     "e",
     "Operation abandoned"},
};

// Rewords the first place where `rewording` stands in `message`; false when it is not there.
bool Reword(std::string& message, const Rewording& rewording) {
  const std::string french = rewording.french;
  const size_t hole = french.find("%s");
  const std::string before = french.substr(0, hole);
  const std::string after = hole == std::string::npos ? "" : french.substr(hole + 2);
  const size_t start = message.find(before);
  if (start == std::string::npos) return false;
  std::string argument;
  size_t end = start + before.size();
  if (hole != std::string::npos) {
    // The argument runs to the last place where the rest of the text follows it (a field
    // name or a typed text may hold quotes of its own).
    const size_t rest = message.rfind(after);
    if (rest == std::string::npos || rest < end) return false;
    argument = message.substr(end, rest - end);
    end = rest + after.size();
  }
  message.replace(start, end - start, dbf::FormatMessage(rewording.english, argument));
  return true;
}

}  // namespace

std::string EnglishMessage(const std::string& message) {
  std::string english = message;
  for (const Rewording& rewording : kRewordings) Reword(english, rewording);
  return english;
}

}  // namespace dbftool

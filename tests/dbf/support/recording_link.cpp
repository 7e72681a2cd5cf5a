// Data links for tests.
#include "recording_link.h"

#include <algorithm>

namespace dbf::testing {

// Turns data-link notifications into words that tests can count, and imitates an edit control that
// moves text between a field and its own copy.
int TRecordingLink::Count(const std::string& what) const {
  return static_cast<int>(std::count(events.begin(), events.end(), what));
}

void TRecordingLink::Log(const std::string& e) {
  events.push_back(e);
  if (shared) shared->push_back(name + ":" + e);
}

void TRecordingLink::StateChanged(TDataSetState state) {
  // Indexed by the numeric state, so the order must match TDataSetState.
  static const char* kNames[] = {"inactive", "browse", "edit", "insert", "calc", "filter", "new"};
  Log(std::string("state:") + kNames[static_cast<int>(state)]);
}

TEditControl::TEditControl(TDataSource* source, const std::string& field) {
  link.OnDataChange = [this](TFieldDataLink& l) {
    text_ = l.Field() ? l.Field()->Text() : std::string();
  };
  // The link asks for the pending text here; the field gets it only now, not in Type.
  link.OnUpdateData = [this](TFieldDataLink& l) {
    ++updates;
    l.Field()->SetText(text_);
  };
  link.SetDataSource(source);
  link.SetFieldName(field);
}

void TEditControl::Type(const std::string& text) {
  // If editing is refused, the shown text stays.
  if (!link.Edit()) return;
  text_ = text;
  link.Modified();
}

void TEditControl::SetByProgram(const std::string& text) {
  text_ = text;
  link.Modified();
}

}  // namespace dbf::testing

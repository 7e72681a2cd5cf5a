// Data links for tests: one that records every notification, one that writes a pending edit.
#pragma once

#include <string>
#include <vector>

#include "dbf/recordset/data_source.h"

namespace dbf::testing {

// Records what it is told, one word per notification ("changed", "scrolled", "field:NOM",
// "record", "state:edit", "update", "browse-mode", "active", "editing").
class TRecordingLink : public TDataLink {
 public:
  std::vector<std::string> events;
  std::vector<std::string>* shared = nullptr;  // a log several observers write in order
  std::string name = "link";
  void Clear() { events.clear(); }
  int Count(const std::string& what) const;

 protected:
  void Log(const std::string& e);
  void ActiveChanged() override { Log("active"); }
  void EditingChanged() override { Log("editing"); }
  void StateChanged(TDataSetState state) override;
  void DataSetChanged() override { Log("changed"); }
  void DataSetScrolled(int) override { Log("scrolled"); }
  void RecordChanged(TField* field) override {
    Log(field ? "field:" + field->FieldName() : "record");
  }
  void UpdateData() override { Log("update"); }
  void CheckBrowseMode() override { Log("browse-mode"); }
};

// A single-field control: holds a text, shows the field's text on every row change, writes
// its text into the field when asked for pending edits.
class TEditControl {
 public:
  TEditControl(TDataSource* source, const std::string& field);
  void Type(const std::string& text);          // the user types: the dataset enters edit state
  void SetByProgram(const std::string& text);  // a pending edit, the state left as it is
  const std::string& Shown() const { return text_; }
  TFieldDataLink link;
  int updates = 0;

 private:
  std::string text_;
};

}  // namespace dbf::testing

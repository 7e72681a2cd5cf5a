// Data sources and data links: how the controls bound to a dataset are told of its changes.
//
// A dataset tells each of its data sources, which tell each of their links and then run
// their own handlers (OnDataChange after the links, with the changed field or none). A link
// sees: row changes (DataSetChanged, DataSetScrolled), a change of one field (RecordChanged
// with the field), state changes (StateChanged, and ActiveChanged / EditingChanged when
// those flags move), the request to write its pending edit into the row (UpdateData), and
// the request to leave edit mode (CheckBrowseMode).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbf/recordset/dataset.h"

namespace dbf {

class TDataLink;

class TDataSource {
 public:
  TDataSource() = default;
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* dataset);
  // A disabled source tells its links nothing.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  TDataSetState State() const;
  // When set, a control that is changed puts a browsing dataset into edit state.
  bool AutoEdit = true;

  // Run after the links have been told: a row change (field none) or a field change.
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&)> OnUpdateData;

  // For datasets and links.
  void DataEvent(TDataEvent event, intptr_t info);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  const std::vector<TDataLink*>& Links() const { return links_; }
  int MaxBufferCount() const;

 private:
  TDataSet* dataset_ = nullptr;
  bool enabled_ = true;
  std::vector<TDataLink*> links_;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
  bool Active() const;   // bound to an open dataset
  bool Editing() const;  // the dataset is in edit or insert state
  bool ReadOnly = false;

  // The rows this link shows (a grid: several; a field control: one).
  int BufferCount() const { return buffer_count_; }
  void SetBufferCount(int count);
  int RecordCount() const;   // rows of the link's window that hold a row
  int ActiveRecord() const;  // the current row's place in the link's window
  // Makes row `row` of the link's window the dataset's active buffer for reading (a grid
  // painting its rows); put the old value back afterwards.
  void SetActiveRecord(int row);

  // Puts the dataset in edit state unless the link is read-only; answers Editing().
  bool Edit();
  // Asks the link itself to write its pending edit (the dataset's post does it too).
  void UpdateRecord();

  // For the data source.
  void DataEvent(TDataEvent event, intptr_t info);

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void StateChanged(TDataSetState /*state*/) {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  virtual void FocusControl(TField* /*field*/) {}

 private:
  void UpdateRange(int shift);
  void UpdateFlags();

  TDataSource* source_ = nullptr;
  int buffer_count_ = 1;
  int first_record_ = 0;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
};

// The link of a control bound to one field (a data-aware edit, a memo): the control keeps
// its own text, asks for edit state before the user changes it (Edit), says when its text
// changed (Modified), and writes it into the field when asked (OnUpdateData), which happens
// before every post.
//
// Only the user's changes put a browsing dataset in edit state. A text the program sets into
// the control is a pending edit and nothing more: it reaches the row at the next post when
// the dataset is in edit or insert state by then, and the post fails when it is browsing.
class TFieldDataLink : public TDataLink {
 public:
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(const std::string& name);
  TField* Field() const { return field_; }
  bool CanModify() const;
  // The user is about to change the control's text: a browsing dataset is put in edit state
  // (when the source's AutoEdit is set and the field may be modified), which reads the row
  // again before the change. Answers whether the control may take the change.
  bool Edit();
  // The control's text changed (typed, or set by the program): the link holds a pending edit.
  // The dataset's state is left as it is.
  void Modified();
  bool IsModified() const { return modified_; }
  // Drops the pending edit and shows the field's value again.
  void Reset();

  std::function<void(TFieldDataLink&)> OnDataChange;     // show the field's value
  std::function<void(TFieldDataLink&)> OnEditingChange;  // edit state entered or left
  std::function<void(TFieldDataLink&)> OnUpdateData;     // write the text into the field
  std::function<void(TFieldDataLink&)> OnActiveChange;   // dataset opened or closed

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void RecordChanged(TField* field) override;
  void LayoutChanged() override;
  void UpdateData() override;

 private:
  void UpdateField();

  std::string field_name_;
  TField* field_ = nullptr;
  bool modified_ = false;
};

}  // namespace dbf

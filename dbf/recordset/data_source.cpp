// Data sources and data links: the event flow from a dataset to the controls bound to it.
#include "dbf/recordset/data_source.h"

#include <algorithm>
#include <cctype>

namespace dbf {

// ---- TDataSource ----

TDataSource::~TDataSource() {
  // Its own handlers are not run any more: what they refer to may be gone already.
  OnDataChange = nullptr;
  OnStateChange = nullptr;
  OnUpdateData = nullptr;
  // SetDataSource(nullptr) calls RemoveLink, which erases from links_, so the loop runs over a
  // copy.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->SetDataSource(nullptr);
  if (dataset_) dataset_->DetachDataSource(this);
  dataset_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataset) {
  if (dataset == dataset_) return;
  if (dataset_) dataset_->DetachDataSource(this);
  dataset_ = dataset;
  if (dataset_) dataset_->AttachDataSource(this);
  // The state event goes first, so links refresh their active and editing flags before they are
  // told to show the new dataset's rows. On a disabled source the second event is dropped.
  DataEvent(TDataEvent::deUpdateState, 0);
  DataEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSource::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  // State() already answers by the new flag. On disabling, this event still passes the filter in
  // DataEvent and the links see dsInactive, while the row event after it is dropped; on enabling,
  // both arrive.
  DataEvent(TDataEvent::deUpdateState, 0);
  DataEvent(TDataEvent::deDataSetChange, 0);
}

TDataSetState TDataSource::State() const {
  if (!dataset_ || !enabled_) return TDataSetState::dsInactive;
  return dataset_->State();
}

void TDataSource::AddLink(TDataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
  // A link may show more rows than the dataset buffers at present, so the dataset takes the
  // maximum again.
  if (dataset_) dataset_->LinkBufferCountChanged();
}

void TDataSource::RemoveLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  if (dataset_) dataset_->LinkBufferCountChanged();
}

int TDataSource::MaxBufferCount() const {
  // At least 1, so a source without links still asks for one row.
  int n = 1;
  for (TDataLink* link : links_) n = std::max(n, link->BufferCount());
  return n;
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // A state change passes even when disabled, since that is how links learn that the source went
  // inactive.
  if (!enabled_ && event != TDataEvent::deUpdateState) return;
  // A handler may unbind or destroy links during the loop. The copy keeps the iteration valid, and
  // the search in links_ skips a link that has gone since.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) {
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(event, info);
  }
  switch (event) {
    case TDataEvent::deFieldChange:
      if (OnDataChange) OnDataChange(*this, reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case TDataEvent::deUpdateState:
      if (OnStateChange) OnStateChange(*this);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

// ---- TDataLink ----

TDataLink::~TDataLink() {
  // Only unregisters. Virtual notifications sent from here would no longer reach a derived class.
  if (source_) source_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_) source_->RemoveLink(this);
  source_ = source;
  if (source_) source_->AddLink(this);
  first_record_ = 0;
  // Flags before data: a field link looks up its field in ActiveChanged, and DataSetChanged then
  // shows that field's value.
  UpdateFlags();
  UpdateRange(0);
  DataSetChanged();
}

bool TDataLink::Active() const { return source_ && source_->State() != TDataSetState::dsInactive; }

bool TDataLink::Editing() const {
  const TDataSetState s = source_ ? source_->State() : TDataSetState::dsInactive;
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

void TDataLink::SetBufferCount(int count) {
  if (count < 1) count = 1;
  if (count == buffer_count_) return;
  buffer_count_ = count;
  // The dataset resizes its window first; UpdateRange then places this link's rows within the new
  // size.
  if (source_ && source_->DataSet()) source_->DataSet()->LinkBufferCountChanged();
  UpdateRange(0);
}

int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!Active() || !ds) return 0;
  // Rows from the link's first one to the end of the dataset's window, capped at the link's own
  // size: with 3 rows, first_record_ 0 and buffer_count_ 5 the answer is 3.
  const int rows = ds->WindowRowCount() - first_record_;
  return std::max(0, std::min(rows, buffer_count_));
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  if (!Active() || !ds) return 0;
  return ds->WindowActiveRow() - first_record_;
}

void TDataLink::SetActiveRecord(int row) {
  TDataSet* ds = DataSet();
  if (!Active() || !ds) return;
  // Translates the link's row into a row of the dataset's window. The dataset ignores a row
  // outside its window.
  ds->SetWindowActiveRow(first_record_ + row);
}

bool TDataLink::Edit() {
  // An empty dataset answers Edit() by starting an insert, which Editing() counts as well.
  if (!ReadOnly && source_ && source_->DataSet() && source_->State() == TDataSetState::dsBrowse)
    source_->DataSet()->Edit();
  return Editing();
}

void TDataLink::UpdateRecord() {
  // While set, field and record changes do not reach RecordChanged, so the link's own write into
  // the field does not come back as a change to display. It is cleared on a throw too, or the link
  // would stay deaf to later changes.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::UpdateRange(int shift) {
  TDataSet* ds = DataSet();
  if (!Active() || !ds) {
    first_record_ = 0;
    return;
  }
  // The dataset's window slid by `shift` rows, so the same rows now have smaller indexes. With
  // buffer_count_ 3, first_record_ 4, shift 2 and 10 rows, it becomes 2; if the active row is 9,
  // the checks below then move it to 7.
  first_record_ -= shift;
  const int active = ds->WindowActiveRow();
  const int rows = ds->WindowRowCount();
  if (active < first_record_) first_record_ = active;
  if (active >= first_record_ + buffer_count_) first_record_ = active - buffer_count_ + 1;
  // Leaves no blank rows at the end while earlier rows could fill them: 10 rows, 4 shown, first 8
  // becomes 6.
  if (first_record_ + buffer_count_ > rows) first_record_ = std::max(0, rows - buffer_count_);
  if (first_record_ > active) first_record_ = active;
  if (first_record_ < 0) first_record_ = 0;
}

void TDataLink::UpdateFlags() {
  const bool active = Active();
  const bool editing = Editing();
  if (active != active_) {
    // Stored before the call, so a nested UpdateFlags does not report the same change twice.
    active_ = active;
    ActiveChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case TDataEvent::deUpdateState:
      UpdateRange(0);
      StateChanged(source_ ? source_->State() : TDataSetState::dsInactive);
      UpdateFlags();
      break;
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deDataSetChange:
      UpdateRange(0);
      DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      // For a scroll, info is the number of rows the window slid, not the distance moved.
      UpdateRange(static_cast<int>(info));
      DataSetScrolled(static_cast<int>(info));
      break;
    case TDataEvent::deLayoutChange:
      UpdateRange(0);
      LayoutChanged();
      break;
    case TDataEvent::deUpdateRecord:
      UpdateRecord();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case TDataEvent::deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
  }
}

// ---- TFieldDataLink ----

void TFieldDataLink::SetFieldName(const std::string& name) {
  if (name == field_name_) return;
  field_name_ = name;
  UpdateField();
}

void TFieldDataLink::UpdateField() {
  TDataSet* ds = DataSet();
  TField* field = nullptr;
  // An unknown name gives null, which leaves the link unbound instead of raising.
  if (Active() && ds && !field_name_.empty()) field = ds->FindField(field_name_);
  if (field != field_) {
    field_ = field;
    // A pending edit belonged to the former field and must not be written into the new one.
    modified_ = false;
    if (OnDataChange) OnDataChange(*this);
  }
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly && field_ && !field_->ReadOnly() && DataSet() && DataSet()->CanModify();
}

bool TFieldDataLink::Edit() {
  if (!field_) return false;
  if (!Editing()) {
    if (!(DataSource() && DataSource()->AutoEdit) || !CanModify()) return false;
    // Entering edit state sends a record change, which clears modified_ and shows the re-read
    // value. So this must run before the control takes the user's change.
    TDataLink::Edit();
  }
  return Editing();
}

void TFieldDataLink::Modified() {
  if (field_) modified_ = true;
}

void TFieldDataLink::Reset() {
  modified_ = false;
  if (OnDataChange) OnDataChange(*this);
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(*this);
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange(*this);
}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
  TDataLink::LayoutChanged();
}

void TFieldDataLink::RecordChanged(TField* field) {
  // No field means the whole row changed. The control is about to show the stored value, so its
  // pending edit ends here.
  if (field == nullptr || field == field_) {
    modified_ = false;
    if (OnDataChange) OnDataChange(*this);
  }
}

void TFieldDataLink::UpdateData() {
  if (modified_) {
    // modified_ is cleared after the handler returns: if it throws, the edit stays pending and the
    // next post asks for it again.
    if (field_ && OnUpdateData) OnUpdateData(*this);
    modified_ = false;
  }
}

}  // namespace dbf

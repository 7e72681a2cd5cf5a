// TDbfDataset's filter, locate and index selection.
#include <algorithm>

#include "dbf/db_errors.h"
#include "dbf/dbf_cursor.h"
#include "dbf/dbf_dataset.h"
#include "dbf/dbf_file.h"
#include "dbf/virtual_cursor.h"

namespace dbf {

// ---- Filter ----

void TDbfDataset::SetFilter(const std::string& text) {
  if (!text.empty() && dbfFile_) CompileFilter(text);
  filter_ = text;
  if (Active() && filtered_ && State() == TDataSetState::dsBrowse) {
    UpdateCursorPos();
    Resync();
  }
}

void TDbfDataset::SetFiltered(bool value) {
  filtered_ = value;
  if (cursor_ && State() == TDataSetState::dsBrowse) {
    UpdateCursorPos();
    Resync();
  }
}

void TDbfDataset::CompileFilterAtOpen() {
  if (filter_.empty()) return;
  try {
    CompileFilter(filter_);
  } catch (const std::exception&) {
    filter_.clear();
  }
}

void TDbfDataset::CompileFilter(const std::string& /*text*/) {
  // The expression parser has not joined the engine yet: no filter text compiles.
  filterCompiled_ = false;
}

void TDbfDataset::FreeFilterParser() {
  filterParser_.reset();
  filterCompiled_ = false;
}

const uint8_t* TDbfDataset::EvaluateFilter(const uint8_t* /*record*/) { return nullptr; }

// ---- Locate ----

bool TDbfDataset::Locate(const std::string& key_fields, const std::vector<TVariant>& values,
                         TLocateOptions options) {
  return TDataSet::Locate(key_fields, values, options);
}

bool TDbfDataset::LocateRecord(const std::vector<TField*>& fields,
                               const std::vector<TVariant>& values, TLocateOptions options) {
  return TDataSet::LocateRecord(fields, values, options);
}

// ---- Index definitions and the active index ----

TDbfIndexDef& TDbfDataset::AddIndexDef(const std::string& indexFile, const std::string& sortField,
                                       TIndexOptions options) {
  TDbfIndexDef def;
  def.SetIndexFile(indexFile);
  def.SetSortField(sortField);
  def.SetOptions(options);
  indexDefs_.push_back(def);
  return indexDefs_.back();
}

std::string TDbfDataset::IndexFieldNames() const {
  for (const TDbfIndexDef& def : indexDefs_)
    if (def.IndexFile() == indexName_) return def.SortField();
  return {};
}

void TDbfDataset::SetIndexFieldNames(const std::string& fields) {
  const std::string wanted = AnsiUpperCase(TrimText(fields));
  std::string name;
  for (const TDbfIndexDef& def : indexDefs_) {
    if (AnsiUpperCase(TrimText(def.SortField())) == wanted) {
      name = def.IndexFile();
      break;
    }
  }
  SetIndexName(name);
}

void TDbfDataset::SetIndexName(const std::string& name) {
  indexName_ = name;
  if (!dbfFile_) return;
  SelectIndex();
  if (State() == TDataSetState::dsBrowse) Resync();
}

void TDbfDataset::OpenIndexDefs() {}

void TDbfDataset::SyncIndexDefsWithFile() {}

void TDbfDataset::SelectIndex() {
  int32_t recNo = cursor_ ? cursor_->CurrentRecordNumber() : 1;
  cursor_.reset();
  cursor_ = std::make_unique<TDbfCursor>(dbfFile_.get());
  indexName_.clear();
  cursor_->MoveToRecordNumber(recNo);
}

}  // namespace dbf

// TDbfDataset's filter, locate and index selection.
#include <algorithm>

#include "dbf/db_errors.h"
#include "dbf/dbf_cursor.h"
#include "dbf/dbf_dataset.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_parser.h"
#include "dbf/virtual_cursor.h"

namespace dbf {

// ---- Filter ----

void TDbfDataset::SetFilter(const std::string& text) {
  // With no table open the text is only kept; CompileFilterAtOpen compiles it later.
  if (!text.empty() && dbfFile_) {
    if (!filterParser_) {
      filterParser_ = NewParser(dbfFile_.get());
      filterParser_->SetRawFieldText(false);  // trimmed, translated text
    }
    // Set before compiling, because TDbfParser drops its compiled expression when the case rule
    // changes.
    filterParser_->SetIgnoreCase((FilterOptions & foCaseInsensitive) != 0);
    try {
      CompileFilter(text);
    } catch (const std::exception&) {
      // A text that does not compile raises nothing here; it lets no row pass.
      filterCompiled_ = false;
    }
  }
  // The text is kept even when it did not compile, unlike at open, where a bad text is cleared.
  filter_ = text;
  // Rows are fetched again only while browsing, so a record being edited is not disturbed.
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

// The deleter is a plain function pointer inside the smart pointer, so code that merely holds one
// need not see the full TDbfParser type.
std::unique_ptr<TDbfParser, void (*)(TDbfParser*)> TDbfDataset::NewParser(const TDbfFile* file) {
  return std::unique_ptr<TDbfParser, void (*)(TDbfParser*)>(
      new TDbfParser(file), [](TDbfParser* parser) { delete parser; });
}

void TDbfDataset::CompileFilterAtOpen() {
  if (filter_.empty()) return;
  // Created with the parser's own settings (untranslated text, its case rule).
  filterParser_ = NewParser(dbfFile_.get());
  try {
    CompileFilter(filter_);
  } catch (const std::exception&) {
    filter_.clear();
    filterCompiled_ = false;
  }
}

void TDbfDataset::CompileFilter(const std::string& text) {
  // Lowered first, so an exception from SetExpression leaves no old filter marked as usable.
  filterCompiled_ = false;
  filterParser_->SetExpression(text);
  // Not every failed compile throws; some show only as an unknown result kind.
  filterCompiled_ = filterParser_->ResultKind() != ekUnknown;
}

// The parser holds a raw pointer to the table and must not be used once the table is gone.
void TDbfDataset::FreeFilterParser() {
  filterParser_.reset();
  filterCompiled_ = false;
}

// Answers false when nothing is compiled, so it should be asked only when a filter is meant to
// apply.
bool TDbfDataset::FilterPasses(const uint8_t* record) {
  return filterParser_ && filterCompiled_ && filterParser_->RecordPasses(record);
}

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

// Ignores case and outer blanks, and the first matching definition wins. With no match the name
// stays empty and is passed on like that.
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
  // Before the table is open only the name is remembered.
  if (!dbfFile_) return;
  SelectIndex();
  if (State() == TDataSetState::dsBrowse) Resync();
}

void TDbfDataset::OpenIndexDefs() {}

void TDbfDataset::SyncIndexDefsWithFile() {}

void TDbfDataset::SelectIndex() {
  // The record number is read before the old cursor is destroyed, so the new cursor can return to
  // the same record; without a cursor it starts at record 1.
  int32_t recNo = cursor_ ? cursor_->CurrentRecordNumber() : 1;
  cursor_.reset();
  cursor_ = std::make_unique<TDbfCursor>(dbfFile_.get());
  indexName_.clear();
  cursor_->MoveToRecordNumber(recNo);
}

}  // namespace dbf

// TDbfDataset's filter, locate and index selection.
#include <algorithm>
#include <array>
#include <filesystem>

#include "dbf/dataset/dbf_dataset.h"
#include "dbf/expr/dbf_parser.h"
#include "dbf/index/index_cursor.h"
#include "dbf/pager/virtual_cursor.h"
#include "dbf/recordset/db_errors.h"
#include "dbf/table/dbf_cursor.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "platform/file_stream.h"

namespace dbf {

// ---- Filter ----

void TDbfDataset::SetFilter(const std::string& text) {
  if (!text.empty() && dbfFile_) {
    if (!filterParser_) {
      filterParser_ = NewParser(dbfFile_.get());
      filterParser_->SetRawFieldText(false);  // trimmed, translated text
    }
    filterParser_->SetIgnoreCase((FilterOptions & foCaseInsensitive) != 0);
    try {
      CompileFilter(text);
    } catch (const std::exception&) {
      // A text that does not compile raises nothing here; it lets no row pass.
      filterCompiled_ = false;
    }
  }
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
  filterCompiled_ = false;
  filterParser_->SetExpression(text);
  filterCompiled_ = filterParser_->ResultKind() != ekUnknown;
}

void TDbfDataset::FreeFilterParser() {
  filterParser_.reset();
  filterCompiled_ = false;
}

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
  TIndexCursor* cursor = IndexCursor();
  if (cursor && fields.size() == 1 && values.size() == 1 &&
      cursor->Index()->KeyExpressionText() == fields[0]->FieldName()) {
    bool found = false;
    if (LocateByIndex(cursor, fields[0], values[0], options, &found)) return found;
  }
  return TDataSet::LocateRecord(fields, values, options);
}

// The indexed path: a search in the tree of the active tag, then the row found is checked
// against the value as the sequential path would. Answers false (and lets the caller take
// the sequential path) when the search cannot decide: a case-insensitive search walks the
// tag in key order, which is the sequential path.
bool TDbfDataset::LocateByIndex(TIndexCursor* cursor, TField* field, const TVariant& value,
                                TLocateOptions options, bool* found) {
  if (options & loCaseInsensitive) return false;
  std::array<uint8_t, kSearchKeyBufferSize> key{};
  if (const auto* text = std::get_if<std::string>(&value)) {
    if (text->empty()) return false;
    cursor->ValueToKey(Translate(*text, true), key.data());
  } else if (const auto* d = std::get_if<double>(&value)) {
    cursor->ValueToKey(*d, key.data());
  } else if (const auto* i = std::get_if<int64_t>(&value)) {
    cursor->ValueToKey(static_cast<double>(*i), key.data());
  } else {
    return false;
  }
  const bool partial = (options & loPartialKey) != 0;
  ClearBuffers();
  if (!cursor->SeekKey(key.data(), partial ? smGreaterEqual : smEqual)) {
    // Nothing at or after the value in key order: no row can match.
    *found = false;
    return true;
  }
  // Read the row the search found, then check it; a filtered or deleted row, or one that
  // does not match (an ordering of the tag that differs from the text's), is left to the
  // sequential path.
  cursor->StepPrior();
  uint8_t* row = RowWindowBuffer0();
  if (GetRecord(row, TGetMode::gmNext) != TGetResult::grOK) return false;
  ActivateSingleRow();
  if (!MatchesValue(field, value, true, options)) return false;
  Resync();
  *found = true;
  return true;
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

bool TDbfDataset::IndexActive() const { return IndexCursor() != nullptr; }

// A name without extension is a tag name; one with an extension names an index file in the
// table's directory.
std::string TDbfDataset::ResolveIndexName(const std::string& name) const {
  const std::string trimmed = TrimText(name);
  const auto slash = trimmed.find_last_of(platform::kPathSeparators);
  const auto dot = trimmed.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (!hasExtension || trimmed.empty() || std::filesystem::path(trimmed).is_absolute()) {
    return trimmed;
  }
  return FilePathFull() + trimmed;
}

void TDbfDataset::OpenIndexDefs() {
  for (const TDbfIndexDef& def : indexDefs_) {
    const std::string name = ResolveIndexName(def.IndexFile());
    if (name.empty()) continue;
    dbfFile_->Indexes().OpenIndex(name, def.SortField(), false, def.Options());
  }
}

void TDbfDataset::SyncIndexDefsWithFile(TDbfFile* file) {
  indexDefs_.erase(std::remove_if(indexDefs_.begin(), indexDefs_.end(),
                                  [](const TDbfIndexDef& d) { return d.FromIndexFile(); }),
                   indexDefs_.end());
  TIndexFile* production = file->Indexes().Production();
  if (!production) return;
  std::vector<std::string> tags;
  production->GetTagNames(tags);
  for (const std::string& tag : tags) {
    const bool named =
        std::any_of(indexDefs_.begin(), indexDefs_.end(), [&tag](const TDbfIndexDef& d) {
          return AnsiUpperCase(TrimText(d.IndexFile())) == AnsiUpperCase(TrimText(tag));
        });
    if (named) continue;
    TDbfIndexDef def;
    production->DescribeTag(tag, def);
    def.SetFromIndexFile(true);
    indexDefs_.push_back(def);
  }
}

TIndexCursor* TDbfDataset::IndexCursor() const {
  return dynamic_cast<TIndexCursor*>(cursor_.get());
}

void TDbfDataset::SelectIndex() {
  // The row to stay on: the current one, else where the cursor stands (1 without a cursor).
  int32_t recNo = 1;
  if (cursor_) {
    recNo = PhysicalRecNo();
    if (recNo <= 0) recNo = cursor_->CurrentRecordNumber();
  }
  cursor_.reset();
  const std::string name = ResolveIndexName(indexName_);
  TIndexFile* index = name.empty() ? nullptr : dbfFile_->Indexes().IndexFileOf(name);
  if (index) {
    index->SelectTagByName(name);
    cursor_ = std::make_unique<TIndexCursor>(index);
  } else {
    cursor_ = std::make_unique<TDbfCursor>(dbfFile_.get());
    indexName_.clear();
  }
  const int32_t count = dbfFile_->CountRecords();
  if (recNo >= 1 && recNo <= count) {
    cursor_->MoveToRecordNumber(recNo);
  } else {
    cursor_->MoveBeforeFirst();
  }
  CursorPosChanged();
}

}  // namespace dbf

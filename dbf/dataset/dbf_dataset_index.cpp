// TDbfDataset's filter, locate and index selection.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "dbf/dataset/dbf_dataset.h"
#include "dbf/expr/dbf_parser.h"
#include "dbf/index/index_cursor.h"
#include "dbf/index/index_page.h"
#include "dbf/pager/virtual_cursor.h"
#include "dbf/recordset/db_errors.h"
#include "dbf/recordset/db_format.h"
#include "dbf/table/dbf_cursor.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"
#include "platform/code_page.h"
#include "platform/collation.h"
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
  // Texts are compared by their characters in the table's own code page when it is not the
  // ANSI page (the ANSI page would turn Cyrillic, say, into "?" on both sides). The filter
  // text is brought into that page; a text the page cannot hold matches nothing (it could
  // only be met by a "?" that stands for another character).
  const int ansi = platform::AnsiCodePage();
  const int table_page = dbfFile_ ? dbfFile_->UseCodePage() : 0;
  const bool own_page =
      table_page > 0 && table_page != ansi && platform::IsCodePageInstalled(table_page);
  filterParser_->SetTextCodePage(own_page ? table_page : 0);
  std::string in_page = text;
  if (own_page && !FilterInTableCodePage) {
    const platform::ExactConversion converted =
        platform::Utf16ToCodePageExact(platform::CodePageToUtf16(text, ansi), table_page);
    if (!converted.ok()) return;
    in_page = converted.bytes;
  }
  filterParser_->SetExpression(in_page);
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
  lastLocateCost_ = TLocateCost{};
  TIndexCursor* cursor = IndexCursor();
  // The expression's text is known once it has been prepared for the selected tag.
  if (cursor) cursor->Index()->PrepareExpression();
  if (cursor && fields.size() == 1 && values.size() == 1 &&
      cursor->Index()->KeyExpressionText() == fields[0]->FieldName()) {
    bool found = false;
    if (LocateByIndex(cursor, fields[0], values[0], options, &found)) return found;
  }
  return TDataSet::LocateRecord(fields, values, options);
}

// How the indexed locate walks the active tag: the key it descends to, the value's key for the
// end test, and how many bytes of a character key that test compares.
//
// The walk starts at the first entry whose key is not below `start` and reads entries in key
// order. Each entry's row is tested as the sequential path tests it (so both paths give the
// same answer); the walk ends at the first row that matches, or at the first entry whose key
// shows that no match can follow (`PastTheMatches`), or at the end of the tag.
struct TDbfDataset::KeyWalk {
  std::array<uint8_t, kSearchKeyBufferSize> start{};  // in the form the tag's search compares
  std::array<uint8_t, kSearchKeyBufferSize> value{};  // in the same form
  int compared = 0;         // character keys: the value's length (partial) or the key length
  bool from_first = false;  // an empty partial value: every key matches
  // Where the matches end. The tag's order keeps keys equal to the value together (kTagOrder:
  // an exact value, or any value in a binary order); under a locale it sorts by the letters of
  // the whole key first, then by accents, then by case, so the keys equal to the value but for
  // case are together too (kIgnoringCase), while the keys that begin with the value are only
  // known to end where a key's first letters sort after the value's (kLetters, at the
  // collator's primary strength): a key that begins like the value but for case or accents
  // may sit among them and is read as well.
  enum class End { kTagOrder, kIgnoringCase, kLetters } end = End::kTagOrder;
};

namespace {

bool IsNumericField(TFieldType t) {
  return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
         t == TFieldType::ftLargeint || t == TFieldType::ftFloat || t == TFieldType::ftCurrency ||
         t == TFieldType::ftAutoInc;
}

}  // namespace

// True when the entry's key lies after every key that can match.
bool TDbfDataset::PastTheMatches(TIndexFile* index, const KeyWalk& walk, const uint8_t* entry_key) {
  if (walk.from_first) return false;
  if (walk.end == KeyWalk::End::kTagOrder) {
    return index->CompareSearchKeyWithEntry(walk.value.data(), entry_key) < 0;
  }
  const size_t n = static_cast<size_t>(walk.compared);
  if (index->Collation() == kBinaryCollation) {
    return std::memcmp(entry_key, walk.value.data(), n) > 0;  // the keys that begin with it
  }
  std::array<uint8_t, kSearchKeyBufferSize> entry{};
  index->TranslateKey(entry_key, entry.data());
  const std::string_view a(reinterpret_cast<const char*>(entry.data()), n);
  const std::string_view b(reinterpret_cast<const char*>(walk.value.data()), n);
  if (walk.end == KeyWalk::End::kIgnoringCase) {
    return platform::CompareLocale(index->Collation(), a, b, index->CollationCodePage(), true) > 0;
  }
  return platform::CompareLocalePrimary(index->Collation(), a, b, index->CollationCodePage()) > 0;
}

// The walk over a character tag for a text value; false when the tag's order cannot serve
// the search (the caller then scans).
bool TDbfDataset::PlanTextWalk(TIndexCursor* cursor, const std::string& text,
                               TLocateOptions options, KeyWalk* walk) {
  TIndexFile* index = cursor->Index();
  const bool partial = (options & loPartialKey) != 0;
  const bool ignore_case = (options & loCaseInsensitive) != 0;
  const bool binary = index->Collation() == kBinaryCollation;
  // In a binary order the keys that equal a value but for case are scattered (DU, Du and du
  // sort apart, with other names between them): only a scan finds the first of them.
  if (ignore_case && binary) return false;
  // A locale's order is followed through single-byte pages only (the end test compares the
  // value's first characters byte for byte).
  if (!binary && (!platform::IsSingleByteCodePage(index->CollationCodePage()) ||
                  !platform::IsSingleByteCodePage(dbfFile_->UseCodePage()))) {
    return false;
  }
  if (partial && text.empty()) {
    walk->from_first = true;
    return true;
  }
  const int length = std::min(index->KeyLength(), kSearchKeyBufferSize);
  // The value as the table stores it; a value with no exact form in the table's code page is
  // left to the scan, which compares it as the rows read.
  const std::string stored = Translate(text, true);
  if (stored.size() > static_cast<size_t>(length) || Translate(stored, false) != text) {
    return false;
  }
  cursor->ValueToKey(stored, walk->value.data());  // blank-padded to the key length
  walk->compared = partial ? static_cast<int>(stored.size()) : length;
  walk->start = walk->value;
  walk->end = partial       ? KeyWalk::End::kLetters
              : ignore_case ? KeyWalk::End::kIgnoringCase
                            : KeyWalk::End::kTagOrder;
  // A partial value starts the walk at the value alone: the zero bytes after it end the text
  // (binary order) or count for nothing (a locale's order), so every key that begins with the
  // value sorts after it.
  if (partial) std::fill(walk->start.begin() + walk->compared, walk->start.end(), uint8_t{0});
  if (binary) return true;
  // The search under a locale compares a key already in the collation's code page.
  index->TranslateKey(walk->start.data(), walk->start.data());
  index->TranslateKey(walk->value.data(), walk->value.data());
  if (ignore_case) {
    // Lower case sorts first among the forms of a text that differ by case alone.
    std::string head(reinterpret_cast<const char*>(walk->start.data()),
                     static_cast<size_t>(walk->compared));
    if (!platform::LowerCaseSingleByte(head, index->CollationCodePage())) return false;
    std::memcpy(walk->start.data(), head.data(), head.size());
  }
  return true;
}

// The indexed path: one descent of the tree of the active tag to where the matches begin, then
// a walk in key order that tests each row as the sequential path does. Answers false (the
// caller then takes the sequential path) when the tag cannot serve the search: a descending
// tag, a value of another kind than the key, case-insensitive search in a binary order.
bool TDbfDataset::LocateByIndex(TIndexCursor* cursor, TField* field, const TVariant& value,
                                TLocateOptions options, bool* found) {
  TIndexFile* index = cursor->Index();
  if (index->Root() == nullptr || index->IsDescending()) return false;
  KeyWalk walk;
  if (index->KeyType() == 'C') {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr || field->DataType() != TFieldType::ftString) return false;
    if (!PlanTextWalk(cursor, *text, options, &walk)) return false;
  } else if (index->KeyType() == 'N' && IsNumericField(field->DataType())) {
    double number = 0;
    if (const auto* d = std::get_if<double>(&value)) {
      number = *d;
    } else if (const auto* i = std::get_if<int64_t>(&value)) {
      number = static_cast<double>(*i);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      if (!TryParseFloat(*s, DecimalSeparator(), &number) && !TryParseFloat(*s, '.', &number))
        return false;
    } else {
      return false;
    }
    cursor->ValueToKey(number, walk.value.data());
    walk.start = walk.value;
  } else {
    return false;
  }

  lastLocateCost_.indexed = true;
  const int64_t searches = index->SearchCount();
  ClearBuffers();
  *found = false;
  bool positioned = false;
  if (walk.from_first) {
    cursor->MoveBeforeFirst();
    positioned = index->Leaf()->NextEntry();
    lastLocateCost_.descents = 1;
  } else {
    positioned = cursor->SeekKey(walk.start.data(), smGreaterEqual);
    lastLocateCost_.descents = static_cast<int>(index->SearchCount() - searches);
  }
  for (TIndexPage* level = index->Root(); level != nullptr; level = level->Lower()) {
    ++lastLocateCost_.levels;
  }
  uint8_t* row = RowWindowBuffer0();
  while (positioned) {
    TIndexPage* leaf = index->Leaf();
    ++lastLocateCost_.entries;
    if (PastTheMatches(index, walk, leaf->KeyData())) break;
    // A deleted or filtered row is no answer (the read then fails).
    if (GetRecord(row, TGetMode::gmCurrent) == TGetResult::grOK) {
      ActivateSingleRow();
      if (MatchesValue(field, value, true, options)) {
        ResyncFromFetchedRow();  // the row just read and tested is the first of the window
        *found = true;
        return true;
      }
    }
    positioned = leaf->NextEntry();
  }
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
  // Without a cursor the table is being opened, and opening ends before the first row: the
  // new cursor is not placed on record 1 first (a descent of the tag for nothing).
  const bool opening = !cursor_;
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
  if (!opening) {
    const int32_t count = dbfFile_->CountRecords();
    if (recNo >= 1 && recNo <= count) {
      cursor_->MoveToRecordNumber(recNo);
    } else {
      cursor_->MoveBeforeFirst();
    }
  }
  CursorPosChanged();
}

}  // namespace dbf

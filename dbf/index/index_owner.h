// What an index file needs from the table that owns it, and from its key-expression parser.
//
// The table file implements TIndexOwner; the parser of the table's expression language is
// reached through TIndexKeyParser. Keeping both behind these two small interfaces lets the
// index be exercised on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbf/base/table_format.h"

namespace dbf {

// The kinds of value a key expression can yield, as far as an index cares.
enum class TKeyValueKind { kString, kInteger, kLargeInt, kFloat, kOther };

class TIndexKeyParser {
 public:
  virtual ~TIndexKeyParser() = default;
  // Compiles `text`; errors of the expression language propagate.
  virtual void SetExpression(const std::string& text) = 0;
  virtual TKeyValueKind ResultKind() = 0;
  // Length in bytes of a string result.
  virtual int ResultLength() = 0;
  // Evaluates on a record buffer; the address of the value (characters, int32, int64 or a
  // double, by ResultKind).
  virtual const uint8_t* EvaluateRecord(const uint8_t* record) = 0;
};

class TIndexOwner {
 public:
  virtual ~TIndexOwner() = default;
  // Byte 29 of the table header.
  virtual int LanguageDriverId() = 0;
  // The table's level; a new multiple-index file takes it (dBase III raised to dBase IV).
  virtual TableFormat Format() = 0;
  // EDbfError "Exclusive access is required for this operation." when the table is shared.
  virtual void CheckExclusiveAccess() = 0;
  virtual std::unique_ptr<TIndexKeyParser> CreateKeyParser() = 0;
  // Record `recNo` read into a scratch buffer of the table (its previous image); used to
  // place the cursor on a record by its key.
  virtual const uint8_t* ReadRecordForKey(int32_t recNo) = 0;
  // The table's file name, for the texts of damage found in its tags ("" when none).
  virtual std::string TableFileName() { return ""; }
};

}  // namespace dbf

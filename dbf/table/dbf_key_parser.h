// The table expression parser as an index file's key parser.
#pragma once

#include <string>

#include "dbf/expr/dbf_parser.h"
#include "dbf/index/index_owner.h"

namespace dbf {

// Raw character fields (RawFieldText on) at full width: a character key is ResultLength()
// bytes at the address EvaluateRecord returns. Integer, large integer and float results are
// numeric keys; booleans, dates and failed compiles are of a kind no index accepts.
class TDbfKeyParser : public TIndexKeyParser {
 public:
  explicit TDbfKeyParser(const TParserTable* table) : parser_(table) {}
  // Bound to an open table file, which must outlive the parser.
  explicit TDbfKeyParser(const TDbfFile* file);

  void SetExpression(const std::string& text) override { parser_.SetExpression(text); }
  TKeyValueKind ResultKind() override {
    switch (parser_.ResultKind()) {
      case ekString:
        return TKeyValueKind::kString;
      case ekInteger:
        return TKeyValueKind::kInteger;
      case ekLargeInt:
        return TKeyValueKind::kLargeInt;
      case ekFloat:
        return TKeyValueKind::kFloat;
      default:
        return TKeyValueKind::kOther;
    }
  }
  int ResultLength() override { return parser_.ResultLength(); }
  const uint8_t* EvaluateRecord(const uint8_t* record) override {
    return parser_.EvaluateRecord(record);
  }

  TDbfParser& Parser() { return parser_; }

 private:
  TDbfParser parser_;
};

}  // namespace dbf

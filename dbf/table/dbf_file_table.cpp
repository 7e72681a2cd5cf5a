// Table parsers bound directly to a table file.
#include "dbf/table/dbf_file_table.h"

#include "dbf/expr/dbf_parser.h"
#include "dbf/table/dbf_key_parser.h"

namespace dbf {

TDbfParser::TDbfParser(const TDbfFile* file)
    : TDbfParser(static_cast<const TParserTable*>(nullptr)) {
  if (file != nullptr) {
    owned_table_ = std::make_unique<TDbfFileTable>(file);
    TableFile = owned_table_.get();
  }
}

TDbfKeyParser::TDbfKeyParser(const TDbfFile* file) : parser_(file) {}

}  // namespace dbf

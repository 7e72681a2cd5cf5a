// Making a new table file through the engine's CreateTable (for create and install-data).
#pragma once

#include <string>

#include "dbf/base/table_format.h"
#include "dbf/record/field_def.h"

namespace dbftool {

// Parses NAME:TYPE:WIDTH[:DECIMALS] (the width may be left out for D, L and M) into a new
// definition of `defs`. Throws UsageError for a malformed description.
void AddFieldText(dbf::TDbfFieldDefs& defs, const std::string& field);

// Creates `path` with `defs` and, when they hold memo fields, its empty memo file (512-byte
// blocks); `languageDriver` -1 lets the engine choose. Refuses to replace an existing table or
// memo file.
void MakeTable(const std::string& path, const dbf::TDbfFieldDefs& defs, dbf::TableFormat format,
               int languageDriver);

}  // namespace dbftool

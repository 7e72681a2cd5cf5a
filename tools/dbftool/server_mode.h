// dbftool and the exam table on a PostgreSQL server: export --postgres CONN loads a table into
// it; list, dump, seek, append, edit and delete --database CONN read and write it through the
// server's dataset. A build without libpq (the Windows one) refuses them with a clear message.
#pragma once

#include <string>

#include "tools/dbftool/arguments.h"
#include "tools/dbftool/read_options.h"

namespace dbftool {

// Loads the rows of `table` (the exam table's 13 fields, code page 850) into the server's exam
// table in one transaction; refuses a server table that holds rows unless `append`.
int ExportToServer(const std::string& table, const std::string& setting, bool append,
                   const ReadOptions& options);

// list --database CONN: the server's rows in the name order as JSON lines
// {"id":N,"values":{...}}, with --filter and --locate as for a table.
int ListServerRows(const Arguments& arguments);

// dump --database CONN: every row of the server's exam table in the order of the ids (the order
// in which they were added), as the JSON lines of list --database.
int DumpServerRows(const Arguments& arguments);

// seek --database CONN NOM VALUE [--partial] | --keys FILE: "ID NAME" of the first row in the
// name order whose name is VALUE (begins with it), as seek answers on the tag NOM.
int SeekServerRows(const Arguments& arguments);

// append/edit/delete --database CONN: one row written through the server's dataset (its row
// lock, its version check, one transaction), rows named by their id.
int AppendServerRow(const Arguments& arguments);
int EditServerRow(const Arguments& arguments);
int DeleteServerRow(const Arguments& arguments);

}  // namespace dbftool

// The backup of the server's exam table: a complete table set (Talvoren.dbf, .dbt and .mdx
// with its tag NOM) of the server's rows, which any dBase program opens.
#pragma once

#include <QString>

namespace server {
class PgConnection;
}

namespace app {

// Reads every row in one snapshot, writes the set in a work folder inside `folder`, then puts
// the three files in place as the table mode's backup does (an earlier backup is replaced only
// once the new set is complete). Raises platform::EFileCopyError when the files cannot be put
// in place, the engine's or the server's error otherwise; `folder` then holds what it held.
void WriteServerBackup(server::PgConnection& connection, const QString& folder);

// Loads the backup set whose table is `table_path` (checked as a sound backup before) in
// place of every row of the server's exam table, in one transaction: the set's rows in their
// physical order, so that names that compare equal keep their order. A table whose fields are
// not the exam table's is refused (ERestoreFailed); nothing is changed then.
void LoadServerBackup(server::PgConnection& connection, const QString& table_path);

}  // namespace app

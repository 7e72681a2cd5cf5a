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

}  // namespace app

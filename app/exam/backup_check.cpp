// The checks of a backup folder, through the engine opened read-only.
#include "app/exam/backup_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "app/base/error_handler.h"
#include "app/base/settings.h"
#include "dbf/dataset/dbf_dataset.h"
#include "dbf/index/index_check.h"
#include "dbf/index/index_file.h"
#include "dbf/recordset/field.h"
#include "dbf/table/dbf_file.h"
#include "dbf/table/table_indexes.h"

namespace app {

namespace {

[[noreturn]] void Refuse(const QString& folder, const QString& reason) {
  throw EBackupRefused(
      QString::fromUtf8("Le dossier « %1 » ne contient pas une sauvegarde utilisable : %2.")
          .arg(QDir::toNativeSeparators(folder), reason)
          .toStdString());
}

QString Present(const QString& folder, const char* name) {
  const QString path = FindFileIgnoringCase(folder, QString::fromLatin1(name));
  const QFileInfo info(path);
  if (!info.isFile() || info.isSymLink()) {
    Refuse(folder, QString::fromUtf8("le fichier %1 manque").arg(QString::fromLatin1(name)));
  }
  return info.absoluteFilePath();
}

// The tag NOM of the production index: a sound tree holding each record once, under the key
// of that record.
QString IndexProblem(const QString& table_path, const QString& index_path) {
  dbf::TDbfFile table(QFile::encodeName(table_path).toStdString());
  table.SetMode(dbf::amReadOnly);
  table.SetAutoCreate(false);
  table.OpenTable();
  if (table.AbortOpen()) return QString::fromUtf8("la table est endommagée");
  // A table whose production index flag is clear still has its index file in a backup.
  if (!table.Indexes().Production()) {
    table.Indexes().OpenProductionIndex(QFile::encodeName(index_path).toStdString());
  }
  dbf::TIndexFile* index = table.Indexes().Production();
  if (!index) return QString::fromUtf8("le fichier d'index ne s'ouvre pas");
  if (index->FindTagSlot("NOM") < 0) return QString::fromUtf8("l'index NOM manque");
  index->SelectTagByName("NOM");
  const dbf::TIndexCheckResult tree = dbf::CheckSelectedTag(*index);
  if (!tree.problems.empty() || !index->PrepareExpression()) {
    return QString::fromUtf8("l'index NOM est endommagé");
  }
  const int32_t count = table.CountRecords();
  if (static_cast<int64_t>(tree.entries.size()) != count) {
    return QString::fromUtf8("l'index NOM ne correspond pas à la table");
  }
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
  for (const dbf::TIndexCheckEntry& entry : tree.entries) {
    if (entry.recNo < 1 || entry.recNo > count || seen[static_cast<size_t>(entry.recNo)]) {
      return QString::fromUtf8("l'index NOM ne correspond pas à la table");
    }
    seen[static_cast<size_t>(entry.recNo)] = true;
    table.LoadRecord(entry.recNo, record.data());
    const uint8_t* key = index->KeyOfRecord(record.data());
    if (index->KeyCompare(reinterpret_cast<const uint8_t*>(entry.key.data()), key) != 0) {
      return QString::fromUtf8("l'index NOM ne correspond pas à la table");
    }
  }
  return QString();
}

// Which file the engine could not read, in French (the engine's own words are English): the
// system's reason when the engine gives one (a read error), otherwise the file named.
QString DamageDetail(const std::exception& error) {
  const std::string message = error.what();
  const std::string french = UserText(message);
  if (french != message) return QString::fromStdString(french);
  auto has = [&](const char* words) { return message.find(words) != std::string::npos; };
  if (has("emo")) return QString::fromUtf8("le fichier des remarques est illisible");
  if (message.rfind("Index", 0) == 0 || has("index") || has("tag")) {
    return QString::fromUtf8("le fichier d'index est illisible");
  }
  return QString::fromUtf8("la table est illisible");
}

// Every row read through a dataset of its own, memos included; answers the rows counted.
int CountRows(const QString& folder, const QString& table_name) {
  dbf::TDbfDataset ds;
  ds.ReadOnly = true;
  ds.SetFilePath((QDir::cleanPath(folder) + QLatin1Char('/')).toStdString());
  ds.SetTableName(table_name.toStdString());
  ds.Open();
  int rows = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    for (int i = 0; i < ds.FieldCount(); ++i) (void)ds.Fields(i)->AsString();
    ++rows;
  }
  ds.Close();
  return rows;
}

}  // namespace

int CountExams(const QString& folder, const QString& table_name) {
  return CountRows(folder, table_name);
}

BackupSummary CheckBackup(const QString& folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    Refuse(folder, QString::fromUtf8("ce n'est pas un dossier"));
  }
  BackupSummary summary;
  summary.table = Present(folder, kBackupTableName);
  summary.memo = Present(folder, kBackupMemoName);
  summary.index = Present(folder, kBackupIndexName);
  summary.made = QFileInfo(summary.table).lastModified();
  try {
    if (const QString problem = IndexProblem(summary.table, summary.index); !problem.isEmpty()) {
      Refuse(folder, problem);
    }
    summary.exams = CountRows(folder, QFileInfo(summary.table).fileName());
  } catch (const EBackupRefused&) {
    throw;
  } catch (const std::exception& e) {
    Refuse(folder, QString::fromUtf8("les fichiers sont endommagés (%1)").arg(DamageDetail(e)));
  }
  return summary;
}

}  // namespace app

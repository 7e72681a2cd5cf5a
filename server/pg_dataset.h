// TPgDataset: the exam table on a PostgreSQL server as a record set, the second storage back
// end of the framework beside TDbfDataset, with the same fields, order and behaviour.
//
// Record buffer:
//
//   OFFSET  SIZE          DESCRIPTION
//   0       8             row id (the table's generated key); 0 for a fresh row
//   8       1             bookmark flag (TBookmarkFlag)
//   16      8             the row's version as read (raised by the server at every update)
//   24      128           the name as the server holds it (UTF-8, zero-terminated): the
//                         cursor's place in the name order
//   152     record size   the row as the delivered table stores it (deletion flag first, the
//                         13 fields in code page 850), written and read by the engine's field
//                         conversions, so that a value is checked exactly as the table checks it
//
// Bookmarks are the row id (8 bytes) followed by the name. The cursor is a place in the order
// (nom, id): before the first row, on a (name, id), or after the last; each fetch is one
// statement that reads the next row from that place through the index talvoren_nom.
//
// Sharing between workstations:
//   - every open dataset holds a shared session lock "connected" (kClassConnected); a restore
//     takes it exclusively, which fails while another workstation is connected;
//   - an edit takes the session-level advisory lock keyed by the row id, tried and never
//     waited for ("Record locked." when another workstation has it), re-reads the row, and
//     keeps the lock until post or cancel; no transaction stays open meanwhile. The server
//     releases it when its session ends (quit, crash, or a network loss seen by keepalives);
//   - a post is one transaction; it updates the row only when its version is still the one
//     read at the edit, so a change by a writer that takes no lock is caught;
//   - changes by others arrive as notifications (TakeChanges), after which the owner refreshes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/record/field_def.h"
#include "dbf/recordset/dataset.h"
#include "server/connection_setting.h"
#include "server/filter_text.h"

namespace server {

class PgConnection;
class TPgBlobStream;

// The messages of the server mode.
namespace msg {
inline constexpr const char* kRecordLocked = "Record locked.";
inline constexpr const char* kRecordDeleted = "Record deleted.";
inline constexpr const char* kChangedElsewhere =
    "Cette fiche a été modifiée sur un autre poste depuis sa lecture : rien n'a été enregistré. "
    "Annulez, puis modifiez-la de nouveau";
inline constexpr const char* kFilterNotServed =
    "Ce filtre n'est pas pris en charge par le serveur de données : %s";
}  // namespace msg

class TPgDataset : public dbf::TDataSet {
 public:
  // Connects (errors: EServerUnreachable, a refused setting) and makes the schema at first use.
  explicit TPgDataset(const std::string& setting, Wording wording = Wording::kFrench);
  ~TPgDataset() override;

  PgConnection& Connection() { return *connection_; }

  // The filter: comparisons of character fields with text constants joined by AND.
  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& text);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool value);

  // Whether another workstation changed rows since the last call (notifications read without
  // waiting). A lost connection raises EServerLost once.
  bool TakeChanges();
  // Re-reads the rows when another workstation changed some and the dataset is browsing (a row
  // in edit is left alone); answers whether it did.
  bool RefreshIfChanged();
  int Socket() const;

  // True while no other workstation is connected: runs `work` holding the "connected" lock
  // exclusively (other workstations cannot connect meanwhile); false without running it.
  bool WhileAlone(const std::function<void()>& work);

  std::string Translate(const std::string& text, bool to_storage) override;
  int StorageCodePage() override;

  // The current row's id, 0 when there is none.
  int64_t RowId();
  // Makes the row with that id current; false (nothing moved) when the dataset does not show it.
  bool GotoRowId(int64_t id);

  // The rows in the order of their ids (the order in which they were added, as a table's
  // physical order) instead of the name order. Locate then reads the rows in that order too.
  void SetRowIdOrder(bool value);
  bool RowIdOrder() const { return row_id_order_; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  size_t RecordBufferSize() override;
  dbf::TGetResult GetRecord(uint8_t* buffer, dbf::TGetMode mode) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const dbf::TBookmark& bookmark) override;
  dbf::TBookmark CursorBookmark() override;
  void InternalSetToRecord(uint8_t* buffer) override;
  dbf::TBookmark GetBookmarkData(const uint8_t* buffer) override;
  void SetBookmarkData(uint8_t* buffer, const dbf::TBookmark& bookmark) override;
  dbf::TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) override;
  void SetBookmarkFlag(uint8_t* buffer, dbf::TBookmarkFlag flag) override;
  int CompareBookmarkData(const dbf::TBookmark& a, const dbf::TBookmark& b) override;
  bool BookmarkAvailable(const dbf::TBookmark& bookmark) override;
  int GetRecordCount() override;
  bool GetFieldData(const dbf::TField* field, void* dest) override;
  void SetFieldData(dbf::TField* field, const void* src) override;
  void InternalInitRecord(uint8_t* buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  dbf::TBlobStream* OpenBlobStream(dbf::TField* field, dbf::TBlobStreamMode mode) override;
  bool LocateRecord(const std::vector<dbf::TField*>& fields,
                    const std::vector<dbf::TVariant>& values, dbf::TLocateOptions options) override;

 private:
  friend class TPgBlobStream;
  enum class Place { kBeforeFirst, kOn, kAfterLast };

  uint8_t* RowBuffer();
  uint8_t* Image(uint8_t* buffer) { return buffer + kOffImage; }
  void FillBuffer(uint8_t* buffer, const class PgResult& rows, int row);
  std::vector<std::optional<std::string>> RowValues(uint8_t* buffer);
  std::string FilterSql(std::vector<std::optional<std::string>>& params);
  void ApplyFilterChange();
  bool TryRowLock(int64_t id);
  void ReleaseRowLock();
  void ReleaseStream(TPgBlobStream* stream);
  std::string MemoOf(int64_t id);
  void TakeSessionLocks();

  static constexpr size_t kOffId = 0, kOffFlag = 8, kOffVersion = 16, kOffName = 24;
  static constexpr size_t kNameBytes = 128;
  static constexpr size_t kOffImage = kOffName + kNameBytes;

  std::unique_ptr<PgConnection> connection_;
  dbf::TDbfFieldDefs defs_;
  int record_size_ = 1;
  int memo_index_ = -1;

  bool row_id_order_ = false;
  Place place_ = Place::kBeforeFirst;
  std::string place_name_;
  int64_t place_id_ = 0;

  std::string filter_;
  bool filtered_ = false;
  std::vector<FieldEquals> filter_terms_;
  uint8_t* filter_buffer_ = nullptr;

  // Remarks of the rows read lately, by row id (in the storage's code page).
  std::map<int64_t, std::string> memos_;
  TPgBlobStream* memo_stream_ = nullptr;

  bool changes_pending_ = false;
  int64_t locked_id_ = 0;
  int locked_generation_ = 0;
};

}  // namespace server

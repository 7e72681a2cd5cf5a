// The data grid of the exam list: a data link that shows the rows of its window of the
// dataset, one line per row with the whole row selected, and turns every row of the dataset
// into tab-separated text for the clipboard or a file.
#pragma once

#include <QTableWidget>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/recordset/data_source.h"

namespace platform {
class EFileCopyError;
}

namespace app {

class Clipboard;
class ErrorHandler;

struct TGridColumn {
  std::string field;
  QString title;
  Qt::Alignment title_alignment = Qt::AlignLeft;
  int width = -1;  // pixels; -1: the default width of the field
  bool visible = true;
};

// A failed copy or save, with the grid's message.
class EGridError : public std::runtime_error {
 public:
  explicit EGridError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* kNoColumnsText = "No columns defined.";
inline constexpr const char* kNoDataSourceText = "Missing DataSource property.";
inline constexpr const char* kNoDataSetText = "Missing DataSource.Dataset property.";
inline constexpr const char* kInactiveText = "DataSource.Dataset is inactive.";
inline constexpr const char* kNoRowsText = "Grid contains no rows to print.";
inline constexpr const char* kCopyFailedText = "Exception occured while copying grid to clipboard.";
inline constexpr const char* kSaveFailedText = "Exception occured while saving grid to file.";

// The save failure as the user reads it: the grid's message, then a French line naming the
// file and the reason.
std::string SaveFailureText(const QString& path, const QString& reason);
// The reason of a failed export, in French.
QString ExportFailureReason(const platform::EFileCopyError& error);
inline constexpr const char* kExportBadNameReason =
    "ce nom ne désigne pas un fichier du dossier de travail";

// Whether `name` names a file of the current directory and nothing else: no path separator,
// no "..", no drive, no device name, no character that file names may not hold.
bool IsPlainFileName(const QString& name);

class TPrintDBGrid : public QTableWidget {
 public:
  TPrintDBGrid(ErrorHandler* errors, QWidget* parent);
  ~TPrintDBGrid() override;

  void SetDataSource(dbf::TDataSource* source);
  dbf::TDataSource* DataSource() const;
  void SetColumns(std::vector<TGridColumn> columns);
  const std::vector<TGridColumn>& Columns() const { return columns_; }

  // The header line and one line per row, as bytes of the ANSI code page (see Deliver).
  std::string GridText();
  // "Copier": the text onto the clipboard.
  void CopyToClipboard(Clipboard* clipboard);
  // "Exporter": the text into the file of that name in the current directory, replacing it
  // (never through a link); answers the file's full path.
  QString SaveToFile(const QString& file_name);

  // The grid's line of the current row (-1 without rows).
  int SelectedLine() const;
  // Re-reads the rows of the window.
  void Reload();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;

 private:
  class Link;
  void CheckReady() const;
  // Checks the grid, walks the dataset from its first row to its last (letting the user
  // interface run between rows), hands the text to `deliver` and comes back to the row that
  // was current. The checks fail with their messages; a failure during the walk or the
  // delivery with `failure`, the row staying where the walk stopped.
  void Deliver(const char* failure, const std::function<void(const std::string&)>& deliver);
  int DefaultWidth(const std::string& field) const;
  void ApplyColumns();
  void UpdateBufferCount();
  void MoveBy(int distance);
  // The vertical scroll bar: the thumb's size from the number of rows, its position from the
  // current row's place among them, and the user's moves on it. The rows are counted once when
  // the dataset changes while the grid is shown (opened, filtered, refreshed: one walk), each
  // row's place noted by its bookmark, so that a move finds the place without a walk. A row
  // the walk did not meet (another program added it since) gets a place estimated from the
  // cursor's position in key order (the index's sequential number) between those of the first
  // and the last row.
  // Bookmarks ordered byte by byte. Written as a loop: GCC 12 at -O3 takes the standard
  // library's memcmp form of the vector comparison for an over-read (a false alarm).
  struct BookmarkOrder {
    bool operator()(const dbf::TBookmark& a, const dbf::TBookmark& b) const {
      const size_t n = a.size() < b.size() ? a.size() : b.size();
      for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i];
      }
      return a.size() < b.size();
    }
  };
  struct RowSpan {
    bool known = false;
    int rows = 0;             // the rows that pass the filter
    int first = 0, last = 0;  // the cursor's sequential numbers of the first and last row
    std::map<dbf::TBookmark, int, BookmarkOrder> places;  // each row's place, from 0
  };
  void MeasureRows();
  int EstimatedRank();
  void UpdateRowBar();
  void RowBarAction(int action);
  template <typename Fn>
  void Guarded(Fn&& fn);

  ErrorHandler* errors_;
  std::unique_ptr<Link> link_;
  std::vector<TGridColumn> columns_;
  bool loading_ = false;
  bool measuring_ = false;
  RowSpan span_;
};

}  // namespace app

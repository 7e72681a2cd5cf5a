// The exam list's data grid.
#include "app/controls/print_db_grid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <cerrno>

#include "app/base/error_handler.h"
#include "app/base/services.h"
#include "app/exam/ansi_text.h"
#include "platform/file_replace.h"

namespace app {

// Shows the dataset's window of rows in a table widget and turns all rows of the dataset into
// tab-separated text. The nested link passes the dataset's notifications to Reload, which rebuilds
// the cells. Keys, wheel, clicks and the scroll bar move the dataset's cursor instead of scrolling
// the widget, and the link's notifications bring the picture back in step. Copy and save both go
// through Deliver, which builds the whole text before handing it on. A file name for a save must
// first pass the check below, which refuses path characters and device names.
bool IsPlainFileName(const QString& name) {
  if (name.isEmpty() || name.contains(QStringLiteral(".."))) return false;
  for (QChar ch : name) {
    // The colon is among the refused characters, so a drive prefix such as "C:" fails here too.
    if (ch.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(ch)) return false;
  }
  // Windows drops trailing dots and blanks, and gives the device names to devices whatever
  // the extension.
  if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) return false;
  // Only the part before the first dot counts, trimmed and in upper case: "con .tar.gz" gives
  // "CON" and is refused, while "control.txt" gives "CONTROL" and passes.
  const QString base = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
  static const QStringList kDevices = {"CON",  "PRN",    "AUX",    "NUL",    "COM1", "COM2", "COM3",
                                       "COM4", "COM5",   "COM6",   "COM7",   "COM8", "COM9", "LPT1",
                                       "LPT2", "LPT3",   "LPT4",   "LPT5",   "LPT6", "LPT7", "LPT8",
                                       "LPT9", "CLOCK$", "CONIN$", "CONOUT$"};
  return !kDevices.contains(base);
}

// Each of these notifications leads to a full Reload; there is no partial update. The grid owns
// the link and the link holds a plain pointer back, so the grid must detach it before going away.
class TPrintDBGrid::Link : public dbf::TDataLink {
 public:
  explicit Link(TPrintDBGrid* grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_->Reload(); }
  void DataSetChanged() override { grid_->Reload(); }
  void DataSetScrolled(int) override { grid_->Reload(); }
  void RecordChanged(dbf::TField*) override { grid_->Reload(); }
  void LayoutChanged() override { grid_->Reload(); }

 private:
  TPrintDBGrid* grid_;
};

// `errors` may be null: Guarded then runs the cursor moves without a handler around them.
TPrintDBGrid::TPrintDBGrid(ErrorHandler* errors, QWidget* parent)
    : QTableWidget(parent), errors_(errors), link_(std::make_unique<Link>(this)) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(true);
  // The vertical scroll bar tells where the current row stands (first, inside, last) and
  // moves the dataset; the grid itself never scrolls, it shows the dataset's window of rows.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // actionTriggered comes from the user's actions on the bar and not from setValue, and it arrives
  // when sliderPosition is already new but the value is not yet.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { RowBarAction(action); });
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Every line has this one height; UpdateBufferCount divides by it to find how many rows fit.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  // The selection is shown whether the grid has the focus or not.
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight,
             p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(p);
}

// Detaches while the grid's members still exist, because a notification reaching the link calls
// Reload on the grid.
TPrintDBGrid::~TPrintDBGrid() { link_->SetDataSource(nullptr); }

// The buffer count is set before the reload so that the reload fills as many lines as the viewport
// holds.
void TPrintDBGrid::SetDataSource(dbf::TDataSource* source) {
  link_->SetDataSource(source);
  UpdateBufferCount();
  Reload();
}

dbf::TDataSource* TPrintDBGrid::DataSource() const { return link_->DataSource(); }

void TPrintDBGrid::SetColumns(std::vector<TGridColumn> columns) {
  columns_ = std::move(columns);
  ApplyColumns();
  Reload();
}

// Estimates a width from the field's type and the average character width. A string field of size
// 20 in a font averaging 7 pixels gets 20 * 7 + 4 = 144 pixels. Without a dataset or a field of
// that name, 10 characters are assumed.
int TPrintDBGrid::DefaultWidth(const std::string& name) const {
  int chars = 10;
  dbf::TDataSet* ds = link_->DataSet();
  if (dbf::TField* field = ds ? ds->FindField(name) : nullptr) {
    switch (field->DataType()) {
      case dbf::TFieldType::ftString:
        chars = field->Size();
        break;
      case dbf::TFieldType::ftSmallint:
      case dbf::TFieldType::ftWord:
        chars = 6;
        break;
      case dbf::TFieldType::ftInteger:
      case dbf::TFieldType::ftAutoInc:
        chars = 11;
        break;
      case dbf::TFieldType::ftBoolean:
        chars = 5;
        break;
      case dbf::TFieldType::ftDateTime:
        chars = 18;
        break;
      default:
        chars = 10;
        break;
    }
  }
  const QFontMetrics fm = fontMetrics();
  return chars * fm.averageCharWidth() + 4;
}

void TPrintDBGrid::ApplyColumns() {
  setColumnCount(static_cast<int>(columns_.size()));
  for (int c = 0; c < columnCount(); ++c) {
    const TGridColumn& column = columns_[static_cast<size_t>(c)];
    auto* title = new QTableWidgetItem(column.title);
    title->setTextAlignment(column.title_alignment | Qt::AlignVCenter);
    setHorizontalHeaderItem(c, title);
    int width = column.width >= 0 ? column.width : DefaultWidth(column.field);
    // The title sets a lower limit even for an explicit width: a column of 50 pixels whose title
    // measures 60 becomes 68 wide.
    width = std::max(width, fontMetrics().horizontalAdvance(column.title) + 8);
    setColumnWidth(c, width);
    // A hidden column is only out of sight: Reload still fills it and Deliver still writes it into
    // the text.
    setColumnHidden(c, !column.visible);
  }
}

// Counts whole lines only, and at least one: a viewport of 210 pixels with lines of 20 gives 10.
// An unchanged count is not set again.
void TPrintDBGrid::UpdateBufferCount() {
  const int line = verticalHeader()->defaultSectionSize();
  const int lines = std::max(1, viewport()->height() / std::max(1, line));
  if (link_->BufferCount() != lines) link_->SetBufferCount(lines);
}

// Rebuilds all cells of the window. `loading_` turns away nested calls, since a notification
// raised while the rows are being read would otherwise start the rebuild again from inside itself.
void TPrintDBGrid::Reload() {
  if (loading_) return;
  loading_ = true;
  dbf::TDataSet* ds = link_->DataSet();
  const bool rows = link_->Active() && ds && !ds->IsEmpty();
  const int count = rows ? link_->RecordCount() : 0;
  setRowCount(count);
  if (count > 0) {
    const int active = link_->ActiveRecord();
    for (int r = 0; r < count; ++r) {
      // Fields read from the link's active record, so it is pointed at each buffered row in turn.
      // The original one must be put back after the loop, or the dataset's current row would no
      // longer be the one selected here.
      link_->SetActiveRecord(r);
      for (int c = 0; c < columnCount(); ++c) {
        const TGridColumn& column = columns_[static_cast<size_t>(c)];
        dbf::TField* field = ds->FindField(column.field);
        auto* item = new QTableWidgetItem(field ? FromAnsi(field->DisplayText()) : QString());
        // Whatever is not a string, date or memo counts as a number here, so booleans and
        // date-times are right-aligned as well.
        const bool number = field && field->DataType() != dbf::TFieldType::ftString &&
                            field->DataType() != dbf::TFieldType::ftDate &&
                            field->DataType() != dbf::TFieldType::ftMemo;
        item->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        setItem(r, c, item);
      }
    }
    link_->SetActiveRecord(active);
    selectRow(active);
    setCurrentCell(active, 0, QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect);
  } else {
    clearSelection();
  }
  UpdateRowBar();
  loading_ = false;
}

int TPrintDBGrid::SelectedLine() const {
  dbf::TDataSet* ds = link_->DataSet();
  if (!link_->Active() || !ds || ds->IsEmpty()) return -1;
  return link_->ActiveRecord();
}

// With an error handler the call runs inside Guard, which also gets the top-level window; without
// one, an exception passes on to the caller.
template <typename Fn>
void TPrintDBGrid::Guarded(Fn&& fn) {
  if (errors_) {
    Guard(errors_, window(), std::forward<Fn>(fn));
  } else {
    fn();
  }
}

// A negative distance goes towards the first row. Zero is dropped, so a click on the current line
// does not touch the dataset.
void TPrintDBGrid::MoveBy(int distance) {
  dbf::TDataSet* ds = link_->DataSet();
  if (!link_->Active() || !ds || distance == 0) return;
  Guarded([&] { ds->MoveBy(distance); });
}

// The navigation keys are consumed here, because the base class would move the table's own current
// cell and leave the dataset behind. Other keys, and all keys while no dataset is active, go to
// the base class.
void TPrintDBGrid::keyPressEvent(QKeyEvent* event) {
  dbf::TDataSet* ds = link_->DataSet();
  if (!link_->Active() || !ds) return QTableWidget::keyPressEvent(event);
  const int page = std::max(1, link_->BufferCount());
  switch (event->key()) {
    case Qt::Key_Up:
      MoveBy(-1);
      break;
    case Qt::Key_Down:
      MoveBy(1);
      break;
    case Qt::Key_PageUp:
      MoveBy(-page);
      break;
    case Qt::Key_PageDown:
      MoveBy(page);
      break;
    case Qt::Key_Home:
      Guarded([&] { ds->First(); });
      break;
    case Qt::Key_End:
      Guarded([&] { ds->Last(); });
      break;
    default:
      return QTableWidget::keyPressEvent(event);
  }
  event->accept();
}

void TPrintDBGrid::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // Only the direction counts: a delta of 120 and one of 360 both move a single row. A purely
  // horizontal turn moves nothing but is accepted too.
  if (delta != 0) MoveBy(delta > 0 ? -1 : 1);
  event->accept();
}

void TPrintDBGrid::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const int line = rowAt(event->position().toPoint().y());
  if (line >= 0 && link_->Active()) MoveBy(line - link_->ActiveRecord());
  event->accept();
}

// The base handler is left out, so the table's own double-click signals are not raised.
void TPrintDBGrid::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void TPrintDBGrid::scrollContentsBy(int dx, int /*dy*/) {
  QTableWidget::scrollContentsBy(dx, 0);  // the rows stay: the window is the dataset's
}

// The base class computes the scroll bar's range from the table's own rows, so the dataset's range
// and position must be put back after it.
void TPrintDBGrid::updateGeometries() {
  QTableWidget::updateGeometries();
  UpdateRowBar();
}

void TPrintDBGrid::UpdateRowBar() {
  QScrollBar* bar = verticalScrollBar();
  dbf::TDataSet* ds = link_->DataSet();
  const bool rows = link_->Active() && ds && !ds->IsEmpty();
  // As a data grid shows it: the top when at the first row, the bottom at the last, the
  // middle in between.
  const QSignalBlocker quiet(bar);
  bar->setRange(0, rows ? kRowBarMax : 0);
  bar->setPageStep(1);
  bar->setSingleStep(1);
  int position = kRowBarMax / 2;
  if (rows && ds->Bof()) position = 0;
  // Tested after Bof, so when both flags are set the thumb stands at the bottom.
  if (rows && ds->Eof()) position = kRowBarMax;
  bar->setValue(rows ? position : 0);
  bar->setSliderPosition(rows ? position : 0);
}

void TPrintDBGrid::RowBarAction(int action) {
  dbf::TDataSet* ds = link_->DataSet();
  if (!link_->Active() || !ds) return;
  const int page = std::max(1, link_->BufferCount());
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      MoveBy(1);
      break;
    case QAbstractSlider::SliderSingleStepSub:
      MoveBy(-1);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      MoveBy(page);
      break;
    case QAbstractSlider::SliderPageStepSub:
      MoveBy(-page);
      break;
    case QAbstractSlider::SliderToMinimum:
      Guarded([&] { ds->First(); });
      break;
    case QAbstractSlider::SliderToMaximum:
      Guarded([&] { ds->Last(); });
      break;
    case QAbstractSlider::SliderMove: {
      // A drag acts only when it reaches an end. Anywhere in between the dataset stays where it
      // is, and the UpdateRowBar call at the end puts the thumb back to the place of the current
      // row.
      const int to = verticalScrollBar()->sliderPosition();
      if (to <= 0) Guarded([&] { ds->First(); });
      if (to >= kRowBarMax) Guarded([&] { ds->Last(); });
      break;
    }
    default:
      break;
  }
  UpdateRowBar();
}

void TPrintDBGrid::resizeEvent(QResizeEvent* event) {
  // The base class goes first so that the viewport has its new height when the lines are counted.
  QTableWidget::resizeEvent(event);
  UpdateBufferCount();
}

// The order matters: each test relies on the one before it, as the dataset can only be asked once
// the source is known to exist, and its rows only once it is active.
void TPrintDBGrid::CheckReady() const {
  if (columns_.empty()) throw EGridError(kNoColumnsText);
  dbf::TDataSource* source = link_->DataSource();
  if (!source) throw EGridError(kNoDataSourceText);
  dbf::TDataSet* ds = source->DataSet();
  if (!ds) throw EGridError(kNoDataSetText);
  if (!ds->Active()) throw EGridError(kInactiveText);
  if (ds->RecordCount() == 0) throw EGridError(kNoRowsText);
}

// The text is complete before `deliver` runs, so a failure during the walk leaves the clipboard or
// the file untouched.
void TPrintDBGrid::Deliver(const char* failure,
                           const std::function<void(const std::string&)>& deliver) {
  CheckReady();
  dbf::TDataSet* ds = link_->DataSet();
  dbf::TBookmark mark = ds->GetBookmark();
  try {
    std::string text;
    for (size_t c = 0; c < columns_.size(); ++c) {
      if (c > 0) text += '\t';
      text += ToAnsi(columns_[c].title);
    }
    text += "\r\n";
    ds->First();
    while (!ds->Eof()) {
      for (size_t c = 0; c < columns_.size(); ++c) {
        if (c > 0) text += '\t';
        // A column without a matching field stays blank but keeps its tab, so later columns remain
        // under their titles. The value is AsString and not the DisplayText shown in the grid.
        if (dbf::TField* field = ds->FindField(columns_[c].field)) text += field->AsString();
      }
      text += "\r\n";
      ds->Next();
      QCoreApplication::processEvents();  // one step per row: the window stays responsive
    }
    deliver(text);
  } catch (const EGridError&) {
    throw;  // a failure that says what went wrong; the row stays where the walk stopped
  } catch (...) {
    throw EGridError(failure);  // the row stays where the walk stopped
  }
  // Reached only after a successful delivery. If the marked row can no longer be found, the cursor
  // stays at the end of the walk.
  if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
  ds->FreeBookmark(mark);
}

std::string TPrintDBGrid::GridText() {
  std::string out;
  Deliver(kCopyFailedText, [&](const std::string& text) { out = text; });
  return out;
}

// With a null clipboard the checks and the walk still run, and the text is dropped.
void TPrintDBGrid::CopyToClipboard(Clipboard* clipboard) {
  Deliver(kCopyFailedText, [&](const std::string& text) {
    if (clipboard) clipboard->SetText(FromAnsi(text));
  });
}

// The path is set only after the write has succeeded; every failure leaves as an exception, so a
// returned path means a written file.
QString TPrintDBGrid::SaveToFile(const QString& file_name) {
  QString saved;
  Deliver(kSaveFailedText, [&](const std::string& text) {
    // The name comes from the person's name: it may only name a file of the current
    // directory; anything else fails as a file that cannot be created.
    const QString path = QDir::current().absoluteFilePath(file_name);
    if (!IsPlainFileName(file_name)) {
      // Thrown as EGridError because Deliver lets that type through unchanged; any other type
      // would be replaced by the general save message and lose the reason.
      throw EGridError(SaveFailureText(path, QString::fromUtf8(kExportBadNameReason)));
    }
    try {
      // Never through a link, never half written: a complete new file replaces the old one.
      platform::WriteFileReplacing(QFile::encodeName(path).toStdString(), text);
    } catch (const platform::EFileCopyError& e) {
      throw EGridError(SaveFailureText(path, ExportFailureReason(e)));
    }
    saved = path;
  });
  return saved;
}

QString ExportFailureReason(const platform::EFileCopyError& error) {
  switch (error.ErrorNumber()) {
    // Zero means that no system error was involved, and it is reported as a target that is not an
    // ordinary file.
    case 0:
      return QString::fromUtf8("ce nom désigne un lien ou un dossier, pas un fichier ordinaire");
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform defines EDQUOT, hence the condition; an exhausted quota reads as a full
    // disk.
    case EDQUOT:
#endif
      return QString::fromUtf8("le disque est plein");
    case EACCES:
    case EPERM:
    case EROFS:
      return QString::fromUtf8("l'accès au dossier est refusé");
    case ENAMETOOLONG:
      return QString::fromUtf8("le nom est trop long");
    default:
      return QString::fromUtf8("erreur du système (") + QString::fromStdString(error.Reason()) +
             QLatin1Char(')');
  }
}

// The result is UTF-8, unlike the exported text, which is in the ANSI code page.
std::string SaveFailureText(const QString& path, const QString& reason) {
  return std::string(kSaveFailedText) + "\n" +
         (QString::fromUtf8("Le fichier « ") + path +
          QString::fromUtf8(" » n'a pas pu être écrit : ") + reason + QLatin1Char('.'))
             .toStdString();
}

}  // namespace app

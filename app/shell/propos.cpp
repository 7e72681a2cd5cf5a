// The about window.
#include "app/shell/propos.h"

#include <QContextMenuEvent>
#include <QLabel>

#include "app/base/placement.h"
#include "app/base/settings.h"
#include "app/controls/artwork.h"
#include "app/controls/controls.h"

namespace app {

namespace {

// Callers give the horizontal alignment, and the vertical centring is added here. The label
// belongs to `parent`; it is returned so that the caller can name it.
QLabel* Text(const QString& text, int point_size, bool bold, const QColor& colour,
             const QRect& where, Qt::Alignment alignment, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(point_size);
  font.setBold(bold);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setGeometry(where);
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

}  // namespace

// The form keeps no copy of `urls`: it hands the pointer to the two link labels. The children are
// placed by fixed coordinates, which hold because the size is fixed too.
TForm2::TForm2(UrlOpener* urls, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral(" A propos"));
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(372, 234);

  // Created first because siblings stack in order of creation: the background covers the whole
  // window, the strip then covers its left 28 pixels, and the texts lie above both.
  auto* background = new QLabel(this);
  background->setObjectName(QStringLiteral("Image2"));
  background->setPixmap(AboutBackground(QSize(372, 234)));
  background->setGeometry(0, 0, 372, 234);
  auto* strip = new QLabel(this);
  strip->setObjectName(QStringLiteral("Image1"));
  strip->setPixmap(SideStrip(QSize(28, 234)));
  strip->setGeometry(0, 0, 28, 234);
  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("Image3"));
  logo->setPixmap(Logo(70));
  logo->setGeometry(166, 10, 70, 70);

  // The part to the right of the strip, 28 + 344 = 372. Just its left edge and width are used, and
  // each text gives its own top and height. Texts centred in it have their middle at x = 200, in
  // line with the logo's at 166 + 35 = 201.
  const QRect column(28, 0, 344, 0);
  Text(QString::fromUtf8("Logiciel développé par le"), 12, true, colors::kLightYellow,
       QRect(column.left(), 84, column.width(), 22), Qt::AlignHCenter, this)
      ->setObjectName(QStringLiteral("Label1"));
  Text(QString::fromUtf8(kMakerName), 16, false, Qt::white,
       QRect(column.left(), 108, column.width(), 30), Qt::AlignHCenter, this)
      ->setObjectName(QStringLiteral("Label2"));
  Text(QStringLiteral("E mail :"), 12, true, colors::kLightYellow, QRect(44, 152, 100, 22),
       Qt::AlignLeft, this)
      ->setObjectName(QStringLiteral("Label3"));
  Text(QStringLiteral("Site Web :"), 12, true, colors::kLightYellow, QRect(44, 184, 100, 22),
       Qt::AlignLeft, this)
      ->setObjectName(QStringLiteral("Label4"));

  QFont link_font(QStringLiteral("Arial"));
  link_font.setPointSize(12);
  // The first text is what is shown and the second is the target to open, so the "mailto:" prefix
  // stays out of sight. The web link below uses one constant for both, which therefore has to work
  // as a URL by itself.
  auto* mail =
      new TLinkLabel(QString::fromUtf8(kMakerEmail),
                     QStringLiteral("mailto:") + QString::fromUtf8(kMakerEmail), urls, this);
  mail->setObjectName(QStringLiteral("LinkLabel1"));
  mail->setFont(link_font);
  // Same top and height as the "E mail :" caption, which ends at x = 144; the web link matches its
  // own caption in the same way.
  mail->setGeometry(148, 152, 220, 22);
  auto* web =
      new TLinkLabel(QString::fromUtf8(kMakerWeb), QString::fromUtf8(kMakerWeb), urls, this);
  web->setObjectName(QStringLiteral("LinkLabel2"));
  web->setFont(link_font);
  web->setGeometry(148, 184, 220, 22);
  CentreOnScreen(this);
}

// Centres again at each opening, then exec() runs its own event loop and returns once the dialog
// has been closed.
void TForm2::ShowModal() {
  CentreOnScreen(this);
  exec();
}

// reject() hides the dialog and ends the exec() in ShowModal.
void TForm2::PopupMenu1Popup() { reject(); }

// Plain QLabel children pass a right click on to the dialog, so a click on a picture or a text
// arrives here as well. Accepting the event keeps it from going on to the parent window.
void TForm2::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  PopupMenu1Popup();
}

}  // namespace app

// The splash, about and help windows, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include "app/base/settings.h"
#include "app/controls/controls.h"
#include "app/shell/demarrage.h"
#include "app/shell/help_window.h"
#include "app/shell/propos.h"
#include "app/shell/qt_services.h"
#include "support/controls.h"
#include "support/fakes.h"

namespace app {
namespace {

TEST(SplashTest, SizeContentAndPause) {
  // Records the pauses asked for instead of sleeping, so the 2500 below is checked without the
  // test waiting that long.
  FakeSleeper sleeper;
  TSplashForm splash(&sleeper);
  EXPECT_EQ(splash.size(), QSize(372, 234));
  EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  auto* title = splash.findChild<TShadowLabel*>("Label1");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Talvoren");
  splash.show();
  // Called directly: the pause and the hiding both happen inside this call, so they can be checked
  // right after it.
  splash.FormClose();
  EXPECT_EQ(sleeper.pauses, std::vector<int>{2500});
  EXPECT_FALSE(splash.isVisible());
}

TEST(AboutTest, LinksOpenTheirTargets) {
  FakeUrlOpener urls;
  TForm2 about(&urls, nullptr);
  EXPECT_EQ(about.size(), QSize(372, 234));
  EXPECT_EQ(about.windowTitle(), " A propos");
  auto* mail = about.findChild<TLinkLabel*>("LinkLabel1");
  auto* web = about.findChild<TLinkLabel*>("LinkLabel2");
  ASSERT_NE(mail, nullptr);
  ASSERT_NE(web, nullptr);
  mail->Click();
  web->Click();
  // The whole list is compared, so each click must open exactly one address, in the order of the
  // clicks.
  EXPECT_EQ(urls.opened, (QStringList{QString("mailto:") + kMakerEmail, QString(kMakerWeb)}));
  auto* line = about.findChild<QLabel*>("Label1");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), QString::fromUtf8("Logiciel développé par le"));
}

TEST(AboutTest, ContextMenuClosesTheModalWindow) {
  FakeUrlOpener urls;
  TForm2 about(&urls, nullptr);
  // Queued before ShowModal() because that call blocks: the zero timer fires once the modal event
  // loop runs, and the event it sends is what lets the call return.
  QTimer::singleShot(0, &about, [&] {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
    QApplication::sendEvent(&about, &event);
  });
  about.ShowModal();  // returns once the context menu closed it
  EXPECT_FALSE(about.isVisible());
}

TEST(HelpTest, ShowsTopicOne) {
  QTemporaryDir dir;
  const AppSettings settings = AppSettings::InDirectory(dir.path());
  // The help source is copied to the path the settings give, so the window opens it from where
  // they place it.
  ASSERT_TRUE(QFile::copy(TALVOREN_HELP_SOURCE, settings.help_file));
  THelpForm help;
  help.ShowTopic(settings.help_file, 1);
  EXPECT_FALSE(help.missing_file());
  // Topic number 1 becomes the anchor "topic1" of the page; the text check below shows that the
  // page itself was loaded.
  EXPECT_EQ(Control<QTextBrowser>(&help, "HelpBrowser")->source().fragment(), "topic1");
  EXPECT_TRUE(Control<QTextBrowser>(&help, "HelpBrowser")
                  ->toPlainText()
                  .contains(QString::fromUtf8("Enregistrer un examen")));
}

// A missing file is no reason to stay hidden: the window still opens, sets missing_file() and puts
// the message where the help text would be.
TEST(HelpTest, MissingFileIsReportedInTheWindow) {
  THelpForm help;
  help.ShowTopic("/nonexistent/Talvoren.html", 1);
  EXPECT_TRUE(help.missing_file());
  EXPECT_TRUE(Control<QTextBrowser>(&help, "HelpBrowser")->toPlainText().contains("introuvable"));
  EXPECT_TRUE(help.isVisible());
}

TEST(HintTest, ShownWithTextAndTimer) {
  THintWindow hints;
  hints.ShowHint(" Sauvegarder ", QPoint(100, 100));
  EXPECT_TRUE(hints.isVisible());
  EXPECT_EQ(hints.text(), " Sauvegarder ");
}

}  // namespace

// A message box is wide enough for its title: the window manager does not cut it.
TEST(MessageBoxTest, BoxIsWideEnoughForTheWholeTitle) {
  // The text is only "OK", much shorter than the title, so the box has no width of its own to pass
  // the check with; FitTitle() must provide it.
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(kApplicationTitle),
                  QStringLiteral("OK"), QMessageBox::NoButton);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  FitTitle(box);
  QFont bold = QApplication::font();
  bold.setBold(true);
  // The title is measured in the bold application font, with 100 pixels more: a title 200 pixels
  // wide needs a box of at least 300.
  EXPECT_GE(box.sizeHint().width(),
            QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(kApplicationTitle)) + 100);
}

}  // namespace app

// The start-up sequence and the application's ownership of its windows.
#include "app/shell/application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <memory>

#include "app/reports/history_report.h"
#include "app/reports/impression.h"
#include "app/reports/impression1.h"
#include "app/shell/demarrage.h"
#include "app/shell/propos.h"
#include "app/windows/fiches.h"
#include "app/windows/historique.h"
#include "app/windows/remarques.h"

namespace app {

// Builds the application's windows and reports, connects them and runs them under one error
// handler. RunTalvoren creates a TApplication, whose Start shows the splash, creates the forms and
// reports a failure in a box; Run then enters the message loop. The windows do not know the
// reports: they call function members that CreateForms and HistoryForm fill with lambdas. All of
// them share the main window's data source, and TEventLoop passes exceptions from event handlers
// to the application's ErrorHandler.
void InstallFontSubstitutes() {
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Bookman Old Style"), QStringLiteral("URW Bookman"));
}

// The static pointer is set only after both steps succeed, so later calls return at once, while a
// failed call frees its translator and can be tried again.
bool InstallQtFrench() {
  static QTranslator* french = nullptr;
  if (french) return true;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_fr"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  french = translator.release();  // for the whole process, as the application object
  return true;
}

TApplication::TApplication(AppSettings settings, Services services, ExamTableOpener open_table)
    : settings_(std::move(settings)),
      services_(services),
      open_table_(std::move(open_table)),
      errors_(services_.boxes) {
  ErrorHandler::Install(&errors_);
}

TApplication::~TApplication() {
  // The windows go in the reverse order of their creation; the main window, last, closes the
  // dataset (a row being edited is discarded).
  history_report_.reset();
  history_.reset();
  form3_.reset();
  report1_.reset();
  form2_.reset();
  report_.reset();
  form1_.reset();
  principal_.reset();
  // Null once Start has returned; it is still set when an exception left Start early.
  delete splash_;
  // Removes the handler only if it is still this object's, so one installed later by another
  // application stays in place.
  if (ErrorHandler::Installed() == &errors_) ErrorHandler::Install(nullptr);
}

bool TApplication::Start() {
  InstallFontSubstitutes();
  InstallQtFrench();  // without the translations, Qt's dialogs stay in English
  splash_ = new TSplashForm(services_.sleeper);
  // Shown before the forms are created, so that something is visible while the table opens.
  splash_->ShowPainted();
  bool started = false;
  try {
    help_file_ = settings_.help_file;
    QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    CreateForms();
    splash_->FormClose();
    started = true;
    // A restore cut short was undone or finished before the table opened: said once.
    if (const QString note = principal_->Table()->OpeningNote(); !note.isEmpty()) {
      services_.boxes->Inform(nullptr, QString::fromUtf8(kApplicationTitle), note);
    }
  } catch (const std::exception& e) {
    // The splash stays on top of every window: it goes first, so that the box can be read.
    splash_->hide();
    services_.boxes->Stop(nullptr, QString::fromUtf8(kStartupFailureTitle),
                          QString::fromUtf8(StartupFailureText(e)));
  }
  splash_->deleteLater();  // the clean-up runs whether the steps succeeded or not
  // The event loop now frees the splash; clearing the pointer keeps the destructor from deleting
  // it a second time.
  splash_ = nullptr;
  return started;
}

void TApplication::CreateForms() {
  // Comes first because the later objects need its data source, its table or the window itself as
  // owner. Each name is added only after its object exists, so after a failure created_ lists what
  // was built.
  principal_ = std::make_unique<TPrincipalForm>(settings_, services_, &errors_, open_table_);
  created_ << QStringLiteral("PrincipalForm");
  dbf::TDataSource* source = principal_->DataSource1();
  form1_ =
      std::make_unique<TForm1>(source, principal_->Table(), services_, &errors_, principal_.get());
  created_ << QStringLiteral("Form1");
  report_ = std::make_unique<TReportImage>(source, services_.printer);
  created_ << QStringLiteral("ReportImage");
  form2_ = std::make_unique<TForm2>(services_.urls, principal_.get());
  created_ << QStringLiteral("Form2");
  report1_ = std::make_unique<TReportImage1>(source, services_.printer);
  created_ << QStringLiteral("ReportImage1");
  form3_ = std::make_unique<TForm3>(source, &errors_, principal_.get());
  created_ << QStringLiteral("Form3");

  // The lambdas capture `this` and look up the members when called. They live in windows this
  // object owns, so they must not be copied to anything that outlives it.
  principal_->ShowExamList = [this] { form1_->ShowModal(); };
  principal_->ShowRemarks = [this] { form3_->ShowModal(); };
  principal_->ShowAbout = [this] { form2_->ShowModal(); };
  principal_->PrintSheet = [this] { report_->Print(); };
  form1_->PrintList = [this] { report1_->Print(); };
  principal_->SaveSheetPdf = [this] { report_->SavePdf(principal_.get(), services_); };
  form1_->SaveListPdf = [this] { report1_->SavePdf(form1_.get(), services_); };
  form1_->ShowHistory = [this] { HistoryForm()->ShowModal(); };
}

THistoryForm* TApplication::HistoryForm() {
  // Window and report are made together on the first call; later calls return the same window,
  // with whatever it last loaded.
  if (!history_) {
    history_ = std::make_unique<THistoryForm>(principal_->DataSource1(), services_, &errors_,
                                              form1_.get());
    history_report_ = std::make_unique<THistoryReport>(services_.printer);
    // Captured by value in both callbacks below, as this local is gone when they run. It refills
    // the report each time, so a print or PDF shows the history loaded at that moment and not that
    // of an earlier person.
    auto content = [this] {
      history_report_->SetContent(history_->History(), history_->PersonName());
    };
    history_->PrintChart = [this, content] {
      content();
      history_report_->Print();
    };
    history_->SaveChartPdf = [this, content] {
      content();
      history_report_->SavePdf(history_.get(), services_);
    };
  }
  return history_.get();
}

THistoryReport* TApplication::HistoryReport() {
  // Called for its side effect: it creates the report along with the window if neither exists yet.
  HistoryForm();
  return history_report_.get();
}

int TApplication::Run() {
  principal_->show();
  return QApplication::exec();
}

int RunTalvoren(const AppSettings& settings, const Services& services,
                const ExamTableOpener& open_table,
                const std::function<void(TApplication&)>& started) {
  TApplication talvoren(settings, services, open_table);
  // The cast gives null when the program runs on a plain QApplication, and the step is then
  // skipped. It comes before Start so that errors in events handled during start-up are reported
  // too.
  if (auto* loop = dynamic_cast<TEventLoop*>(QCoreApplication::instance())) {
    loop->SetErrorHandler(talvoren.Errors());
  }
  if (!talvoren.Start()) return 1;
  // Runs after a successful start but before the main window is shown.
  if (started) started(talvoren);
  const int code = talvoren.Run();
  if (auto* loop = dynamic_cast<TEventLoop*>(QCoreApplication::instance())) {
    loop->SetErrorHandler(nullptr);
  }
  return code;
}

// Qt does not support exceptions passing through its event loop, so they are caught here, around
// each delivery. The active window is handed to the error handler with the error, and the event is
// answered as not handled.
bool TEventLoop::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (errors_) errors_->Report(activeWindow(), e);
  } catch (...) {
    if (errors_) errors_->ReportUnknown(activeWindow());
  }
  return false;
}

}  // namespace app

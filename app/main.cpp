// The program entry: sets the application title, creates the one window and
// runs the event loop.

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

#include "app/error_report.h"
#include "app/korvane_main.h"
#include "app/runtime_folder.h"
#include "link/share_contract.h"

int main(int argc, char** argv) {
  korvane::Provide_Runtime_Folder();
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setApplicationName(QString::fromLatin1(korvane::Application_Title));

  const std::string refusal = korvane::Load_Deployment_Values();
  if (!refusal.empty()) return korvane::Refuse_Start(QString::fromStdString(refusal));

  korvane::TFMain window;
  // Shown from inside the event loop, so that the operator's choice to end
  // the program from an error report during start-up ends the loop.
  QTimer::singleShot(0, &window, [&window] { window.show(); });
  return QApplication::exec();
}

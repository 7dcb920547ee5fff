/*
 * Routes error messages either to a replaceable hook or to a modal critical box that offers
 * Continue or End Program. The hook lives in one function-local static that all entry points
 * share, so setting it changes what Show_Error_Report, Refuse_Start and, through them, Run_Guarded
 * do.
 */
#include "app/error_report.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <exception>

namespace korvane {

namespace {

// A function-local static is built on first use, so the hook exists whatever the order of static
// initialization.
std::function<void(const QString&)>& Report_Hook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

void Show_Error_Box(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message,
                  QMessageBox::NoButton, QApplication::activeWindow());
  box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
  QPushButton* end = box.addButton(QStringLiteral("End Program"), QMessageBox::DestructiveRole);
  box.exec();
  // exit only asks the event loop to end with status 1; control comes back here first and the
  // handler finishes.
  if (box.clickedButton() == end) QCoreApplication::exit(1);
}

}  // namespace

void Set_Error_Report_Hook(std::function<void(const QString&)> hook) {
  Report_Hook() = std::move(hook);
}

void Show_Error_Report(const QString& message) {
  if (Report_Hook()) {
    Report_Hook()(message);
  } else {
    Show_Error_Box(message);
  }
}

int Refuse_Start(const QString& message) {
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  if (Report_Hook()) {
    Report_Hook()(message);
  } else if (!QStringList{QStringLiteral("offscreen"), QStringLiteral("minimal")}.contains(
                 QGuiApplication::platformName())) {
    QMessageBox::critical(nullptr, QApplication::applicationName(), message);
  }
  return Refused_Start_Status;
}

// Anything thrown that is not a std::exception still gets a report, with a fixed text because it
// has no message.
void Run_Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    Show_Error_Report(QString::fromStdString(error.what()));
  } catch (...) {
    Show_Error_Report(QStringLiteral("Unknown error"));
  }
}

}  // namespace korvane

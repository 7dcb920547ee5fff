/*
 * Locates the test share from two environment variables and makes fresh scratch folders on it.
 * Test_Share reads both paths through Folder_From_Environment, which throws when a variable is
 * unset or names no directory. Share_Scratch creates a temporary folder on the server side and
 * pairs it with the folder of the same name under the mount. Control_Share_Server runs the server
 * script against the folder that holds the server folder.
 */
#include "support/mounted_share.h"

#include <QProcess>
#include <stdexcept>

namespace korvane::testing {

namespace fs = std::filesystem;

namespace {

fs::path Folder_From_Environment(const char* variable) {
  const QString value = qEnvironmentVariable(variable);
  if (value.isEmpty() || !fs::is_directory(value.toStdString())) {
    throw std::runtime_error(std::string(variable) + " names no folder (\"" + value.toStdString() +
                             "\"): the share tests need the share of scripts/share_up.sh; "
                             "run them through scripts/test.sh or scripts/share_test.sh");
  }
  return value.toStdString();
}

}  // namespace

Mounted_Share Test_Share() {
  return {Folder_From_Environment("KORVANE_TEST_SHARE_MOUNT"),
          Folder_From_Environment("KORVANE_TEST_SHARE_SERVER")};
}

Share_Scratch::Share_Scratch()
    : share_(Test_Share()),
      server_folder_(QString::fromStdString((share_.server / "test-XXXXXX").string())) {
  if (!server_folder_.isValid()) throw std::runtime_error("cannot create a folder on the share's server");
  const fs::path server = server_folder_.path().toStdString();
  // The mount shows the server folder's contents, so the same final name under the mount reaches
  // the same folder; the tester side comes first, the controller side second.
  folders_ = {share_.mount / server.filename(), server};
}

bool Control_Share_Server(const std::string& action) {
  // The server's folder lies in the folder that scripts/share_up.sh set up.
  const fs::path state = Test_Share().server.parent_path();
  // Only exit status 0 counts; execute gives a negative value when the script cannot be started or
  // crashes.
  return QProcess::execute(QStringLiteral("bash"),
                           {QStringLiteral(KORVANE_SOURCE_DIR "/scripts/share_server.sh"),
                            QString::fromStdString(state.string()),
                            QString::fromStdString(action)}) == 0;
}

}  // namespace korvane::testing

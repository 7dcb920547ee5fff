// The Debian package as an operator gets it: built with CPack, unpacked into
// a scratch folder (never installed on this machine), and the unpacked tester
// started against the unpacked simulator.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

#include "support/simulator.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Runs a program to its end and returns its standard output; a failure to
// finish or a non-zero exit fails the test.
std::string Run_To_End(const QString& program, const QStringList& arguments,
                const fs::path& folder = fs::current_path()) {
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(folder.string()));
  process.start(program, arguments);
  const bool finished = process.waitForFinished(240000);
  EXPECT_TRUE(finished) << program.toStdString() << " did not finish";
  EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " "
                                   << arguments.join(' ').toStdString() << ":\n"
                                   << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput().toStdString();
}

QString Text(const fs::path& path) { return QString::fromStdString(path.string()); }

// The files below a folder, as paths relative to it.
std::set<std::string> Files_Below(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).generic_string());
  }
  return files;
}

TEST(PackageTest, PackageIsBuiltUnpackedAndItsTesterStartsAgainstItsSimulator) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const fs::path folder = scratch.path().toStdString();
  const fs::path packages = folder / "packages";
  const fs::path root = folder / "root";

  Run_To_End(QStringLiteral(KORVANE_CPACK_COMMAND),
      {"--config", QStringLiteral(KORVANE_CPACK_CONFIG), "-B", Text(packages)}, folder);
  std::vector<fs::path> debs;
  for (const auto& entry : fs::directory_iterator(packages)) {
    if (entry.path().extension() == ".deb") debs.push_back(entry.path());
  }
  ASSERT_EQ(debs.size(), 1u);
  const QString deb = Text(debs.front());

  EXPECT_EQ(Run_To_End(QStringLiteral(KORVANE_DPKG_DEB), {"--field", deb, "Package"}),
            "korvane-lan-tester\n");
  const std::string depends = Run_To_End(QStringLiteral(KORVANE_DPKG_DEB), {"--field", deb, "Depends"});
  for (const char* dependency : {"iputils-ping", "libqt6widgets6"}) {
    EXPECT_NE(depends.find(dependency), std::string::npos) << depends;
  }

  Run_To_End(QStringLiteral(KORVANE_DPKG_DEB), {"--extract", deb, Text(root)});
  EXPECT_EQ(Files_Below(root), (std::set<std::string>{
                                   "usr/bin/korvane_controller_sim",
                                   "usr/bin/korvane_ctl",
                                   "usr/bin/korvane_lan_gui",
                                   "usr/share/applications/korvane-lan-tester.desktop",
                                   "usr/share/icons/hicolor/scalable/apps/korvane-lan-tester.svg",
                                   "usr/share/korvane-lan-tester/data_sample.txt",
                               }));
  const fs::path sample = root / "usr/share/korvane-lan-tester/data_sample.txt";
  EXPECT_EQ(testing::Read_Bytes(sample),
            testing::Read_Bytes(fs::path(KORVANE_SOURCE_DIR) / "data_sample.txt"));

  // The menu entry starts the installed tester and shows the installed icon.
  QSettings entry(Text(root / "usr/share/applications/korvane-lan-tester.desktop"),
                  QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  EXPECT_EQ(entry.value("Exec").toString(), "korvane_lan_gui");
  EXPECT_EQ(entry.value("Icon").toString(), "korvane-lan-tester");
  EXPECT_EQ(entry.value("Type").toString(), "Application");

  // A start-up of the unpacked tester against the unpacked simulator, in a
  // working folder that holds the unpacked sample.
  const fs::path share = folder / "share";
  const fs::path journal = folder / "journal.txt";
  const fs::path work = folder / "work";
  fs::create_directories(work);
  fs::copy_file(sample, work / "data_sample.txt");
  testing::Simulator_Options options;
  options.program = (root / "usr/bin/korvane_controller_sim").string();
  testing::Simulator simulator(share, journal, options);

  QProcess tester;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KORVANE_HOST", "localhost");
  environment.insert("KORVANE_SHARE", Text(share));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  tester.setProcessEnvironment(environment);
  tester.setWorkingDirectory(Text(work));
  tester.setProcessChannelMode(QProcess::ForwardedChannels);
  tester.start(Text(root / "usr/bin/korvane_lan_gui"), {});
  ASSERT_TRUE(tester.waitForStarted(10000));
  EXPECT_EQ(testing::Wait_For_Journal(journal, 3, 20000),
            (std::vector<std::string>{"stop", "set_clock 1.500e9",
                                      "load_wfm data_sample.txt 255 loop_1 trig_auto"}));
  EXPECT_EQ(tester.state(), QProcess::Running) << "the tester ended after its start-up";
  tester.terminate();
  tester.waitForFinished(10000);

  // The unpacked companion reaches the same controller.
  QProcess ctl;
  ctl.setProcessEnvironment(environment);
  ctl.start(Text(root / "usr/bin/korvane_ctl"), {"status"});
  ASSERT_TRUE(ctl.waitForFinished(20000));
  EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace korvane

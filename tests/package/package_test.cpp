// The Debian package as an operator gets it: built with CPack, unpacked into
// a scratch folder (never installed on this machine), and the unpacked tester
// started against the unpacked simulator. Also what Debian asks of a package
// besides its programs: the copyright file in the machine-readable format
// with the licence of LICENSE, the changelog, a manual page for each program,
// a maintainer with an address, and no error from lintian.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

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

// The lines of a text, each without its line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The text of a gzip file, unpacked by gzip itself.
std::string Gunzipped(const fs::path& file) {
  return Run_To_End(QStringLiteral("gzip"), {"--decompress", "--stdout", Text(file)});
}

// One paragraph of a file in Debian's control format (the copyright file is
// one): each field's value, with its continuation lines joined to it by "\n",
// each keeping its leading blank.
using Paragraph = std::map<std::string, std::string>;

struct Control_File {
  std::vector<Paragraph> paragraphs;
  // Lines that neither start a field nor continue one; a licence line left
  // unindented, say, or text after an empty line that ended its paragraph.
  std::vector<std::string> stray_lines;
};

Control_File Parse_Control_File(const std::string& text) {
  static const std::regex field_start("([!-9;-~]+):[ \t]?(.*)");
  Control_File file;
  bool in_paragraph = false;
  std::string field;
  for (const std::string& line : Lines(text)) {
    if (line.find_first_not_of(" \t") == std::string::npos) {
      in_paragraph = false;
      continue;
    }
    std::smatch match;
    if (line.front() == ' ' || line.front() == '\t') {
      if (in_paragraph) {
        file.paragraphs.back()[field] += "\n" + line;
      } else {
        file.stray_lines.push_back(line);
      }
    } else if (std::regex_match(line, match, field_start)) {
      if (!in_paragraph) file.paragraphs.emplace_back();
      in_paragraph = true;
      field = match[1];
      file.paragraphs.back()[field] = match[2];
    } else {
      file.stray_lines.push_back(line);
    }
  }
  return file;
}

// The licence as LICENSE has it: the holders named on its copyright line, and
// the lines of text after that line, without the empty lines around them and
// without blanks at their ends.
struct Licence {
  std::string holders;
  std::vector<std::string> text;
};

Licence Read_Licence(const fs::path& file) {
  Licence licence;
  bool after_copyright = false;
  for (std::string line : Lines(testing::Read_Bytes(file))) {
    line.erase(line.find_last_not_of(" \t") + 1);
    if (!after_copyright) {
      static const std::string notice = "Copyright (c) ";
      if (line.rfind(notice, 0) == 0) {
        licence.holders = line.substr(notice.size());
        after_copyright = true;
      }
    } else if (!line.empty() || !licence.text.empty()) {
      licence.text.push_back(line);
    }
  }
  while (!licence.text.empty() && licence.text.back().empty()) licence.text.pop_back();
  return licence;
}

// A field value in the control format's form for texts: its first line (the
// licence's short name, the package's synopsis), then one entry per
// continuation line, the leading blank taken off and " ." read as an empty
// line.
std::vector<std::string> Field_Lines(const std::string& value) {
  std::vector<std::string> lines = Lines(value);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    lines[i].erase(0, 1);
    if (lines[i] == ".") lines[i].clear();
  }
  return lines;
}

// The package built from this build into a scratch folder and unpacked there
// with dpkg-deb, afresh for each test.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.isValid());
    folder_ = scratch_.path().toStdString();
    const fs::path packages = folder_ / "packages";
    root_ = folder_ / "root";
    Run_To_End(QStringLiteral(KORVANE_CPACK_COMMAND),
        {"--config", QStringLiteral(KORVANE_CPACK_CONFIG), "-B", Text(packages)}, folder_);
    ASSERT_TRUE(fs::is_directory(packages)) << "cpack made no package";
    std::vector<fs::path> debs;
    for (const auto& entry : fs::directory_iterator(packages)) {
      if (entry.path().extension() == ".deb") debs.push_back(entry.path());
    }
    ASSERT_EQ(debs.size(), 1u);
    deb_ = Text(debs.front());
    Run_To_End(QStringLiteral(KORVANE_DPKG_DEB), {"--extract", deb_, Text(root_)});
  }

  std::string Field(const char* name) const {
    std::string value = Run_To_End(QStringLiteral(KORVANE_DPKG_DEB), {"--field", deb_, name});
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  QTemporaryDir scratch_;
  fs::path folder_;
  fs::path root_;
  QString deb_;
};

const fs::path Doc_Folder = "usr/share/doc/korvane-lan-tester";
const fs::path Source = KORVANE_SOURCE_DIR;

TEST_F(PackageTest, PackageIsBuiltUnpackedAndItsTesterStartsAgainstItsSimulator) {
  EXPECT_EQ(Field("Package"), "korvane-lan-tester");
  const std::string depends = Field("Depends");
  for (const char* dependency : {"iputils-ping", "libqt6widgets6"}) {
    EXPECT_NE(depends.find(dependency), std::string::npos) << depends;
  }

  EXPECT_EQ(Files_Below(root_), (std::set<std::string>{
                                    "usr/bin/korvane_controller_sim",
                                    "usr/bin/korvane_ctl",
                                    "usr/bin/korvane_lan_gui",
                                    "usr/share/applications/korvane-lan-tester.desktop",
                                    "usr/share/doc/korvane-lan-tester/changelog.gz",
                                    "usr/share/doc/korvane-lan-tester/copyright",
                                    "usr/share/icons/hicolor/scalable/apps/korvane-lan-tester.svg",
                                    "usr/share/korvane-lan-tester/data_sample.txt",
                                    "usr/share/man/man1/korvane_controller_sim.1.gz",
                                    "usr/share/man/man1/korvane_ctl.1.gz",
                                    "usr/share/man/man1/korvane_lan_gui.1.gz",
                                }));
  const fs::path sample = root_ / "usr/share/korvane-lan-tester/data_sample.txt";
  EXPECT_EQ(testing::Read_Bytes(sample),
            testing::Read_Bytes(fs::path(KORVANE_SOURCE_DIR) / "data_sample.txt"));

  // The menu entry starts the installed tester and shows the installed icon.
  QSettings entry(Text(root_ / "usr/share/applications/korvane-lan-tester.desktop"),
                  QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  EXPECT_EQ(entry.value("Exec").toString(), "korvane_lan_gui");
  EXPECT_EQ(entry.value("Icon").toString(), "korvane-lan-tester");
  EXPECT_EQ(entry.value("Type").toString(), "Application");

  // A start-up of the unpacked tester against the unpacked simulator, in a
  // working folder that holds the unpacked sample.
  const fs::path share = folder_ / "share";
  const fs::path journal = folder_ / "journal.txt";
  const fs::path work = folder_ / "work";
  fs::create_directories(work);
  fs::copy_file(sample, work / "data_sample.txt");
  testing::Simulator_Options options;
  options.program = (root_ / "usr/bin/korvane_controller_sim").string();
  testing::Simulator simulator(share, journal, options);

  QProcess tester;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KORVANE_HOST", "localhost");
  environment.insert("KORVANE_SHARE", Text(share));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  tester.setProcessEnvironment(environment);
  tester.setWorkingDirectory(Text(work));
  tester.setProcessChannelMode(QProcess::ForwardedChannels);
  tester.start(Text(root_ / "usr/bin/korvane_lan_gui"), {});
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
  ctl.start(Text(root_ / "usr/bin/korvane_ctl"), {"status"});
  ASSERT_TRUE(ctl.waitForFinished(20000));
  EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
}

TEST_F(PackageTest, ControlFieldsNameTheMaintainerWithAnAddressAndDescribeThePackage) {
  const std::string maintainer = Field("Maintainer");
  EXPECT_TRUE(std::regex_match(maintainer, std::regex(R"([^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\.[^<>@ ]+>)")))
      << maintainer;
  // A synopsis short enough for a package list, then the text of
  // packaging/description.txt as it was written, each line indented and each
  // empty line written as " .".
  std::vector<std::string> description = Field_Lines(Field("Description"));
  ASSERT_FALSE(description.empty());
  EXPECT_LE(description.front().size(), 80u) << description.front();
  description.erase(description.begin());
  const std::vector<std::string> written = Lines(testing::Read_Bytes(Source / "packaging/description.txt"));
  EXPECT_GE(written.size(), 2u);
  EXPECT_EQ(description, written);
}

TEST_F(PackageTest, CopyrightFileIsMachineReadableAndHoldsTheLicenceOfLICENSE) {
  const Control_File copyright = Parse_Control_File(testing::Read_Bytes(root_ / Doc_Folder / "copyright"));
  EXPECT_EQ(copyright.stray_lines, std::vector<std::string>{});
  ASSERT_EQ(copyright.paragraphs.size(), 2u);
  const Paragraph& header = copyright.paragraphs[0];
  EXPECT_EQ(header.count("Format"), 1u);
  if (header.count("Format")) {
    EXPECT_EQ(header.at("Format"), "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  }
  EXPECT_EQ(header.count("Upstream-Name") ? header.at("Upstream-Name") : "", "korvane-lan-tester");
  EXPECT_EQ(header.count("Upstream-Contact") ? header.at("Upstream-Contact") : "", Field("Maintainer"));

  const Licence licence = Read_Licence(Source / "LICENSE");
  ASSERT_FALSE(licence.holders.empty()) << "LICENSE has no copyright line";
  ASSERT_FALSE(licence.text.empty()) << "LICENSE has no text after its copyright line";
  Paragraph files = copyright.paragraphs[1];
  EXPECT_EQ(files["Files"], "*");
  EXPECT_EQ(files["Copyright"], licence.holders);
  std::vector<std::string> expected = licence.text;
  expected.insert(expected.begin(), "Expat");
  EXPECT_EQ(Field_Lines(files["License"]), expected) << files["License"];
}

TEST_F(PackageTest, EveryGzippedFileIsPackedAtBestCompressionWithoutNameOrTimeStamp) {
  int gzipped = 0;
  for (const std::string& file : Files_Below(root_)) {
    if (!file.ends_with(".gz")) continue;
    ++gzipped;
    const std::string bytes = testing::Read_Bytes(root_ / file);
    ASSERT_GE(bytes.size(), 10u) << file;
    EXPECT_EQ(bytes.substr(0, 3), "\x1f\x8b\x08") << file << " is not gzip (deflate)";
    EXPECT_EQ(bytes[3] & 0x08, 0) << file << " keeps the name of the file it was made from";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << file << " has a time stamp";
    EXPECT_EQ(bytes[8], 2) << file << " is not at best compression";
  }
  EXPECT_EQ(gzipped, 4);
}

TEST_F(PackageTest, ChangelogIsTheProjectsForTheVersionPackaged) {
  const std::string changelog = Gunzipped(root_ / Doc_Folder / "changelog.gz");
  EXPECT_EQ(changelog, testing::Read_Bytes(Source / "packaging/changelog"));
  const std::vector<std::string> lines = Lines(changelog);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "korvane-lan-tester (" + Field("Version") + ") unstable; urgency=medium");
  const std::regex trailer(
      R"( -- [^<>]+ <[^<>@ ]+@[^<>@ ]+>  (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d [+-]\d{4})");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [&](const std::string& line) { return std::regex_match(line, trailer); }))
      << changelog;
}

TEST_F(PackageTest, EveryProgramHasAManualPageNamingItAndItsOptions) {
  // The options each program's --help lists, which its manual page must name
  // too; the tester takes none of its own.
  const std::map<std::string, bool> programs = {
      {"korvane_lan_gui", false}, {"korvane_ctl", true}, {"korvane_controller_sim", true}};
  std::set<std::string> installed;
  for (const auto& entry : fs::directory_iterator(root_ / "usr/bin")) {
    installed.insert(entry.path().filename().string());
  }
  std::set<std::string> listed;
  for (const auto& [program, has_help] : programs) listed.insert(program);
  EXPECT_EQ(installed, listed);

  for (const auto& [program, has_help] : programs) {
    SCOPED_TRACE(program);
    const fs::path page = root_ / "usr/share/man/man1" / (program + ".1.gz");
    ASSERT_TRUE(fs::is_regular_file(page));
    const std::string roff = Gunzipped(page);
    EXPECT_EQ(roff, testing::Read_Bytes(Source / "packaging/man" / (program + ".1")));
    const std::vector<std::string> lines = Lines(roff);
    const auto name = std::find(lines.begin(), lines.end(), ".SH NAME");
    ASSERT_NE(name, lines.end());
    ASSERT_NE(name + 1, lines.end());
    EXPECT_EQ((name + 1)->rfind(program + " \\- ", 0), 0u) << *(name + 1);
    if (!has_help) continue;

    std::string shown = roff;  // with roff's minus signs as plain hyphens
    for (std::size_t at = 0; (at = shown.find("\\-", at)) != std::string::npos;) shown.erase(at, 1);
    const std::string help = Run_To_End(Text(root_ / "usr/bin" / program), {"--help"});
    const std::regex option(R"(--[a-z][a-z-]*)");
    int options = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
      ++options;
      EXPECT_TRUE(std::regex_search(shown, std::regex(it->str() + "(?![a-z-])")))
          << it->str() << " is not in the manual page";
    }
    EXPECT_GT(options, 0) << help;
  }
}

TEST_F(PackageTest, LintianFindsNoErrorInThePackage) {
  const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
  if (lintian.isEmpty()) {
    FAIL() << "lintian is not installed, so the package cannot be checked; scripts/setup.sh "
              "installs it (apt-get install lintian)";
  }
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(lintian, {"--info", "--no-tag-display-limit", deb_});
  ASSERT_TRUE(process.waitForFinished(240000)) << "lintian did not finish";
  const std::string output = process.readAllStandardOutput().toStdString();
  std::vector<std::string> errors;
  for (const std::string& line : Lines(output)) {
    if (line.rfind("E: ", 0) == 0) errors.push_back(line);
  }
  EXPECT_EQ(errors, std::vector<std::string>{}) << "lintian said:\n" << output;
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << "lintian said:\n" << output;
}

}  // namespace
}  // namespace korvane

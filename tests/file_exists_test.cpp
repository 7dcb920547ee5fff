// What counts as a file present at a path, for the hand-over wait and the
// waveform checks.

#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "link/share_files.h"
#include "support/simulator.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A link to nothing counts: it holds the name, so nothing can be published
// there until it goes.
TEST(FileExists, OnlyAFileOrWhatLinksToOneOrToNothingCounts) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const fs::path root = scratch.path().toStdString();
  testing::Write_Bytes(root / "file", "x");
  fs::create_directory(root / "folder");

  struct Case {
    const char* name;
    bool counts;
  };
  std::vector<Case> cases = {{"file", true}, {"folder", false}, {"missing", false},
                             {"file/below_a_file", false}};
#ifndef _WIN32
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);  // nobody writes it: opening would block
  fs::create_symlink(root / "file", root / "link_to_file");
  fs::create_symlink(root / "folder", root / "link_to_folder");
  fs::create_symlink(root / "missing", root / "dangling_link");
  cases.insert(cases.end(), {{"fifo", true}, {"link_to_file", true}, {"link_to_folder", false},
                             {"dangling_link", true}});
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(File_Exists((root / c.name).string()), c.counts) << c.name;
  }
}

}  // namespace
}  // namespace korvane

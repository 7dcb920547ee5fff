// Saving the log as a text file, with the dialog replaced by the operator's
// choice: what a saved file holds, and a save that the file system cannot
// hold, on a real tmpfs filled to the last page.

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#ifdef __linux__
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "app/file_dialog.h"
#include "support/window_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::Read_Bytes;
using testing::Write_Bytes;

std::set<std::string> Names_In(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class SaveLogTest : public testing::Simulator_Window_Test {
 protected:
  // Fills the log with numbered lines until the saved file would hold at
  // least `bytes`; returns what the saved file must hold.
  std::string Fill_Log(std::size_t bytes) {
    window().Clear_Memo->click();
    std::string saved;
    for (int number = 0; saved.size() < bytes; ++number) {
      const std::string line = "set_clock 1.500e9  # " + std::to_string(number);
      Log_Line(line);
      saved += line + "\r\n";
    }
    return saved;
  }

  // Runs the handler with the dialog answering `target`; returns the message
  // of the error it ends with, or an empty text when it ends normally.
  std::string Save_Log_To(const fs::path& target) {
    Set_File_Dialog_Runner([target](QFileDialog&) { return QString::fromStdString(target.string()); });
    try {
      window().Save_Log_ButtonClick(window().Save_Log_Button);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return {};
  }
};

TEST_F(SaveLogTest, SavedFileHoldsEveryLogLineEndedByCrLfAndNothingElseIsLeft) {
  const std::string log = Fill_Log(3000);
  const fs::path folder = work() / "logs";
  fs::create_directories(folder);
  const fs::path older = folder / "older.txt";
  Write_Bytes(older, std::string(2300, 'x'));
  for (const fs::path& target : {older, folder / "fresh.txt"}) {
    SCOPED_TRACE(target.string());
    EXPECT_EQ(Save_Log_To(target), "");
    EXPECT_EQ(Read_Bytes(target), log);
    EXPECT_EQ(window().Path_StatusBar->currentMessage(),
              "Log saved to " + QDir::toNativeSeparators(QString::fromStdString(target.string())));
  }
  EXPECT_EQ(Names_In(folder), (std::set<std::string>{"older.txt", "fresh.txt"}));
}

#ifdef __linux__
// A tmpfs of a few pages on a scratch folder, mounted for each test (which
// needs root) and unmounted after it.
class SaveLogOnFullDiskTest : public SaveLogTest {
 protected:
  static constexpr std::size_t Pages = 16;

  void SetUp() override {
    SaveLogTest::SetUp();
    if (HasFatalFailure()) return;
    disk_ = work() / "small-disk";
    fs::create_directories(disk_);
    const std::string options = "size=" + std::to_string(Pages * page_);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      GTEST_SKIP() << "a tmpfs cannot be mounted on " << disk_ << " (" << std::strerror(errno)
                   << "): mounting one needs root";
    }
    mounted_ = true;
  }

  void TearDown() override {
    if (mounted_ && ::umount2(disk_.c_str(), MNT_DETACH) != 0) {
      ADD_FAILURE() << "the tmpfs on " << disk_ << " stays mounted: " << std::strerror(errno);
    }
    SaveLogTest::TearDown();
  }

  void Empty_Disk() {
    for (const fs::directory_entry& entry : fs::directory_iterator(disk_)) fs::remove(entry.path());
  }

  // Fills every page of the disk but `spare_pages`.
  void Fill_Disk_But(std::size_t spare_pages) {
    const fs::path spare = disk_ / "spare";
    Write_Bytes(spare, std::string(spare_pages * page_, 's'));
    ASSERT_EQ(fs::file_size(spare), spare_pages * page_);

    const int filler = ::open((disk_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(filler, 0) << std::strerror(errno);
    const std::string block(page_, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    const int failure = errno;
    ::close(filler);
    ASSERT_EQ(failure, ENOSPC) << std::strerror(failure);
    fs::remove(spare);
  }

  fs::path disk_;
  const std::size_t page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

 private:
  bool mounted_ = false;
};

TEST_F(SaveLogOnFullDiskTest, FailedSaveIsReportedAndKeepsTheOldLogWhole) {
  struct Case {
    const char* name;
    const char* file;
    bool existing;
    std::size_t spare_pages;
  };
  const Case cases[] = {
      {"over an existing log, no room", "session.txt", true, 0},
      {"to a new name, no room", "fresh.txt", false, 0},
      {"over an existing log, room for part of it", "session.txt", true, 1},
      {"to a new name, room for part of it", "fresh.txt", false, 1},
  };
  const std::string old_log(2300, 'o');
  // Larger than the room left, yet small enough to sit in a file's write buffer.
  Fill_Log(3 * page_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = disk_ / c.file;
    Empty_Disk();
    if (c.existing) Write_Bytes(target, old_log);
    ASSERT_NO_FATAL_FAILURE(Fill_Disk_But(c.spare_pages));
    const std::set<std::string> names = Names_In(disk_);
    window().Path_StatusBar->showMessage("before the save");

    const std::string error = Save_Log_To(target);
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    if (c.existing) {
      const std::string kept = Read_Bytes(target);
      EXPECT_TRUE(kept == old_log) << "the old log became " << kept.size() << " bytes";
    } else {
      EXPECT_FALSE(fs::exists(target)) << fs::file_size(target) << " bytes";
    }
    EXPECT_EQ(Names_In(disk_), names);  // no temporary file left behind
    EXPECT_EQ(window().Path_StatusBar->currentMessage(), "before the save");
  }
}
#endif

}  // namespace
}  // namespace korvane

#pragma once
// The Samba share that scripts/share_up.sh serves on 127.0.0.1 and mounts
// with smbnetfs. The tester works through the mount (the client side), the
// controller simulator on the server's folder.

#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <string>

#include "support/simulator.h"

namespace korvane::testing {

// The share named by KORVANE_TEST_SHARE_MOUNT and KORVANE_TEST_SHARE_SERVER.
// Throws std::runtime_error, saying how to set the share up, when either is
// unset or names no folder: a share test never passes without a share.
struct Mounted_Share {
  std::filesystem::path mount;
  std::filesystem::path server;
};
Mounted_Share Test_Share();

// A fresh folder on that share, seen from both ends; removed with the object.
class Share_Scratch {
 public:
  Share_Scratch();
  Share_Folders Folders() const { return folders_; }

 private:
  Mounted_Share share_;
  QTemporaryDir server_folder_;
  Share_Folders folders_;
};

// Runs scripts/share_server.sh on the share's server: "stop", "kill" or
// "start". True when the script succeeded.
bool Control_Share_Server(const std::string& action);

// A window test whose share is a fresh folder of the mounted share.
template <typename Window_Test>
class Through_Mounted_Share : public Window_Test {
 protected:
  Share_Folders Make_Share(const std::filesystem::path&) override {
    scratch_ = std::make_unique<Share_Scratch>();
    return scratch_->Folders();
  }
  void TearDown() override {
    Window_Test::TearDown();
    scratch_.reset();
  }

 private:
  std::unique_ptr<Share_Scratch> scratch_;
};

}  // namespace korvane::testing

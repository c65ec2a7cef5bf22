// Something other than a regular file in the place of each vault file, through the command
// driver: every command that reads it answers at once with the Io error, in little memory,
// where a FIFO used to hang the driver and a link to /dev/zero to read without end.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "command_test_support.h"
#include "invoke_process.h"

namespace pavix::testing_support {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIdentifier = "dev.pavix.vault";
constexpr const char* kNoDevice = R"x({"err":"I/Oエラー: No such device or address (os error 6)"})x";

// A socket file with no one listening any more: unlike a FIFO or a device, it cannot be opened.
void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
  ::close(fd);
}

TEST(InvokeOddFiles, EachVaultFileOfAnyOtherKindIsAnsweredAtOnceWithTheIoError) {
  struct Kind {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* answer;
  };
  const Kind kinds[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, kNoDevice},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       kNoDevice},
      {"socket", make_socket, kNoDevice},
      {"folder", [](const fs::path& p) { fs::create_directory(p); },
       R"x({"err":"I/Oエラー: Is a directory (os error 21)"})x"},
  };
  // Each file with the command that reads it first.
  struct File {
    const char* name;
    const char* request;
  };
  const File files[] = {
      {"auth.json", R"({"cmd":"verify_master_password","args":{"password":"pw"}})"},
      {"data.enc", R"({"cmd":"verify_master_password","args":{"password":"pw"}})"},
      {"settings.json", R"({"cmd":"get_settings"})"},
  };
  for (const File& file : files) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(file.name) + " as a " + kind.name);
      TempFolder folder;
      const fs::path dir = folder.root() / kIdentifier;
      {
        InvokeProcess setup(folder.root());
        ASSERT_EQ(setup.request(R"({"cmd":"set_master_password","args":{"password":"pw"}})"),
                  R"({"ok":null})");
        ASSERT_EQ(setup.request(
                      R"({"cmd":"save_settings","args":{"settings":{"theme":"dark","language":"en","auto_lock_enabled":true,"auto_lock_time":5}}})"),
                  R"({"ok":null})");
      }
      fs::remove(dir / file.name);
      kind.make(dir / file.name);

      InvokeProcess driver(folder.root());
      EXPECT_EQ(driver.request(R"({"cmd":"is_master_password_set"})"), R"({"ok":true})");
      EXPECT_EQ(driver.request(file.request), kind.answer);
      // Asked again, the same answer: nothing was left half read.
      EXPECT_EQ(driver.request(file.request), kind.answer);
      EXPECT_LT(driver.peak_kib(), 64 * 1024) << "KiB";
    }
  }
}

}  // namespace
}  // namespace pavix::testing_support

// Shared pieces of the updater tests: a scratch folder, a test certificate authority with a
// loopback server certificate (openssl CLI), and minisign signing keys (minisign CLI).
#pragma once

#include <filesystem>
#include <string>

namespace pavix::updater::testing {

// A fresh folder under the system's temporary folder, removed by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const {
    return path_;
  }

 private:
  std::filesystem::path path_;
};

// Made once per test process: ca.pem, and server.pem + server.key for 127.0.0.1.
struct TestPki {
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
  // A second authority that signed nothing we serve.
  std::string other_ca_file;
};
const TestPki& test_pki();

// The trusted comment a release is signed with: it names the version and the platform.
std::string release_comment(const std::string& version);

// A minisign key pair made in the test.
class TestSigner {
 public:
  explicit TestSigner(const std::filesystem::path& dir);
  // The configured form: Base64 of the public-key file.
  std::string pubkey_setting() const;
  // The manifest's form: Base64 of the ".minisig" file for data; legacy: the "Ed" form.
  std::string sign(const std::string& data, bool legacy = false,
                   const std::string& trusted_comment = "pavix test") const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path public_file_;
  std::filesystem::path secret_file_;
};

std::string base64(const std::string& bytes);
std::string unbase64(const std::string& text);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);
// Runs a shell command line; aborts the test process when it fails.
void run_or_die(const std::string& command);
// Runs the program and returns what it wrote to standard output.
std::string run_and_capture(const std::filesystem::path& program);

}  // namespace pavix::updater::testing

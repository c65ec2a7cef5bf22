// Scratch folders, the test PKI and the test signer.
#include "test_support.h"

#include "shell/updater/manifest.h"

#include <sodium.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace pavix::updater::testing {

namespace fs = std::filesystem;

// mkdtemp replaces the trailing XXXXXX in the buffer in place, so pattern holds the created
// folder's name afterwards; a failure aborts the whole test process rather than letting tests run
// without a folder.
ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "pavix-updater-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void run_or_die(const std::string& command) {
  // std::system runs the line through the shell, so quoting inside command is the caller's job;
  // any nonzero status, including a signal, counts as failure.
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "command failed: %s\n", command.c_str());
    std::abort();
  }
}

std::string run_and_capture(const fs::path& program) {
  std::string out;
  // The path is wrapped in single quotes for the shell; if popen fails the result is an empty
  // string, which no test expects as program output.
  FILE* pipe = ::popen(("'" + program.string() + "'").c_str(), "r");
  if (pipe == nullptr) {
    return out;
  }
  char buf[256];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
    out.append(buf, n);
  }
  ::pclose(pipe);
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string base64(const std::string& bytes) {
  // sodium_base64_ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes, so the
  // buffer is one byte longer than the text.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // Drops that NUL so the string holds only the Base64 characters.
  out.resize(out.size() - 1);
  return out;
}

std::string unbase64(const std::string& text) {
  // Decoded data is never longer than its Base64 text, so text.size() bounds the output buffer;
  // len then trims it to the bytes written.
  std::string out(text.size(), '\0');
  size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                    text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

namespace {

// Creates a self-signed CA (key plus certificate, valid two days) whose files are named after
// name, e.g. "test" gives test.key and test.pem in dir.
void make_authority(const fs::path& dir, const std::string& name) {
  run_or_die(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj '/CN=Pavix " +
      name +
      " CA' -addext basicConstraints=critical,CA:TRUE"
      " -addext keyUsage=critical,keyCertSign,cRLSign"
      " -keyout '" +
      (dir / (name + ".key")).string() + "' -out '" + (dir / (name + ".pem")).string() +
      "' 2>/dev/null");
}

// Builds two authorities but signs the server certificate with "test" only, so other.pem can serve
// as a valid authority that does not vouch for the server.
TestPki make_pki() {
  // Lives for the whole test process; the files are small and in the temporary folder.
  static ScratchDir dir;
  const fs::path& d = dir.path();
  make_authority(d, "test");
  make_authority(d, "other");
  write_file(d / "server.ext",
             "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n"
             "basicConstraints=CA:FALSE\n");
  run_or_die(
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
      " -subj /CN=127.0.0.1 -keyout '" +
      (d / "server.key").string() + "' -out '" + (d / "server.csr").string() + "' 2>/dev/null");
  run_or_die("openssl x509 -req -days 2 -in '" + (d / "server.csr").string() + "' -CA '" +
             (d / "test.pem").string() + "' -CAkey '" + (d / "test.key").string() +
             "' -CAcreateserial -extfile '" + (d / "server.ext").string() + "' -out '" +
             (d / "server.pem").string() + "' 2>/dev/null");
  return TestPki{(d / "test.pem").string(), (d / "server.pem").string(),
                 (d / "server.key").string(), (d / "other.pem").string()};
}

}  // namespace

const TestPki& test_pki() {
  // A function-local static, so the openssl commands run once per process on first use, and later
  // calls share the same files.
  static const TestPki pki = make_pki();
  return pki;
}

TestSigner::TestSigner(const fs::path& dir)
    : dir_(dir), public_file_(dir / "key.pub"), secret_file_(dir / "key.sec") {
  // -W creates the secret key without a password, so signing needs no input; -f overwrites an
  // existing key pair in the same folder.
  run_or_die("minisign -G -W -f -p '" + public_file_.string() + "' -s '" + secret_file_.string() +
             "' >/dev/null 2>&1");
}

std::string TestSigner::pubkey_setting() const {
  return base64(read_file(public_file_));
}

std::string release_comment(const std::string& version) {
  // Fields are space-separated tokens of the form name:value, naming the version and
  // current_platform().
  return "timestamp:1765843200 version:" + version + " platform:" +
         std::string(current_platform()) + " file:pavix";
}

std::string TestSigner::sign(const std::string& data, bool legacy,
                             const std::string& trusted_comment) const {
  // Shared by every TestSigner, so each signed file gets a distinct name even when signers share a
  // folder or sign the same data repeatedly.
  static std::atomic<int> counter{0};
  fs::path file = dir_ / ("signed-" + std::to_string(counter++));
  write_file(file, data);
  fs::path sig = file;
  sig += ".minisig";
  // -l selects the legacy form; the trusted comment is passed in single quotes, so it must not
  // contain a single quote itself.
  run_or_die(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + secret_file_.string() +
             "' -m '" + file.string() + "' -x '" + sig.string() + "' -t '" + trusted_comment +
             "' >/dev/null 2>&1");
  return base64(read_file(sig));
}

}  // namespace pavix::updater::testing

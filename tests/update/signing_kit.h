#pragma once
// minisign keys and signatures made at test time with the minisign tool, given as the updater
// receives them: the Base64 of each whole file.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_server.h"
#include "support/run_capture.h"

namespace zl::test {

inline constexpr const char* kMinisign = "/usr/bin/minisign";

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

inline std::string base64_decode(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  std::size_t len = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --len;
  out.resize(len);
  return out;
}

// A key pair without a password, in a folder of its own.
class SigningKey {
 public:
  SigningKey() {
    const auto made = run_capture({kMinisign, "-G", "-W", "-p", public_file().string(), "-s", secret_file().string()});
    EXPECT_EQ(made.exit_code, 0) << made.out;
  }
  std::filesystem::path public_file() const { return dir_ / "key.pub"; }
  std::filesystem::path secret_file() const { return dir_ / "key.sec"; }

  // The updater key setting: the Base64 of the two-line public-key file.
  std::string public_base64() const { return base64(read_bytes(public_file())); }

  // The Base64 of a signature file over `file`: prehashed unless `legacy`.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "release 1.2.0") const {
    const auto sig = dir_ / "out.minisig";
    std::vector<std::string> argv = {kMinisign, "-S",         "-s", secret_file().string(), "-m", file.string(),
                                     "-x",      sig.string(), "-t", trusted_comment};
    if (legacy) argv.push_back("-l");
    const auto signed_file = run_capture(argv);
    EXPECT_EQ(signed_file.exit_code, 0) << signed_file.out;
    return base64(read_bytes(sig));
  }

 private:
  ScratchDir dir_;
};

// The updater's key pair and another one, made on first use and kept for the test program: each
// takes a run of the minisign tool.
struct UpdaterKeys {
  SigningKey ours;
  SigningKey other;
};

inline const UpdaterKeys& updater_keys() {
  static const UpdaterKeys keys;
  return keys;
}

}  // namespace zl::test

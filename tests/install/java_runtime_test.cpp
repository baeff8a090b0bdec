// ensure_java_runtime called directly, so that the unpack limit can be scaled down: a runtime
// archive, gzip tar or ZIP, that unpacks past it is refused and leaves nothing in the runtime
// folder; one that unpacks to exactly the limit is installed.
#include "install/java_runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "install/scratch.h"
#include "install_fixture.h"
#include "support/fake_settings.h"
#include "support/headless_app.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using test::InstallHome;
using test::InstallServices;
using test::TarItem;
using test::ZipItem;

constexpr std::size_t kRuntimeLimit = std::size_t{64} * 1024;

// The test runtime's tree and `extra` files (name and content) in its top folder, as a gzip tar or
// as a ZIP (its files alone).
std::string runtime_archive_with(const std::vector<std::pair<std::string, std::string>>& extra, bool zip) {
  std::vector<TarItem> items = test::runtime_tree();
  for (const auto& [name, data] : extra) items.push_back({.name = "jdk-17.0.9+9-jre/" + name, .data = data});
  if (!zip) return test::make_tar(items);
  std::vector<ZipItem> entries;
  for (const TarItem& item : items) {
    if (item.type == test::TarType::File) entries.push_back({.name = item.name, .data = item.data, .method = 8});
  }
  return test::make_zip(entries);
}

// The data bytes the test runtime's own files hold.
std::size_t runtime_data_size() {
  std::size_t size = 0;
  for (const TarItem& item : test::runtime_tree()) size += item.data.size();
  return size;
}

std::vector<std::string> runtime_folder_entries(const InstallHome& home) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(home.install_dir() / "runtime")) out.push_back(e.path().filename());
  return out;
}

TEST(JavaRuntime, ArchiveThatUnpacksPastTheLimitLeavesNothing) {
  const std::string zeros(kRuntimeLimit * 64, '\0');
  const std::string filler(kRuntimeLimit - runtime_data_size(), 'f');
  const struct {
    const char* label;
    std::string archive;
    bool refused;
  } cases[] = {
      {"gzip tar: a bomb of zeros", runtime_archive_with({{"zeros.bin", zeros}}, false), true},
      {"gzip tar: one byte past the limit", runtime_archive_with({{"filler", filler}, {"one", "1"}}, false), true},
      {"gzip tar: exactly the limit", runtime_archive_with({{"filler", filler}}, false), false},
      {"ZIP: a bomb of zeros", runtime_archive_with({{"zeros.bin", zeros}}, true), true},
      {"ZIP: exactly the limit", runtime_archive_with({{"filler", filler}}, true), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    InstallHome home;
    InstallServices s;
    s.serve_runtime(c.archive);
    test::HeadlessApp app(test::fake_settings(s.server));
    const auto scratch = create_scratch_dir(home.tmp(), 1);
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    const auto java = ensure_java_runtime(app, home.layout(), *scratch, {}, kRuntimeLimit);
    if (!c.refused) {
      ASSERT_TRUE(java.ok()) << java.error();
      EXPECT_EQ(runtime_folder_entries(home), std::vector<std::string>{"java17"});
      EXPECT_EQ(test::read_bytes(home.java17() / "jdk-17.0.9+9-jre/filler"), filler);
      continue;
    }
    ASSERT_FALSE(java.ok());
    EXPECT_EQ(java.error(), "the archive unpacks to more than the limit of 65536 bytes");
    EXPECT_EQ(runtime_folder_entries(home), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zl

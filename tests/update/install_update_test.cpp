// install_update called directly, so that the unpack limit can be scaled down: an archive that
// unpacks past it is refused during the unpack, the old bundle stays and nothing of the archive is
// left beside it; one that unpacks to exactly the limit is installed.
#include "update/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "signing_kit.h"
#include "support/fake_server.h"
#include "support/tar_writer.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using test::TarItem;
using test::TarType;

constexpr std::size_t kScaledLimit = std::size_t{64} * 1024;
const std::string kOldLauncher = "#!/bin/sh\necho 0.0.1\n";
const std::string kNextLauncher = "#!/bin/sh\necho 1.2.0\n";

std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A bundle folder holding its executable (kNextLauncher) and `extra`.
std::string bundle_archive_with(const std::vector<TarItem>& extra) {
  std::vector<TarItem> items = {
      {.name = "Zelto Launcher/", .type = TarType::Directory, .mode = 0755},
      {.name = "Zelto Launcher/zelto-launcher", .data = kNextLauncher, .mode = 0755},
  };
  items.insert(items.end(), extra.begin(), extra.end());
  return test::make_tar(items);
}

TEST(InstallUpdate, ArchiveThatUnpacksPastTheLimitLeavesTheOldBundle) {
  // For the data beside the bundle folder and its executable, each counting whole blocks.
  const std::size_t room = kScaledLimit - 2 * kUnpackedBlockBytes;
  std::vector<TarItem> many_empty_files;
  for (std::size_t i = 0; i < kScaledLimit / kUnpackedBlockBytes; ++i) {
    many_empty_files.push_back({.name = "Zelto Launcher/empty" + std::to_string(i)});
  }
  const struct {
    const char* label;
    std::string archive;
    bool refused;
  } cases[] = {
      {"a bomb of zeros",
       bundle_archive_with({{.name = "Zelto Launcher/zeros.bin", .data = std::string(kScaledLimit * 64, '\0')}}), true},
      {"one byte past the limit over two files",
       bundle_archive_with({{.name = "Zelto Launcher/a.bin", .data = std::string(room / 2, 'a')},
                            {.name = "Zelto Launcher/b.bin", .data = std::string(room - room / 2 + 1, 'b')}}),
       true},
      {"many empty files", bundle_archive_with(many_empty_files), true},
      {"exactly the limit",
       bundle_archive_with({{.name = "Zelto Launcher/a.bin", .data = std::string(room / 2, 'a')},
                            {.name = "Zelto Launcher/b.bin", .data = std::string(room - room / 2, 'b')}}),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const test::ScratchDir apps;
    const fs::path bundle = apps / "Zelto Launcher";
    fs::create_directory(bundle);
    test::write_bytes(bundle / "zelto-launcher", kOldLauncher);
    fs::permissions(bundle / "zelto-launcher", fs::perms::owner_all);
    const test::ScratchDir downloads;
    test::write_bytes(downloads / "update.tar.gz", c.archive);

    const auto r = install_update(downloads / "update.tar.gz", bundle / "zelto-launcher", kScaledLimit);
    // The private folder the archive was unpacked into is gone either way.
    EXPECT_EQ(entries_of(apps.path()), std::vector<std::string>{"Zelto Launcher"});
    if (!c.refused) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(entries_of(bundle), (std::vector<std::string>{"a.bin", "b.bin", "zelto-launcher"}));
      EXPECT_EQ(test::read_bytes(bundle / "zelto-launcher"), kNextLauncher);
      continue;
    }
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "the archive unpacks to more than the limit of 65536 bytes");
    EXPECT_EQ(entries_of(bundle), std::vector<std::string>{"zelto-launcher"});
    EXPECT_EQ(test::read_bytes(bundle / "zelto-launcher"), kOldLauncher);
  }
}

}  // namespace
}  // namespace zl

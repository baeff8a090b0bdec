// ensure_java_runtime called directly, so that the unpack limit can be scaled down: a runtime
// archive, gzip tar or ZIP, that unpacks past it is refused and leaves nothing in the runtime
// folder; one that unpacks to exactly the limit is installed.
#include "install/java_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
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

// The test runtime's tree and `extra` entries (name and content; a name ending in "/" a folder) in
// its top folder, as a gzip tar or as a ZIP (its files and folders alone).
std::vector<TarItem> runtime_items(const std::vector<std::pair<std::string, std::string>>& extra, bool zip) {
  std::vector<TarItem> items;
  for (TarItem& item : test::runtime_tree()) {
    if (!zip || item.type == test::TarType::File) items.push_back(std::move(item));
  }
  for (const auto& [name, data] : extra) {
    const auto type = name.ends_with('/') ? test::TarType::Directory : test::TarType::File;
    items.push_back({.name = "jdk-17.0.9+9-jre/" + name, .data = data, .type = type});
  }
  return items;
}

std::string archive_of(const std::vector<TarItem>& items, bool zip) {
  if (!zip) return test::make_tar(items);
  std::vector<ZipItem> entries;
  for (const TarItem& item : items) entries.push_back({.name = item.name, .data = item.data, .method = 8});
  return test::make_zip(entries);
}

// What `items` take of the limit when unpacked: each folder made for an entry counts a block, and
// each entry its data in whole blocks, at least one. Each folder may be listed once, before what it
// holds.
std::size_t unpacked_size(const std::vector<TarItem>& items) {
  std::set<std::string> folders;
  std::size_t size = 0;
  for (const TarItem& item : items) {
    const fs::path name = item.name.ends_with('/') ? item.name.substr(0, item.name.size() - 1) : item.name;
    for (fs::path up = name.parent_path(); !up.empty(); up = up.parent_path()) folders.insert(up);
    if (item.type == test::TarType::Directory) {
      folders.insert(name);
    } else {
      const std::size_t blocks = (item.data.size() + kUnpackedBlockBytes - 1) / kUnpackedBlockBytes;
      size += std::max<std::size_t>(blocks, 1) * kUnpackedBlockBytes;
    }
  }
  return size + folders.size() * kUnpackedBlockBytes;
}

std::vector<std::string> runtime_folder_entries(const InstallHome& home) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(home.install_dir() / "runtime")) out.push_back(e.path().filename());
  return out;
}

TEST(JavaRuntime, ArchiveThatUnpacksPastTheLimitLeavesNothing) {
  const std::string zeros(kRuntimeLimit * 64, '\0');
  // The filler that takes each format's archive exactly to the limit.
  const std::string tar_filler(kRuntimeLimit - unpacked_size(runtime_items({}, false)), 'f');
  const std::string zip_filler(kRuntimeLimit - unpacked_size(runtime_items({}, true)), 'f');
  std::vector<std::pair<std::string, std::string>> empty_folders;
  std::vector<std::pair<std::string, std::string>> empty_files;
  for (std::size_t i = 0; i < kRuntimeLimit / kUnpackedBlockBytes; ++i) {
    empty_folders.emplace_back("empty" + std::to_string(i) + "/", "");
    empty_files.emplace_back("empty" + std::to_string(i), "");
  }
  // Files of a block and a byte, their data within the limit beside the runtime's own files.
  std::vector<std::pair<std::string, std::string>> block_and_a_byte;
  for (std::size_t i = 0; i < tar_filler.size() / (kUnpackedBlockBytes + 1); ++i) {
    block_and_a_byte.emplace_back("b" + std::to_string(i), std::string(kUnpackedBlockBytes + 1, 'b'));
  }
  // A file four times the limit long that holds one byte in each block, the rest holes.
  std::vector<TarItem> sparse = runtime_items({}, false);
  sparse.push_back({.name = "jdk-17.0.9+9-jre/sparse", .data = std::string(4 * kRuntimeLimit, '\0')});
  for (std::size_t at = 0; at < 4 * kRuntimeLimit; at += kUnpackedBlockBytes) {
    sparse.back().data[at] = 's';
    sparse.back().sparse.emplace_back(at, 1);
  }
  const struct {
    const char* label;
    std::vector<TarItem> items;
    bool zip;
    bool refused;
  } cases[] = {
      {"gzip tar: a bomb of zeros", runtime_items({{"zeros.bin", zeros}}, false), false, true},
      {"gzip tar: one byte past the limit", runtime_items({{"filler", tar_filler + "f"}}, false), false, true},
      {"gzip tar: many empty folders", runtime_items(empty_folders, false), false, true},
      {"gzip tar: files of a block and a byte", runtime_items(block_and_a_byte, false), false, true},
      {"gzip tar: one byte in each block of a sparse file", sparse, false, true},
      {"gzip tar: exactly the limit", runtime_items({{"filler", tar_filler}}, false), false, false},
      {"ZIP: a bomb of zeros", runtime_items({{"zeros.bin", zeros}}, true), true, true},
      {"ZIP: one byte past the limit", runtime_items({{"filler", zip_filler + "f"}}, true), true, true},
      {"ZIP: many empty files", runtime_items(empty_files, true), true, true},
      {"ZIP: files of a block and a byte", runtime_items(block_and_a_byte, true), true, true},
      {"ZIP: exactly the limit", runtime_items({{"filler", zip_filler}}, true), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    InstallHome home;
    InstallServices s;
    s.serve_runtime(archive_of(c.items, c.zip));
    test::HeadlessApp app(test::fake_settings(s.server));
    const auto scratch = create_scratch_dir(home.tmp(), 1);
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    const auto java = ensure_java_runtime(app, home.layout(), *scratch, {}, kRuntimeLimit);
    if (!c.refused) {
      ASSERT_TRUE(java.ok()) << java.error();
      EXPECT_EQ(runtime_folder_entries(home), std::vector<std::string>{"java17"});
      EXPECT_EQ(test::read_bytes(home.java17() / "jdk-17.0.9+9-jre/filler"), c.zip ? zip_filler : tar_filler);
      continue;
    }
    ASSERT_FALSE(java.ok());
    EXPECT_EQ(java.error(), "the archive unpacks to more than the limit of 65536 bytes");
    EXPECT_EQ(runtime_folder_entries(home), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zl

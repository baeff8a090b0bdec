// Native libraries unpacked for a launch, and JNA's dispatch library in its private folder (tests
// use a folder of their own, never the fixed one a running launcher may be using).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "core/files/fs.h"
#include "launch/jna_folder.h"
#include "launch/libraries.h"
#include "library_entries.h"
#include "served_files.h"
#include "support/fake_server.h"
#include "support/temp_home.h"
#include "support/zip_writer.h"

namespace zl {
namespace {

// Maps each entry's file name to its contents, so one comparison covers the whole folder and an
// unexpected entry fails it as well as a missing one. An entry that can't be read keeps its name
// with a marker text instead of vanishing from the result. The folder itself has to exist, as the
// iterator throws otherwise.
std::map<std::string, std::string> folder_files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    auto bytes = read_file(e.path());
    files[e.path().filename().string()] = bytes.ok() ? *bytes : "(unreadable)";
  }
  return files;
}

// Entries are chosen by the ending of their name and written under the bare file name, so
// macos/x64/org/lwjgl/libfoo.dylib lands as libfoo.dylib. The ending is matched in lower case
// only: were LIBFOO.DYLIB taken too, it would overwrite libfoo.dylib on a volume that ignores
// case.
TEST(ExtractNatives, UnpacksNativeLibrariesFlatAndSkipsTheRest) {
  test::ScratchDir dir;
  const std::filesystem::path natives = dir / "natives";
  std::filesystem::create_directories(natives);
  const std::filesystem::path jar = dir / "natives.jar";
  // Besides two plain libraries in subfolders, the archive holds a folder entry named like a
  // library, a climbing path, an absolute path, an encrypted entry and two entries that flatten to
  // the same name.
  test::write_zip(jar, {
                           {.name = "META-INF/libsigned.dylib", .data = "excluded"},
                           {.name = "macos/x64/org/lwjgl/libfoo.dylib", .data = "foo"},
                           {.name = "LIBFOO.DYLIB", .data = "upper case"},
                           {.name = "readme.txt", .data = "text"},
                           {.name = "lib.so/", .data = ""},
                           {.name = "../escape.so", .data = "climbs out"},
                           {.name = "/abs.so", .data = "absolute"},
                           {.name = "a/libdup.jnilib", .data = "first"},
                           {.name = "b/libdup.jnilib", .data = "second"},
                           {.name = "locked.dll", .data = "encrypted", .encrypted = true},
                           {.name = "win/x.dll", .data = "dll"},
                           {.name = "linux/liby.so", .data = "so"},
                       });
  // The 5 in the list is no text and is passed over without spoiling the rest: META-INF/ still
  // excludes by the start of the entry's path.
  extract_natives(jar, natives, test::library_entry(Json::parse(R"({"extract":{"exclude":[5,"META-INF/"]}})")));
  // Of the two libdup.jnilib entries the later one in the archive wins, so the file holds
  // "second".
  EXPECT_EQ(folder_files(natives),
            (std::map<std::string, std::string>{
                {"libfoo.dylib", "foo"}, {"libdup.jnilib", "second"}, {"x.dll", "dll"}, {"liby.so", "so"}}));
  // The map above only sees inside `natives`. A followed "../escape.so" would land one level up,
  // here.
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.so"));

  // Without `extract`, nothing is excluded.
  extract_natives(jar, natives, test::library_entry(Json::object()));
  // The first call left this file out, as the map showed, so its presence comes from the second
  // call.
  EXPECT_EQ(read_file(natives / "libsigned.dylib").value(), "excluded");
}

// Three inputs that give nothing to unpack or nowhere to put it: a file that is no Zip, a jar that
// doesn't exist, and a good jar with a missing target folder. Each call has to return without
// throwing and leave `natives` empty.
TEST(ExtractNatives, IgnoresWhatIsNoArchive) {
  test::ScratchDir dir;
  std::filesystem::create_directories(dir / "natives");
  test::write_bytes(dir / "not.jar", "plain text, no archive");
  extract_natives(dir / "not.jar", dir / "natives", LibraryEntry{});
  extract_natives(dir / "missing.jar", dir / "natives", LibraryEntry{});
  test::write_zip(dir / "ok.jar", {{.name = "libz.dylib", .data = "z"}});
  extract_natives(dir / "ok.jar", dir / "absent-folder", LibraryEntry{});
  EXPECT_TRUE(folder_files(dir / "natives").empty());
}

// What is unpacked from one archive is bounded (the limit scaled down here): the library that
// would pass it is cut short, and those after it never pass it either. Each archive has a limit
// of its own.
TEST(ExtractNatives, DataWrittenFromOneArchiveStaysWithinTheLimit) {
  // With 65536 bytes allowed, liba.so takes 32768 and leaves 32768 for libzeros.dylib, whose full
  // size is 4194304. Nothing is then left for libc.so.
  constexpr std::size_t kNativesLimit = std::size_t{64} * 1024;
  test::ScratchDir dir;
  const std::filesystem::path natives = dir / "natives";
  std::filesystem::create_directories(natives);
  const std::string half(kNativesLimit / 2, 'a');
  // Zeros deflate (method 8) to very little, so the jar stays small while this entry unpacks to 64
  // times the limit. The bound therefore has to count unpacked bytes, not the jar's size.
  const std::string zeros(kNativesLimit * 64, '\0');
  test::write_zip(dir / "bomb.jar", {{.name = "liba.so", .data = half, .method = 8},
                                     {.name = "libzeros.dylib", .data = zeros, .method = 8},
                                     {.name = "libc.so", .data = std::string(kNativesLimit, 'c'), .method = 8}});
  extract_natives(dir / "bomb.jar", natives, LibraryEntry{}, kNativesLimit);
  const auto files = folder_files(natives);
  // The library that fits is whole; only the one crossing the limit is shortened.
  EXPECT_EQ(files.at("liba.so"), half);
  EXPECT_LT(files.at("libzeros.dylib").size(), zeros.size());
  std::size_t written = 0;
  for (const auto& [name, bytes] : files) written += bytes.size();
  EXPECT_LE(written, kNativesLimit);

  // One library of exactly the limit comes out complete, so the limit itself is still allowed. The
  // files already in the folder from the first jar don't count against it.
  test::write_zip(dir / "next.jar", {{.name = "libd.so", .data = std::string(kNativesLimit, 'd'), .method = 8}});
  extract_natives(dir / "next.jar", natives, LibraryEntry{}, kNativesLimit);
  EXPECT_EQ(read_file(natives / "libd.so").value(), std::string(kNativesLimit, 'd'));

  // Each library counts at least a block, so empty ones are bounded too.
  const std::filesystem::path empty_natives = dir / "empty-natives";
  std::filesystem::create_directories(empty_natives);
  // The number of empty libraries that use up the limit when each is charged one block.
  constexpr std::size_t kEntriesInLimit = kNativesLimit / kUnpackedBlockBytes;
  std::vector<test::ZipItem> empty;
  // The loop includes its upper bound, so the jar holds one library more than fits and the count
  // below shows that just that one is left out.
  for (std::size_t i = 0; i <= kEntriesInLimit; ++i) empty.push_back({.name = "lib" + std::to_string(i) + ".so"});
  test::write_zip(dir / "empty.jar", empty);
  extract_natives(dir / "empty.jar", empty_natives, LibraryEntry{}, kNativesLimit);
  EXPECT_EQ(folder_files(empty_natives).size(), kEntriesInLimit);
}

// The states the folder may be found in, and what ensure_jna_dir makes of them.
TEST(EnsureJnaDir, MakesAPrivateFolderOrRefusesWhatIsNotOne) {
  // Each `prepare` is a lambda without captures, which lets it convert to a plain function
  // pointer; the paths it needs come in as arguments. It runs when the parent folder exists but
  // the folder itself doesn't.
  const struct {
    const char* name;
    void (*prepare)(const std::filesystem::path& folder, const std::filesystem::path& scratch);
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"missing", [](const auto&, const auto&) {}, nullptr},
      {"own folder open to others",
       [](const auto& f, const auto&) {
         // The mode is set by a separate chmod because the process's umask may take bits away from
         // a newly created folder, which would then not be open to others at all.
         std::filesystem::create_directories(f);
         ::chmod(f.c_str(), 0777);
       },
       nullptr},
      {"link to a folder",
       [](const auto& f, const auto& s) {
         // The link's target is a real folder, so a check that follows links would accept it. The
         // refusal has to come from looking at the link itself.
         std::filesystem::create_directories(s / "elsewhere");
         std::filesystem::create_directory_symlink(s / "elsewhere", f);
       },
       "it is a symbolic link"},
      {"dangling link", [](const auto& f, const auto& s) { std::filesystem::create_symlink(s / "nowhere", f); },
       "it is a symbolic link"},
      {"file", [](const auto& f, const auto&) { test::write_bytes(f, "x"); }, "it is not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir scratch;
    const std::filesystem::path folder = scratch / "tmp/orvik-launcher-jna";
    std::filesystem::create_directories(folder.parent_path());
    c.prepare(folder, scratch.path());
    const auto r = ensure_jna_dir_at(folder);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(r.ok()) << r.error();
      // symlink_status doesn't follow links, so this passes only for a real folder.
      EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder)));
      // Holds for the new folder and for the one found with 0777, which is narrowed to its owner
      // rather than refused.
      EXPECT_EQ(test::file_mode(folder) & 0777, 0700U);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "refusing the JNA folder " + folder.string() + ": " + c.refusal);
    }
  }
}

TEST(EnsureJnaDir, RefusesAnotherUsersFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  test::ScratchDir scratch;
  const std::filesystem::path folder = scratch / "orvik-launcher-jna";
  std::filesystem::create_directories(folder);
  test::write_bytes(folder / "theirs", "keep");
  // Any owner other than the running user 0 would do. Root can still write to the folder, so the
  // refusal must come from comparing owners and not from a failed write.
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  const auto r = ensure_jna_dir_at(folder);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "refusing the JNA folder " + folder.string() + ": it belongs to another user");
  // Nor does the unpacking empty it or write into it.
  const auto native = ensure_jna_native_at({}, folder);
  ASSERT_FALSE(native.ok());
  // The folder's refusal is handed on with its text unchanged.
  EXPECT_EQ(native.error(), r.error());
  EXPECT_EQ(folder_files(folder), (std::map<std::string, std::string>{{"theirs", "keep"}}));
}

// Gives each test a jar in which one entry is the right one,
// com/sun/jna/darwin-x86-64/libjnidispatch.jnilib, among near misses: other platforms, a climbing
// path and a longer file name. The data differs per entry, so the unpacked contents tell which one
// was taken.
class EnsureJnaNative : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(jna_.parent_path());
    test::write_zip(jna_, {
                              {.name = "com/sun/jna/darwin-aarch64/libjnidispatch.jnilib", .data = "aarch64"},
                              {.name = "com/sun/jna/darwin-arm64/libjnidispatch.jnilib", .data = "arm64"},
                              {.name = "com/sun/jna/linux-x86-64/libjnidispatch.so", .data = "linux"},
                              {.name = "../com/sun/jna/darwin-x86-64/libjnidispatch.jnilib", .data = "climbs"},
                              {.name = "com/sun/jna/darwin-x86-64/libjnidispatch.jnilib", .data = "x86-64"},
                              {.name = "com/sun/jna/darwin-x86-64/other-libjnidispatch.jnilib", .data = "second"},
                          });
  }
  test::ScratchDir scratch_;
  // Members are initialised in the order they are declared, so `scratch_` has to stay above the
  // two paths built from it. SetUp creates the jar but not this folder, leaving its starting state
  // to each test.
  std::filesystem::path folder_ = scratch_ / "orvik-launcher-jna";
  std::filesystem::path jna_ = scratch_ / "libraries/jna-5.14.0.jar";
};

TEST_F(EnsureJnaNative, UnpacksTheX86DispatchLibraryIntoAFreshFolder) {
  test::write_bytes(folder_ / "stale.jnilib", "from an earlier launch");
  test::write_zip(scratch_ / "libraries/other.jar", {{.name = "darwin/libjnidispatch.jnilib", .data = "not jna"}});
  // other.jar comes first and holds a file of the same name under another path, so taking the
  // first match by file name alone would give "not jna".
  const auto r = ensure_jna_native_at({scratch_ / "libraries/other.jar", jna_}, folder_);
  ASSERT_TRUE(r.ok()) << r.error();
  // The whole folder is compared: the stale file must be gone, not just joined by the new one.
  EXPECT_EQ(folder_files(folder_), (std::map<std::string, std::string>{{"libjnidispatch.jnilib", "x86-64"}}));
  EXPECT_EQ(test::file_mode(folder_) & 0777, 0700U);
}

// gson.jar doesn't exist on disk, yet the call succeeds, while a missing jna-missing.jar fails in
// the last test. The jar's file name thus decides whether it matters.
TEST_F(EnsureJnaNative, WithoutAJnaJarTheFolderIsLeftEmpty) {
  test::write_bytes(folder_ / "stale", "x");
  ASSERT_TRUE(ensure_jna_native_at({scratch_ / "libraries/gson.jar"}, folder_).ok());
  EXPECT_TRUE(folder_files(folder_).empty());
}

// ensure_jna_dir_at refuses a link, but the unpacking first clears whatever stands in the folder's
// place, so here the same state ends in success with a real folder.
TEST_F(EnsureJnaNative, ALinkInItsPlaceIsRemovedNeverFollowed) {
  std::filesystem::create_directories(scratch_ / "elsewhere");
  test::write_bytes(scratch_ / "elsewhere/keep", "mine");
  std::filesystem::create_directory_symlink(scratch_ / "elsewhere", folder_);
  ASSERT_TRUE(ensure_jna_native_at({jna_}, folder_).ok());
  EXPECT_FALSE(std::filesystem::is_symlink(folder_));
  EXPECT_EQ(folder_files(folder_), (std::map<std::string, std::string>{{"libjnidispatch.jnilib", "x86-64"}}));
  // Clearing must remove the link alone; deleting through it would have taken this file.
  EXPECT_EQ(folder_files(scratch_ / "elsewhere"), (std::map<std::string, std::string>{{"keep", "mine"}}));
}

TEST_F(EnsureJnaNative, AJnaJarThatIsNoArchiveFailsWithTheReadersText) {
  test::write_bytes(scratch_ / "libraries/jna-platform-5.14.0.jar", "no zip");
  // The broken jar stands before the good one, and its failure ends the call instead of moving on
  // to the next jar.
  const auto r = ensure_jna_native_at({scratch_ / "libraries/jna-platform-5.14.0.jar", jna_}, folder_);
  ASSERT_FALSE(r.ok());
  // rfind with position 0 only tests the start of the text, leaving the reader's detail after it
  // open.
  EXPECT_EQ(r.error().rfind("invalid Zip archive: ", 0), 0U) << r.error();
  const auto missing = ensure_jna_native_at({scratch_ / "libraries/jna-missing.jar"}, folder_);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zl

// Libraries: the jar paths and addresses of entries, and ensure_libraries against a local library
// store and Maven Central, with the real 1.20.1 and Fabric files rewritten to the fake's addresses.
#include "launch/libraries.h"

#include <gtest/gtest.h>

#include <set>

#include "core/files/fs.h"
#include "library_entries.h"
#include "served_files.h"
#include "support/fake_settings.h"
#include "support/headless_app.h"
#include "support/test_data.h"
#include "support/zip_writer.h"

namespace zl {
namespace {

using test::FakeReply;
using test::FakeServer;

// Relative to the libraries directory, and also the path below /maven2/ on the server. Results of
// ensure_libraries begin with these two jars, in this order.
const char* const kJnaJar = "net/java/dev/jna/jna/5.14.0/jna-5.14.0.jar";
const char* const kJnaPlatformJar = "net/java/dev/jna/jna-platform/5.14.0/jna-platform-5.14.0.jar";

// Entries are told apart by their names; one that is no object has none, but is still listed.
TEST(CollectLibraries, JoinsBothListsInOrder) {
  using Names = std::vector<std::optional<std::string>>;
  // The number 2 and the string "a" are list elements without a name, so they appear as nullopt. A
  // "libraries" value that is no array, or a document that is no object, adds nothing and raises
  // no error.
  const struct {
    const char* first;
    const char* second;
    Names expected;
  } cases[] = {
      {R"({"libraries":[{"name":"a:b:1"},2]})",
       R"({"libraries":[{"name":"c:d:3"}]})",
       {"a:b:1", std::nullopt, "c:d:3"}},
      {R"({})", R"({"libraries":["a"]})", {std::nullopt}},
      {R"({"libraries":{"a":1}})", R"({"libraries":"b"})", {}},
      {R"([1,2])", R"(null)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    Names names;
    for (const LibraryEntry& entry :
         collect_libraries(read_version_document(Json::parse(c.first)), read_version_document(Json::parse(c.second)))) {
      names.push_back(entry.name ? std::optional(entry.name->text) : std::nullopt);
    }
    EXPECT_EQ(names, c.expected);
  }
}

// A string in downloads.artifact.path wins; otherwise the path comes from
// group:artifact:version[:classifier]. Dots turn into slashes in the group only, so
// org.ow2.asm:asm:9.6 gives org/ow2/asm/asm/9.6/asm-9.6.jar, and a fifth part such as the "e" in
// a.b:c:1:d:e is dropped. A path of the wrong type falls back to the name, but a path that leaves
// the store does not: the entry then has no path, even with a usable name. Only a whole ".."
// segment counts as leaving, so a/..b/c..jar is kept.
TEST(LibraryArtifactPath, TakesTheArtifactPathOrBuildsOneFromTheName) {
  const struct {
    const char* entry;
    std::optional<std::string> path;
  } cases[] = {
      {R"({"downloads":{"artifact":{"path":"a/b/c.jar"}},"name":"x:y:1"})", "a/b/c.jar"},
      {R"({"name":"org.ow2.asm:asm:9.6"})", "org/ow2/asm/asm/9.6/asm-9.6.jar"},
      {R"({"name":"org.lwjgl:lwjgl:3.3.1:natives-macos"})", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos.jar"},
      {R"({"name":"a.b:c:1:d:e"})", "a/b/c/1/c-1-d.jar"},
      {R"({"name":"a:b:1.0@zip"})", "a/b/1.0@zip/b-1.0@zip.jar"},
      {R"({"downloads":{"artifact":{"path":5}},"name":"a:b:1"})", "a/b/1/b-1.jar"},
      {R"({"name":"a:b"})", std::nullopt},
      {R"({"name":5})", std::nullopt},
      {R"({"downloads":{"artifact":{"url":"http://x/y.jar"}}})", std::nullopt},
      // Paths that would leave the library store are no paths.
      {R"({"downloads":{"artifact":{"path":"/etc/passwd"}},"name":"a:b:1"})", std::nullopt},
      {R"({"downloads":{"artifact":{"path":"../../x.jar"}},"name":"a:b:1"})", std::nullopt},
      {R"({"downloads":{"artifact":{"path":"a/../../x.jar"}}})", std::nullopt},
      {R"({"name":"a:..:1"})", std::nullopt},
      {R"({"name":"..:x:1"})", std::nullopt},
      {R"({"name":"a:b:..:c"})", std::nullopt},
      {R"({"downloads":{"artifact":{"path":"a/..b/c..jar"}}})", "a/..b/c..jar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(library_artifact_path(test::library_entry(Json::parse(c.entry))), c.path);
  }
}

TEST(LibraryArtifactUrl, TakesTheArtifactUrlOrABaseFollowedByThePath) {
  Settings settings;
  settings.libraryStoreBase = "https://libs.example/";
  const struct {
    const char* entry;
    const char* url;
  } cases[] = {
      {R"({"downloads":{"artifact":{"url":"https://a/b.jar"}},"url":"https://r/"})", "https://a/b.jar"},
      {R"({"name":"org.ow2.asm:asm:9.6","url":"https://maven.example/"})",
       "https://maven.example/org/ow2/asm/asm/9.6/asm-9.6.jar"},
      {R"({"url":"https://no-slash"})", "https://no-slashorg/ow2/asm/asm/9.6/asm-9.6.jar"},
      {R"({"url":7})", "https://libs.example/org/ow2/asm/asm/9.6/asm-9.6.jar"},
      {R"({})", "https://libs.example/org/ow2/asm/asm/9.6/asm-9.6.jar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(
        library_artifact_url(settings, test::library_entry(Json::parse(c.entry)), "org/ow2/asm/asm/9.6/asm-9.6.jar"),
        c.url);
  }
}

// Runs ensure_libraries on a scratch directory, with settings whose addresses lead to the fake
// server. Tests describe entries as JSON, call ensure or ensure_read, then compare the returned
// jars, the server's requests and the files left on disk. The state lasts for one test, so a
// second call in the same test finds what the first one placed.
class EnsureLibraries : public ::testing::Test {
 protected:
  // natives() iterates over this directory and would throw if it did not exist, even in tests that
  // extract nothing.
  void SetUp() override { std::filesystem::create_directories(natives_); }
  // JNA's real jars cannot be made here (their digests are pinned), so most tests start with them
  // in place, as a launch after the first one does.
  void place_jna() {
    // These bytes do not have the pinned digests. That is enough because a jar already in place is
    // taken as it is, without a digest check or a request.
    test::write_bytes(libraries() / kJnaJar, "jna");
    test::write_bytes(libraries() / kJnaPlatformJar, "jna-platform");
  }
  std::filesystem::path libraries() const { return layout_.libraries_dir(); }
  // An entry whose jar the store serves at /lib/<path>, with its digest and size.
  Json stored_entry(const std::string& name, const std::string& path, const std::string& body) {
    Json artifact{{"path", path}, {"url", server_.url("/lib/" + path)}};
    // The digest is the one serve returns for the same body, so the entry is consistent as built.
    // Tests that need a mismatch overwrite sha1 or size afterwards.
    artifact["sha1"] = test::serve(server_, "/lib/" + path, body);
    artifact["size"] = body.size();
    return Json{{"name", name}, {"downloads", {{"artifact", artifact}}}};
  }
  // For entries written as JSON; ensure_read takes entries that are already read, such as the
  // result of collect_libraries.
  Result<std::vector<std::filesystem::path>> ensure(const std::vector<Json>& entries) {
    return ensure_read(test::library_entries(entries));
  }
  Result<std::vector<std::filesystem::path>> ensure_read(const std::vector<LibraryEntry>& entries) {
    return ensure_libraries(app_, layout_, entries, natives_);
  }
  // Keeps the given order, since callers compare the result with the returned list element by
  // element.
  std::vector<std::filesystem::path> jars(const std::vector<std::string>& relative) const {
    std::vector<std::filesystem::path> out;
    out.reserve(relative.size());
    for (const auto& r : relative) out.push_back(libraries() / r);
    return out;
  }
  // Gives the names directly inside the directory, without descending. A library extracted with
  // its archive folders would therefore show up as "macos" and fail the comparison. The set makes
  // the order of iteration irrelevant.
  std::set<std::string> natives() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(natives_)) names.insert(e.path().filename().string());
    return names;
  }

  // The declaration order matters: app_ is built from server_, layout_ from dir_, and natives_
  // from layout_, and members are initialised from top to bottom.
  FakeServer server_;
  test::HeadlessApp app_{test::fake_settings(server_)};
  test::ScratchDir dir_;
  Layout layout_{dir_.path()};
  std::filesystem::path natives_ = layout_.natives_dir();
};

// With no entries the total in the event reads 1, not 0, and the two JNA jars are still returned.
TEST_F(EnsureLibraries, AnEmptyListGivesTheJnaJarsAndOneEvent) {
  place_jna();
  const auto r = ensure({});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, jars({kJnaJar, kJnaPlatformJar}));
  EXPECT_EQ(test::stage_messages(app_, "libraries"), std::vector<std::string>{"Verificando librerias 0/1"});
  EXPECT_TRUE(server_.requests().empty());
}

// The entries are for Windows only, so nothing is fetched, yet skipped entries count towards
// progress. With 200 entries the events come at 0, 80 and 160; the next multiple, 240, is out of
// range, and no closing 200/200 follows.
TEST_F(EnsureLibraries, CountsEveryEntryAndReportsEvery80th) {
  place_jna();
  const std::vector<Json> entries(
      200, Json::parse(R"({"name":"a:b:1","rules":[{"action":"allow","os":{"name":"windows"}}]})"));
  ASSERT_TRUE(ensure(entries).ok());
  EXPECT_EQ(test::stage_messages(app_, "libraries"),
            (std::vector<std::string>{"Verificando librerias 0/200", "Verificando librerias 80/200",
                                      "Verificando librerias 160/200"}));
}

TEST_F(EnsureLibraries, PlacesEachKindOfEntry) {
  place_jna();
  // The library lies four folders deep and must end up directly in the natives directory, while
  // the manifest must stay out.
  const std::string native_zip = test::make_zip(
      {{.name = "META-INF/MANIFEST.MF", .data = "m"}, {.name = "macos/x64/org/lwjgl/liblwjgl.dylib", .data = "dylib"}});
  // libsigned.dylib has a native library's extension, so only the entry's exclude rule for
  // META-INF/ can keep it out.
  const std::string legacy_zip = test::make_zip(
      {{.name = "META-INF/libsigned.dylib", .data = "excluded"}, {.name = "liblwjgl2.jnilib", .data = "jnilib"}});
  // As in the legacy files: a class-path jar of its own beside the native archives.
  Json legacy = stored_entry("org.lwjgl.lwjgl:lwjgl-platform:2.9.4", "legacy/platform.jar", "platform");
  // ${arch} is replaced by 64, which makes the classifier key natives-osx-64 below.
  legacy["natives"] = {{"osx", "natives-osx-${arch}"}};
  legacy["extract"] = Json::parse(R"({"exclude":["META-INF/"]})");
  legacy["downloads"]["classifiers"]["natives-osx-64"] = {
      {"path", "legacy/platform-natives-osx.jar"},
      {"url", server_.url("/lib/legacy/platform-natives-osx.jar")},
      {"sha1", test::serve(server_, "/lib/legacy/platform-natives-osx.jar", legacy_zip)}};
  // Has no downloads part: both its path and its address are derived from the name, and there is
  // no digest to check.
  Json asm_entry{{"name", "org.ow2.asm:asm:9.6"}, {"url", server_.url("/maven/")}};
  test::serve(server_, "/maven/org/ow2/asm/asm/9.6/asm-9.6.jar", "asm");
  // The matching entry gives the digest "00" and no URL. It succeeds only because a present file
  // is neither checked nor fetched.
  test::write_bytes(libraries() / "present/p.jar", "whatever it holds");
  Json windows_only = stored_entry("a:windows-only:1", "a/windows.jar", "windows");
  windows_only["rules"] = Json::parse(R"([{"action":"allow","os":{"name":"windows"}}])");

  // The old JNA entries give way to the 5.14.0 pair. a:first:1 comes twice and must count once,
  // while both versions of a:second stay. The entry without a name is skipped although it has a
  // path and a URL. Of the four natives archives of lwjgl only natives-macos is used.
  const std::vector<Json> entries = {
      stored_entry("net.java.dev.jna:jna:5.12.1", "jna/old.jar", "old jna"),
      stored_entry("net.java.dev.jna:jna-platform:5.12.1", "jna/old-platform.jar", "old jna"),
      stored_entry("a:first:1", "a/first.jar", "first"),
      stored_entry("a:second:1", "a/second-1.jar", "second 1"),
      stored_entry("a:second:2", "a/second-2.jar", "second 2"),
      stored_entry("a:first:1", "a/first.jar", "first"),
      Json{{"downloads", stored_entry("x:nameless:1", "x/nameless.jar", "nameless")["downloads"]}},
      stored_entry("org.lwjgl:lwjgl:3.3.1:natives-macos", "lwjgl/natives-macos.jar", native_zip),
      stored_entry("org.lwjgl:lwjgl:3.3.1:natives-macos-arm64", "lwjgl/natives-macos-arm64.jar", "arm"),
      stored_entry("org.lwjgl:lwjgl:3.3.1:natives-macos-x86", "lwjgl/natives-macos-x86.jar", "x86"),
      stored_entry("org.lwjgl:lwjgl:3.3.1:natives-linux", "lwjgl/natives-linux.jar", "linux"),
      asm_entry,
      legacy,
      windows_only,
      Json{{"name", "p:present:1"}, {"downloads", {{"artifact", {{"path", "present/p.jar"}, {"sha1", "00"}}}}}},
  };
  const auto r = ensure(entries);
  ASSERT_TRUE(r.ok()) << r.error();
  // After the JNA pair the jars follow the order of the entries. Natives archives are not among
  // them, but the legacy entry's own jar is.
  EXPECT_EQ(*r, jars({kJnaJar, kJnaPlatformJar, "a/first.jar", "a/second-1.jar", "a/second-2.jar",
                      "org/ow2/asm/asm/9.6/asm-9.6.jar", "legacy/platform.jar", "present/p.jar"}));
  // A multiset keeps repeats, so a second download of a/first.jar would fail the test; the order
  // of the requests is left open.
  std::multiset<std::string> fetched;
  for (const auto& request : server_.requests()) fetched.insert(request.path);
  EXPECT_EQ(fetched,
            (std::multiset<std::string>{"/lib/a/first.jar", "/lib/a/second-1.jar", "/lib/a/second-2.jar",
                                        "/lib/lwjgl/natives-macos.jar", "/maven/org/ow2/asm/asm/9.6/asm-9.6.jar",
                                        "/lib/legacy/platform.jar", "/lib/legacy/platform-natives-osx.jar"}));
  EXPECT_EQ(natives(), (std::set<std::string>{"liblwjgl.dylib", "liblwjgl2.jnilib"}));
  EXPECT_EQ(read_file(libraries() / "present/p.jar").value(), "whatever it holds");
}

TEST_F(EnsureLibraries, PathsLeavingTheStoreAreSkipped) {
  place_jna();
  test::write_bytes(dir_.path() / "outside.jar", "outside");
  // Both paths of this entry climb out, the class-path jar's and the natives archive's, so neither
  // half may be used.
  Json legacy = stored_entry("l:legacy:1", "l/../../../outside.jar", "legacy");
  legacy["natives"] = {{"osx", "natives-osx"}};
  legacy["downloads"]["classifiers"]["natives-osx"] = {{"path", "../../outside.jar"},
                                                       {"url", server_.url("/lib/outside.jar")}};
  const std::vector<Json> entries = {
      stored_entry("a:abs:1", (dir_.path() / "outside.jar").string(), "abs"),
      stored_entry("a:up:1", "../../outside.jar", "up"),
      stored_entry("a:up-native:1:natives-macos", "../../outside.jar", "up"),
      legacy,
  };
  // Such entries are passed over rather than failing the call, and the empty request list shows
  // that the path is judged before anything is downloaded.
  const auto r = ensure(entries);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, jars({kJnaJar, kJnaPlatformJar}));
  EXPECT_TRUE(server_.requests().empty());
  // The entries serve other bodies than "outside", so a write through the absolute path would
  // change this content.
  EXPECT_EQ(read_file(dir_.path() / "outside.jar").value(), "outside");
}

TEST_F(EnsureLibraries, AJarThatDoesNotMatchItsEntryFailsTheCallAndIsNotPlaced) {
  place_jna();
  // The entry's own jar is served as described; only its natives archive has the wrong digest, so
  // the error must come from the archive.
  Json legacy = stored_entry("l:legacy:1", "l/legacy.jar", "legacy");
  legacy["natives"] = {{"osx", "natives-osx"}};
  legacy["downloads"]["classifiers"]["natives-osx"] = {{"path", "l/legacy-natives.jar"},
                                                       {"url", server_.url("/lib/l/legacy-natives.jar")},
                                                       {"sha1", test::sha1_of("zip")}};
  server_.route("/lib/l/legacy-natives.jar", FakeReply::text(200, "not the zip"));
  Json class_jar = stored_entry("a:b:1", "a/b.jar", "the jar");
  // The size still fits the served body, which leaves the digest as the one thing that differs.
  class_jar["downloads"]["artifact"]["sha1"] = test::sha1_of("another jar");
  Json native = stored_entry("a:n:1:natives-macos", "a/n.jar", "native");
  // The body "native" has 6 bytes and its digest is right, so only the size check can reject it.
  native["downloads"]["artifact"]["size"] = 3;
  // Repositories that give the digest beside the name, as some loader profiles do.
  Json fabric_style{{"name", "f:g:1"}, {"url", server_.url("/maven/")}, {"sha1", test::sha1_of("expected")}};
  test::serve(server_, "/maven/f/g/1/g-1.jar", "served");

  // The @ stands for the full path of the target, which is known only once the scratch directory
  // exists.
  const struct {
    Json entry;
    std::string target;
    std::string text;
  } cases[] = {
      {class_jar, "a/b.jar",
       "SHA1 mismatch for @: expected " + test::sha1_of("another jar") + ", got " + test::sha1_of("the jar")},
      {native, "a/n.jar", "size mismatch for @: expected 3 bytes, got 6"},
      {legacy, "l/legacy-natives.jar",
       "SHA1 mismatch for @: expected " + test::sha1_of("zip") + ", got " + test::sha1_of("not the zip")},
      {fabric_style, "f/g/1/g-1.jar",
       "SHA1 mismatch for @: expected " + test::sha1_of("expected") + ", got " + test::sha1_of("served")},
  };
  // The cases share one fixture but have different targets, so no case finds its jar already in
  // place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto r = ensure({c.entry});
    ASSERT_FALSE(r.ok());
    std::string text = c.text;
    text.replace(text.find('@'), 1, (libraries() / c.target).string());
    EXPECT_EQ(r.error(), text);
    EXPECT_FALSE(std::filesystem::exists(libraries() / c.target));
    // Downloads go to a .part file beside the target; a failed one must not leave it behind.
    EXPECT_FALSE(std::filesystem::exists((libraries() / c.target).string() + ".part"));
  }
  // Checked after all the cases: the rejected archives must not have been extracted either.
  EXPECT_TRUE(natives().empty());
}

TEST_F(EnsureLibraries, AJarThatNeverEndsStopsPastItsSize) {
  place_jna();
  const Json entry = stored_entry("a:b:1", "a/b.jar", "the jar");
  // Replaces the reply that stored_entry set up for this address, while the entry keeps the size
  // of "the jar", 7 bytes. The download has to stop by that size, as the body has no end.
  test::serve_endless(server_, "/lib/a/b.jar", "PK");
  // Without the deadline a download that ignores the size would hang the whole test run; here it
  // gives an empty result after 20 seconds.
  const auto r = test::within_deadline(server_, std::chrono::seconds(20), [&] { return ensure({entry}); });
  ASSERT_TRUE(r.has_value()) << "still downloading after 20 s";
  ASSERT_FALSE(r->ok());
  EXPECT_TRUE(test::stopped_past_size(r->error(), libraries() / "a/b.jar", 7));
  EXPECT_FALSE(std::filesystem::exists(libraries() / "a/b.jar"));
  EXPECT_FALSE(std::filesystem::exists((libraries() / "a/b.jar").string() + ".part"));
}

TEST_F(EnsureLibraries, JnaIsFetchedFromMavenCentralAndCheckedAgainstItsPinnedDigest) {
  // Neither JNA jar is in place here. The error names the first one, so the call ends there and
  // does not go on to jna-platform.
  server_.route("/maven2/" + std::string(kJnaJar), FakeReply::text(200, "not jna"));
  const auto r = ensure({});
  ASSERT_FALSE(r.ok());
  // The digest is written out in full, so changing the pinned JNA version means changing this text
  // as well.
  EXPECT_EQ(r.error(), "SHA1 mismatch for " + (libraries() / kJnaJar).string() +
                           ": expected 67bf3eaea4f0718cb376a181a629e5f88fa1c9dd, got " + test::sha1_of("not jna"));
  EXPECT_FALSE(std::filesystem::exists(libraries() / kJnaJar));

  // With this file in place, whatever its content, the second call gets past jna and reaches the
  // check of jna-platform.
  test::write_bytes(libraries() / kJnaJar, "jna");
  server_.route("/maven2/" + std::string(kJnaPlatformJar), FakeReply::text(200, "not jna-platform"));
  const auto platform = ensure({});
  ASSERT_FALSE(platform.ok());
  EXPECT_EQ(platform.error(), "SHA1 mismatch for " + (libraries() / kJnaPlatformJar).string() +
                                  ": expected 28934d48aed814f11e4c584da55c49fa7032b31b, got " +
                                  test::sha1_of("not jna-platform"));
}

// The real library lists of 1.20.1 and Fabric 0.14.21, every address moved to the fake store and
// every jar a small generated one with its digest; the macOS natives are real ZIP archives.
TEST_F(EnsureLibraries, RealVersionChainOnceFetchedNeedsNoRequestAgain) {
  place_jna();
  Json vanilla = test::test_data_json(test::kVanillaFile);
  Json fabric = test::test_data_json(test::kFabricFile);
  // These entries carry a full artifact description, so address, digest and size are all replaced
  // to agree with the generated body. The path stays the real one.
  for (Json& entry : vanilla["libraries"]) {
    Json& artifact = entry["downloads"]["artifact"];
    const std::string path = artifact["path"];
    const std::string name = entry["name"];
    const std::string body =
        name.ends_with(":natives-macos")
            ? test::make_zip(
                  {{.name = "macos/x64/" + name.substr(10, name.find(':', 10) - 10) + ".dylib", .data = name}})
            : "jar of " + name;
    artifact["url"] = server_.url("/lib/" + path);
    artifact["sha1"] = test::serve(server_, "/lib/" + path, body);
    artifact["size"] = body.size();
  }
  // Fabric entries give only a base address, so the jar is served where library_artifact_path says
  // it will be looked for.
  for (Json& entry : fabric["libraries"]) {
    entry["url"] = server_.url("/fabric/");
    test::serve(server_, "/fabric/" + library_artifact_path(test::library_entry(entry)).value(),
                "jar of " + entry["name"].get<std::string>());
  }
  const std::vector<LibraryEntry> entries =
      collect_libraries(read_version_document(vanilla), read_version_document(fabric));

  const auto r = ensure_read(entries);
  ASSERT_TRUE(r.ok()) << r.error();
  // The two JNA jars, 42 from the 1.20.1 file and 11 from the Fabric file.
  ASSERT_EQ(r->size(), 2U + 42U + 11U);
  EXPECT_EQ(std::vector<std::filesystem::path>(r->begin(), r->begin() + 2), jars({kJnaJar, kJnaPlatformJar}));
  // The jars after JNA start with the 1.20.1 list and end with the Fabric one, the order in which
  // collect_libraries joined them.
  EXPECT_EQ(r->at(2), libraries() / "ca/weblite/java-objc-bridge/1.1/java-objc-bridge-1.1.jar");
  EXPECT_EQ(r->back(), libraries() / "net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar");
  for (const auto& jar : *r) {
    EXPECT_EQ(jar.string().find("natives"), std::string::npos) << jar;
    EXPECT_EQ(jar.string().find("jna/5.12.1"), std::string::npos) << jar;
  }
  // A set drops repeats, so equal sizes mean that no jar is listed twice.
  EXPECT_EQ(std::set<std::filesystem::path>(r->begin(), r->end()).size(), r->size());
  EXPECT_EQ(natives(),
            (std::set<std::string>{"lwjgl.dylib", "lwjgl-glfw.dylib", "lwjgl-jemalloc.dylib", "lwjgl-openal.dylib",
                                   "lwjgl-opengl.dylib", "lwjgl-stb.dylib", "lwjgl-tinyfd.dylib"}));
  // 60 requests: the 42 and 11 class-path jars plus 7 natives archives, which are fetched but not
  // returned. The JNA jars were in place and cost none.
  EXPECT_EQ(server_.requests().size(), 42U + 11U + 7U);

  const auto again = ensure_read(entries);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *r);
  // The count has not moved from 60, so the second call worked from the files on disk alone and
  // still gave the same list in the same order.
  EXPECT_EQ(server_.requests().size(), 42U + 11U + 7U);
}

}  // namespace
}  // namespace zl

// Version files and client jars: the Fabric folder, the client jar, and completing a plain version
// from a local version manifest, with the real 1.20.1 files rewritten to the fake's addresses.
#include "launch/version_files.h"

#include <gtest/gtest.h>

#include "core/files/fs.h"
#include "core/json/lookup.h"
#include "served_files.h"
#include "support/fake_settings.h"
#include "support/test_data.h"

namespace zl {
namespace {

using test::FakeReply;
using test::FakeServer;

// Joined to a folder path, these give the folder itself, its parent, a nested path or, for the
// absolute one, a path that drops the folder altogether, since std::filesystem lets an absolute
// right side replace the left.
const char* const kUnplainIds[] = {"", ".", "..", "a/b", "../x", "/abs"};

// An installed folder for the asked loader wins. Otherwise another loader's folder for 1.20.1 will
// do: asking for 0.16.9 with only 0.15.0 installed gives fabric-loader-0.15.0-1.20.1. Neither a
// Fabric folder for 1.20 nor the plain 1.20.1 folder counts as a match.
TEST(ResolveFabricVersionId, PrefersTheInstalledLoaderThenTheFirstListedMatch) {
  struct Case {
    std::vector<std::string> folders;
    const char* loader;
    const char* expected;  // nullptr: not found
  };
  const Case cases[] = {
      {{"fabric-loader-0.14.21-1.20.1", "fabric-loader-0.15.0-1.20.1"}, "0.14.21", "fabric-loader-0.14.21-1.20.1"},
      {{"fabric-loader-0.15.0-1.20.1", "1.20.1"}, "0.16.9", "fabric-loader-0.15.0-1.20.1"},
      {{"fabric-loader-1.20.1"}, "0.16.9", "fabric-loader-1.20.1"},
      {{"fabric-loader-0.15.0-1.20", "1.20.1"}, "0.16.9", nullptr},
      {{}, "0.16.9", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    test::ScratchDir dir;
    const Layout layout{dir.path()};
    // An empty list creates nothing here, so the last case also covers a versions folder that this
    // test never made.
    for (const auto& folder : c.folders) std::filesystem::create_directories(layout.version_dir(folder));
    const auto r = resolve_fabric_version_id(layout, c.loader);
    if (c.expected == nullptr) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "No se encontro la version de Fabric");
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, c.expected);
    }
  }
}

TEST(ResolveFabricVersionId, RefusesALoaderVersionThatIsNoPlainName) {
  test::ScratchDir dir;
  const Layout layout{dir.path()};
  // This folder is one the fallback accepts for an unknown loader, so the refusals below come from
  // the loader text and not from a lack of candidates.
  std::filesystem::create_directories(layout.version_dir("fabric-loader-0.15.0-1.20.1"));
  for (const char* loader : kUnplainIds) {
    SCOPED_TRACE(loader);
    const auto r = resolve_fabric_version_id(layout, loader);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No se encontro la version de Fabric");
  }
}

// The jars are added one at a time: with none there is an error, with the parent's alone that one
// is taken, and once the own jar appears it wins although the parent's is still there.
TEST(ResolveVersionJar, TakesTheOwnJarThenTheParents) {
  test::ScratchDir dir;
  const Layout layout{dir.path()};
  const auto missing = resolve_version_jar(layout, "fabric", "1.20.1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No se encontro el jar de Minecraft");
  test::write_bytes(layout.version_jar("1.20.1"), "parent");
  EXPECT_EQ(resolve_version_jar(layout, "fabric", "1.20.1").value(), layout.version_jar("1.20.1"));
  test::write_bytes(layout.version_jar("fabric"), "own");
  EXPECT_EQ(resolve_version_jar(layout, "fabric", "1.20.1").value(), layout.version_jar("fabric"));
  // An id that climbs out never names a jar, even one that exists there.
  test::write_bytes(dir.path() / "game/x/x.jar", "outside");
  // Own id and parent are both the climbing name, so checking just one of them would let the other
  // through.
  EXPECT_FALSE(resolve_version_jar(layout, "../x", "../x").ok());
}

TEST(ReadVersionJson, GivesTheFileOrJsonErrorText) {
  test::ScratchDir dir;
  const Layout layout{dir.path()};
  const auto missing = read_version_json(layout, "1.20.1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // The text stops after the colon, so the file can be read but not parsed. The expected error is
  // taken from parse_json on the same text, which keeps the parser's wording out of this test.
  test::write_bytes(layout.version_json("1.20.1"), "{\"id\":");
  const auto broken = read_version_json(layout, "1.20.1");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), parse_json("{\"id\":").error());
}

// The fake version manifest, version file and client jar, from the real files.
class EnsureVersion : public ::testing::Test {
 protected:
  // The order matters: the client's address, digest and size have to be in version_, and manifest_
  // has to be loaded, before serve_version computes the digest of the finished text and writes it
  // into the manifest.
  void SetUp() override {
    version_ = test::test_data_json(test::kVanillaFile);
    Json& client = version_["downloads"]["client"];
    client["url"] = server_.url("/client.jar");
    // test::serve sets the route and returns the digest of the served bytes, so the two cannot
    // drift apart.
    client["sha1"] = test::serve(server_, "/client.jar", kJar);
    client["size"] = kJar.size();
    manifest_ = test::test_data_json(test::kVersionManifestFile);
    serve_version(version_);
  }

  // Serves `version` as the version file that the manifest names, with its digest; its keys in
  // reverse order, since a server need not sort them.
  void serve_version(const Json& version, int status = 200) {
    // Json iterates in sorted key order and OrderedJson keeps insertion order, so walking
    // backwards puts the last key first. This applies to the top level; nested objects are copied
    // through their text and keep the order they had.
    OrderedJson reversed = OrderedJson::object();
    for (auto it = version.crbegin(); it != version.crend(); ++it) {
      reversed[it.key()] = parse_json_document(write_json(it.value())).value();
    }
    // Kept in a member because tests need the digest of this exact text after they have put
    // another reply on the route.
    body_ = write_json(reversed);
    server_.route("/v/1.20.1.json", FakeReply::json(status, body_));
    // The digest is taken from the very bytes served, so a changed version file still passes the
    // check, whatever its status.
    set_manifest_entry(server_.url("/v/1.20.1.json"), test::sha1_of(body_));
  }
  // Changes the 1.20.1 entry and leaves the others alone. A null sha1 removes the key instead of
  // storing a null, which gives a manifest without a digest. The manifest has to be served again
  // at the end, because the route holds text written earlier.
  void set_manifest_entry(const Json& url, const Json& sha1) {
    for (Json& entry : manifest_["versions"]) {
      if (entry["id"] != "1.20.1") continue;
      entry["url"] = url;
      if (sha1.is_null()) {
        entry.erase("sha1");
      } else {
        entry["sha1"] = sha1;
      }
    }
    serve_manifest(manifest_);
  }
  void serve_manifest(const Json& manifest) {
    server_.route("/mc/game/version_manifest_v2.json", FakeReply::json(200, write_json(manifest)));
  }
  Result<Json> ensure() { return ensure_version(settings_, layout_, "1.20.1"); }

  // 5006 bytes: 5000 filler characters and the six of "client". The size checks below rely on this
  // number.
  const std::string kJar = std::string(5000, 'j') + "client";
  FakeServer server_;
  // Members are initialised in declaration order, so server_ must stand above settings_, and dir_
  // above layout_.
  Settings settings_ = test::fake_settings(server_);
  test::ScratchDir dir_;
  Layout layout_{dir_.path()};
  Json version_;
  Json manifest_;
  std::string body_;
};

TEST_F(EnsureVersion, FetchesStoresSortedAndThenLeavesTheNetworkAlone) {
  const auto r = ensure();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, version_);
  // The reply came with its top-level keys reversed, yet the stored file is sorted and indented.
  // Its bytes therefore differ from those the manifest's digest covers, so that digest cannot be
  // used to check the stored file.
  EXPECT_EQ(read_file(layout_.version_json("1.20.1")).value(), write_json_pretty(version_));
  EXPECT_EQ(read_file(layout_.version_jar("1.20.1")).value(), kJar);
  // One request each for the manifest, the version file and the jar. The second call must leave
  // this count unchanged.
  EXPECT_EQ(server_.requests().size(), 3U);

  const auto again = ensure();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, version_);
  EXPECT_EQ(server_.requests().size(), 3U);
}

// Neither file agrees with the manifest or the served jar. With both present they are taken
// without a digest check and without a request.
TEST_F(EnsureVersion, StoredFilesAreUsedAsTheyAre) {
  test::write_bytes(layout_.version_json("1.20.1"), R"({"id":"old"})");
  test::write_bytes(layout_.version_jar("1.20.1"), "any bytes");
  EXPECT_EQ(ensure().value(), Json::parse(R"({"id":"old"})"));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(EnsureVersion, AMissingFileRefetchesTheVersionFileButKeepsAnExistingJar) {
  test::write_bytes(layout_.version_jar("1.20.1"), "kept");
  test::write_bytes(layout_.version_json("1.20.1"), "stale");
  std::filesystem::remove(layout_.version_json("1.20.1"));
  ASSERT_TRUE(ensure().ok());
  // The kept jar has 4 bytes where the fresh version file says 5006, so an existing jar is not
  // compared with it.
  EXPECT_EQ(read_file(layout_.version_jar("1.20.1")).value(), "kept");
  EXPECT_EQ(server_.count("/client.jar"), 0);
  EXPECT_EQ(server_.count("/v/1.20.1.json"), 1);
}

TEST_F(EnsureVersion, NoUsableManifestEntryIsNotFound) {
  // From the top: no list, an object in its place, an empty list, another id only, a first match
  // without an address, and an address that is a number. In the fifth, the first entry with the id
  // decides; going on to its duplicate would give a connection error instead of the expected text.
  const char* const manifests[] = {
      R"({})",
      R"({"versions":{}})",
      R"({"versions":[]})",
      R"({"versions":[{"id":"1.20.2","url":"x"}]})",
      R"({"versions":[{"id":"1.20.1"},{"id":"1.20.1","url":"http://127.0.0.1:1/x"}]})",
      R"({"versions":[{"id":"1.20.1","url":5}]})",
  };
  for (const char* manifest : manifests) {
    SCOPED_TRACE(manifest);
    serve_manifest(Json::parse(manifest));
    const auto r = ensure();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No se encontro la version");
  }
  EXPECT_EQ(server_.count("/v/1.20.1.json"), 0);
}

TEST_F(EnsureVersion, AnIdThatIsNoPlainNameIsNotFoundBeforeAnythingHappens) {
  for (const char* id : kUnplainIds) {
    SCOPED_TRACE(id);
    const auto r = ensure_version(settings_, layout_, id);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No se encontro la version");
  }
  EXPECT_TRUE(server_.requests().empty());
  // SetUp creates nothing below the game folder, so its existence would mean that the call made
  // folders before it looked at the id.
  EXPECT_FALSE(std::filesystem::exists(layout_.game_dir()));
}

TEST_F(EnsureVersion, AManifestFailureIsPassedOn) {
  server_.route("/mc/game/version_manifest_v2.json", FakeReply::text(500, "down"));
  const auto r = ensure();
  ASSERT_FALSE(r.ok());
  // The body "down" is no JSON either; the status has to be reported before any parsing is tried.
  EXPECT_EQ(r.error(), "HTTP 500 Internal Server Error");
}

TEST_F(EnsureVersion, AVersionFileThatIsNoJsonIsNeverStored) {
  server_.route("/v/1.20.1.json", FakeReply::text(200, "<html>"));
  // Without this the reply would already fail on its digest and never reach the parser, whose
  // error is expected here.
  set_manifest_entry(server_.url("/v/1.20.1.json"), nullptr);
  const auto r = ensure();
  ASSERT_FALSE(r.ok());
  // rfind with position 0 tests for a prefix; what follows is the parser's own detail.
  EXPECT_EQ(r.error().rfind("error decoding response body: ", 0), 0U) << r.error();
  EXPECT_FALSE(std::filesystem::exists(layout_.version_json("1.20.1")));
}

TEST_F(EnsureVersion, TheManifestDigestDecidesWhetherAnErrorReplyIsStored) {
  // Without a digest the reply's body is taken whatever its status, as the service's clients do.
  serve_version(version_, 404);
  // Must come after serve_version, which puts a digest into the manifest entry again.
  set_manifest_entry(server_.url("/v/1.20.1.json"), nullptr);
  ASSERT_TRUE(ensure().ok());
  // Removes the version file and the jar stored by the first half; otherwise the next call would
  // use them and ask for nothing.
  std::filesystem::remove_all(layout_.versions_dir());
  // The first half already fetched the jar, so the later check compares against this count rather
  // than zero.
  const int jar_requests = server_.count("/client.jar");

  // With one, an error page or a damaged file fails the launch and is not stored.
  server_.route("/v/1.20.1.json", FakeReply::json(404, R"({"error":"not found"})"));
  // body_ still holds the good version file, so the manifest promises that text while the route
  // answers with the error page.
  set_manifest_entry(server_.url("/v/1.20.1.json"), test::sha1_of(body_));
  const auto r = ensure();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "SHA1 mismatch for " + layout_.version_json("1.20.1").string() + ": expected " +
                           test::sha1_of(body_) + ", got " + test::sha1_of(R"({"error":"not found"})"));
  EXPECT_FALSE(std::filesystem::exists(layout_.version_json("1.20.1")));
  EXPECT_EQ(server_.count("/client.jar"), jar_requests);
}

TEST_F(EnsureVersion, WithoutAClientAddressTheFileIsKeptAndOnlyAMissingJarFails) {
  Json version = version_;
  version["downloads"].erase("client");
  serve_version(version);
  const auto r = ensure();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No download client url");
  // The version file is stored before the jar's address is looked up, so it stays even though the
  // call fails.
  EXPECT_EQ(read_version_json(layout_, "1.20.1").value(), version);

  // Forces a new fetch of the version file, this time with a jar in place, so the absent address
  // is not needed.
  std::filesystem::remove(layout_.version_json("1.20.1"));
  test::write_bytes(layout_.version_jar("1.20.1"), "jar");
  EXPECT_TRUE(ensure().ok());
}

// The first body has the right length, 5006 bytes, and fails on its digest. The second has 5 bytes
// and is reported by size, not by digest.
TEST_F(EnsureVersion, AClientJarThatDoesNotMatchItsDigestNeverTakesItsPlace) {
  const struct {
    std::string body;
    std::string text_start;
  } cases[] = {
      {std::string(5006, 'x'), "SHA1 mismatch for " + layout_.version_jar("1.20.1").string() + ": expected " +
                                   test::sha1_of(kJar) + ", got " + test::sha1_of(std::string(5006, 'x'))},
      {"short", "size mismatch for " + layout_.version_jar("1.20.1").string() + ": expected 5006 bytes, got 5"},
  };
  for (const auto& c : cases) {
    server_.route("/client.jar", FakeReply::text(200, c.body, "application/java-archive"));
    const auto r = ensure();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text_start);
    EXPECT_FALSE(std::filesystem::exists(layout_.version_jar("1.20.1")));
    // The jar's path with ".part" added must be gone too, so a failed download leaves nothing
    // behind.
    EXPECT_FALSE(std::filesystem::exists(layout_.version_jar("1.20.1").string() + ".part"));
  }
}

TEST_F(EnsureVersion, AClientJarThatNeverEndsStopsPastItsSize) {
  test::serve_endless(server_, "/client.jar", "PK");
  // The deadline turns a download without a bound into a failed test instead of a hang. The bound
  // itself is the 5006 bytes given in the version file.
  const auto r = test::within_deadline(server_, std::chrono::seconds(20), [&] { return ensure(); });
  ASSERT_TRUE(r.has_value()) << "still downloading after 20 s";
  ASSERT_FALSE(r->ok());
  EXPECT_TRUE(test::stopped_past_size(r->error(), layout_.version_jar("1.20.1"), kJar.size()));
  EXPECT_FALSE(std::filesystem::exists(layout_.version_jar("1.20.1")));
  EXPECT_FALSE(std::filesystem::exists(layout_.version_jar("1.20.1").string() + ".part"));
}

}  // namespace
}  // namespace zl

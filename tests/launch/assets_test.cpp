// The asset store: the marker, the index, the objects in name order with their events, the length
// test, the refusals of bad ids and hashes, and the checks of what is fetched.
#include "launch/assets.h"

#include <gtest/gtest.h>

#include <set>

#include "core/files/fs.h"
#include "launch/version_document.h"
#include "served_files.h"
#include "support/fake_settings.h"
#include "support/headless_app.h"
#include "support/test_data.h"

namespace zl {
namespace {

using test::FakeReply;
using test::FakeServer;

// One fake server plays both the index host and the object store, and the files go to a scratch
// folder. A test adds objects to index_, calls version() to publish the index, and passes the
// result to ensure(). The index is written out when version() is called, so objects added later
// are missing from what is served.
class EnsureAssets : public ::testing::Test {
 protected:
  // Adds an object to the index (with its size unless told otherwise) and to the store.
  std::string add_object(const std::string& name, const std::string& body, const Json& size = true) {
    const std::string sha1 = test::sha1_of(body);
    // Objects are served at /<first two hash digits>/<hash>, the path on which the tests count
    // requests.
    std::string hash = test::serve(*server_, "/" + sha1.substr(0, 2) + "/" + sha1, body);
    Json entry{{"hash", hash}};
    // `true` stands for the body's own size and `false` leaves the size out; any other JSON value
    // is written as given, which lets a test put in -1, 1.5 or "3".
    if (size == true) {
      entry["size"] = body.size();
    } else if (!size.is_boolean()) {
      entry["size"] = size;
    }
    index_["objects"][name] = entry;
    return hash;
  }
  // The version file naming the index as it stands now (or as `text`), served with its digest and size.
  Json version() { return version(write_json(index_)); }
  Json version(const std::string& text) {
    return Json{{"assetIndex",
                 {{"id", "5"},
                  {"url", server_->url("/indexes/5.json")},
                  {"sha1", test::serve(*server_, "/indexes/5.json", text)},
                  {"size", text.size()}}}};
  }
  Result<void> ensure(const Json& version_file) {
    return ensure_assets(*app_, layout_, read_version_document(version_file));
  }
  std::vector<std::string> messages() const { return test::stage_messages(*app_, "assets"); }

  // Serves one request per connection unless a test needs connections kept: the fake sends a
  // reply's head and body in two writes, and on a kept connection the second waits for the
  // client's delayed acknowledgement (tens of milliseconds a request).
  void keep_connections() {
    // The app is rebuilt after the server because its settings are made from that server. Routes
    // set on the old server are lost, so this has to be called before any object is added.
    server_ = std::make_unique<FakeServer>(test::FakeServerOptions{.requests_per_connection = 10000});
    app_ = std::make_unique<test::HeadlessApp>(test::fake_settings(*server_));
  }

  // Members are initialised in the order declared: app_ needs server_, and layout_ needs dir_, to
  // exist first.
  std::unique_ptr<FakeServer> server_ = std::make_unique<FakeServer>();
  std::unique_ptr<test::HeadlessApp> app_ = std::make_unique<test::HeadlessApp>(test::fake_settings(*server_));
  test::ScratchDir dir_;
  Layout layout_{dir_.path()};
  Json index_{{"objects", Json::object()}};
};

TEST_F(EnsureAssets, TheMarkerSkipsEverything) {
  test::write_bytes(layout_.assets_marker(), "ok");
  add_object("missing", "never fetched");
  // A version file without assetIndex is refused when there is no marker; that it passes here
  // shows the marker is looked at before the version file is judged.
  EXPECT_TRUE(ensure(Json::object()).ok());
  EXPECT_TRUE(ensure(version()).ok());
  EXPECT_TRUE(app_->events().empty());
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(EnsureAssets, RefusesVersionFilesWithoutAUsableIndexBeforeCreatingAnything) {
  // Only a document without the key gives "assetIndex missing"; a null or a string in its place
  // gets as far as the id check. An id or url of another type counts as missing, so the number 5
  // is no id. An id with a slash is refused, as it names the index file.
  const struct {
    const char* version;
    const char* text;
  } cases[] = {
      {R"([])", "assetIndex missing"},
      {R"({"assetIndex":null})", "assetIndex id missing"},
      {R"({"assetIndex":"5"})", "assetIndex id missing"},
      {R"({"assetIndex":{"url":"http://127.0.0.1:1/5.json"}})", "assetIndex id missing"},
      {R"({"assetIndex":{"id":5,"url":"http://127.0.0.1:1/5.json"}})", "assetIndex id missing"},
      {R"({"assetIndex":{"id":"5"}})", "assetIndex url missing"},
      {R"({"assetIndex":{"id":"5","url":["x"]}})", "assetIndex url missing"},
      {R"({"assetIndex":{"id":"../../x","url":"http://127.0.0.1:1/5.json"}})", "assetIndex id invalid: ../../x"},
      {R"({"assetIndex":{"id":"a/b","url":"http://127.0.0.1:1/5.json"}})", "assetIndex id invalid: a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const auto r = ensure(Json::parse(c.version));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
  }
  EXPECT_FALSE(std::filesystem::exists(layout_.game_dir()));
  EXPECT_TRUE(app_->events().empty());
}

TEST_F(EnsureAssets, RefusesDamagedIndexesAndHashes) {
  // A hash becomes part of a request path and of a file path, so separators, dots and blanks are
  // refused, and so is a single digit, which is too short for the two-digit folder.
  const struct {
    const char* index;
    std::string text;
  } cases[] = {
      {"not json", parse_json("not json").error()},
      {R"({})", "asset objects missing"},
      {R"({"objects":[]})", "asset objects missing"},
      {R"({"objects":{"a":{"size":1}}})", "asset hash missing"},
      {R"({"objects":{"a":{"hash":5}}})", "asset hash missing"},
      {R"({"objects":{"a":{"hash":"a"}}})", "asset hash invalid: a"},
      {R"({"objects":{"a":{"hash":""}}})", "asset hash invalid: "},
      {R"({"objects":{"a":{"hash":"../x"}}})", "asset hash invalid: ../x"},
      {R"({"objects":{"a":{"hash":"ab/cd"}}})", "asset hash invalid: ab/cd"},
      {R"({"objects":{"a":{"hash":".."}}})", "asset hash invalid: .."},
      {R"({"objects":{"a":{"hash":"ab cd"}}})", "asset hash invalid: ab cd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // An index file left by the case before would be used without a fetch, and this case's text
    // never read.
    std::filesystem::remove_all(layout_.assets_dir());
    // The digest given is that of the damaged text, so the SHA1 check passes and the refusal comes
    // from the content.
    const std::string sha1 = test::serve(*server_, "/indexes/5.json", c.index);
    const auto r =
        ensure(Json{{"assetIndex", {{"id", "5"}, {"url", server_->url("/indexes/5.json")}, {"sha1", sha1}}}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
    EXPECT_FALSE(std::filesystem::exists(layout_.assets_marker()));
  }
  // One request for each case: the index was fetched, and no object was asked for.
  EXPECT_EQ(server_->requests().size(), std::size(cases));
}

TEST_F(EnsureAssets, CountsEveryObjectAndReportsEvery250KeptOr50Fetched) {
  // The number reported counts kept and fetched objects alike; which step applies depends on the
  // object reached. In the alternating row only 250 of 500 are fetched, yet reports come at each
  // 50, because multiples of 50 are even and so fetched. With all 600 kept the last report is 500:
  // there is no closing one.
  const struct {
    const char* name;
    bool (*kept)(int);  // whether object i (from 1) is in place beforehand
    int objects;
    std::vector<int> counts;
  } cases[] = {
      {"all kept", [](int) { return true; }, 600, {0, 250, 500}},
      {"all fetched", [](int) { return false; }, 600, {0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600}},
      {"alternating", [](int i) { return i % 2 == 1; }, 500, {0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500}},
      {"empty", [](int) { return true; }, 0, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker written by the case before would make this one skip everything.
    std::filesystem::remove_all(dir_.path() / "game");
    index_ = Json{{"objects", Json::object()}};
    // A new app starts with no events, so the counts below belong to this case alone.
    test::HeadlessApp app(test::fake_settings(*server_));
    for (int i = 1; i <= c.objects; ++i) {
      char name[16];
      // Zero padding makes name order equal to number order, so kept(i) speaks of the i-th object
      // visited.
      std::snprintf(name, sizeof name, "o/%04d", i);
      const std::string body = std::string("object ") + name;
      const std::string hash = add_object(name, body);
      if (c.kept(i)) test::write_bytes(layout_.asset_object(hash), body);
    }
    ASSERT_TRUE(ensure_assets(app, layout_, read_version_document(version())).ok());
    std::vector<std::string> expected;
    // An empty index is reported as 0/1, not with a total of zero.
    const int total = std::max(c.objects, 1);
    for (const int count : c.counts)
      expected.push_back("Descargando assets " + std::to_string(count) + "/" + std::to_string(total));
    EXPECT_EQ(test::stage_messages(app, "assets"), expected);
    // The stage messages are all the events there are; nothing else is reported.
    EXPECT_EQ(app.events().size(), expected.size());
    EXPECT_EQ(read_file(layout_.assets_marker()).value(), "ok");
  }
}

TEST_F(EnsureAssets, PresentObjectsAreJudgedByLengthAlone) {
  // The length is compared only when the index gives a whole number that is not negative. With the
  // size absent, negative, fractional or text, whatever is in place is kept.
  const struct {
    const char* name;
    Json size;           // true: the body's size
    std::string stored;  // in place beforehand
    bool fetched;
  } cases[] = {
      {"a-right-length", true, "damaged but right length", false},
      {"b-wrong-length", true, "short", true},
      {"c-no-size", false, "any length at all", false},
      {"d-negative-size", -1, "x", false},
      {"e-fractional-size", 1.5, "x", false},
      {"f-text-size", "3", "x", false},
  };
  std::map<std::string, std::string> hashes;
  for (const auto& c : cases) {
    // The dots fill the name up to a multiple of ten. For "b-wrong-length", 14 characters get 6
    // dots, and with the 14 of the leading text the body has 34 bytes against the 5 stored.
    const std::string body = std::string("the object of ") + c.name + std::string(10 - std::strlen(c.name) % 10, '.');
    hashes[c.name] = add_object(c.name, body, c.size);
    // Same length as the body for the first case, as its text says.
    std::string stored = c.stored;
    // The stored text of 24 bytes grows to the body's 34, so it differs from the object in content
    // alone.
    if (c.size == true && !c.fetched) stored.resize(body.size(), '!');
    test::write_bytes(layout_.asset_object(hashes[c.name]), stored);
  }
  ASSERT_TRUE(ensure(version()).ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& hash = hashes[c.name];
    EXPECT_EQ(server_->count("/" + hash.substr(0, 2) + "/" + hash), c.fetched ? 1 : 0);
    const std::string now = read_file(layout_.asset_object(hash)).value();
    // Only a fetched object hashes to its name; the kept ones still hold the wrong bytes, as their
    // content is not checked.
    EXPECT_EQ(test::sha1_of(now) == hash, c.fetched);
  }
}

TEST_F(EnsureAssets, AnExistingIndexIsNeverFetchedAgain) {
  add_object("a", "alpha");
  test::write_bytes(layout_.asset_index("5"), write_json(index_));
  Json v = version();
  // The index on disk is found by its id, so a version file that now names another url and digest
  // leads neither to a fetch nor to a refusal.
  v["assetIndex"]["url"] = server_->url("/elsewhere/5.json");
  v["assetIndex"]["sha1"] = "0000000000000000000000000000000000000000";
  ASSERT_TRUE(ensure(v).ok());
  EXPECT_EQ(server_->count("/indexes/5.json") + server_->count("/elsewhere/5.json"), 0);
}

TEST_F(EnsureAssets, WhatDoesNotMatchTheIndexOrItsNameNeverTakesAPlace) {
  const std::string hash = add_object("a", "alpha");
  const std::filesystem::path object = layout_.asset_object(hash);
  const std::string object_path = "/" + hash.substr(0, 2) + "/" + hash;
  const std::filesystem::path index_file = layout_.asset_index("5");
  Json good = version();

  // The index against assetIndex.sha1.
  Json v = good;
  // The served index is sound but the digest named is another's. As the refused index takes no
  // place, the next run fetches it again.
  v["assetIndex"]["sha1"] = test::sha1_of("another index");
  auto r = ensure(v);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "SHA1 mismatch for " + index_file.string() + ": expected " + test::sha1_of("another index") +
                           ", got " + test::sha1_of(write_json(index_)));
  EXPECT_FALSE(std::filesystem::exists(index_file));

  // An object against its own name, and against the index's size.
  server_->route(object_path, FakeReply::text(200, "omega"));
  r = ensure(good);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "SHA1 mismatch for " + object.string() + ": expected " + hash + ", got " + test::sha1_of("omega"));
  // "alphabet" is wrong in both size and SHA1; the size is the error reported.
  server_->route(object_path, FakeReply::text(200, "alphabet"));
  r = ensure(good);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "size mismatch for " + object.string() + ": expected 5 bytes, got 8");
  EXPECT_FALSE(std::filesystem::exists(object));
  EXPECT_FALSE(std::filesystem::exists(object.string() + ".part"));
  EXPECT_FALSE(std::filesystem::exists(layout_.assets_marker()));
}

// A body that never ends stops as soon as it passes the size its version file or index gives, and
// nothing of it takes a place.
TEST_F(EnsureAssets, EndlessBodiesStopPastTheSizeTheyAreGiven) {
  const std::string hash = add_object("a", std::string(18, 'a'));
  const std::string object_path = "/" + hash.substr(0, 2) + "/" + hash;
  const std::string index_text = write_json(index_);
  const Json v = version(index_text);
  // The index comes first because an object is fetched only after it; each right body is routed
  // again at the end of its case, or the second case would never reach the object.
  const struct {
    const char* name;
    std::string path;
    std::filesystem::path file;
    std::string body;  // the right one, served again after the case
  } cases[] = {
      {"index", "/indexes/5.json", layout_.asset_index("5"), index_text},
      {"object", object_path, layout_.asset_object(hash), std::string(18, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::serve_endless(*server_, c.path, "{");
    // The deadline turns a download without a size limit into a failure instead of a test that
    // hangs.
    const auto r = test::within_deadline(*server_, std::chrono::seconds(20), [&] { return ensure(v); });
    ASSERT_TRUE(r.has_value()) << "still downloading after 20 s";
    ASSERT_FALSE(r->ok());
    EXPECT_TRUE(test::stopped_past_size(r->error(), c.file, c.body.size()));
    EXPECT_FALSE(std::filesystem::exists(c.file));
    EXPECT_FALSE(std::filesystem::exists(c.file.string() + ".part"));
    EXPECT_FALSE(std::filesystem::exists(layout_.assets_marker()));
    server_->route(c.path, FakeReply::text(200, c.body));
  }
  // With the right bodies back, the same version file installs, so the broken-off downloads left
  // nothing that stands in the way.
  ASSERT_TRUE(ensure(v).ok());
}

// The real index's first names, with small generated objects: fetched in name order over one
// connection, and a second launch asks nothing of the network, with or without the marker.
TEST_F(EnsureAssets, RealIndexInNameOrderOverOneConnection) {
  keep_connections();
  const Json real = test::test_data_json(test::kAssetIndexFile);
  std::vector<std::string> names;
  // Json keeps its keys sorted, so the first 40 met here are also the first in name order, and
  // `names` can serve as the expected order.
  for (const auto& item : real["objects"].items()) {
    if (names.size() == 40) break;
    names.push_back(item.key());
  }
  std::vector<std::string> paths;
  // The index lists them in reverse, so only the walk in name order can fetch them in order.
  OrderedJson reversed = OrderedJson::object();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string hash = add_object(*it, "bytes of " + *it);
    reversed[*it] = OrderedJson{{"hash", hash}, {"size", ("bytes of " + *it).size()}};
  }
  for (const auto& name : names) {
    const std::string hash = index_["objects"][name]["hash"];
    paths.push_back("/" + hash.substr(0, 2) + "/" + hash);
  }
  // The reversed text is published in place of index_, which would be written with its keys
  // sorted.
  const Json v = version(write_json(OrderedJson{{"objects", reversed}}));
  ASSERT_TRUE(ensure(v).ok());
  std::vector<std::string> fetched;
  std::set<int> connections;
  // Each connection has its own client port, so a single port over all requests means that one
  // connection served them.
  for (const auto& request : server_->requests()) {
    fetched.push_back(request.path);
    connections.insert(request.client_port);
  }
  // 41 requests are expected: the index, then 40 objects.
  ASSERT_EQ(fetched.size(), names.size() + 1);
  EXPECT_EQ(fetched.front(), "/indexes/5.json");
  EXPECT_EQ(std::vector<std::string>(fetched.begin() + 1, fetched.end()), paths);
  EXPECT_EQ(connections.size(), 1U);

  // This run stops at the marker. The one after its removal has to go through the index and the
  // objects on disk, finds each of the right length, and still adds no request.
  ASSERT_TRUE(ensure(v).ok());
  std::filesystem::remove(layout_.assets_marker());
  ASSERT_TRUE(ensure(v).ok());
  EXPECT_EQ(server_->requests().size(), names.size() + 1);
}

}  // namespace
}  // namespace zl

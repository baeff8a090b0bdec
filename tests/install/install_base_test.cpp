// install_base through zelto-invoke against fake outside services: the events, the answer and what
// an install leaves on disk; the fast path and the repairs; the pack's two forms; the checks of the
// downloads; the Java runtime's archives and the Fabric steps' failures; malformed arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "install_fixture.h"
#include "support/fake_settings.h"
#include "support/unprivileged.h"
#include "tree_fixture.h"

namespace zl {
namespace {

namespace fs = std::filesystem;
using test::give_to_unprivileged;
using test::InstallerEnd;
using test::InstallHome;
using test::InstallServices;
using test::ModFile;
using test::TarItem;
using test::TarType;
using test::TreeEntry;
using Events = std::vector<std::string>;

// A mod's path here is only the address it is served under. The name it gets in the mods folder is
// built from the manifest's version: with "version" set to "1.1" these same core bytes end up as
// orvikcore-1.1.jar although the address still says 1.0.
const ModFile kCore{"/moddata/orvikcore-1.0.jar", "core mod 1.0"};
const ModFile kAuth{"/moddata/zelto-auth-2.0.jar", "auth mod 2.0"};
const ModFile kFabricApi{"/moddata/fabric-api-0.92.2.jar", "fabric api 0.92.2"};
const std::string kPackPath = "/moddata/pack-1.0.zip";

// An event reads as stage, percent and message. The tests compare whole lists, so a changed text,
// number or order fails them, and so does an event too many. The groups follow the stages of an
// install, so a test can state where an install stopped by leaving out the groups that come after.
const Events kPrepare = {"prepare 2 Preparando instalacion"};
// The three Java events mark different points. 50 ends the download, and 55 comes only once the
// archive has passed its checksum and has been unpacked. A list that stops at 50 therefore means
// the archive was refused, while one that stops at 55 means it was unpacked but no java was found
// in it.
const Events kJava = {"java 10 Descargando Java 17", "java 50 Descargando Java 17", "java 55 Preparando Java 17"};
const Events kFabricStart = {"fabric 60 Instalando Fabric 1.20.1"};
const Events kInstallerDownload = {"fabric 62 Descargando Fabric Installer", "fabric 68 Descargando Fabric Installer"};
const Events kFabricDone = {"fabric 70 Fabric instalado"};
const Events kCoreDownload = {"mod 70 Descargando Zelto Core", "mod 90 Descargando Zelto Core"};
// Stands in the place of kCoreDownload when the core jar on disk is still good. Both end at 90,
// where the auth download begins.
const Events kCoreKept = {"mod 90 Zelto Core ya instalado, reparando componentes"};
const Events kAuthDownload = {"auth 90 Descargando Zelto Auth", "auth 94 Descargando Zelto Auth"};
const Events kApiDownload = {"fabric 94 Descargando Fabric API", "fabric 97 Descargando Fabric API"};
const Events kEnd = {"final 95 Guardando configuracion", "done 100 Instalacion completada"};

// Taking a list of lists lets a test mix the named groups with events written on the spot, as in
// concat({kPrepare, {"mod 93 Aplicando Zelto Core"}, kEnd}). The parts are joined in the order
// given.
Events concat(std::initializer_list<Events> parts) {
  Events out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Has to stay below concat and the three groups it joins. Objects at namespace scope in one file
// are built in the order they are written, so further up it would read lists that are not built
// yet.
const Events kFabric = concat({kFabricStart, kInstallerDownload, kFabricDone});

// Every mod of the pack on the server, and a manifest naming them with their hashes (the core's in
// upper case, which matches).
Json jar_manifest(InstallServices& s) {
  for (const auto& f : {kCore, kAuth, kFabricApi}) s.serve(f);
  // There is no zipUrl here, which is what makes the install take the single core jar. A test that
  // adds one switches the install to the archive, and "sha256" is then held against the archive
  // and no longer against the jar.
  return Json{{"version", "1.0"},
              {"jarUrl", s.url(kCore.path)},
              {"sha256", test::upper(test::sha256_hex(kCore.bytes))},
              {"authJarUrl", s.url(kAuth.path)},
              {"authSha256", test::sha256_hex(kAuth.bytes)},
              {"authVersion", "2.0"},
              {"fabricJarUrl", s.url(kFabricApi.path)},
              {"fabricSha256", test::sha256_hex(kFabricApi.bytes)},
              {"fabricVersion", "0.92.2"}};
}

std::string pack_zip() {
  // Method 8 is deflate, so one entry is compressed and the others take the helper's default. The
  // last name climbs out of the folder it is unpacked into; the install leaves that entry out and
  // carries on with the rest. The bytes must come out the same on each call, because one test
  // serves the result of one call and hashes the result of another.
  return test::make_zip({{.name = "mods/orvikcore-1.0.jar", .data = "core from the pack", .method = 8},
                         {.name = "config/pack.txt", .data = "pack settings"},
                         {.name = "../escape.txt", .data = "never written"}});
}

// The answer expected of an install that succeeded, with the version as the only part that varies
// between tests. "fabricVersion" is the version of the loader, not the Fabric API version that the
// manifest calls by the same name.
Json full_answer(const InstallHome& home, const std::string& version) {
  return Json{{"installDir", home.install_dir().string()},
              {"installedVersion", version},
              {"javaPath", home.installed_java().string()},
              {"fabricVersion", test::kLoaderVersion},
              {"gameDir", home.game().string()}};
}

// The file must hold valid JSON, since the parsed value is dereferenced directly.
Json read_json(const fs::path& path) { return *parse_json(test::read_bytes(path)); }

// Gives the paths below root with their contents, a folder having the content "d". Comparing the
// whole map shows leftovers as well as missing files, which looking for single names would not.
std::map<std::string, std::string> tree(const fs::path& root) { return test::read_tree(root); }

TEST(InstallBase, FullInstallLeavesWhatTheLaunchNeeds) {
  InstallHome home;
  InstallServices s;
  const Json manifest = jar_manifest(s);
  // Older jars of each component, a text file named like one, a folder named like one, the
  // versionless names and a file of another kind.
  test::make_tree(home.mods(), {{"orvikcore-0.9.jar", TreeEntry::File, "old core"},
                                {"orvikcore-notes.jar", TreeEntry::File, "just text\n"},
                                {"orvikcore-notes.txt", TreeEntry::File, "notes"},
                                {"zelto-auth-1.0.jar", TreeEntry::File, "old auth"},
                                {"zelto-auth.jar", TreeEntry::File, "versionless auth"},
                                {"fabric-api-0.90.0.jar", TreeEntry::File, "old api"},
                                {"fabric-api-folder.jar", TreeEntry::Dir, ""},
                                {"sodium.jar", TreeEntry::File, "other mod"}});

  const auto run = test::invoke_install(s.settings_file(home.path()), test::install_args(manifest));
  // Stops the test here on an error, as the checks below would only repeat that the files are
  // missing.
  ASSERT_FALSE(run.err) << *run.err;
  EXPECT_EQ(run.events, concat({kPrepare, kJava, kFabric, kCoreDownload, kAuthDownload, kApiDownload, kEnd}));
  // The answer in its own key order.
  const std::string answer =
      "{\"ok\":{\"installDir\":" + json_quote(home.install_dir().string()) +
      ",\"installedVersion\":\"1.0\",\"javaPath\":" + json_quote(home.installed_java().string()) +
      ",\"fabricVersion\":\"0.14.21\",\"gameDir\":" + json_quote(home.game().string()) + "}}\n";
  // Looked for within the output, not compared with all of it, because the command prints more
  // than its answer. The text is matched raw, since a parsed value would not show the order of the
  // keys.
  EXPECT_NE(run.out.find(answer), std::string::npos) << run.out;

  const Json record = read_json(home.install_dir() / "installed.json");
  EXPECT_EQ(record["version"], "1.0");
  EXPECT_EQ(record["javaPath"], home.installed_java().string());
  EXPECT_EQ(record["fabricVersion"], test::kLoaderVersion);
  EXPECT_EQ(record["sourceUrl"], s.url(kCore.path));
  // Only the kind of value is checked, as the time of the install is not known in advance.
  EXPECT_TRUE(record["installedAt"].is_number_unsigned());

  // The runtime in place with its link, nothing left beside it; the installer run exactly so.
  EXPECT_EQ(test::file_mode(home.installed_java()), 0755U);
  // The link keeps the relative target it has in the archive. From Contents/MacOS,
  // "../Home/lib/libjli.dylib" leads to Contents/Home/lib/libjli.dylib, so it holds wherever the
  // runtime folder ends up.
  EXPECT_EQ(fs::read_symlink(home.java17() / "jdk-17.0.9+9-jre/Contents/MacOS/libjli.dylib"),
            "../Home/lib/libjli.dylib");
  // The name beside java17 that must not outlive an install. The keys of the map are relative to
  // the runtime folder, hence the bare name.
  EXPECT_EQ(tree(home.install_dir() / "runtime").count("java17.unpacking"), 0U);
  auto args = home.installer_args();
  ASSERT_TRUE(args);
  // The size is asserted before the list is indexed, so a shorter list ends the test instead of
  // being read past its end.
  ASSERT_EQ(args->size(), 10U);
  // The jar lies in a scratch folder whose full name differs from run to run. Its start and its
  // end are checked on their own, then a fixed word replaces it so that the whole argument list
  // can be compared in one go.
  const std::string jar = (*args)[1];
  EXPECT_EQ(jar.rfind((home.tmp() / "orvik-launcher-").string(), 0), 0U) << jar;
  EXPECT_TRUE(jar.ends_with("/fabric-installer-0.11.2.jar")) << jar;
  (*args)[1] = "<jar>";
  EXPECT_EQ(*args, (std::vector<std::string>{"-jar", "<jar>", "client", "-mcversion", "1.20.1", "-loader", "0.14.21",
                                             "-dir", home.game().string(), "-noprofile"}));
  EXPECT_EQ(test::read_bytes(home.path() / "installer-run.jar"), test::kInstallerJar);
  EXPECT_EQ(test::read_bytes(home.game() / "versions/fabric-loader-0.14.21-1.20.1/fabric-loader-0.14.21-1.20.1.json"),
            test::test_data_text(test::kFabricFile));

  // The name decides what is removed, not the content: orvikcore-notes.jar goes although it holds
  // plain text. The others stay for one reason each: orvikcore-notes.txt for its ending,
  // zelto-auth.jar because no dash follows the prefix, fabric-api-folder.jar because it is a
  // folder, and sodium.jar because it belongs to no component.
  EXPECT_EQ(tree(home.mods()), (std::map<std::string, std::string>{{"orvikcore-1.0.jar", kCore.bytes},
                                                                   {"orvikcore-notes.txt", "notes"},
                                                                   {"zelto-auth-2.0.jar", kAuth.bytes},
                                                                   {"zelto-auth.jar", "versionless auth"},
                                                                   {"fabric-api-0.92.2.jar", kFabricApi.bytes},
                                                                   {"fabric-api-folder.jar", "d"},
                                                                   {"sodium.jar", "other mod"}}));
  const Json config = read_json(home.game() / "config/orvikcore.json");
  // The auth mod is listed by a fixed id, the Fabric API by the file name it was installed under.
  // An install without a Fabric API jar lists the id alone, as the test of the two pack forms
  // shows.
  EXPECT_EQ(config["allowExtraMods"], Json::array({"orvik_auth", "fabric-api-0.92.2.jar"}));
  EXPECT_EQ(config["manifestUrl"], test::fake_settings(s.server).modDataBase + "/moddata/orvikcore-manifest.json");
  EXPECT_EQ(config["strictMods"], true);

  // The scratch folder went with success; each check cost one request.
  EXPECT_TRUE(home.scratch_dirs().empty());
  EXPECT_EQ(s.server.count(test::kReleasePath + ".sha256.txt"), 1);
  EXPECT_EQ(s.server.count(test::kInstallerPath + ".sha1"), 1);
}

// A first install, then a change, then a second install of the same manifest.
TEST(InstallBase, SecondInstallTakesTheFastPathOrRepairs) {
  // A case runs between two installs. "change" may alter the disk or the manifest, which it gets
  // by reference, and the second install then uses the result. "core_requests" counts both
  // installs together: 1 means the second did not ask for the core jar, 2 means that it did.
  struct Case {
    const char* what;
    std::function<void(const InstallHome&, Json& manifest)> change;
    bool force_clean;
    Events events;
    std::function<void(const InstallHome&, const test::InstallRun&, int core_requests)> check;
  };
  // The assertion keeps the dereference below from touching an absent answer. It leaves only this
  // lambda, so a caller goes on with its own checks after a failure.
  const auto answers_record = [](const InstallHome& home, const test::InstallRun& run, int) {
    ASSERT_TRUE(run.ok) << run.out;
    EXPECT_EQ(*run.ok, full_answer(home, "1.0"));
  };
  const Case cases[] = {
      {"nothing changed: fast path, orvikcore.json refreshed",
       [](const InstallHome& home, Json&) { fs::remove(home.game() / "config/orvikcore.json"); }, false, kPrepare,
       [&](const InstallHome& home, const test::InstallRun& run, int core_requests) {
         answers_record(home, run, core_requests);
         // The case deleted this file after the first install. Its return, with no event but the
         // first one, shows that the fast path still writes the configuration while it downloads
         // nothing.
         EXPECT_TRUE(fs::exists(home.game() / "config/orvikcore.json"));
         EXPECT_EQ(core_requests, 1);
       }},
      {"record without a loader version: fast path answers null",
       [](const InstallHome& home, Json&) {
         // Replaces the record with one holding just the version and the java path. That is enough
         // for the fast path: the folders in the answer do not come from the record, and the
         // missing loader version is answered as null instead of leading to a repair.
         test::write_bytes(home.install_dir() / "installed.json",
                           "{\"version\":\"1.0\",\"javaPath\":" + json_quote(home.installed_java().string()) + "}");
       },
       false, kPrepare,
       [](const InstallHome& home, const test::InstallRun& run, int) {
         ASSERT_TRUE(run.ok) << run.out;
         Json expected = full_answer(home, "1.0");
         expected["fabricVersion"] = nullptr;
         EXPECT_EQ(*run.ok, expected);
       }},
      {"auth jar missing: core kept, the others downloaded again",
       [](const InstallHome& home, Json&) { fs::remove(home.mods() / "zelto-auth-2.0.jar"); }, false,
       concat({kPrepare, kFabric, kCoreKept, kAuthDownload, kApiDownload, kEnd}),
       [&](const InstallHome& home, const test::InstallRun& run, int core_requests) {
         // A repair does not go file by file. One missing auth jar runs the Fabric installer again
         // and also fetches the Fabric API jar, which was intact. The Java runtime and the core
         // jar are the parts that are kept, hence no Java events and a core count that stays at 1.
         answers_record(home, run, core_requests);
         EXPECT_EQ(core_requests, 1);
         EXPECT_EQ(test::read_bytes(home.mods() / "zelto-auth-2.0.jar"), kAuth.bytes);
       }},
      {"Fabric API jar changed: its hash no longer matches",
       [](const InstallHome& home, Json&) { test::write_bytes(home.mods() / "fabric-api-0.92.2.jar", "changed"); },
       false, concat({kPrepare, kFabric, kCoreKept, kAuthDownload, kApiDownload, kEnd}),
       [](const InstallHome& home, const test::InstallRun&, int) {
         // The jar is present under the right name, so only comparing its content with the
         // manifest's "fabricSha256" can tell that it has changed.
         EXPECT_EQ(test::read_bytes(home.mods() / "fabric-api-0.92.2.jar"), kFabricApi.bytes);
       }},
      {"recorded java gone: everything again", [](const InstallHome& home, Json&) { fs::remove_all(home.java17()); },
       false, concat({kPrepare, kJava, kFabric, kCoreDownload, kAuthDownload, kApiDownload, kEnd}),
       [&](const InstallHome& home, const test::InstallRun& run, int core_requests) {
         answers_record(home, run, core_requests);
         // Two requests, one for each install. With the recorded java gone the core jar is fetched
         // again, although the one in the mods folder was untouched.
         EXPECT_EQ(core_requests, 2);
       }},
      {"forced clean: game, runtime and record go, the profile stays",
       [](const InstallHome& home, Json&) {
         // One file on either side of the line a forced clean draws: the save lies in the game
         // folder, which goes as a whole, and the profile lies directly in the install folder,
         // which is not emptied of everything.
         test::write_bytes(home.game() / "saves/world.dat", "world");
         test::write_bytes(home.install_dir() / "profile.json", "{\"mode\":\"offline\"}");
       },
       true,
       concat({{"clean 1 Limpiando instalacion anterior"},
               kPrepare,
               kJava,
               kFabric,
               kCoreDownload,
               kAuthDownload,
               kApiDownload,
               kEnd}),
       [&](const InstallHome& home, const test::InstallRun& run, int core_requests) {
         answers_record(home, run, core_requests);
         EXPECT_FALSE(fs::exists(home.game() / "saves"));
         EXPECT_EQ(test::read_bytes(home.install_dir() / "profile.json"), "{\"mode\":\"offline\"}");
       }},
      {"new pack version: runtime kept, older core jar removed",
       [](const InstallHome&, Json& manifest) { manifest["version"] = "1.1"; }, false,
       concat({kPrepare, kFabric, kCoreDownload, kAuthDownload, kApiDownload, kEnd}),
       [](const InstallHome& home, const test::InstallRun& run, int) {
         // Only "version" changed in the manifest, not the address or the hash. The new jar
         // therefore has the same bytes under a new name, and the old name is removed so that the
         // game does not find two core jars.
         ASSERT_TRUE(run.ok) << run.out;
         EXPECT_EQ(*run.ok, full_answer(home, "1.1"));
         EXPECT_FALSE(fs::exists(home.mods() / "orvikcore-1.0.jar"));
         EXPECT_EQ(test::read_bytes(home.mods() / "orvikcore-1.1.jar"), kCore.bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new home and new services for each case, so that neither files nor request counts carry
    // over. The two installs of one case share them, along with the settings, since the second has
    // to meet what the first left.
    InstallHome home;
    InstallServices s;
    Json manifest = jar_manifest(s);
    const auto settings = s.settings_file(home.path());
    const auto first = test::invoke_install(settings, test::install_args(manifest));
    // The changes and checks below mean nothing without a complete first install, so a failure
    // here ends the whole test, not just this case.
    ASSERT_TRUE(first.ok) << first.out;
    c.change(home, manifest);
    const auto second = test::invoke_install(settings, test::install_args(manifest, c.force_clean));
    EXPECT_EQ(second.events, c.events);
    c.check(home, second, s.server.count(kCore.path));
    EXPECT_TRUE(home.scratch_dirs().empty());
  }
}

// A pack archive's file name carries no version, so only the recorded version tells a new pack.
TEST(InstallBase, NewVersionOfAPackArchiveIsInstalledAgain) {
  InstallHome home;
  InstallServices s;
  s.serve({kPackPath, pack_zip()});
  const auto settings = s.settings_file(home.path());
  Json manifest{{"version", "1.0"}, {"zipUrl", s.url(kPackPath)}};
  const auto first = test::invoke_install(settings, test::install_args(manifest));
  ASSERT_TRUE(first.ok) << first.out;
  // The address and the bytes stay the same and nothing on disk is touched, so the version is the
  // one thing that differs from the first install.
  manifest["version"] = "1.1";
  const auto second = test::invoke_install(settings, test::install_args(manifest));
  ASSERT_TRUE(second.ok) << second.out;
  EXPECT_EQ(*second.ok, full_answer(home, "1.1"));
  // The event at 93 belongs to the archive form, where the files are laid over the game folder
  // after the download. There are no Java events, as the runtime of the first install is used
  // again.
  EXPECT_EQ(second.events, concat({kPrepare, kFabric, kCoreDownload, {"mod 93 Aplicando Zelto Core"}, kEnd}));
  EXPECT_EQ(read_json(home.install_dir() / "installed.json")["version"], "1.1");
  EXPECT_EQ(s.server.count(kPackPath), 2);
}

TEST(InstallBase, PackArchiveOrCoreJar) {
  // "manifest" does two things: it puts the files on the server and gives back the manifest that
  // names them. An absent "err" stands for an install that succeeds.
  struct Case {
    const char* what;
    std::function<Json(InstallServices&)> manifest;
    Events events;
    std::optional<std::string> err;
    std::function<void(const InstallHome&, const InstallServices&)> check;
  };
  const Case cases[] = {
      {"archive and jar: only the archive, laid over the game directory",
       [](InstallServices& s) {
         // Kept in a variable so that the hash below is taken from the very bytes that are served.
         // The manifest also names a jar, but its "sha256" is the archive's, because the archive
         // is the file the install picks when both are given.
         const std::string zip = pack_zip();
         s.serve({kPackPath, zip});
         s.serve(kCore);
         return Json{{"version", "1.0"},
                     {"zipUrl", s.url(kPackPath)},
                     {"jarUrl", s.url(kCore.path)},
                     {"sha256", test::sha256_hex(zip)}};
       },
       concat({kPrepare, kJava, kFabric, kCoreDownload, {"mod 93 Aplicando Zelto Core"}, kEnd}), std::nullopt,
       [](const InstallHome& home, const InstallServices& s) {
         EXPECT_EQ(read_json(home.install_dir() / "installed.json")["sourceUrl"], s.url(kPackPath));
         EXPECT_EQ(s.server.count(kCore.path), 0);
         // Files of the same names are replaced; older core jars are not removed.
         EXPECT_EQ(tree(home.mods()), (std::map<std::string, std::string>{{"orvikcore-1.0.jar", "core from the pack"},
                                                                          {"orvikcore-0.9.jar", "old"}}));
         // This entry shows that the archive is laid over the game folder as a whole and not just
         // over its mods folder.
         EXPECT_EQ(test::read_bytes(home.game() / "config/pack.txt"), "pack settings");
         EXPECT_FALSE(fs::exists(home.install_dir() / "escape.txt"));
         EXPECT_FALSE(fs::exists(home.install_dir().parent_path() / "escape.txt"));
       }},
      {"core jar alone, no hash",
       [](InstallServices& s) {
         s.serve(kCore);
         return Json{{"version", "1.0"}, {"jarUrl", s.url(kCore.path)}};
       },
       concat({kPrepare, kJava, kFabric, kCoreDownload, kEnd}), std::nullopt,
       [](const InstallHome& home, const InstallServices& s) {
         EXPECT_EQ(read_json(home.install_dir() / "installed.json")["sourceUrl"], s.url(kCore.path));
         // The older orvikcore-0.9.jar that was put there before the install is gone. That is how
         // the jar form differs from the archive form, which leaves it in place.
         EXPECT_EQ(tree(home.mods()), (std::map<std::string, std::string>{{"orvikcore-1.0.jar", kCore.bytes}}));
         EXPECT_EQ(read_json(home.game() / "config/orvikcore.json")["allowExtraMods"], Json::array({"orvik_auth"}));
       }},
      {"archive that fails while unpacking: what it unpacked goes, the archive stays in the scratch folder",
       [](InstallServices& s) {
         // The CRC of the second entry is set to a wrong value while the first entry is good, so
         // the failure comes when something has already been unpacked. That unpacking happens in
         // the scratch folder, before anything is laid over the game, which is why the mods folder
         // is found unchanged below.
         s.serve({kPackPath, test::make_zip({{.name = "mods/orvikcore-1.0.jar", .data = "core from the pack"},
                                             {.name = "config/pack.txt", .data = "pack settings", .crc = 1}})});
         return Json{{"version", "1.0"}, {"zipUrl", s.url(kPackPath)}};
       },
       concat({kPrepare, kJava, kFabric, kCoreDownload}), "Invalid checksum",
       [](const InstallHome& home, const InstallServices&) {
         const auto scratch = home.scratch_dirs();
         // Asserted, since the next lines use the first element of the list.
         ASSERT_EQ(scratch.size(), 1U);
         EXPECT_TRUE(fs::exists(scratch[0] / "pack.zip"));
         EXPECT_FALSE(fs::exists(scratch[0] / "extract"));
         EXPECT_EQ(tree(home.mods()), (std::map<std::string, std::string>{{"orvikcore-0.9.jar", "old"}}));
         EXPECT_FALSE(fs::exists(home.install_dir() / "installed.json"));
       }},
      {"neither: Java and Fabric installed first, then the failure",
       [](InstallServices&) {
         return Json{{"version", "1.0"}};
       },
       concat({kPrepare, kJava, kFabric}), "Manifest sin zipUrl o jarUrl",
       [](const InstallHome& home, const InstallServices&) {
         // A failure does not undo earlier steps: the runtime and the Fabric version stay on disk.
         // What is missing is the record, which is written only by an install that gets to its
         // end.
         EXPECT_TRUE(fs::exists(home.installed_java()));
         EXPECT_TRUE(fs::exists(home.game() / "versions/fabric-loader-0.14.21-1.20.1"));
         EXPECT_FALSE(fs::exists(home.install_dir() / "installed.json"));
         EXPECT_EQ(home.scratch_dirs().size(), 1U);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallHome home;
    InstallServices s;
    // An older core jar in all the cases. Whether it survives tells the two pack forms apart, and
    // after a failed unpacking it shows that the mods folder was not touched.
    test::make_tree(home.mods(), {{"orvikcore-0.9.jar", TreeEntry::File, "old"}});
    const auto run = test::invoke_install(s.settings_file(home.path()), test::install_args(c.manifest(s)));
    EXPECT_EQ(run.events, c.events);
    EXPECT_EQ(run.err, c.err) << run.out;
    c.check(home, s);
  }
}

// Every check of a download: the pack's files against the manifest, the runtime and the installer
// against the digests published beside them. A failed check stops the install and keeps the scratch
// folder, private, with the rejected file in it.
TEST(InstallBase, DownloadsThatFailTheirChecks) {
  // These are well-formed digests of other content. The checks thus fail on the comparison and not
  // on the form of the value, which has its own cases further down.
  const std::string other_sha256 = test::sha256_hex("something else");
  const std::string other_sha1 = test::sha1_hex("something else");
  struct Case {
    const char* what;
    // Changes the services or the manifest and gives the expected text.
    std::function<std::string(InstallServices&, Json&)> setup;
    Events events;
    const char* rejected_file;  // left in the scratch folder
    bool installer_ran;
  };
  const Events through_fabric = concat({kPrepare, kJava, kFabric});
  const Case cases[] = {
      {"core jar",
       [&](InstallServices&, Json& m) {
         m["sha256"] = other_sha256;
         return "SHA256 mismatch: expected " + other_sha256 + ", got " + test::sha256_hex(kCore.bytes);
       },
       concat({through_fabric, kCoreDownload}), "orvikcore-1.0.jar", true},
      {"pack archive",
       [&](InstallServices& s, Json& m) {
         s.serve({kPackPath, pack_zip()});
         // Adding the archive's address to a manifest that already names a jar is enough to switch
         // to the archive, so "sha256" now applies to pack.zip.
         m["zipUrl"] = s.url(kPackPath);
         // The message repeats the expected value as the manifest wrote it, here in upper case,
         // while the computed one is printed in lower case. Letter case plays no part in the
         // comparison itself, as the manifest with the core's hash in upper case shows.
         m["sha256"] = test::upper(other_sha256);
         return "SHA256 mismatch: expected " + test::upper(other_sha256) + ", got " + test::sha256_hex(pack_zip());
       },
       concat({through_fabric, kCoreDownload}), "pack.zip", true},
      {"auth jar",
       [&](InstallServices&, Json& m) {
         m["authSha256"] = other_sha256;
         return "SHA256 mismatch: expected " + other_sha256 + ", got " + test::sha256_hex(kAuth.bytes);
       },
       concat({through_fabric, kCoreDownload, kAuthDownload}), "zelto-auth.jar", true},
      {"Fabric API jar, expected value with a trailing blank",
       [&](InstallServices&, Json& m) {
         // Letter case is forgiven but a blank is not: the right digest with one blank after it
         // counts as a mismatch, and the message keeps that blank.
         const std::string padded = test::sha256_hex(kFabricApi.bytes) + " ";
         m["fabricSha256"] = padded;
         return "SHA256 mismatch: expected " + padded + ", got " + test::sha256_hex(kFabricApi.bytes);
       },
       concat({through_fabric, kCoreDownload, kAuthDownload, kApiDownload}), "fabric-api.jar", true},
      {"runtime",
       [&](InstallServices& s, Json&) {
         // The second argument is the text of the checksum file, here in the form sha256sum
         // writes: digest, two blanks, file name. The message shows that only the digest is taken
         // from it.
         s.serve_runtime(s.runtime_archive, other_sha256 + "  OpenJDK17U.tar.gz\n");
         return "SHA256 mismatch: expected " + other_sha256 + ", got " + test::sha256_hex(s.runtime_archive);
       },
       concat({kPrepare, {"java 10 Descargando Java 17", "java 50 Descargando Java 17"}}), "java17.archive", false},
      {"runtime checksum that is no digest",
       [&](InstallServices& s, Json&) {
         s.serve_runtime(s.runtime_archive, "<html>not found</html>");
         // The address in the message is that of the checksum file beside the release the runtime
         // address redirects to, not beside the runtime address itself.
         return "invalid checksum file: " + s.url(test::kReleasePath) + ".sha256.txt";
       },
       concat({kPrepare, {"java 10 Descargando Java 17", "java 50 Descargando Java 17"}}), "java17.archive", false},
      {"runtime checksum missing",
       [&](InstallServices& s, Json&) {
         // A checksum that cannot be fetched fails the install just as a wrong one does. The
         // archive was downloaded in full by then but is not unpacked without it.
         s.server.route(test::kReleasePath + ".sha256.txt", test::FakeReply::text(404, "no"));
         return "HTTP 404 Not Found (" + s.url(test::kReleasePath) + ".sha256.txt)";
       },
       concat({kPrepare, {"java 10 Descargando Java 17", "java 50 Descargando Java 17"}}), "java17.archive", false},
      {"installer",
       [&](InstallServices& s, Json&) {
         s.serve_installer(test::kInstallerJar, other_sha1);
         return "SHA1 mismatch: expected " + other_sha1 + ", got " + test::sha1_hex(test::kInstallerJar);
       },
       concat({kPrepare, kJava, kFabricStart, kInstallerDownload}), "fabric-installer-0.11.2.jar", false},
      {"installer checksum of the wrong length",
       [&](InstallServices& s, Json&) {
         // A SHA-256 digest has 64 hexadecimal digits where SHA-1 has 40. It is refused as no
         // checksum file at all, so the message differs from that of a mismatch.
         s.serve_installer(test::kInstallerJar, test::sha256_hex(test::kInstallerJar));
         return "invalid checksum file: " + s.url(test::kInstallerPath) + ".sha1";
       },
       concat({kPrepare, kJava, kFabricStart, kInstallerDownload}), "fabric-installer-0.11.2.jar", false},
      {"installer checksum larger than a checksum file",
       [&](InstallServices& s, Json&) {
         // The digest is right and only blanks follow it. It is the size, 40 + 5000 = 5040 bytes,
         // that gets the file refused.
         s.serve_installer(test::kInstallerJar, test::sha1_hex(test::kInstallerJar) + std::string(5000, ' '));
         return "invalid checksum file: " + s.url(test::kInstallerPath) + ".sha1";
       },
       concat({kPrepare, kJava, kFabricStart, kInstallerDownload}), "fabric-installer-0.11.2.jar", false},
      {"installer checksum missing",
       [&](InstallServices& s, Json&) {
         s.server.route(test::kInstallerPath + ".sha1", test::FakeReply::text(503, "busy"));
         return "HTTP 503 Service Unavailable (" + s.url(test::kInstallerPath) + ".sha1)";
       },
       concat({kPrepare, kJava, kFabricStart, kInstallerDownload}), "fabric-installer-0.11.2.jar", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallHome home;
    InstallServices s;
    Json manifest = jar_manifest(s);
    // Has to come before the install, as it changes what the server answers and what the manifest
    // says. The expected text comes from the same call because it depends on the server's address
    // and on the hashes.
    const std::string expected = c.setup(s, manifest);
    const auto run = test::invoke_install(s.settings_file(home.path()), test::install_args(manifest));
    EXPECT_EQ(run.err, expected) << run.out;
    EXPECT_EQ(run.events, c.events);
    EXPECT_FALSE(fs::exists(home.install_dir() / "installed.json"));
    const auto scratch = home.scratch_dirs();
    ASSERT_EQ(scratch.size(), 1U);
    // Only the owner may read, write or enter the folder that keeps the rejected file.
    EXPECT_EQ(test::file_mode(scratch[0]), 0700U);
    EXPECT_TRUE(fs::exists(scratch[0] / c.rejected_file));
    // A rejected runtime is never unpacked; a rejected installer never runs.
    EXPECT_EQ(fs::exists(home.java17()), std::string(c.rejected_file) != "java17.archive");
    // The arguments are left behind by the java script when it is started, so their absence proves
    // that the installer did not run. The failures of the pack's files come after the Fabric step,
    // hence true for those cases.
    EXPECT_EQ(home.installer_args().has_value(), c.installer_ran);
  }
}

TEST(InstallBase, JavaRuntimeArchives) {
  // Adds entries after a complete, working runtime. A refusal is thus due to the added entry
  // alone, and it comes when a usable java was already read from the archive.
  const auto with = [](std::vector<TarItem> extra) {
    std::vector<TarItem> items = test::runtime_tree();
    items.insert(items.end(), extra.begin(), extra.end());
    return items;
  };
  const Events installed = concat({kPrepare, kJava, kFabric, kCoreDownload, kEnd});
  // Ends before the event at 55, so these archives failed while they were being recognised or
  // unpacked. The list below includes 55 and is for archives that unpacked well but held no java.
  const Events refused = concat({kPrepare, {"java 10 Descargando Java 17", "java 50 Descargando Java 17"}});
  const Events no_java_found = concat({kPrepare, kJava});
  struct Case {
    const char* what;
    std::function<void(const InstallHome&, InstallServices&)> setup;
    std::optional<std::string> err;  // absent: installed
    Events events;
    bool java17_after;  // the runtime folder exists afterwards
  };
  const Case cases[] = {
      {"one byte", [](const InstallHome&, InstallServices& s) { s.serve_runtime("\x1f"); },
       "failed to fill whole buffer", refused, false},
      {"neither gzip nor ZIP", [](const InstallHome&, InstallServices& s) { s.serve_runtime("#!/bin/sh\n"); },
       "Formato de archivo no soportado", refused, false},
      {"cut short", [](const InstallHome&, InstallServices& s) { s.serve_runtime(s.runtime_archive.substr(0, 60)); },
       "truncated gzip input", refused, false},
      {"no java in it",
       [](const InstallHome&, InstallServices& s) {
         // The name has to match in full: javac, although executable and in a bin folder, does not
         // count as java.
         s.serve_runtime(test::make_tar({{.name = "jdk/bin/javac", .data = "x", .mode = 0755}}));
       },
       "No se encontro java despues de extraer", no_java_found, false},
      {"the only java behind links that lead outside",
       [](const InstallHome& home, InstallServices& s) {
         // A working script is placed behind the links, one of them absolute and one relative. A
         // search that went through either link would find it and the install would go on, so the
         // expected failure shows that it does not.
         test::write_bytes(home.path() / "outside/bin/java", test::java_script(InstallerEnd::Success));
         fs::permissions(home.path() / "outside/bin/java", fs::perms::owner_all);
         s.serve_runtime(test::make_tar(
             {{.name = "jdk/Home", .type = TarType::Symlink, .mode = 0777, .link = (home.path() / "outside").string()},
              {.name = "jdk/Other", .type = TarType::Symlink, .mode = 0777, .link = "../../../../../../outside"}}));
       },
       "No se encontro java despues de extraer", no_java_found, false},
      {"names that would leave the runtime folder are not written",
       [&](const InstallHome& home, InstallServices& s) {
         // The folder must exist beforehand. Otherwise a write through the link would fail for
         // lack of a target, and the missing file would prove nothing. These entries are left out
         // without failing the install, unlike the devices and FIFOs of the next cases.
         fs::create_directories(home.path() / "outside");
         s.serve_runtime(test::make_tar(with({
             {.name = "../../../../../../evil-dotdot", .data = "x"},
             {.name = (home.path() / "evil-absolute").string(), .data = "x"},
             {.name = "jdk-17.0.9+9-jre/out",
              .type = TarType::Symlink,
              .mode = 0777,
              .link = (home.path() / "outside").string()},
             {.name = "jdk-17.0.9+9-jre/out/evil-through-link", .data = "x"},
         })));
       },
       std::nullopt, installed, true},
      {"a device entry",
       [&](const InstallHome&, InstallServices& s) {
         s.serve_runtime(test::make_tar(with({{.name = "jdk-17.0.9+9-jre/Contents/Home/lib/mem",
                                               .type = TarType::CharDevice,
                                               .mode = 0666,
                                               .rdev_major = 1,
                                               .rdev_minor = 1}})));
       },
       "the archive holds an entry that is not a file, folder or link: jdk-17.0.9+9-jre/Contents/Home/lib/mem", refused,
       false},
      {"a FIFO entry",
       [&](const InstallHome&, InstallServices& s) {
         s.serve_runtime(test::make_tar(
             with({{.name = "jdk-17.0.9+9-jre/Contents/Home/lib/pipe", .type = TarType::Fifo, .mode = 0666}})));
       },
       "the archive holds an entry that is not a file, folder or link: jdk-17.0.9+9-jre/Contents/Home/lib/pipe",
       refused, false},
      {"a header with a wrong checksum in the middle",
       [&](const InstallHome&, InstallServices& s) {
         // A good entry follows the damaged header. A reader that took the damage for the end of
         // the archive would accept everything before it, java included, and the install would
         // pass.
         s.serve_runtime(test::make_tar(
             with({{.name = "damaged", .type = TarType::DamagedBlock}, {.name = "after-damage.txt", .data = "x"}})));
       },
       "Damaged tar archive", refused, false},
      {"ZIP: unpacked without execute bits, so the installer cannot start",
       [](const InstallHome&, InstallServices& s) {
         // The mode in the archive is that of a regular file with 0755, yet the unpacked java
         // cannot be executed. The search accepts it all the same, so the runtime folder stays and
         // the failure appears only when the installer is started, as the events up to 68 show.
         s.serve_runtime(test::make_zip({{.name = "jdk/bin/java",
                                          .data = test::java_script(InstallerEnd::Success),
                                          .method = 8,
                                          .unix_mode = 0100755}}));
       },
       "Permission denied (os error 13)", concat({kPrepare, kJava, kFabricStart, kInstallerDownload}), true},
      {"runtime address without a redirect: checksum beside it",
       [](const InstallHome&, InstallServices& s) {
         // Here the runtime address answers with the archive itself. The checksum is then looked
         // for at that address plus ".sha256.txt", which shows that its place follows from
         // wherever the download finally came from.
         s.server.route(test::kRuntimePath, test::FakeReply::text(200, s.runtime_archive, "application/gzip"));
         s.server.route(test::kRuntimePath + ".sha256.txt",
                        test::FakeReply::text(200, test::sha256_hex(s.runtime_archive)));
       },
       std::nullopt, installed, true},
      {"runtime folder without a java: replaced",
       [](const InstallHome& home, InstallServices&) { test::write_bytes(home.java17() / "bin/javac", "x"); },
       std::nullopt, installed, true},
      {"runtime folder with a java a few folders deep: reused",
       [](const InstallHome& home, InstallServices& s) {
         // The java lies in a/b/c and not in a bin folder, so it is found by its file name. The
         // runtime address is set to fail, which makes any attempt to download show up as an
         // error.
         test::write_bytes(home.java17() / "a/b/c/java", test::java_script(InstallerEnd::Success));
         fs::permissions(home.java17() / "a/b/c/java", fs::perms::owner_all);
         s.server.route(test::kRuntimePath, test::FakeReply::text(500, "must not be asked"));
       },
       std::nullopt, concat({kPrepare, kFabric, kCoreDownload, kEnd}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallHome home;
    InstallServices s;
    s.serve(kCore);
    c.setup(home, s);
    const auto run = test::invoke_install(s.settings_file(home.path()),
                                          test::install_args(Json{{"version", "1.0"}, {"jarUrl", s.url(kCore.path)}}));
    EXPECT_EQ(run.err, c.err) << run.out;
    EXPECT_EQ(run.events, c.events);
    EXPECT_EQ(fs::exists(home.java17()), c.java17_after);
    // The place of java differs between the cases, from the usual runtime to a/b/c/java, so this
    // checks only that the answer names a file that is there.
    if (run.ok) {
      EXPECT_TRUE(fs::exists((*run.ok)["javaPath"].get<std::string>()));
    }
    // Checked after successes and refusals alike: the folder used for unpacking must never remain,
    // nor may a name from the archives have landed outside the runtime folder.
    EXPECT_FALSE(fs::exists(home.install_dir() / "runtime/java17.unpacking"));
    for (const char* evil : {"evil-dotdot", "evil-absolute", "outside/evil-through-link"}) {
      EXPECT_FALSE(fs::exists(home.path() / evil)) << evil;
    }
  }
}

// A runtime folder an ordinary user cannot search ("bin" readable but without its search bit, so
// its `java` is listed but cannot be examined) as an archive holds it, or as an earlier install left
// it: the next install replaces it. Run as an ordinary user, since root passes every such check.
TEST(InstallBase, UnsearchableRuntimeFolderIsReplaced) {
  const std::vector<TarItem> unsearchable = {
      {.name = "jdk-17/", .type = TarType::Directory, .mode = 0755},
      {.name = "jdk-17/bin/", .type = TarType::Directory, .mode = 0655},
      {.name = "jdk-17/bin/java", .type = TarType::Symlink, .mode = 0777, .link = "/bin/sh"},
  };
  const auto left_by_earlier_install = [](const InstallHome& home) {
    test::make_tree(home.java17(), {{"jdk-17/bin/java", TreeEntry::Link, "/bin/sh"}});
    // The mode is set last, because without the search bit an ordinary user could not create the
    // link inside. 0655 gives the owner read and write but no search, and the owner's bits are the
    // ones that count for the owner, even though group and others may enter.
    fs::permissions(home.java17() / "jdk-17/bin", static_cast<fs::perms>(0655));
  };
  const auto install = [](const InstallHome& home, const InstallServices& s, bool force_clean) {
    // The test may have created these files as another user. They have to belong to the ordinary
    // user before the install starts, or it would fail on ownership and not on the modes under
    // test.
    const auto given = give_to_unprivileged(home.path());
    // Reported with ADD_FAILURE, as the fatal assertions of GoogleTest work only in functions that
    // return nothing and this lambda returns the run.
    if (!given.ok()) ADD_FAILURE() << given.error();
    const auto run = test::invoke_install_unprivileged(
        s.settings_file(home.path()),
        test::install_args(Json{{"version", "1.0"}, {"jarUrl", s.url(kCore.path)}}, force_clean));
    if (!run.ok()) ADD_FAILURE() << "could not install as an ordinary user: " << run.error();
    return run.ok() ? *run : test::InstallRun{};
  };
  const Events installed = concat({kPrepare, kJava, kFabric, kCoreDownload, kEnd});
  struct Case {
    const char* what;
    std::function<void(const InstallHome&, InstallServices&)> before;
    bool force_clean;
    Events events;
  };
  const Case cases[] = {
      {"archive with it: refused, then a good archive installs",
       [&](const InstallHome& home, InstallServices& s) {
         // Set aside so that the second install can be served the original archive again.
         const std::string good = s.runtime_archive;
         s.serve_runtime(test::make_tar(unsearchable));
         const auto first = install(home, s, false);
         EXPECT_EQ(first.err, "No se encontro java despues de extraer") << first.out;
         EXPECT_EQ(first.events, concat({kPrepare, kJava}));
         // The refused runtime was removed although its bin folder cannot be searched, so the next
         // install starts from an empty folder.
         EXPECT_TRUE(fs::is_empty(home.install_dir() / "runtime"));
         s.serve_runtime(good);
       },
       false, installed},
      {"left by an earlier install", [&](const InstallHome& home, InstallServices&) { left_by_earlier_install(home); },
       false, installed},
      {"left by an earlier install, with a game folder that cannot be written: forced clean",
       [&](const InstallHome& home, InstallServices&) {
         left_by_earlier_install(home);
         test::write_bytes(home.game() / "saves/world/level.dat", "world");
         // 0500 lets the owner list and enter the folder but not remove what is in it. The clean
         // has to restore the write bit before it can delete level.dat. The mode is set after the
         // file is written for the same reason.
         fs::permissions(home.game() / "saves/world", static_cast<fs::perms>(0500));
       },
       true, concat({{"clean 1 Limpiando instalacion anterior"}, installed})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallHome home;
    InstallServices s;
    s.serve(kCore);
    c.before(home, s);
    const auto run = install(home, s, c.force_clean);
    EXPECT_TRUE(run.ok) << run.out;
    if (run.ok) {
      EXPECT_EQ((*run.ok)["javaPath"], home.installed_java().string());
    }
    EXPECT_EQ(run.events, c.events);
    // symlink_status looks at the entry itself and does not follow links. The name is that of the
    // unusable tree; the good archive unpacks under jdk-17.0.9+9-jre, so this one must be gone and
    // not merely have company.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.java17() / "jdk-17")));
    EXPECT_FALSE(fs::exists(home.game() / "saves"));
    std::set<std::string> in_runtime;
    for (const auto& e : fs::directory_iterator(home.install_dir() / "runtime")) {
      in_runtime.insert(e.path().filename().string());
    }
    // Nothing but java17 may be here: neither the folder used for unpacking nor an old runtime
    // moved aside.
    EXPECT_EQ(in_runtime, std::set<std::string>{"java17"});
  }
}

TEST(InstallBase, FabricStepFailures) {
  struct Case {
    const char* what;
    std::function<void(InstallServices&)> setup;
    std::string err;
    Events fabric_events;  // after the Java events
  };
  const auto loaders = [](const std::string& body) {
    // The body is captured by value, since the returned function runs after the call that made it
    // has ended and a reference would then point to nothing.
    return [body](InstallServices& s) { s.server.route(test::kLoaderListPath, test::FakeReply::json(200, body)); };
  };
  const auto installers = [](const std::string& body) {
    return [body](InstallServices& s) { s.server.route(test::kInstallerListPath, test::FakeReply::json(200, body)); };
  };
  const auto runtime_with = [](InstallerEnd end) {
    // The java in the runtime is a script, so how the installer ends is decided by the archive
    // that is served. The download of the installer itself goes well in these cases.
    return [end](InstallServices& s) { s.serve_runtime(test::make_tar(test::runtime_tree(end))); };
  };
  // Versions from the lists become parts of paths, as in fabric-loader-0.14.21-1.20.1 and
  // fabric-installer-0.11.2.jar. A value such as "../0.14", ".." or "a/b" is therefore treated
  // like a missing one, and so is a value of the wrong type.
  const Case cases[] = {
      {"empty loader list", loaders("[]"), "No loader version", kFabricStart},
      {"loader list that is no list", loaders(R"({"loader":{"version":"0.14.21"}})"), "No loader version",
       kFabricStart},
      {"loader version a number", loaders(R"([{"loader":{"version":14}}])"), "No loader version", kFabricStart},
      {"loader version that leaves its folder", loaders(R"([{"loader":{"version":"../0.14"}}])"), "No loader version",
       kFabricStart},
      {"loader version dot-dot", loaders(R"([{"loader":{"version":".."}}])"), "No loader version", kFabricStart},
      {"loader list failing",
       [](InstallServices& s) { s.server.route(test::kLoaderListPath, test::FakeReply::text(500, "oops")); },
       "HTTP 500 Internal Server Error", kFabricStart},
      {"empty installer list", installers("[]"), "No installer version", kFabricStart},
      {"installer version empty", installers(R"([{"version":"","url":"x"}])"), "No installer version", kFabricStart},
      {"installer version with a slash", installers(R"([{"version":"a/b","url":"x"}])"), "No installer version",
       kFabricStart},
      {"installer without url", installers(R"([{"version":"0.11.2"}])"), "No installer url", kFabricStart},
      {"installer exits with status 1", runtime_with(InstallerEnd::ExitOne), "Fabric installer fallo",
       concat({kFabricStart, kInstallerDownload})},
      {"installer killed by a signal", runtime_with(InstallerEnd::Killed), "Fabric installer fallo",
       concat({kFabricStart, kInstallerDownload})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallHome home;
    InstallServices s;
    Json manifest = jar_manifest(s);
    c.setup(s);
    const auto run = test::invoke_install(s.settings_file(home.path()), test::install_args(manifest));
    EXPECT_EQ(run.err, c.err) << run.out;
    EXPECT_EQ(run.events, concat({kPrepare, kJava, c.fabric_events}));
    // The pack is not asked for until Fabric is installed, so a failure in this step costs no mod
    // download.
    EXPECT_EQ(s.server.count(kCore.path), 0);
    EXPECT_FALSE(fs::exists(home.install_dir() / "installed.json"));
  }
}

// The manifest's versions are part of the jars' file names: a name that would not stay one file in
// the mods folder is refused before its jar is fetched.
TEST(InstallBase, JarNamesThatWouldLeaveTheModsFolder) {
  // Built by count, because a string made from a literal would end at its first NUL. The message
  // is expected to carry the NUL and what follows it, so the name is not cut short on the way.
  const std::string nul(1, '\0');
  const struct {
    const char* key;
    std::string value;
    std::string err;
    const ModFile* jar;
  } cases[] = {
      {"version", "1.0/../../../../escape", "invalid file name: orvikcore-1.0/../../../../escape.jar", &kCore},
      {"authVersion", "2.0/../../x", "invalid file name: zelto-auth-2.0/../../x.jar", &kAuth},
      {"fabricVersion", "0.92" + nul + "/x", "invalid file name: fabric-api-0.92" + nul + "/x.jar", &kFabricApi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    InstallHome home;
    InstallServices s;
    Json manifest = jar_manifest(s);
    manifest[c.key] = c.value;
    // Folders that a name with ".." would pass through.
    fs::create_directories(home.mods() / "orvikcore-1.0");
    fs::create_directories(home.mods() / "zelto-auth-2.0");
    const auto run = test::invoke_install(s.settings_file(home.path()), test::install_args(manifest));
    EXPECT_EQ(run.err, c.err) << run.out;
    EXPECT_EQ(s.server.count(c.jar->path), 0);
    // Where the names would lead: from mods, "orvikcore-1.0/.." is back in mods, and three more
    // steps up pass the game folder and the install folder to the folder above. For the auth jar,
    // "zelto-auth-2.0/../../x" ends in the game folder as x.jar.
    EXPECT_FALSE(fs::exists(home.install_dir().parent_path() / "escape.jar"));
    EXPECT_FALSE(fs::exists(home.game() / "x.jar"));
  }
}

// A folder named like the new core jar: the older jars are gone by the time the copy fails.
TEST(InstallBase, FailedCopyLeavesNoCoreJar) {
  InstallHome home;
  InstallServices s;
  const Json manifest = jar_manifest(s);
  // An entry with a path makes orvikcore-1.0.jar a folder with a file in it. It has the name of
  // the new jar but is no file, so the removal of older jars passes it by and the copy then meets
  // it.
  test::make_tree(home.mods(),
                  {{"orvikcore-0.9.jar", TreeEntry::File, "old"}, {"orvikcore-1.0.jar/inside", TreeEntry::File, "x"}});
  const auto run = test::invoke_install(s.settings_file(home.path()), test::install_args(manifest));
  EXPECT_EQ(run.err, "Is a directory (os error 21)") << run.out;
  EXPECT_EQ(tree(home.mods()),
            (std::map<std::string, std::string>{{"orvikcore-1.0.jar", "d"}, {"orvikcore-1.0.jar/inside", "x"}}));
  EXPECT_FALSE(fs::exists(home.install_dir() / "installed.json"));
}

TEST(InstallBase, MalformedArgumentsAreRejectedBeforeAnything) {
  // The opening shared by the errors about the manifest. Those about "forceClean" name that
  // argument instead and are written out in full.
  const std::string prefix = "invalid args `manifest` for command `install_base`: ";
  // The manifest may also come as an array of its 10 fields in order, which are the nine keys of
  // jar_manifest plus zipUrl. The two array cases hold 9 and 11 elements, one on either side of
  // that length, and each has its own message.
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {R"({"manifest":{"version":null},"forceClean":false})", prefix + "invalid type: null, expected a string"},
      {R"({"manifest":{},"forceClean":false})", prefix + "missing field `version`"},
      {R"({"manifest":{"version":"1","authJarUrl":true},"forceClean":false})",
       prefix + "invalid type: boolean `true`, expected a string"},
      {R"({"manifest":["1",null,null,null,null,null,null,null,null],"forceClean":false})",
       prefix + "invalid length 9, expected struct PackManifest with 10 elements"},
      {R"({"manifest":["1",null,null,null,null,null,null,null,null,null,null],"forceClean":false})",
       prefix + "invalid length 11, expected fewer elements in array"},
      {R"({"manifest":"1.0","forceClean":false})",
       prefix + "invalid type: string \"1.0\", expected struct PackManifest"},
      {R"({"forceClean":true})", prefix + "command install_base missing required key manifest"},
      {R"({"manifest":{"version":"1"}})",
       "invalid args `forceClean` for command `install_base`: command install_base missing required key forceClean"},
      {R"({"manifest":{"version":"1"},"forceClean":"true"})",
       "invalid args `forceClean` for command `install_base`: invalid type: string \"true\", expected a boolean"},
  };
  // Shared by all the cases, unlike in the other tests. The two checks after the loop then cover
  // them together: none may create the install folder or send a request.
  InstallHome home;
  InstallServices s;
  const auto settings = s.settings_file(home.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // The arguments go in as raw text, since the helper that builds them elsewhere always gives
    // both keys.
    const auto run = test::invoke_install(settings, c.args);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(run.events.empty());
  }
  EXPECT_FALSE(fs::exists(home.install_dir()));
  EXPECT_TRUE(s.server.requests().empty());
}

}  // namespace
}  // namespace zl

// launch_game end to end through zelto-invoke: local services, the real version files, a recording
// script as the game. These launches share the machine's fixed JNA folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "launch/arguments/redact.h"
#include "launch/game/launch_log.h"
#include "launch/game/output_pump.h"
#include "launch_services.h"
#include "support/mount_namespace.h"
#include "support/temp_dir.h"

namespace zl {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

std::string shown(const Lines& lines) {
  std::string out;
  for (const auto& l : lines) out += l.substr(0, 300) + "\n";
  return out;
}

// Everything before the main class, and everything after it.
struct SplitArgs {
  Lines jvm;
  Lines game;
};
SplitArgs split_at_main_class(const Lines& args) {
  const auto main = std::find(args.begin(), args.end(), test::kFabricMainClass);
  if (main == args.end()) return {};
  return {Lines(args.begin(), main), Lines(main + 1, args.end())};
}

std::string after(const Lines& args, const std::string& flag) {
  const auto it = std::find(args.begin(), args.end(), flag);
  return it == args.end() || it + 1 == args.end() ? "(none)" : *(it + 1);
}

std::string exit_line(int code) { return "exit: Minecraft cerrado (code " + std::to_string(code) + ")"; }

Lines launch_outline(const std::string& log, const Lines& tail) {
  Lines out = {"start: Preparando inicio",
               "profile: Cargando perfil",
               "version: Verificando Minecraft base",
               "libraries: Verificando librerias",
               "launch: Lanzando Minecraft y preparando entrada al servidor",
               "launch: Lanzando Minecraft (log: " + log + ")",
               "launch: Proceso de Minecraft iniciado",
               "ok: null"};
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Launches an installed game that exits by itself and waits for its exit event.
Lines launch_and_wait_for_exit(test::LaunchServices& s, int code, std::string* log) {
  test::Invocation run(s.invoke_args(60000, {"launch_game", "{}"}));
  EXPECT_TRUE(run.read_until(test::line_is(exit_line(code)), 120s)) << shown(run.lines());
  *log = test::announced_log(run.lines());
  return run.lines();
}

TEST(LaunchGame, FirstLaunchFetchesWhatIsMissingAndCloseGameEndsTheGame) {
  test::LaunchServices s;
  s.write_premium_profile();
  s.set_game(test::kGamePrintsAndWaits);
  test::Invocation run(s.invoke_args(15000, {"launch_game", "{}", "--", "close_game", "{}"}));
  ASSERT_TRUE(run.read_until(test::line_is(exit_line(-1)), 120s)) << shown(run.lines());
  // close_game answers once its kill has run; the exit waiter may report the end before that.
  ASSERT_TRUE(run.read_until(test::line_is("ok: true"), 60s)) << shown(run.lines());
  const std::string log = test::announced_log(run.lines());
  Lines events = test::outline(run.lines());
  if (events.size() >= 2 && events.back() == "ok: true") std::swap(events[events.size() - 2], events.back());
  EXPECT_EQ(events, launch_outline(log, {"running: Minecraft abierto", "ok: true", exit_line(-1)}))
      << shown(run.lines());

  // The file steps' counted events fall inside their stages.
  const Lines all = [&] {
    Lines out;
    for (const auto& l : run.lines()) out.push_back(test::summary(l));
    return out;
  }();
  const auto at = [&](const std::string& s) { return std::find(all.begin(), all.end(), s) - all.begin(); };
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].rfind("assets: ", 0) == 0) {
      EXPECT_GT(static_cast<long>(i), at("version: Verificando Minecraft base"));
      EXPECT_LT(static_cast<long>(i), at("libraries: Verificando librerias"));
    }
    if (all[i].rfind("libraries: Verificando librerias ", 0) == 0) {
      EXPECT_GT(static_cast<long>(i), at("libraries: Verificando librerias"));
      EXPECT_LT(static_cast<long>(i), at("launch: Lanzando Minecraft y preparando entrada al servidor"));
    }
  }

  for (const auto& path : s.fetched_paths()) EXPECT_EQ(s.server().count(path), 1) << path;
  for (const auto& path : s.refused_paths()) EXPECT_EQ(s.server().count(path), 0) << path;
  EXPECT_EQ(s.server().requests().size(), s.fetched_paths().size());

  // The game's command line, as it received it.
  const Lines args = s.recorded_args();
  const SplitArgs split = split_at_main_class(args);
  ASSERT_FALSE(split.jvm.empty()) << shown(args);
  EXPECT_EQ(split.jvm.front(), "-XstartOnFirstThread");
  EXPECT_EQ(after(split.game, "--username"), "Ana María");
  EXPECT_EQ(after(split.game, "--accessToken"), s.premium_token());
  EXPECT_EQ(after(split.game, "--userType"), "msa");
  EXPECT_EQ(after(split.game, "--gameDir"), s.layout().game_dir().string());
  EXPECT_NE(std::find(split.jvm.begin(), split.jvm.end(), "-Dzelto.session=" + s.premium_token()), split.jvm.end());
  EXPECT_EQ(s.recorded("cwd"), s.layout().game_dir().string());
  EXPECT_EQ(s.recorded("stdin"), "/dev/null");

  // The log, line by line: the token is in neither list.
  const Lines lines = test::LaunchServices::log_lines(log, 7);
  ASSERT_EQ(lines.size(), 7U) << shown(lines);
  Lines jvm_shown = split.jvm;
  std::replace(jvm_shown.begin(), jvm_shown.end(), "-Dzelto.session=" + s.premium_token(),
               std::string("-Dzelto.session=<redacted>"));
  Lines game_shown = split.game;
  std::replace(game_shown.begin(), game_shown.end(), s.premium_token(), std::string("<redacted>"));
  EXPECT_EQ(lines[0], "Zelto Launcher: launch log");
  EXPECT_EQ(lines[1], "Java: " + s.java().string());
  EXPECT_EQ(lines[2], std::string("Main: ") + test::kFabricMainClass);
  EXPECT_EQ(lines[3], "JVM args: " + log_list(jvm_shown));
  EXPECT_EQ(lines[4], "Game args: " + log_list(game_shown));
  EXPECT_EQ((std::set<std::string>{lines[5], lines[6]}),
            (std::set<std::string>{"[stdout] game out", "[stderr] game err"}));
  for (const auto& line : lines) EXPECT_EQ(line.find(s.premium_token()), std::string::npos) << line;

  for (const auto& name : s.native_files())
    EXPECT_TRUE(std::filesystem::exists(s.layout().natives_dir() / name)) << name;
  EXPECT_EQ(test::content_of(Layout::jna_dir() / "libjnidispatch.jnilib"), "x86-64 dispatch");
}

TEST(LaunchGame, SecondLaunchFindsEverythingInPlaceAndAShortGameIsNeverRunning) {
  test::LaunchServices s;
  std::string first_log;
  launch_and_wait_for_exit(s, 0, &first_log);
  const std::size_t requests = s.server().requests().size();

  // Leftovers of the last launch go, but a link in the natives folder is not followed.
  const auto natives = s.layout().natives_dir();
  test::write_bytes(natives / "leftover.dylib", "old");
  test::write_bytes(natives / "old/inner.dylib", "old");
  test::write_bytes(s.home() / "keep/kept.txt", "kept");
  std::filesystem::create_directory_symlink(s.home() / "keep", natives / "link");

  s.set_game("exit 3\n");
  test::Invocation run(s.invoke_args(8000, {"launch_game", "{}"}));
  ASSERT_TRUE(run.read_to_end(60s)) << shown(run.lines());
  const std::string log = test::announced_log(run.lines());
  // A game that exits at once may be reported before the command answers.
  Lines events = test::outline(run.lines());
  if (events.size() >= 2 && events.back() == "ok: null") std::swap(events[events.size() - 2], events.back());
  EXPECT_EQ(events, launch_outline(log, {exit_line(3)})) << shown(run.lines());
  EXPECT_EQ(s.server().requests().size(), requests);
  EXPECT_EQ(test::LaunchServices::log_lines(log, 5).size(), 5U);  // the game printed nothing

  EXPECT_FALSE(std::filesystem::exists(natives / "leftover.dylib"));
  EXPECT_FALSE(std::filesystem::exists(natives / "old"));
  EXPECT_FALSE(std::filesystem::exists(natives / "link"));
  EXPECT_EQ(test::content_of(s.home() / "keep/kept.txt"), "kept");
  for (const auto& name : s.native_files()) EXPECT_TRUE(std::filesystem::exists(natives / name)) << name;

  // Offline: the default profile's name, its offline UUID and no token.
  const SplitArgs split = split_at_main_class(s.recorded_args());
  EXPECT_EQ(after(split.game, "--username"), "Perfil");
  EXPECT_EQ(after(split.game, "--accessToken"), "0");
  EXPECT_EQ(after(split.game, "--userType"), "legacy");
}

// A link in the natives folder's place goes as a link, never followed: what it leads to stays as it
// was, and the natives are unpacked into a folder of the launch's own.
TEST(LaunchGame, NativesFolderThatIsALinkIsReplacedByOneOfItsOwn) {
  test::LaunchServices s;
  std::string log;
  launch_and_wait_for_exit(s, 0, &log);
  const auto natives = s.layout().natives_dir();
  const auto outside = s.home() / "outside";
  test::write_bytes(outside / "f", "kept");
  test::write_bytes(outside / "sub/file", "kept");
  std::filesystem::permissions(outside, static_cast<std::filesystem::perms>(0555));
  std::filesystem::remove_all(natives);
  std::filesystem::create_directory_symlink(outside, natives);

  launch_and_wait_for_exit(s, 0, &log);
  EXPECT_EQ(test::content_of(outside / "f"), "kept");
  EXPECT_EQ(test::content_of(outside / "sub/file"), "kept");
  EXPECT_EQ(test::file_mode(outside), 0555U);
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(natives)));
  for (const auto& name : s.native_files()) {
    EXPECT_TRUE(std::filesystem::exists(natives / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(outside / name)) << name;
  }
}

// Launches once `mount` has made its mounts in a mount namespace of its own, and answers what the
// natives folder then holds (a folder's entries as "name/entry"): nothing when this system allows no
// such namespace. `mount` answers 0, or a code of its own that fails the test, which `codes` explains
// beside 3, a launch that did not end.
std::optional<std::set<std::string>> natives_after_launch_in_own_mounts(const test::LaunchServices& s,
                                                                        const std::function<int()>& mount,
                                                                        const char* codes) {
  const auto natives = s.layout().natives_dir();
  const auto seen_file = s.home() / "natives-seen";
  const auto code = test::run_with_own_mounts([&] {
    if (const int made = mount(); made != 0) return made;
    test::Invocation run(s.invoke_args(60000, {"launch_game", "{}"}));
    if (!run.read_until(test::line_is(exit_line(0)), 120s)) return 3;
    std::ofstream seen(seen_file);
    for (const auto& e : std::filesystem::recursive_directory_iterator(natives)) {
      seen << e.path().lexically_relative(natives).string() << '\n';
    }
    return 0;
  });
  if (!code) return std::nullopt;
  EXPECT_EQ(code, 0) << codes << ", 3: the launch did not end";
  std::set<std::string> seen;
  std::istringstream in(test::content_of(seen_file));
  for (std::string line; std::getline(in, line);) seen.insert(line);
  return seen;
}

// On an overlay whose layers lie on two file systems (the disk below, a tmpfs above, as a live
// system's root is), files show their layer's device rather than their folder's: the natives
// folder is emptied all the same, and holds only this launch's natives.
TEST(LaunchGame, NativesFolderOnAnOverlayIsEmptied) {
  test::LaunchServices s;
  std::string log;
  launch_and_wait_for_exit(s, 0, &log);
  const auto natives = s.layout().natives_dir();
  test::write_bytes(natives / "libold.so", "old");
  test::write_bytes(natives / "old/libold.so", "old");
  const auto upper = s.home() / "overlay-upper";
  std::filesystem::create_directories(upper);
  const auto seen = natives_after_launch_in_own_mounts(
      s, [&] { return test::overlay_on_two_file_systems(s.layout().install_dir, upper) ? 0 : 2; },
      "2: no overlay could be made");
  if (!seen) GTEST_SKIP() << "this system allows no mount namespace of its own";
  EXPECT_EQ(*seen, std::set<std::string>(s.native_files().begin(), s.native_files().end()));
}

// A btrfs subvolume in the natives folder is a file system of its own there: it is left whole, and
// all else is replaced by this launch's natives.
TEST(LaunchGame, NativesFolderKeepsABtrfsSubvolume) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can mount a file system image";
  test::LaunchServices s;
  std::string log;
  launch_and_wait_for_exit(s, 0, &log);
  const auto natives = s.layout().natives_dir();
  const auto seen = natives_after_launch_in_own_mounts(
      s,
      [&] {
        if (!test::btrfs_at(natives, s.home() / "btrfs.img")) return 2;
        if (!test::make_subvolume(natives / "sub")) return 4;
        test::write_bytes(natives / "sub/kept", "kept");
        test::write_bytes(natives / "libold.so", "old");
        return 0;
      },
      "2: no btrfs on a loop device, 4: no subvolume");
  if (!seen) GTEST_SKIP() << "this system allows no mount namespace of its own";
  std::set<std::string> expected(s.native_files().begin(), s.native_files().end());
  expected.insert("sub");
  expected.insert("sub/kept");
  EXPECT_EQ(*seen, expected);
}

TEST(LaunchGame, ExitCodesAndOutputInTheLog) {
  test::LaunchServices s;
  std::string log;
  launch_and_wait_for_exit(s, 0, &log);
  const std::string megabyte_of_a(kMaxOutputLineBytes, 'a');
  struct Case {
    std::string game;
    int code;
    Lines output;  // the log's lines after the header, in order
  };
  const Case cases[] = {
      {"kill -KILL $$\n", -1, {}},
      {"kill -TERM $$\n", -1, {}},
      {"printf 'ok1\\n\\377\\376 bad\\nok2\\n'\nexit 4\n", 4, {"[stdout] ok1", "[stdout] ok2"}},
      {"head -c 3000000 /dev/zero | tr '\\0' a\necho\necho after\n",
       0,
       {"[stdout] " + megabyte_of_a, "[stdout] after"}},
      {"printf 'e1\\r\\ne2' >&2\n", 0, {"[stderr] e1", "[stderr] e2"}},
  };
  for (const auto& c : cases) {
    s.set_game(c.game);
    test::Invocation run(s.invoke_args(60000, {"launch_game", "{}"}));
    ASSERT_TRUE(run.read_until(test::line_is(exit_line(c.code)), 120s)) << c.game << shown(run.lines());
    const Lines lines = test::LaunchServices::log_lines(test::announced_log(run.lines()), 5 + c.output.size());
    ASSERT_GE(lines.size(), 5U) << c.game;
    EXPECT_EQ(Lines(lines.begin() + 5, lines.end()), c.output) << c.game;
  }
}

TEST(LaunchGame, JavaThatCannotBeExecuted) {
  test::LaunchServices s;
  ::chmod(s.java().c_str(), 0644);
  test::Invocation run(s.invoke_args(0, {"launch_game", "{}", "--", "close_game", "{}"}));
  ASSERT_TRUE(run.read_to_end(120s)) << shown(run.lines());
  const std::string log = test::announced_log(run.lines());
  Lines expected = launch_outline(log, {});
  expected.resize(expected.size() - 2);
  expected.push_back("err: Permission denied (os error 13)");
  expected.push_back("ok: false");  // no game was recorded
  EXPECT_EQ(test::outline(run.lines()), expected) << shown(run.lines());
  EXPECT_EQ(test::LaunchServices::log_lines(log, 5, 0s).size(), 5U);
}

TEST(LaunchGame, BrokenInstallationsFailBeforeAnyRequest) {
  test::LaunchServices s;
  const std::string java = json_quote(s.java().string());
  struct Case {
    const char* what;
    std::string installed;  // installed.json's text; empty: no file
    bool fabric_folder;
    Lines outline;
  };
  const Lines at_start = {"start: Preparando inicio"};
  const Lines at_profile = {"start: Preparando inicio", "profile: Cargando perfil"};
  const auto with = [](Lines l, const std::string& tail) {
    l.push_back(tail);
    return l;
  };
  const Case cases[] = {
      {"no installed.json", "", true, with(at_start, "err: Zelto no esta instalado")},
      {"cut short", "{\"javaPath\":" + java, true, with(at_start, "err: Zelto no esta instalado")},
      {"wrong type", "{\"version\":1,\"javaPath\":" + java + ",\"fabricVersion\":\"0.14.21\"}", true,
       with(at_start, "err: Zelto no esta instalado")},
      {"no Java", "{\"fabricVersion\":\"0.14.21\"}", true, with(at_start, "err: Java no esta instalado")},
      {"Java gone", "{\"javaPath\":\"/nonexistent/java\",\"fabricVersion\":\"0.14.21\"}", true,
       with(at_start, "err: Java no encontrado")},
      {"no loader", "{\"javaPath\":" + java + "}", true, with(at_start, "err: Fabric no esta instalado")},
      {"no Fabric folder", "{\"javaPath\":" + java + ",\"fabricVersion\":\"0.14.21\"}", false,
       with(at_profile, "err: No se encontro la version de Fabric")},
      {"loader climbing out", "{\"javaPath\":" + java + ",\"fabricVersion\":\"../../x\"}", true,
       with(at_profile, "err: No se encontro la version de Fabric")},
  };
  const auto fabric_dir = s.layout().version_dir(test::kFabricVersionId);
  const auto stash = s.home() / "fabric-stash";
  for (const auto& c : cases) {
    std::filesystem::remove(s.layout().installed_json());
    if (!c.installed.empty()) test::write_bytes(s.layout().installed_json(), c.installed);
    if (!c.fabric_folder) std::filesystem::rename(fabric_dir, stash);
    test::Invocation run(s.invoke_args(0, {"launch_game", "{}"}));
    ASSERT_TRUE(run.read_to_end(60s)) << c.what;
    EXPECT_EQ(test::outline(run.lines()), c.outline) << c.what << "\n" << shown(run.lines());
    if (!c.fabric_folder) std::filesystem::rename(stash, fabric_dir);
  }
  EXPECT_TRUE(s.server().requests().empty());
  EXPECT_FALSE(std::filesystem::exists(s.layout().logs_dir()));
}

}  // namespace
}  // namespace zl

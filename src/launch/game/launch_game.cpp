#include "launch/game/launch_game.h"

#include <fcntl.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/events.h"
#include "app/install_state.h"
#include "app/layout.h"
#include "app/profile.h"
#include "core/clock.h"
#include "core/files/fs.h"
#include "core/files/remove_tree.h"
#include "core/json/lookup.h"
#include "core/system/process.h"
#include "launch/arguments/jvm_flags.h"
#include "launch/arguments/placeholders.h"
#include "launch/arguments/redact.h"
#include "launch/arguments/templates.h"
#include "launch/assets.h"
#include "launch/game/game_watch.h"
#include "launch/game/launch_log.h"
#include "launch/game/output_pump.h"
#include "launch/game/player_identity.h"
#include "launch/libraries.h"
#include "launch/running_game.h"
#include "launch/version_document.h"
#include "launch/version_files.h"

namespace zl {
namespace {

// The parent of a Fabric version that does not name one.
constexpr const char* kDefaultParentVersion = "1.20.1";

struct Installed {
  std::string java_path;
  std::string loader_version;
};

Result<Installed> read_installed(const Layout& layout) {
  const auto stored = read_install_state(layout);
  if (!stored) return fail("Zelto no esta instalado");
  if (!stored->javaPath) return fail("Java no esta instalado");
  if (!entry_exists(*stored->javaPath)) return fail("Java no encontrado");
  if (!stored->fabricVersion) return fail("Fabric no esta instalado");
  return Installed{*stored->javaPath, *stored->fabricVersion};
}

struct CommandLine {
  std::vector<std::string> jvm;
  std::string main_class;
  std::vector<std::string> game;
};

Result<CommandLine> build_command_line(const Settings& settings, const LaunchValues& gathered,
                                       const std::vector<std::filesystem::path>& jars,
                                       const std::filesystem::path& client_jar, const VersionDocument& vanilla,
                                       const VersionDocument& fabric) {
  LaunchValues values = gathered;
  values.classpath = build_classpath(jars, client_jar);
  CommandLine line;
  ZL_TRY(line.main_class, choose_main_class(vanilla, fabric));
  const PlaceholderMap placeholders = build_placeholder_map(values, vanilla);
  line.jvm = collect_arguments_chain(vanilla, fabric, "jvm");
  line.game = collect_arguments_chain(vanilla, fabric, "game");
  finish_jvm_arguments(line.jvm, settings.communityDomain, Layout::jna_dir().native());
  for (auto& a : line.jvm) a = fill_placeholders(a, placeholders);
  for (auto& a : line.game) a = fill_placeholders(a, placeholders);
  return line;
}

// Creates (truncating) the log, writes its first line, announces it, then the other four.
Result<std::filesystem::path> write_launch_log(AppHandle& app, const Layout& layout, const std::string& java_path,
                                               const CommandLine& line, const std::string& access_token) {
  ZL_TRY_VOID(create_dir_all(layout.logs_dir()));
  ZL_TRY(const std::uint64_t seconds, unix_seconds_now());
  const std::filesystem::path path = layout.launch_log(seconds);
  ZL_TRY(Fd log, open_fd(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  // The version files' JVM templates may name the token too: neither list reaches the log with it.
  const std::vector<std::string> secrets = {access_token};
  const auto header = launch_log_header(java_path, line.main_class, redact_arguments(line.jvm, secrets),
                                        redact_arguments(line.game, secrets));
  ZL_TRY_VOID(write_all(log.get(), header[0]));
  emit_launch_progress(app, "launch", "Lanzando Minecraft (log: " + path_text(path) + ")");
  for (std::size_t i = 1; i < header.size(); ++i) ZL_TRY_VOID(write_all(log.get(), header[i]));
  return path;
}

// The followers of a started game outlive the command; an exception must not end the launcher.
template <class F>
void start_detached(F body) {
  std::thread([body = std::move(body)]() mutable {
    try {
      body();
    } catch (...) {
    }
  }).detach();
}

}  // namespace

Result<void> launch_game_blocking(const std::shared_ptr<AppHandle>& app, const Result<Layout>& resolved) {
  emit_launch_progress(*app, "start", "Preparando inicio");
  ZL_TRY(const Layout layout, resolved);
  ZL_TRY(const Installed installed, read_installed(layout));

  emit_launch_progress(*app, "profile", "Cargando perfil");
  ZL_TRY_VOID(create_dir_all(layout.game_dir()));
  const PlayerIdentity player = player_identity(read_profile(layout).value_or(default_profile()));

  ZL_TRY(const std::string fabric_id, resolve_fabric_version_id(layout, installed.loader_version));
  // The value trees live as long as the launch: freeing them this early hands the heap's top back
  // to the system, and the library step then pays again for those pages (measured: a few ms).
  ZL_TRY(const Json fabric_file, read_version_json(layout, fabric_id));
  const VersionDocument fabric = read_version_document(fabric_file);
  const std::string parent_id = fabric.inherits_from.value_or(kDefaultParentVersion);

  emit_launch_progress(*app, "version", "Verificando Minecraft base");
  ZL_TRY(const Json vanilla_file, ensure_version(app->settings(), layout, parent_id));
  const VersionDocument vanilla = read_version_document(vanilla_file);
  ZL_TRY_VOID(ensure_assets(*app, layout, vanilla));

  emit_launch_progress(*app, "libraries", "Verificando librerias");
  const std::vector<LibraryEntry> entries = collect_libraries(vanilla, fabric);
  // Emptied first: a link in its place goes, and the folder made then is the launch's own.
  remove_dir_contents(layout.natives_dir());
  ZL_TRY_VOID(create_dir_all(layout.natives_dir()));
  ZL_TRY(const auto jars, ensure_libraries(*app, layout, entries, layout.natives_dir()));
  (void)ensure_jna_native(jars);
  ZL_TRY(const auto client_jar, resolve_version_jar(layout, fabric_id, parent_id));

  LaunchValues values;
  values.player_name = player.name;
  values.player_uuid = player.uuid;
  values.access_token = player.access_token;
  values.user_type = player.user_type;
  values.version_name = fabric_id;
  values.game_directory = layout.game_dir();
  values.assets_directory = layout.assets_dir();
  values.library_directory = layout.libraries_dir();
  values.natives_directory = layout.natives_dir();
  ZL_TRY(const CommandLine line, build_command_line(app->settings(), values, jars, client_jar, vanilla, fabric));

  // The game loads native code from the JNA folder: it must be this user's own.
  ZL_TRY_VOID(ensure_jna_dir());
  emit_launch_progress(*app, "launch", "Lanzando Minecraft y preparando entrada al servidor");
  ZL_TRY(const auto log_path, write_launch_log(*app, layout, installed.java_path, line, player.access_token));

  SpawnOptions options;
  options.program = installed.java_path;
  options.args = line.jvm;
  options.args.push_back(line.main_class);
  options.args.insert(options.args.end(), line.game.begin(), line.game.end());
  options.working_dir = layout.game_dir();
  options.stdin_from = StdinFrom::Null;
  options.stdout_to = OutputTo::Pipe;
  options.stderr_to = OutputTo::Pipe;
  ZL_TRY(Child child, spawn_process(options));
  const auto pid = static_cast<std::uint32_t>(child.pid);
  set_running_minecraft_pid(pid);
  emit_launch_progress(*app, "launch", "Proceso de Minecraft iniciado");

  start_detached([app, pid] { launch_game_running_watcher(app, pid); });
  // A log that cannot be opened again fails the command, but the game plays on: its id stays
  // recorded, and the pipes without a pump close with this function.
  ZL_TRY(Fd out_log, open_fd(log_path, O_WRONLY | O_APPEND));
  start_detached([pipe = std::move(child.stdout_read), log = std::move(out_log)]() mutable {
    pump_game_output(std::move(pipe), std::move(log), kStdoutPrefix);
  });
  ZL_TRY(Fd err_log, open_fd(log_path, O_WRONLY | O_APPEND));
  start_detached([pipe = std::move(child.stderr_read), log = std::move(err_log)]() mutable {
    pump_game_output(std::move(pipe), std::move(log), kStderrPrefix);
  });
  start_detached([app, child_pid = child.pid] { launch_game_exit_waiter(app, child_pid); });
  return {};
}

}  // namespace zl

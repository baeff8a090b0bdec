/*
 * Edits a JVM argument list in place so that it holds the flags the launcher relies on. Three
 * policies apply: some flags are added when missing, JNA's are removed and set anew, and the
 * launcher's own properties give way to ones already listed.
 */
#include "launch/arguments/jvm_flags.h"

#include <algorithm>

namespace zl {
namespace {

bool holds(const std::vector<std::string>& list, std::string_view entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

bool any_starts_with(const std::vector<std::string>& list, std::string_view prefix) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s.starts_with(prefix); });
}

}  // namespace

void finish_jvm_arguments(std::vector<std::string>& jvm, std::string_view autojoin_host, std::string_view jna_dir) {
  const std::string library_path = "-Djava.library.path=${natives_directory}";
  // The whole text must match: a java.library.path entry with another value doesn't count, and
  // this one is added as well.
  if (!holds(jvm, library_path)) jvm.push_back(library_path);
  // The flag and its value are two entries that must stay next to each other, so they are added as
  // a pair.
  if (!holds(jvm, "-cp")) {
    jvm.emplace_back("-cp");
    jvm.emplace_back("${classpath}");
  }

  // JNA must load the dispatch library unpacked for it, never one of the version file's choosing.
  const std::string jna_flags[][2] = {
      {"-Djna.tmpdir=", std::string(jna_dir)},
      {"-Djna.boot.library.path=", std::string(jna_dir)},
      {"-Djna.nosys=", "true"},
      {"-Djna.noclasspath=", "true"},
  };
  // Each prefix ends in "=", so every earlier value of exactly that property goes before the new
  // ones are appended.
  for (const auto& flag : jna_flags) {
    std::erase_if(jvm, [&](const std::string& s) { return s.starts_with(flag[0]); });
  }
  for (const auto& flag : jna_flags) jvm.push_back(flag[0] + flag[1]);

  if (!holds(jvm, "-XstartOnFirstThread")) jvm.insert(jvm.begin(), "-XstartOnFirstThread");

  const std::string properties[] = {
      "-Dorvik.launcher.managed=true",
      "-Dorvik.launcher.skipUpdateGate=true",
      "-Dorvik.launcher.skipIntro=true",
      "-Dorvik.launcher.autojoin.host=" + std::string(autojoin_host),
      "-Dorvik.launcher.autojoin.port=" + std::to_string(kAutojoinPort),
  };
  for (const std::string& property : properties) {
    // The name without "=": a longer property name that begins with it also counts.
    const std::string_view name = std::string_view(property).substr(0, property.find('='));
    // An existing -Dorvik.launcher.autojoin.port=25570 is kept, and the entry with 25565 isn't
    // added.
    if (!any_starts_with(jvm, name)) jvm.push_back(property);
  }
}

}  // namespace zl

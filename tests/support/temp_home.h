#pragma once
// A fresh temporary home for one test: HOME points at it and XDG_DATA_HOME is unset, so the
// install directory is <home>/.local/share/Zelto Launcher. The previous values come back afterwards.
#include <filesystem>
#include <optional>
#include <string>

#include "app/layout.h"
#include "support/temp_dir.h"

namespace zl::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return home_; }
  // The layout under the home's ~/.local/share.
  zl::Layout layout() const { return zl::Layout::in_app_data_dir(home_ / ".local/share"); }
  std::filesystem::path install_dir() const { return layout().install_dir; }

 private:
  std::filesystem::path home_;
  std::optional<std::string> old_home_;
  std::optional<std::string> old_xdg_;
};

}  // namespace zl::test

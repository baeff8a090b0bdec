#pragma once
// The install's layout in a fresh temporary folder, for an operation called directly with it: no
// environment is changed. The install directory is <folder>/Zelto Launcher, not yet made.
#include "app/layout.h"
#include "support/temp_dir.h"

namespace zl::test {

struct TempLayout {
  ScratchDir dir;
  Layout layout = Layout::in_app_data_dir(dir.path());
};

}  // namespace zl::test

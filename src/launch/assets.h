#pragma once
// The asset store under game/assets: the version's asset index and every object it lists, fetched
// when missing or of the wrong length; a marker file skips the whole check on later launches.
#include "app/app_handle.h"
#include "app/layout.h"
#include "core/json/json.h"
#include "core/result.h"
#include "launch/version_document.h"

namespace zl {

// Sends "assets" launch-progress events through `app`. Objects are fetched one after another on one
// client, each checked against its hash (its SHA-1) and the index's size; the index against
// `assetIndex.sha1` and `size`.
Result<void> ensure_assets(AppHandle& app, const Layout& layout, const VersionDocument& version);

}  // namespace zl

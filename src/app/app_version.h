#pragma once
// The launcher's own version, shared by its configuration and its self-update.
namespace zl {

// The configured version text ("0.0.1"); the self-update compares the manifest with it.
const char* app_version_text();

}  // namespace zl

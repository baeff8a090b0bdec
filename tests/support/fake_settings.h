#pragma once
// Settings that point the program's hosts at a fake server.
#include <filesystem>

#include "app/settings.h"
#include "support/fake_server.h"

namespace zl::test {

// Settings whose every outside service is `server` (bases keep the trailing "/" where the built-in
// one has it), with the fake community hosts (kFakeDomain and the others), and the test CA as `extraCaFile` for HTTPS.
Settings fake_settings(const FakeServer& server);

// Writes every key of `settings` as the JSON object that `zelto-invoke --settings` reads.
void write_settings_file(const std::filesystem::path& file, const Settings& settings);

}  // namespace zl::test

#pragma once
// Helpers of the tests of the launch's file steps: files served by a fake store with their digests,
// files written in a test's folders, and the messages of recorded launch events.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/digest.h"
#include "core/json/json.h"
#include "core/json/lookup.h"
#include "support/fake_server.h"
#include "support/headless_app.h"

namespace zl::test {

inline std::string sha1_of(std::string_view bytes) {
  Hasher hasher = make_hasher(DigestAlgorithm::Sha1).value();
  hasher_update(hasher, bytes);
  return hasher_finish_hex(hasher);
}

// Serves `body` at `path`; answers the body's SHA-1.
inline std::string serve(FakeServer& server, const std::string& path, const std::string& body) {
  server.route(path, FakeReply::text(200, body, "application/octet-stream"));
  return sha1_of(body);
}

inline void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The messages of the recorded launch-progress events of one stage, in order.
inline std::vector<std::string> stage_messages(const HeadlessApp& app, std::string_view stage) {
  std::vector<std::string> messages;
  for (const RecordedEvent& event : app.events()) {
    const Json payload = parse_json(event.payload).value();
    if (event.name == "launch-progress" && text_at(payload, "stage") == stage) {
      messages.push_back(text_at(payload, "message").value_or(""));
    }
  }
  return messages;
}

}  // namespace zl::test

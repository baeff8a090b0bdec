#pragma once
// Helpers of the tests of the launch's file steps: files served by a fake store with their digests,
// files written in a test's folders, and the messages of recorded launch events.
#include <gtest/gtest.h>

#include <cstdint>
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

// Serves at `path` a body that begins with `head` and never ends.
inline void serve_endless(FakeServer& server, const std::string& path, const std::string& head) {
  FakeReply reply = FakeReply::text(200, head, "application/octet-stream");
  reply.zeros = kEndless;
  reply.framing = Framing::Chunked;
  server.route(path, reply);
}

// Whether `text` is the size mismatch of a download into `file` stopped once it passed `size`:
// "got" counts what was stored then, at most one piece of 8192 bytes past the size.
inline ::testing::AssertionResult stopped_past_size(const std::string& text, const std::filesystem::path& file,
                                                    std::uint64_t size) {
  const std::string start =
      "size mismatch for " + file.string() + ": expected " + std::to_string(size) + " bytes, got ";
  if (text.rfind(start, 0) != 0) return ::testing::AssertionFailure() << "not a size mismatch: " << text;
  const std::string got = text.substr(start.size());
  if (got.empty() || got.size() > 18 || got.find_first_not_of("0123456789") != std::string::npos) {
    return ::testing::AssertionFailure() << "no count: " << text;
  }
  const std::uint64_t stored = std::stoull(got);
  if (stored <= size || stored > size + 8192) return ::testing::AssertionFailure() << "stopped at " << stored;
  return ::testing::AssertionSuccess();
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

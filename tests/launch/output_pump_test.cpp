/*
 * Sends bytes through a real pipe into pump_game_output and compares the log file it leaves.
 * `pumped` plays the game on a second thread while the pump runs on the test's own, and reads the
 * log once both are done. The tables pair raw output with the exact log expected, for ordinary
 * lines and for lines around kMaxOutputLineBytes.
 */
#include "launch/game/output_pump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "core/files/fs.h"
#include "support/fake_server.h"

namespace zl {
namespace {

// What the log holds after the game wrote `output` to a pipe, in pieces of `piece` bytes, and
// closed it.
std::string pumped(const std::string& output, std::size_t piece = 4096) {
  test::ScratchDir dir;
  const auto log_path = dir / "launch.log";
  int fds[2] = {-1, -1};
  EXPECT_EQ(::pipe(fds), 0);
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);
  auto log = open_fd(log_path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  EXPECT_TRUE(log.ok());
  // A pipe holds a limited amount, so writing long output before the pump starts reading would
  // block forever.
  std::thread game([&] {
    for (std::size_t at = 0; at < output.size(); at += piece) {
      EXPECT_TRUE(write_all(write_end.get(), std::string_view(output).substr(at, piece)).ok());
    }
    // Closing the last write end is what gives the pump its end of input; without it the pump
    // would keep waiting and join would never be reached.
    write_end.reset();
  });
  pump_game_output(std::move(read_end), std::move(log).value(), "[stdout] ");
  game.join();
  return read_file(log_path).value();
}

TEST(PumpGameOutput, OneLogLinePerValidLine) {
  struct Case {
    std::string output;
    std::string log;
  };
  const Case cases[] = {
      {"", ""},
      {"hello\n", "[stdout] hello\n"},
      {"a\r\nb\n", "[stdout] a\n[stdout] b\n"},
      {"mid\rline\n", "[stdout] mid\rline\n"},
      {"\n\n", "[stdout] \n[stdout] \n"},
      {"last line without a break", "[stdout] last line without a break\n"},
      {"cr at the end\r", "[stdout] cr at the end\r\n"},  // only a carriage return before a line feed goes
      {"ok1\n\xff\xfe bad\nok2\n", "[stdout] ok1\n[stdout] ok2\n"},
      {"half \xE2\x82\n", ""},
      {"Ñandú 😀\n", "[stdout] Ñandú 😀\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pumped(c.output), c.log) << c.output;
    // Single bytes split "\r\n" and multi-byte characters across writes, which must not change the
    // log.
    EXPECT_EQ(pumped(c.output, 1), c.log) << "byte by byte: " << c.output;
  }
}

TEST(PumpGameOutput, AnOverLongLineIsCutAtTheLimit) {
  const std::size_t limit = kMaxOutputLineBytes;
  struct Case {
    std::string output;
    std::string log;
  };
  const std::string full(limit, 'a');
  // "é" (two bytes) straddling the limit is dropped whole, keeping the line valid.
  const std::string straddling = std::string(limit - 1, 'b') + "\xC3\xA9" + "tail";
  // An over-long line keeps its first `limit` bytes and loses the rest up to the line feed, so
  // "next" starts cleanly. An invalid byte within the kept part drops the line whole.
  const Case cases[] = {
      {full + "\n", "[stdout] " + full + "\n"},
      {full + std::string(3 * limit, 'z') + "\nnext\n", "[stdout] " + full + "\n[stdout] next\n"},
      {full + "z", "[stdout] " + full + "\n"},
      {straddling + "\nnext\n", "[stdout] " + std::string(limit - 1, 'b') + "\n[stdout] next\n"},
      {"\xff" + full + "\nnext\n", "[stdout] next\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(pumped(c.output, 8192 + 7), c.log);
}

}  // namespace
}  // namespace zl

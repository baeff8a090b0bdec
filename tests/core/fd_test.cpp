// read_up_to, which keeps reading until the buffer is full or the file ends.
#include "core/files/fd.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace zl {
namespace {

// Each piece goes as one packet of a sequenced-packet socket, so every read(2) returns at most one
// piece: the reader meets the short reads a pipe or a slow disk gives.
TEST(ReadUpTo, FillsTheBufferAcrossShortReadsOrStopsAtTheEnd) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::size_t size;
    std::string expected;
  };
  const Case cases[] = {
      {"one read", {"abcd"}, 4, "abcd"},
      {"a read per byte", {"a", "b", "c", "d"}, 4, "abcd"},
      {"uneven pieces", {"ab", "cde", "f"}, 5, "abcde"},
      {"the end comes first", {"ab", "c"}, 8, "abc"},
      {"nothing there", {}, 4, ""},
      {"nothing asked", {"ab"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    Fd reader(ends[0]);
    Fd writer(ends[1]);
    for (const std::string& piece : c.pieces) ASSERT_TRUE(write_all(writer.get(), piece).ok());
    ASSERT_TRUE(writer.close().ok());
    std::string buf(c.size, '\0');
    const auto got = read_up_to(reader.get(), buf.data(), buf.size());
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(buf.substr(0, *got), c.expected);
  }
}

TEST(ReadUpTo, FailsWithTheReadError) {
  char buf[4];
  const auto got = read_up_to(-1, buf, sizeof buf);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace zl

// The HTTP client against local fake servers: client settings, redirects, framing, time-outs,
// broken bodies and certificate trust.
#include "core/net/http.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/net/http_status.h"
#include "support/fake_server.h"
#include "support/run_capture.h"

namespace zl {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeServer;
using test::Framing;

// An absent body is given as nullopt, not as an empty string, so the request carries neither
// content nor headers of its own. Tests that need a body or headers build their HttpRequest in
// place.
HttpRequest get(const std::string& url) { return HttpRequest{"GET", url, {}, std::nullopt}; }

// How the text of a failure before any usable head begins. The address is the one the caller asked
// for, not the hop that failed: the redirect test expects "/r0" here although a later hop in the
// chain is what stops the request.
std::string send_prefix(const std::string& url) { return "error sending request for url (" + url + "): "; }

// A sample across the classes, with the odd ones on purpose: 203 reads without a hyphen, 306 is a
// gap inside a listed range, and 599 lies past the last listed code. Both of the latter keep their
// number and get the placeholder.
TEST(StatusText, StandardPhraseOrUnknown) {
  const std::pair<long, const char*> cases[] = {
      {100, "100 Continue"},
      {200, "200 OK"},
      {203, "203 Non Authoritative Information"},
      {226, "226 IM Used"},
      {306, "306 <unknown status code>"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {451, "451 Unavailable For Legal Reasons"},
      {503, "503 Service Unavailable"},
      {511, "511 Network Authentication Required"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text) << code;
}

// The whole table that the failure texts rely on, checked over every three-digit code: each
// listed code reads with its phrase, every other one as unknown.
TEST(StatusText, EveryThreeDigitCode) {
  // Written out here a second time so that a phrase changed, dropped or added in the program's own
  // table shows up. A code meant to be new has to be entered here as well, or the loop below
  // expects it to read as unknown.
  const std::map<long, std::string> phrases = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // The bounds take in all 900 three-digit codes, so the 600 to 999 range, which has no entry
  // above, is checked for the placeholder too.
  for (long code = 100; code <= 999; ++code) {
    const auto it = phrases.find(code);
    // The number always comes first: 404 is found and gives "404 Not Found", while 306 is not
    // found and gives "306 <unknown status code>".
    EXPECT_EQ(status_text(code),
              std::to_string(code) + " " + (it != phrases.end() ? it->second : "<unknown status code>"));
  }
}

// Looks at one exchange from both sides: what the caller gets back, then what the server recorded
// of the request.
TEST(Http, SendsOnlyTheClientsOwnHeaders) {
  FakeServer server;
  server.route("/a", FakeReply::text(200, "hi"));
  const auto res = http_request(HttpTrust{}, get(server.url("/a")));
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "hi");
  EXPECT_TRUE(res->body_read);
  // The length the head declared, here the two bytes of "hi". It is kept apart from the body's
  // real size, since a reply need not declare one.
  EXPECT_EQ(res->content_length, 2U);
  // Header names are looked up without regard to case, as HTTP demands, and a missing header gives
  // a null pointer. This check must stay an ASSERT, because the next line dereferences the result
  // of such a lookup.
  ASSERT_NE(find_header(res->headers, "content-type"), nullptr);
  EXPECT_EQ(*find_header(res->headers, "CONTENT-TYPE"), "text/plain; charset=utf-8");

  const auto seen = server.last("/a");
  ASSERT_TRUE(seen);
  std::set<std::string> names;
  for (const auto& [k, v] : seen->headers) names.insert(k);
  // Comparing the whole set, not single names, makes any header that the HTTP library adds by
  // itself fail the test.
  EXPECT_EQ(names, (std::set<std::string>{"Host", "User-Agent", "Accept"}));
  EXPECT_EQ(seen->header("User-Agent"), "Zelto-Launcher/0.0.1");
  EXPECT_EQ(seen->header("Accept"), "*/*");
}

// A 400 reply still counts as a successful request: ok() says that a head arrived, and judging the
// status is left to the caller. Here the error's JSON body must reach the caller unharmed.
TEST(Http, PostSendsBodyAndHeadersAsGiven) {
  FakeServer server;
  server.route("/token", FakeReply::json(400, "{\"error\":\"authorization_pending\"}"));
  const std::string big(5000, 'x');  // large enough that curl would ask for 100-continue
  const HttpRequest req{"POST",
                        server.url("/token"),
                        {{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", "Bearer abc"}},
                        "a=1&b=" + big};
  // The 5006-byte body goes out under a time-out of 5 seconds in place of the default options.
  const auto res = http_request(HttpTrust{}, req, HttpOptions{5s, {}});
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(body_text(*res), "{\"error\":\"authorization_pending\"}");
  const auto seen = server.last("/token");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "POST");
  EXPECT_EQ(seen->body, "a=1&b=" + big);
  EXPECT_EQ(seen->header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen->header("Authorization"), "Bearer abc");
  // With an Expect header the client would hold the body back while waiting for an interim reply,
  // which costs time with servers that send none.
  EXPECT_EQ(seen->header("Expect"), std::nullopt);
  // Without Accept-Encoding the client does not ask for a compressed reply.
  EXPECT_EQ(seen->header("Accept-Encoding"), std::nullopt);
}

// libcurl labels a POST body as a URL-encoded form when the caller names no type. The client has
// to suppress that, so that a body such as "raw" is not sent under a type nobody chose.
TEST(Http, PostWithoutContentTypeGetsNone) {
  FakeServer server;
  server.route("/p", FakeReply::text(200, "ok"));
  const auto res = http_request(HttpTrust{}, HttpRequest{"POST", server.url("/p"), {}, "raw"});
  ASSERT_TRUE(res.ok()) << res.error();
  const auto seen = server.last("/p");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->header("Content-Type"), std::nullopt);
  EXPECT_EQ(seen->body, "raw");
}

TEST(Http, EveryFramingReadsTheWholeBody) {
  // A running alphabet instead of one repeated letter, so that pieces joined in the wrong order
  // are noticed and not only a wrong total size.
  std::string body;
  for (int i = 0; i < 50000; ++i) body += static_cast<char>('a' + i % 26);
  // Only the first framing announces a size. A chunked body ends with its last chunk and a Close
  // body with the connection, so content_length must stay empty for both, not become zero or the
  // number of bytes counted.
  const std::pair<Framing, std::optional<std::uint64_t>> cases[] = {
      {Framing::Length, body.size()}, {Framing::Chunked, std::nullopt}, {Framing::Close, std::nullopt}};
  for (const auto& [framing, length] : cases) {
    FakeServer server;
    FakeReply reply = FakeReply::text(200, body);
    reply.framing = framing;
    server.route("/b", reply);
    const auto res = http_request(HttpTrust{}, get(server.url("/b")));
    ASSERT_TRUE(res.ok()) << res.error();
    EXPECT_TRUE(res->body_read) << static_cast<int>(framing);
    EXPECT_EQ(res->body, body) << static_cast<int>(framing);
    EXPECT_EQ(res->content_length, length) << static_cast<int>(framing);
  }
}

TEST(Http, RedirectsAreFollowedUpToTen) {
  FakeServer server;
  // Builds the chain /r0 to /r1 and on to /r11, eleven redirects in all. Starting at /r1 follows
  // ten of them and reaches the end; starting at /r0 needs eleven, one more than is allowed.
  for (int i = 0; i < 11; ++i) {
    server.route("/r" + std::to_string(i), FakeReply::redirect("/r" + std::to_string(i + 1)));
  }
  server.route("/r11", FakeReply::text(200, "end"));
  server.route("/loop", FakeReply::redirect("/loop", 307));
  server.route("/to-ftp", FakeReply::redirect("ftp://127.0.0.1/x"));

  const auto ten = http_request(HttpTrust{}, get(server.url("/r1")));
  ASSERT_TRUE(ten.ok()) << ten.error();
  EXPECT_EQ(ten->status, 200);
  EXPECT_EQ(ten->body, "end");

  const auto eleven = http_request(HttpTrust{}, get(server.url("/r0")));
  ASSERT_FALSE(eleven.ok());
  EXPECT_EQ(eleven.error(), send_prefix(server.url("/r0")) + "too many redirects");

  const auto loop = http_request(HttpTrust{}, get(server.url("/loop")));
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error(), send_prefix(server.url("/loop")) + "too many redirects");
  // The first request plus ten followed redirects make eleven arrivals. The eleventh redirect is
  // refused before another request goes out.
  EXPECT_EQ(server.count("/loop"), 11);

  // A redirect may not lead out of HTTP. Only the start of the text is compared here, so the
  // reason after the prefix is free to vary.
  const auto ftp = http_request(HttpTrust{}, get(server.url("/to-ftp")));
  ASSERT_FALSE(ftp.ok());
  EXPECT_EQ(ftp.error().rfind(send_prefix(server.url("/to-ftp")), 0), 0U) << ftp.error();
}

TEST(Http, UnusableAddressesFailAtSending) {
  // The failing inputs include plain words, a scheme other than HTTP and a scheme without a host.
  // None of them may throw or give an empty reply: each must come back as an error that quotes the
  // address as it was given.
  for (const std::string url : {"not a url", "", "ftp://127.0.0.1/x", "http://"}) {
    const auto res = http_request(HttpTrust{}, get(url));
    ASSERT_FALSE(res.ok()) << url;
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The tests below use the same idiom.
    EXPECT_EQ(res.error().rfind(send_prefix(url), 0), 0U) << res.error();
    // The prefix alone would tell the user nothing, so some reason has to follow it.
    EXPECT_GT(res.error().size(), send_prefix(url).size()) << url;
  }
}

TEST(Http, ServerStatusPhraseIsNotUsedAndMalformedHeadFails) {
  // The reply's own phrase "Nope" is dropped: the client keeps only the number, and status_text
  // supplies the wording, so messages do not depend on what a server writes.
  test::RawServer own_phrase("HTTP/1.1 404 Nope\r\nContent-Length: 2\r\n\r\nno");
  const auto res = http_request(HttpTrust{}, get(own_phrase.url("/x")));
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(status_text(res->status), "404 Not Found");
  EXPECT_EQ(res->body, "no");

  // Bytes that do not form a status line fail the request as a whole, so there is no response with
  // an odd status for the caller to handle.
  test::RawServer garbage("this is not HTTP\r\n\r\n");
  const auto bad = http_request(HttpTrust{}, get(garbage.url("/x")));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind(send_prefix(garbage.url("/x")), 0), 0U) << bad.error();

  test::RawServer silent("");
  const auto closed = http_request(HttpTrust{}, get(silent.url("/x")));
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().rfind(send_prefix(silent.url("/x")), 0), 0U) << closed.error();
}

// The server holds its head back for 2000 ms against a time-out of 300 ms. As no head came, this
// is an error of the request itself; a time-out after the head is reported in body_error instead.
TEST(Http, RequestTimeoutBoundsTheHead) {
  FakeServer server;
  FakeReply slow = FakeReply::text(200, "late");
  slow.stall_before_head = 2000ms;
  server.route("/slow", slow);
  const auto res = http_request(HttpTrust{}, get(server.url("/slow")), HttpOptions{300ms, {}});
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error(), send_prefix(server.url("/slow")) + "operation timed out");
}

// Zero means no time left, not "no limit" as libcurl's own time-out options take it. A zero handed
// straight to the library would let this request succeed, and the count below shows that nothing
// reached the server.
TEST(Http, ZeroTimeoutFailsBeforeSending) {
  FakeServer server;
  server.route("/a", FakeReply::text(200, "x"));
  const auto res = http_request(HttpTrust{}, get(server.url("/a")), HttpOptions{0ms, {}});
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error(), send_prefix(server.url("/a")) + "operation timed out");
  EXPECT_EQ(server.count("/a"), 0);
}

// The time-out starts afresh after the head; a whole body read in memory is one read, while a
// streamed body restarts it with every kMinStreamedBytes that arrive.
TEST(Http, BodyTimeoutIsOneReadWholeOrOnePerChunk) {
  FakeServer server;
  // Two waits of 250 ms, one before the head and one after three bytes. They add up to 500 ms,
  // which is within the 600 ms even when taken together.
  FakeReply head_late = FakeReply::text(200, "abcdef");
  head_late.stall_before_head = 250ms;
  head_late.pauses = {{3, 250ms}};
  server.route("/head-late", head_late);
  // Five minimum-size pieces with four pauses of 250 ms last about 1000 ms. That is too long for
  // one read of 600 ms, yet each single piece comes well in time.
  const std::string paced(5 * kMinStreamedBytes, 'p');
  FakeReply trickle = FakeReply::text(200, paced);
  for (std::size_t i = 1; i <= 4; ++i) trickle.pauses.push_back({i * kMinStreamedBytes, 250ms});
  server.route("/trickle", trickle);

  const HttpOptions options{600ms, {}};
  const auto fresh = http_request(HttpTrust{}, get(server.url("/head-late")), options);
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_TRUE(fresh->body_read) << fresh->body_error.value_or("");
  EXPECT_EQ(fresh->body, "abcdef");

  // The head came in time, so the call succeeds with its status, and the failure shows only in
  // body_read and body_error. The pieces that did arrive are not handed over: body is empty.
  const auto whole = http_request(HttpTrust{}, get(server.url("/trickle")), options);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->status, 200);
  EXPECT_FALSE(whole->body_read);
  EXPECT_EQ(whole->body, "");
  EXPECT_EQ(whole->body_error, "error reading response body: operation timed out");

  // Streaming takes a client built beforehand, and the time-out belongs to that client.
  // http_request above takes trust and options directly.
  auto client = http_client(HttpTrust{}, options);
  ASSERT_TRUE(client.ok()) << client.error();
  std::string streamed_body;
  const auto streamed = http_stream(
      *client, get(server.url("/trickle")), [](const HttpHead&) -> Result<bool> { return true; },
      [&](std::string_view chunk) -> Result<void> {
        streamed_body.append(chunk);
        return {};
      });
  ASSERT_TRUE(streamed.ok()) << streamed.error();
  EXPECT_TRUE(streamed->body_read) << streamed->body_error.value_or("");
  EXPECT_EQ(streamed_body, paced);
}

// A streamed body has one time-out to bring each kMinStreamedBytes. Pieces of that size keep it
// going however long the whole takes; pieces a byte smaller, or a declared 600 bytes sent one at a
// time, fail with the time-out's text although no single wait comes near the time-out. Each wait
// leaves the time-out 550 ms to spare for a busy machine; two waits always pass it.
TEST(Http, StreamedBodyMustBringAKibibytePerTimeout) {
  // Builds a reply that pauses after each piece but the last, so there is one gap fewer than there
  // are pieces. The first piece follows the head at once.
  const auto paced = [](std::size_t piece, std::size_t pieces, std::chrono::milliseconds gap) {
    FakeReply r = FakeReply::text(200, std::string(piece * pieces, 'b'));
    for (std::size_t i = 1; i < pieces; ++i) r.pauses.push_back({i * piece, gap});
    return r;
  };
  const struct {
    const char* name;
    FakeReply reply;
    bool read;
  } cases[] = {
      {"pieces of 1 KiB", paced(kMinStreamedBytes, 4, 650ms), true},
      {"pieces a byte smaller", paced(kMinStreamedBytes - 1, 4, 650ms), false},
      {"600 bytes one at a time", paced(1, 600, 20ms), false},
      {"a short body within one time-out", paced(100, 3, 200ms), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.route("/paced", c.reply);
    auto client = http_client(HttpTrust{}, HttpOptions{1200ms, {}});
    ASSERT_TRUE(client.ok()) << client.error();
    std::string body;
    // The deadline is longer than the slowest reply takes to send, so a client without the minimum
    // rule would finish and fail the checks below, while one that hangs is cut off here.
    const auto streamed = test::within_deadline(server, 20s, [&] {
      return http_stream(
          *client, get(server.url("/paced")), [](const HttpHead&) -> Result<bool> { return true; },
          [&](std::string_view chunk) -> Result<void> {
            body.append(chunk);
            return {};
          });
    });
    // Three layers are told apart: whether the call came back before the deadline, whether a head
    // arrived, and, in the result itself, whether the whole body was read.
    ASSERT_TRUE(streamed.has_value()) << "still streaming after 20 s";
    ASSERT_TRUE(streamed->ok()) << streamed->error();
    const HttpStreamed& result = streamed->value();
    if (c.read) {
      EXPECT_TRUE(result.body_read) << result.body_error.value_or("");
      EXPECT_EQ(body.size(), c.reply.body.size());
      // Compared inside EXPECT_TRUE so that a mismatch does not print kilobytes of text.
      EXPECT_TRUE(body == c.reply.body);
    } else {
      EXPECT_FALSE(result.body_read);
      EXPECT_EQ(result.body_error, "error reading response body: operation timed out");
      // The handler may already have been given part of the body before the time-out, so whoever
      // streams to a file must check body_read before using what was written.
      EXPECT_LT(body.size(), c.reply.body.size());
    }
  }
}

// Each wait alone fits in the time-out, both together do not: only a time-out started afresh at
// the head lets this body through. Each wait leaves the time-out 800 ms to spare for a busy machine.
TEST(Http, RequestTimeoutStartsAfreshAfterTheHead) {
  FakeServer server;
  FakeReply late = FakeReply::text(200, "abcdef");
  // 1000 ms before the head and 1000 ms in the middle of the body make 2000 ms, against a time-out
  // of 1800 ms.
  late.stall_before_head = 1000ms;
  late.pauses = {{3, 1000ms}};
  server.route("/late", late);
  const auto res = http_request(HttpTrust{}, get(server.url("/late")), HttpOptions{1800ms, {}});
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_TRUE(res->body_read) << res->body_error.value_or("");
  EXPECT_EQ(res->body, "abcdef");
}

TEST(Http, BrokenBodyIsReportedWithTheHead) {
  FakeServer server;
  FakeReply cut = FakeReply::text(503, std::string(20000, 'z'));
  // The head declares 20000 bytes, but the connection drops after 7000. That gap is how the client
  // can tell a cut body from a finished one.
  cut.drop_at = 7000;
  server.route("/cut", cut);
  const auto res = http_request(HttpTrust{}, get(server.url("/cut")));
  // The status of a broken reply stays usable, so a caller can still report the 503. The 7000
  // bytes are withheld, so that part of a body is not taken for the whole.
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_EQ(res->status, 503);
  EXPECT_FALSE(res->body_read);
  EXPECT_EQ(res->body, "");
  ASSERT_TRUE(res->body_error);
  EXPECT_EQ(res->body_error->rfind("error reading response body: ", 0), 0U) << *res->body_error;
}

TEST(Http, BodyLeftUnreadOnFailureWhenAsked) {
  FakeServer server;
  FakeReply stuck = FakeReply::text(404, "never all of it");
  // The body stalls for longer than the 3000 ms time-out, so a client that tried to read it could
  // not return before those 3000 ms had passed.
  stuck.pauses = {{3, 5000ms}};
  server.route("/stuck", stuck);
  const auto start = std::chrono::steady_clock::now();
  // With OnSuccess the body of a 404 is not waited for. body_read is then false with no
  // body_error, which means "not tried"; a read that failed sets both.
  const auto res = http_request(HttpTrust{}, get(server.url("/stuck")), HttpOptions{3000ms, {}}, ReadBody::OnSuccess);
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_EQ(res->status, 404);
  EXPECT_FALSE(res->body_read);
  EXPECT_FALSE(res->body_error);
  // Not waiting for the stalled body is the point: well under the time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

TEST(Http, HandlerFailureEndsTheTransferWithItsText) {
  FakeServer server;
  // At 30000 bytes the body is larger than the biggest chunk a handler may get, so the handler's
  // failure falls in the middle of the transfer.
  server.route("/h", FakeReply::text(200, std::string(30000, 'q')));
  auto client = http_client(HttpTrust{});
  ASSERT_TRUE(client.ok());
  const auto res = http_stream(
      *client, get(server.url("/h")), [](const HttpHead&) -> Result<bool> { return true; },
      [](std::string_view chunk) -> Result<void> {
        EXPECT_LE(chunk.size(), 8192U);
        // The handler's text becomes body_error word for word, without the "error reading response
        // body: " that the client puts before its own failures. The call itself still succeeds,
        // since the head had arrived.
        return fail("disk full");
      });
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_EQ(res->body_error, "disk full");
  EXPECT_FALSE(res->body_read);
}

// The head handed to a stream tells where the first reply sent the client, resolved against the
// request: where a release's published checksum is looked for.
TEST(Http, StreamedHeadNamesTheFirstRedirect) {
  FakeServer server;
  // Relative to /api/latest, ".." climbs out of /api, which gives /releases/v1/file.tar.gz?x=1.
  // The query stays in the reported address although the route below is registered without it.
  server.route("/api/latest", FakeReply::redirect("../releases/v1/file.tar.gz?x=1", 307));
  // A second hop, which must not replace the first one in first_redirect: the storage address says
  // nothing about the release.
  server.route("/releases/v1/file.tar.gz", FakeReply::redirect(server.url("/storage/blob")));
  server.route("/absolute", FakeReply::redirect(server.url("/storage/blob"), 301));
  server.route("/storage/blob", FakeReply::text(200, "data"));
  const struct {
    std::string path;
    std::optional<std::string> first_redirect;
  } cases[] = {
      {"/api/latest", server.url("/releases/v1/file.tar.gz?x=1")},
      {"/absolute", server.url("/storage/blob")},
      {"/storage/blob", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto client = http_client(HttpTrust{});
    ASSERT_TRUE(client.ok());
    std::optional<std::string> seen;
    const auto res = http_stream(
        *client, get(server.url(c.path)),
        [&](const HttpHead& head) -> Result<bool> {
          // Taken while the head handler runs, because the address must already be known before
          // the body arrives and not only in the final result.
          seen = head.first_redirect;
          return true;
        },
        [](std::string_view) -> Result<void> { return {}; });
    ASSERT_TRUE(res.ok()) << res.error();
    // The status is that of the last reply, while first_redirect comes from the first, so one head
    // describes both ends of the chain.
    EXPECT_EQ(res->head.status, 200);
    EXPECT_EQ(seen, c.first_redirect);
    EXPECT_EQ(res->head.first_redirect, c.first_redirect);
  }
}

TEST(Https, TrustsTheTestCaOnlyThroughExtraCaFile) {
  FakeServer server(test::FakeServerOptions{true, nullptr});
  server.route("/s", FakeReply::text(200, "secure"));
  const HttpTrust trusted = test::fake_trust();

  // The same server is asked three times: by its usual address, by the name localhost and without
  // the extra CA. Only the trust differs in the last, so its failure comes from the certificate.
  const auto ok = http_request(trusted, get(server.url("/s")));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->body, "secure");
  const auto by_name = http_request(trusted, get(server.url_on("localhost", "/s")));
  ASSERT_TRUE(by_name.ok()) << by_name.error();

  const auto untrusted = http_request(HttpTrust{}, get(server.url("/s")));
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error().rfind(send_prefix(server.url("/s")), 0), 0U) << untrusted.error();

  // Declared before the server that is given a pointer to it, so that it is also destroyed after
  // that server.
  const test::TestCa other = test::make_ca("other");
  FakeServer stranger(test::FakeServerOptions{true, &other});
  stranger.route("/s", FakeReply::text(200, "x"));
  // An extra CA adds one issuer and does not switch checking off: a certificate from another CA is
  // still refused.
  EXPECT_FALSE(http_request(trusted, get(stranger.url("/s"))).ok());
}

// The CA file is read while the client is built, before any connection is tried. The error
// therefore names the file and lacks the sending prefix, and nothing needs to listen at the
// address.
TEST(Https, UnreadableExtraCaFileFailsBuildingTheClient) {
  const auto res = http_request(HttpTrust{"/nonexistent/ca.pem"}, get("https://127.0.0.1:1/"));
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error(),
            "error building client: extra CA file /nonexistent/ca.pem: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zl

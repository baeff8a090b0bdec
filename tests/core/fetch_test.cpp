// fetch_json, fetch_json_value, post_json and fetch_image_data_url against local servers.
#include "core/net/fetch.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/net/http.h"
#include "core/net/url.h"
#include "support/fake_server.h"

namespace zl {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeServer;

// `count` characters cycling through one-, two-, three- and four-byte UTF-8 sequences.
std::string mixed_text(std::size_t count) {
  // The pieces are 1, 2, 3 and 4 bytes long, so four characters take 10 bytes and limits counted
  // in characters and in bytes give different results: mixed_text(194) is 48 full rounds plus "a"
  // and "\xC3\xA9", 483 bytes in all.
  const char* const pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += pieces[i % 4];
  return out;
}

TEST(FetchJson, AnswersTheValueWithKeysInByteOrder) {
  FakeServer server;
  // Keys arrive out of order on both levels. Objects come out sorted, while the array [3,2] must
  // keep its own order.
  server.route("/m.json", FakeReply::json(200, "{\"z\":1,\"b\":{\"y\":true,\"a\":null},\"a\":[3,2]}"));
  const auto value = fetch_json(HttpTrust{}, server.url("/m.json"), 5000);
  // ASSERT ends the test here, so a failed result is never dereferenced below. The other tests
  // rely on the same order.
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(write_json(*value), "{\"a\":[3,2],\"b\":{\"a\":null,\"y\":true},\"z\":1}");
}

TEST(FetchJson, FailureStatusQuotesTheBody) {
  // The quote is cut after 200 characters, not bytes: "<html>" takes 6 of them, which leaves 194
  // of the 400. The 150 characters of short_body are 373 bytes and still have to appear whole.
  const std::string page = "<html>" + mixed_text(400) + "</html>";
  const std::string short_body = mixed_text(150);
  struct Case {
    FakeReply reply;
    std::string text;
  };
  FakeReply cut = FakeReply::text(502, std::string(9000, 'x'));
  cut.drop_at = 100;
  // Besides the cut, these fix that the ": " stays when the body is empty, that a status without a
  // known reason gets a placeholder, that white space is not trimmed, and that an invalid byte
  // turns into U+FFFD (EF BF BD).
  const Case cases[] = {
      {FakeReply::text(404, page, "text/html"), "HTTP 404 Not Found: <html>" + mixed_text(194)},
      {FakeReply::text(500, short_body), "HTTP 500 Internal Server Error: " + short_body},
      {FakeReply::text(503, ""), "HTTP 503 Service Unavailable: "},
      {FakeReply::text(599, "odd"), "HTTP 599 <unknown status code>: odd"},
      {FakeReply::text(410, "  padded \n"), "HTTP 410 Gone:   padded \n"},
      {FakeReply::text(400, "bad \xFF byte"), "HTTP 400 Bad Request: bad \xEF\xBF\xBD byte"},
      // A body that breaks off counts as empty.
      {cut, "HTTP 502 Bad Gateway: "},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.route("/x", c.reply);
    const auto value = fetch_json(HttpTrust{}, server.url("/x"), 5000);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), c.text);
  }
}

TEST(FetchJson, BodyThatIsNotJsonGivesTheReadersText) {
  FakeServer server;
  server.route("/empty", FakeReply::json(200, ""));
  server.route("/html", FakeReply::text(200, "<html>"));
  // The expected text comes from parse_json on the same body, so the test holds that fetch_json
  // passes the reader's message on without a prefix, whatever its wording. fetch_json_value does
  // add one.
  for (const auto& [path, body] : {std::pair{"/empty", ""}, std::pair{"/html", "<html>"}}) {
    const auto value = fetch_json(HttpTrust{}, server.url(path), 5000);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), parse_json(body).error());
  }
}

TEST(FetchJson, TimeoutsGiveTheClientsText) {
  FakeServer server;
  FakeReply slow = FakeReply::json(200, "{}");
  slow.stall_before_head = 2000ms;
  server.route("/slow", slow);
  // A time-out of 0 means that no time is left, not that there is no limit: if it waited, the
  // reply would arrive after 2000 ms and the result would be ok. 200 ms runs out during the stall.
  for (const std::uint64_t timeout : {0, 200}) {
    const auto value = fetch_json(HttpTrust{}, server.url("/slow"), timeout);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), "error sending request for url (" + server.url("/slow") + "): operation timed out");
  }
  const auto unusable = fetch_json(HttpTrust{}, "no url", 1000);
  ASSERT_FALSE(unusable.ok());
  // rfind with position 0 is a starts-with test. The text that cannot be parsed is still quoted as
  // the url, and the cause after the prefix is left open.
  EXPECT_EQ(unusable.error().rfind("error sending request for url (no url): ", 0), 0U);
}

// A body read whole stops at the ceiling, whatever the framing claims: a server streaming without
// end cannot fill the memory, and every operation fails with the body-read text naming the limit.
TEST(BodyCeiling, LargerBodiesFailTheReadAtTheLimit) {
  // 67108864 is 64 * 1024 * 1024, written out here, so a change of kMaxBodyInMemory has to be made
  // in this text too.
  const std::string limit_text = "error reading response body: body exceeds the limit of 67108864 bytes";
  // One stream of a byte more than the limit, without a length; made as it is sent, so that the
  // test does not build and copy 64 MiB strings of its own.
  FakeServer server;
  // The "[" is the one byte too many, on top of kMaxBodyInMemory bytes of filler. Chunked framing
  // announces no total, so the limit can only be noticed by counting during the read.
  FakeReply endless = FakeReply::json(200, "[");
  endless.zeros = kMaxBodyInMemory;
  endless.framing = test::Framing::Chunked;
  server.route("/endless", endless);
  // Lengths past the limit are refused from the head alone, true or not (two bytes follow).
  const auto declaring = [](std::uint64_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n[]";
  };
  test::RawServer past_limit(declaring(kMaxBodyInMemory + 1));
  // The operand is widened before the shift, because shifting a plain int by 40 is undefined.
  test::RawServer terabyte(declaring(std::uint64_t{1} << 40));

  // Reading 64 MiB whole is one read under one time-out: room for a sanitizer build on a busy
  // machine, where it takes tens of seconds. Only a failure would wait for it.
  constexpr std::uint64_t kTimeoutMs = 120000;
  using Op = std::function<std::string(const std::string&)>;
  // Each operation is reduced to one string. "answered" stands for success, so a body that is
  // wrongly accepted shows up as a plain mismatch with limit_text.
  const Op get = [](const std::string& url) {
    auto r = fetch_json(HttpTrust{}, url, kTimeoutMs);
    return r.ok() ? "answered" : r.error();
  };
  const Op post = [](const std::string& url) {
    auto r = post_json(HttpTrust{}, url, kTimeoutMs, Json(nullptr));
    return r.ok() ? "answered" : r.error();
  };
  const Op image = [](const std::string& url) {
    auto r = fetch_image_data_url(HttpTrust{}, url, kTimeoutMs);
    return r.ok() ? "answered" : r.error();
  };
  const struct {
    const char* label;
    Op op;
    std::string url;
  } cases[] = {
      {"fetch_json, streamed past the limit", get, server.url("/endless")},
      {"fetch_json, length past the limit", get, past_limit.url("/")},
      {"fetch_json, a terabyte", get, terabyte.url("/")},
      {"post_json", post, past_limit.url("/")},
      {"fetch_image_data_url", image, terabyte.url("/")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Comparing the whole string also shows that none of the three functions puts a prefix of its
    // own in front of the read error.
    EXPECT_EQ(c.op(c.url), limit_text);
  }

  // A length of exactly the limit is read (here it breaks off after two bytes).
  test::RawServer at_limit(declaring(kMaxBodyInMemory));
  // The request itself succeeds and the broken read is reported in body_error. Any text but
  // limit_text will do: a check that refused a length equal to the limit, instead of one above it,
  // would fail here.
  const auto res = http_request(HttpTrust{}, HttpRequest{"GET", at_limit.url("/"), {}, std::nullopt});
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_NE(res->body_error, limit_text);
}

TEST(FetchJsonValue, StatusBodyAndDecoding) {
  FakeServer server;
  server.route("/ok", FakeReply::json(200, "{\"b\":2,\"a\":1}"));
  FakeReply missing = FakeReply::text(404, "gone");
  missing.pauses = {{1, 30000ms}};  // never finishes: the body must stay unread
  server.route("/missing", missing);
  server.route("/bad", FakeReply::json(200, "{\"a\":"));
  // The reply breaks off inside a JSON string of 9000 characters, so this is a failed read and not
  // a complete but malformed document like "/bad".
  FakeReply cut = FakeReply::json(200, "{\"a\":\"" + std::string(9000, 'x') + "\"}");
  cut.drop_at = 50;
  server.route("/cut", cut);

  const auto ok = fetch_json_value(HttpTrust{}, server.url("/ok"));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(write_json(*ok), "{\"a\":1,\"b\":2}");

  const auto missing_value = fetch_json_value(HttpTrust{}, server.url("/missing"));
  ASSERT_FALSE(missing_value.ok());
  // Only the status is reported, whereas fetch_json would add ": " and the body.
  EXPECT_EQ(missing_value.error(), "HTTP 404 Not Found");

  const auto bad = fetch_json_value(HttpTrust{}, server.url("/bad"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "error decoding response body: " + parse_json("{\"a\":").error());

  const auto broken = fetch_json_value(HttpTrust{}, server.url("/cut"));
  ASSERT_FALSE(broken.ok());
  // A read that breaks off gets the same prefix as bad JSON. Only the prefix is compared, as the
  // rest describes the connection failure.
  EXPECT_EQ(broken.error().rfind("error decoding response body: ", 0), 0U) << broken.error();
}

TEST(PostJson, SendsCompactSortedJsonAndParsesAnyStatus) {
  FakeServer server;
  // The 500 is deliberate: post_json hands back the parsed body whatever the status, so callers
  // have to look for an error in the JSON itself.
  server.route("/api", FakeReply::json(500, "{\"error\":\"boom\",\"code\":7}"));
  // A 204 has no body, and the empty text then fails in the JSON reader. An empty answer is
  // therefore a failure even with a success status.
  server.route("/none", FakeReply::text(204, ""));
  server.route("/text", FakeReply::text(200, "fine"));
  // The keys are inserted as zeta, alpha, mid, and y before x inside mid, so the sorted text the
  // server receives cannot come from insertion order.
  Json body = Json::object();
  body["zeta"] = "z\xC3\xA9";
  body["alpha"] = Json::array({1, 2.5, nullptr});
  body["mid"] = Json::object({{"y", true}, {"x", false}});

  const auto answer = post_json(HttpTrust{}, server.url("/api"), 5000, body);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(write_json(*answer), "{\"code\":7,\"error\":\"boom\"}");
  const auto seen = server.last("/api");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "POST");
  EXPECT_EQ(seen->body, "{\"alpha\":[1,2.5,null],\"mid\":{\"x\":false,\"y\":true},\"zeta\":\"z\xC3\xA9\"}");
  EXPECT_EQ(seen->header("Content-Type"), "application/json");

  const auto none = post_json(HttpTrust{}, server.url("/none"), 5000, body);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), parse_json("").error());

  const auto text = post_json(HttpTrust{}, server.url("/text"), 5000, body);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), parse_json("fine").error());
}

TEST(ImageDataUrl, RefusedOrAnsweredWithoutARequest) {
  struct Case {
    std::string url;
    std::string answer;  // "" when a failure is expected
    std::string failure;
  };
  // Blank includes Unicode space such as U+2003 (E2 80 83). The "data:" prefix is matched exactly
  // and its text returned as it stands, even with nothing after it; upper case or a leading space
  // sends the text to the scheme check, which refuses it. The last case borrows the parser's own
  // message, and the condition avoids asking a successful parse for its error.
  const Case cases[] = {
      {"", "", "url vacia"},
      {"  \t\n\xE2\x80\x83", "", "url vacia"},
      {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA", ""},
      {"data:", "data:", ""},
      {"DATA:image/png;base64,AAAA", "", "solo se permiten urls http/https"},
      {" data:image/png;base64,AAAA", "", "solo se permiten urls http/https"},
      {"ftp://127.0.0.1/x.png", "", "solo se permiten urls http/https"},
      {"file:///etc/passwd", "", "solo se permiten urls http/https"},
      {"no url at all", "", parse_url("no url at all").ok() ? "" : parse_url("no url at all").error()},
  };
  for (const auto& c : cases) {
    const auto r = fetch_image_data_url(HttpTrust{}, c.url, 1000);
    // An empty answer selects the failure branch, so a case cannot expect success with an empty
    // string.
    if (c.answer.empty()) {
      ASSERT_FALSE(r.ok()) << c.url;
      EXPECT_EQ(r.error(), c.failure) << c.url;
    } else {
      ASSERT_TRUE(r.ok()) << c.url << ": " << r.error();
      EXPECT_EQ(*r, c.answer);
    }
  }
}

TEST(ImageDataUrl, TypeAndBody) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string answer;
  };
  // The header value is copied whole, parameters and tab included. image/png replaces a missing
  // header or one with non-ASCII bytes, but an empty value stays empty. The bytes 00 FF FE encode
  // to "AP/+", which shows the standard alphabet with "/" and "+"; they need an explicit length,
  // since the literal begins with a NUL.
  const Case cases[] = {
      {{{"Content-Type", "image/webp"}}, "hello", "data:image/webp;base64,aGVsbG8="},
      {{}, std::string("\x00\xFF\xFE", 3), "data:image/png;base64,AP/+"},
      {{{"Content-Type", "image/svg+xml; charset=utf-8"}}, "ab", "data:image/svg+xml; charset=utf-8;base64,YWI="},
      {{{"Content-Type", "text/plain;\tq=1"}}, "abcd", "data:text/plain;\tq=1;base64,YWJjZA=="},
      {{{"Content-Type", "image/p\xC3\xA9ng"}}, "x", "data:image/png;base64,eA=="},
      {{{"Content-Type", "image/png"}}, "", "data:image/png;base64,"},
      {{{"Content-Type", ""}}, "x", "data:;base64,eA=="},
  };
  for (const auto& c : cases) {
    FakeServer server;
    FakeReply reply;
    reply.headers = c.headers;
    reply.body = c.body;
    server.route("/img", reply);
    const auto r = fetch_image_data_url(HttpTrust{}, server.url("/img"), 5000);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.answer);
  }
}

TEST(ImageDataUrl, FetchesTheParsedUrlAndChecksTheStatus) {
  FakeServer server;
  server.route("/a.png", FakeReply::text(200, "png", "image/png"));
  FakeReply missing = FakeReply::text(404, "nope");
  // The pause of 30 s is longer than the 5000 ms allowed below, so the status error can only
  // arrive if the body is not waited for.
  missing.pauses = {{1, 30000ms}};
  server.route("/missing.png", missing);

  const std::string upper = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/a.png";
  const auto ok = fetch_image_data_url(HttpTrust{}, upper, 5000);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(*ok, "data:image/png;base64,cG5n");

  const auto missing_answer = fetch_image_data_url(HttpTrust{}, server.url("/missing.png"), 5000);
  ASSERT_FALSE(missing_answer.ok());
  EXPECT_EQ(missing_answer.error(), "HTTP 404 Not Found");

  // The route answers at once, yet a time-out of 0 still fails the request.
  const auto timed_out = fetch_image_data_url(HttpTrust{}, server.url("/a.png"), 0);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error(), "error sending request for url (" + server.url("/a.png") + "): operation timed out");
}

}  // namespace
}  // namespace zl

#pragma once
// core/net: the HTTP client, JSON and image fetches, downloads and the URL parser.
// The program's HTTP client, on libcurl. Every client is built for one call (or for the downloads of
// one stage, see `Downloader`) and dropped after it, with the same settings everywhere:
//   - User-Agent "Zelto-Launcher/0.0.1" and Accept "*/*"; no other header unless the request adds one
//     (no "Expect: 100-continue" either);
//   - redirects followed, at most 10 in a row, over http and https only;
//   - HTTP/1.1; no content encoding asked for, bodies taken as the server sends them;
//   - server certificates checked against the built-in Mozilla root list only (plus the PEM file of
//     `HttpTrust::extra_ca_file`, for tests); the machine's trust store is never consulted;
//   - the request time-out bounds the wait for the response head, connecting and redirects
//     included, then bounds afresh each read of the body: the whole body for `http_request`; for
//     `http_stream`, each `kMinStreamedBytes` (1 KiB) of the body, so a body that stops coming, or
//     trickles in at less than 1 KiB per time-out, fails, while a shorter body has one time-out to
//     arrive whole.
//
// Texts of failures, one per failure:
//   - the client cannot be built:   "error building client: <detail>"
//   - nothing usable came back:     "error sending request for url (<url>): <detail>" (name
//     resolution, connection, TLS, time-out, too many redirects, an unusable URL)
//   - the body could not be read:   "error reading response body: <detail>"
// A time-out's detail is "operation timed out" (a trickle too slow included); a redirect loop's is
// "too many redirects"; a body read whole that would pass `kMaxBodyInMemory` has "body exceeds the
// limit of 67108864 bytes".
//
// Example, a form POST with bearer authorisation whose reply is read whatever its status:
//   HttpRequest req{"POST", url, {{"Content-Type", "application/x-www-form-urlencoded"},
//                                 {"Authorization", "Bearer " + token}}, "a=1&b=2"};
//   ZL_TRY(const auto res, http_request(trust, req, HttpOptions{std::chrono::seconds(15)}));
//   res.status, body_text(res) ...
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zl {

inline constexpr const char* kUserAgent = "Zelto-Launcher/0.0.1";

// The most that a whole-body read holds in memory: far above any JSON reply or image the program
// asks for, and low enough that a server streaming without end cannot exhaust the machine.
inline constexpr std::uint64_t kMaxBodyInMemory = std::uint64_t{64} * 1024 * 1024;

// The roots a client trusts besides the built-in list.
struct HttpTrust {
  std::string extra_ca_file;  // a PEM file of further roots (tests trust their own CA so); empty: none
};

// The most a body streamed to disk may bring when its size is not known beforehand (1 GiB): far
// above any file the program fetches (the largest, the runtime archive, is tens of MiB), and a
// bound on the disk that a server streaming without end can fill.
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{1} << 30;

// The fewest body bytes a streamed read must bring within one request time-out. Every real
// connection, however slow, moves far more; a server that sends a byte now and then to keep the
// connection alive does not, and would otherwise hold a download open for as long as it likes.
inline constexpr std::uint64_t kMinStreamedBytes = 1024;

// "error reading response body: body exceeds the limit of <limit> bytes": a body cut off at a
// ceiling.
std::string body_limit_text(std::uint64_t limit);

struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// The value of the first header of that name (names compared without regard to ASCII case).
const std::string* find_header(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
  std::string method = "GET";
  std::string url;                  // handed to the client unchanged; the client parses it
  HttpHeaders headers;              // sent besides the client's own
  std::optional<std::string> body;  // sent as is, with its Content-Length (not with GET or HEAD)
};

// A caller's time-out in milliseconds as a duration; values beyond what one can hold are capped.
std::chrono::milliseconds timeout_millis(std::uint64_t ms);

struct HttpOptions {
  // Absent: 30 seconds. Zero fails before anything is sent.
  std::optional<std::chrono::milliseconds> request_timeout;
  // Bounds each connection on its own. Absent: none beyond the request time-out.
  std::optional<std::chrono::milliseconds> connect_timeout;
};

// Whether the body of a whole-body request is read on every status or only on success (200-299);
// a body left unread costs no time-out.
enum class ReadBody { Always, OnSuccess };

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;  // of the final response, after redirects
  // The Content-Length of the reply; absent when it has none or is sent in chunks.
  std::optional<std::uint64_t> content_length;
  bool body_read = false;                 // false when the body was left unread or its read failed
  std::string body;                       // the bytes as sent; empty unless body_read
  std::optional<std::string> body_error;  // the read failed: "error reading response body: ..."
};

// The body as text: UTF-8, each invalid sequence replaced by U+FFFD.
std::string body_text(const HttpResponse& response);

// One call: builds a client, sends the request and reads the whole body into memory. Fails when
// the client cannot be built, when no response head arrived, or when the body would pass
// `kMaxBodyInMemory` (its Content-Length or the bytes received: reading stops there); any other
// failed body read is reported in the response.
Result<HttpResponse> http_request(const HttpTrust& trust, const HttpRequest& request, const HttpOptions& options = {},
                                  ReadBody read = ReadBody::Always);

// A client kept for several requests of one operation (the attempts of one download, the downloads
// of one stage), which reuse its connections. Not shared between threads.
class HttpClient {
 public:
  struct State;
  explicit HttpClient(std::unique_ptr<State> state);
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

Result<HttpClient> http_client(const HttpTrust& trust, const HttpOptions& options = {});

Result<HttpResponse> http_send(HttpClient& client, const HttpRequest& request, ReadBody read = ReadBody::Always);

// Streaming. The head handler sees the final head and answers whether to read the body (false:
// it is dropped unread); the chunk handler receives the body in chunks of at most 8192 bytes. A
// handler's failure ends the transfer and its text becomes `body_error` unchanged.
struct HttpHead {
  long status = 0;
  HttpHeaders headers;
  std::optional<std::uint64_t> content_length;
  // Where the first reply sent the client, when it was a redirect that was followed: its Location
  // resolved against the request's address (as sent when it cannot be resolved).
  std::optional<std::string> first_redirect;
};
using HeadHandler = std::function<Result<bool>(const HttpHead&)>;
using ChunkHandler = std::function<Result<void>(std::string_view)>;

struct HttpStreamed {
  HttpHead head;
  bool body_read = false;                 // read to its end
  std::optional<std::string> body_error;  // a failed read or a handler's failure
};

// Fails only when no response head arrived (the texts above).
Result<HttpStreamed> http_stream(HttpClient& client, const HttpRequest& request, const HeadHandler& on_head,
                                 const ChunkHandler& on_chunk);

}  // namespace zl

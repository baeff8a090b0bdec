/*
 * Sends HTTP requests with libcurl and delivers each reply as one head followed by body chunks.
 * `http_client` sets the options and roots that last as long as the client; `run` adds those of
 * one request and drives the transfer. Meanwhile libcurl calls `on_header_line`, which picks out
 * the head that is the answer, and `on_body_data`, which passes on only what follows it; both
 * share a `Transfer` with the loop. `http_stream` uses the caller's handlers, `http_send` its own
 * to gather the body in memory. A failure before the answer's head is an error result, a later one
 * normally stands beside the head.
 */
#include "core/net/http.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "core/decimal.h"
#include "core/files/fs.h"
#include "core/net/http_status.h"
#include "core/net/root_certificates.h"
#include "core/net/url.h"
#include "core/text.h"

namespace zl {

using Clock = std::chrono::steady_clock;

// Held through a `unique_ptr`, so its address survives a move of the `HttpClient`. That matters
// because libcurl keeps pointers to `errbuf` and, for the TLS callback, to the state itself. With
// a single easy handle, a client carries one transfer at a time.
struct HttpClient::State {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  std::string ca_blob;          // PEM text of every trusted root
  X509_STORE* roots = nullptr;  // `ca_blob` parsed at the first TLS connection, shared by the later ones
  std::chrono::milliseconds request_timeout{30000};
  char errbuf[CURL_ERROR_SIZE] = {};

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // `run` has taken the easy handle out of the multi handle by the time it returns, so the two can
  // be freed one after the other. X509_STORE_free accepts null, which is what `roots` holds if no
  // TLS connection was made.
  ~State() {
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (easy != nullptr) curl_easy_cleanup(easy);
    X509_STORE_free(roots);
  }
};

HttpClient::HttpClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
// Defaulted here, where `State` is complete, because the `unique_ptr` must be able to delete it.
HttpClient::~HttpClient() = default;

namespace {

constexpr long kMaxRedirects = 10;
// Bodies reach the handlers in chunks of at most 8192 bytes. libcurl itself reads the socket in
// larger pieces: with 8192-byte socket reads a loopback download spends about a third more CPU time
// than curl's own tool, all of it in the extra receive and poll calls.
constexpr long kReceiveBufferSize = 131072;
constexpr std::size_t kChunkSize = 8192;
constexpr std::chrono::milliseconds kDefaultRequestTimeout{30000};
// Also keeps the poll time within an int when the deadline lies at the end of the clock's range.
constexpr std::chrono::milliseconds kLongestPollWait{1000};

// Folds only A to Z, so the result does not depend on the locale.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
  }
  return true;
}

// The back also loses the line end, which libcurl leaves on header lines: " text/html\r\n" becomes
// "text/html".
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// A deadline that saturates instead of overflowing for huge time-outs.
Clock::time_point deadline_after(Clock::time_point now, std::chrono::milliseconds timeout) {
  // Compared before anything is added, since the sum itself would overflow for a value such as the
  // largest one `timeout_millis` returns.
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  if (timeout >= room) return Clock::time_point::max();
  return now + timeout;
}

std::optional<std::uint64_t> parse_content_length(const HttpHeaders& headers) {
  // With a Transfer-Encoding the coding marks the end of the body, so a Content-Length beside it
  // does not count.
  if (find_header(headers, "Transfer-Encoding") != nullptr) return std::nullopt;
  const std::string* value = find_header(headers, "Content-Length");
  if (value == nullptr) return std::nullopt;
  return parse_u64_digits(*value);
}

// What the callbacks of one transfer share with the loop that drives it.
struct Transfer {
  CURL* easy = nullptr;
  std::chrono::milliseconds timeout{0};
  // True for `http_stream`, whose deadline moves on while data keeps coming; false for
  // `http_send`, where one time-out covers the whole body.
  bool deadline_per_chunk = false;
  Clock::time_point deadline;
  std::uint64_t since_deadline = 0;  // body bytes received since the deadline was last moved
  const HeadHandler* on_head = nullptr;
  const ChunkHandler* on_chunk = nullptr;

  const std::string* url = nullptr;  // of the request
  HttpHeaders pending;               // headers of the head being received
  // Tells a redirect to follow from a 3xx reply that is itself the answer.
  bool location_seen = false;
  bool first_reply_seen = false;
  std::optional<std::string> first_redirect;
  bool head_done = false;
  HttpHead head;
  // The head handler wanted no body, so the transfer was ended on purpose and is no error.
  bool dropped = false;
  // The text of a handler that failed; `run` reports it in place of libcurl's code for an aborted
  // transfer.
  std::optional<std::string> handler_error;
};

// When either address does not parse, the header's text is returned as it came.
std::string resolve_location(const std::string& location, const std::string& request_url) {
  const auto base = parse_url(request_url);
  if (!base.ok()) return location;
  const auto target = parse_url(location, &base.value());
  return target.ok() ? target->href() : location;
}

// libcurl calls this once for each complete header line of every head in the transfer. Fields
// gather in `pending` until the blank line, where it is decided whether this head is the answer.
// Returning a number other than `len` makes libcurl abort, which is how the handler's refusal or
// failure ends the transfer.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t len = size * count;
  if (t.head_done) return len;  // trailers of a chunked body
  const std::string_view line(data, len);
  if (line.substr(0, 5) == "HTTP/") {
    // A status line begins a new head, so fields left by an interim reply or a redirect must not
    // mix with it.
    t.pending.clear();
    t.location_seen = false;
    return len;
  }
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    // Interim heads and redirects that the client follows are not the answer.
    if (status >= 100 && status <= 199) return len;
    // A 3xx status without a Location, such as 304, gives nothing to follow and is passed on as
    // the answer.
    const bool redirect = status >= 300 && status <= 399 && t.location_seen;
    // Only the first reply that is not interim can set `first_redirect`; later hops leave it
    // alone. That is also why resolving against the request's own URL is right here.
    if (!t.first_reply_seen) {
      t.first_reply_seen = true;
      // `redirect` implies `location_seen`, which is set when a Location goes into `pending`, so
      // the pointer is not null.
      if (redirect) t.first_redirect = resolve_location(*find_header(t.pending, "Location"), *t.url);
    }
    // If the redirect limit is reached, `head_done` is still false and `run` reports libcurl's
    // error instead of an answer.
    if (redirect) return len;
    // Set before the handler runs, so that a refusal or failure in it still counts as a reply that
    // arrived.
    t.head_done = true;
    t.head.status = status;
    t.head.headers = std::move(t.pending);
    t.head.content_length = parse_content_length(t.head.headers);
    t.head.first_redirect = std::move(t.first_redirect);
    auto wanted = (*t.on_head)(t.head);
    if (!wanted.ok()) {
      t.handler_error = wanted.error();
      return 0;
    }
    if (!*wanted) {
      t.dropped = true;
      return 0;
    }
    // The body gets a time-out of its own: with 30 seconds, a head that came after 29 still leaves
    // 30 for the body. Time spent in the head handler is not charged to it.
    t.deadline = deadline_after(Clock::now(), t.timeout);
    t.since_deadline = 0;
    return len;
  }
  // A line that starts with a blank continues the field before it: "a" followed by " b" gives the
  // value "a b".
  if ((line[0] == ' ' || line[0] == '\t') && !t.pending.empty()) {
    t.pending.back().value += " ";
    t.pending.back().value += trim_ows(line);
    return len;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  HttpHeader h{std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))};
  if (iequals(h.name, "Location")) t.location_seen = true;
  t.pending.push_back(std::move(h));
  return len;
}

// Cuts each buffer from libcurl into chunks, 20000 bytes into 8192, 8192 and 3616. A remainder is
// not held back for the next buffer, so short chunks can occur in the middle of a body. As with
// headers, returning 0 for a buffer that has data aborts the transfer.
std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t len = size * count;
  if (!t.head_done) return len;  // the body of a redirect being followed
  for (std::size_t done = 0; done < len; done += kChunkSize) {
    auto written = (*t.on_chunk)(std::string_view(data + done, std::min(kChunkSize, len - done)));
    if (!written.ok()) {
      t.handler_error = written.error();
      return 0;
    }
  }
  // The deadline moves on only for a body that keeps coming: a trickle of a few bytes at a time
  // must not keep it from ever arriving.
  if (t.deadline_per_chunk) {
    // Counted over several buffers, so small pieces also move the deadline once they add up to
    // `kMinStreamedBytes` within one time-out.
    t.since_deadline += len;
    if (t.since_deadline >= kMinStreamedBytes) {
      t.since_deadline = 0;
      t.deadline = deadline_after(Clock::now(), t.timeout);
    }
  }
  return len;
}

std::string describe(CURLcode code, const char* errbuf) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "operation timed out";
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects";
    default:
      break;
  }
  // The buffer has the more detailed text when libcurl filled it. `run` empties it before each
  // transfer, so the words of an earlier failure cannot turn up here.
  if (errbuf[0] != '\0') return errbuf;
  return curl_easy_strerror(code);
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Result<void> append_header(Slist& list, const std::string& line) {
  // On failure curl_slist_append returns null and leaves the old list alone, so `list` still owns
  // it. On success the result includes the old nodes, so ownership is released before `reset`,
  // which would otherwise free nodes still in use.
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (next == nullptr) return fail("error building request: out of memory");
  (void)list.release();
  list.reset(next);
  return {};
}

// Sets the options that belong to one request; everything else stays from the client's build.
Result<void> prepare(HttpClient::State& s, const HttpRequest& req, Slist& headers) {
  CURL* e = s.easy;
  // The handle is reused, so the method of the previous request has to be undone first: without
  // this a GET after a DELETE would go out as a DELETE.
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  if (req.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (req.method != "GET") {
    const std::string body = req.body.value_or(std::string());
    // The size must come before COPYPOSTFIELDS, which copies that many bytes at once; without it
    // the copy would stop at the first zero byte. Because libcurl has its own copy, `body` may end
    // with this block.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
    // The option above has made this a POST. Other methods keep its way of sending a body and
    // change only the word on the request line.
    if (req.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    // curl would otherwise call every body a form.
    if (find_header(req.headers, "Content-Type") == nullptr) ZL_TRY_VOID(append_header(headers, "Content-Type:"));
  }
  // curl would otherwise add "Expect: 100-continue" to larger bodies.
  ZL_TRY_VOID(append_header(headers, "Expect:"));
  for (const auto& h : req.headers) {
    // An empty value needs curl's "Name;" form, "Name:" would remove the header.
    ZL_TRY_VOID(append_header(headers, h.value.empty() ? h.name + ";" : h.name + ": " + h.value));
  }
  // libcurl keeps this pointer without copying the list, so `headers` belongs to `run` and
  // outlives the transfer.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  if (curl_easy_setopt(e, CURLOPT_URL, req.url.c_str()) != CURLE_OK) {
    return fail("error sending request for url (" + req.url + "): URL using bad/illegal format or missing URL");
  }
  return {};
}

// Drives one transfer to its end with our own clock, so every deadline holds to the millisecond.
Result<HttpStreamed> run(HttpClient::State& s, const HttpRequest& req, const HeadHandler& on_head,
                         const ChunkHandler& on_chunk, bool deadline_per_chunk) {
  Slist headers;
  ZL_TRY_VOID(prepare(s, req, headers));

  Transfer t;
  t.easy = s.easy;
  t.url = &req.url;
  t.timeout = s.request_timeout;
  t.deadline_per_chunk = deadline_per_chunk;
  t.on_head = &on_head;
  t.on_chunk = &on_chunk;
  curl_easy_setopt(s.easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &t);
  s.errbuf[0] = '\0';

  const auto send_failure = [&](const std::string& detail) {
    return fail("error sending request for url (" + req.url + "): " + detail);
  };

  t.deadline = deadline_after(Clock::now(), t.timeout);
  if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) return send_failure("cannot start the transfer");
  bool timed_out = false;
  std::optional<std::string> multi_error;
  while (true) {
    const auto now = Clock::now();
    // Tested before the first perform, so a time-out of 0 fails without anything being sent.
    if (now >= t.deadline) {
      timed_out = true;
      break;
    }
    int running = 0;
    const CURLMcode mc = curl_multi_perform(s.multi, &running);
    if (mc != CURLM_OK) {
      multi_error = curl_multi_strerror(mc);
      break;
    }
    if (running == 0) break;
    // Rounded up, because 0.4 ms rounded down would poll for 0 ms and spin until the deadline.
    // Time left that is already negative, after a slow handler, is raised to 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t.deadline - Clock::now());
    const auto wait = std::clamp(left, std::chrono::milliseconds(0), kLongestPollWait);
    const CURLMcode pc = curl_multi_poll(s.multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    if (pc != CURLM_OK) {
      multi_error = curl_multi_strerror(pc);
      break;
    }
  }

  CURLcode code = CURLE_OK;
  if (!timed_out && !multi_error) {
    // `running` reaching 0 says only that the transfer ended; whether it succeeded stands in the
    // message queue.
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(s.multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == s.easy) code = msg->data.result;
    }
  }
  // Reached on every way out of the loop, so the next request can add the same easy handle again.
  // Connections fit for reuse stay in the multi handle's pool.
  curl_multi_remove_handle(s.multi, s.easy);

  std::string detail;
  if (timed_out) {
    detail = "operation timed out";
  } else if (multi_error) {
    detail = *multi_error;
  } else if (code != CURLE_OK) {
    detail = describe(code, s.errbuf);
  }

  if (!t.head_done) {
    // The head handler is only reached with a complete head, so no head means a transport failure.
    return send_failure(detail.empty() ? "connection closed before a response" : detail);
  }
  HttpStreamed out;
  out.head = std::move(t.head);
  // Looked at before `detail`, because the aborted callback has left a libcurl write error there
  // although nothing went wrong.
  if (t.dropped) return out;
  if (t.handler_error) {
    out.body_error = std::move(t.handler_error);
  } else if (detail.empty()) {
    out.body_read = true;
  } else {
    out.body_error = "error reading response body: " + detail;
  }
  return out;
}

// The caller owns the returned store. If one certificate cannot be added the whole store is given
// up and null is returned, so a partly filled list is never used.
X509_STORE* parse_roots(const std::string& pem) {
  X509_STORE* store = X509_STORE_new();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  STACK_OF(X509_INFO)* infos = bio != nullptr ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
  bool ok = store != nullptr && infos != nullptr;
  for (int i = 0; ok && i < sk_X509_INFO_num(infos); ++i) {
    // PEM text can also hold keys or revocation lists; such an entry has no `x509` and is passed
    // over.
    X509* cert = sk_X509_INFO_value(infos, i)->x509;
    if (cert != nullptr && X509_STORE_add_cert(store, cert) != 1) ok = false;
  }
  // Both calls accept null. The store holds its own references to the certificates, so the parsed
  // entries can go.
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  BIO_free(bio);
  if (!ok) {
    X509_STORE_free(store);
    return nullptr;
  }
  // As libcurl sets it on the stores it builds itself.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

// Gives each new TLS connection the client's roots and nothing else. (The same list as a
// CURLOPT_CAINFO_BLOB would be copied by libcurl for every request, which costs more than a small
// download itself.)
CURLcode use_client_roots(CURL*, void* ssl_ctx, void* user) {
  auto& s = *static_cast<HttpClient::State*>(user);
  // Parsed once per client. A failed parse leaves null, fails this connection and is tried again
  // at the next.
  if (s.roots == nullptr) s.roots = parse_roots(s.ca_blob);
  // SSL_CTX_set_cert_store takes over one reference, so one is added for it first. The client's
  // own stays for later connections until `~State` drops it.
  if (s.roots == nullptr || X509_STORE_up_ref(s.roots) != 1) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), s.roots);
  return CURLE_OK;
}

const std::string& builtin_roots() {
  static const std::string joined = [] {
    std::string all;
    for (std::size_t i = 0; i < kRootCertificatesPemCount; ++i) {
      all += kRootCertificatesPem[i];
      // Keeps the END line of one certificate from running into the BEGIN line of the next.
      all += '\n';
    }
    return all;
  }();
  return joined;
}

}  // namespace

// The pointer leads into `headers` and holds only while they are unchanged. Of several fields with
// the same name the first one counts.
const std::string* find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return &h.value;
  }
  return nullptr;
}

std::string body_text(const HttpResponse& response) { return utf8_lossy(response.body); }

// Capped before the cast, since a larger value would turn negative: with a 64-bit count, 2^63
// becomes 2^63 - 1.
std::chrono::milliseconds timeout_millis(std::uint64_t ms) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(ms, kMax)));
}

Result<HttpClient> http_client(const HttpTrust& trust, const HttpOptions& options) {
  // Runs once, at the first client, even when several threads get here together. The result is
  // kept, so a failure here fails every later client too.
  static const CURLcode global_init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global_init != CURLE_OK) return fail(std::string("error building client: ") + curl_easy_strerror(global_init));

  auto s = std::make_unique<HttpClient::State>();
  // A negative time-out becomes 0, which `run` takes as already over.
  s->request_timeout = std::max(options.request_timeout.value_or(kDefaultRequestTimeout), std::chrono::milliseconds(0));
  s->ca_blob = builtin_roots();
  if (!trust.extra_ca_file.empty()) {
    auto extra = read_file(trust.extra_ca_file);
    if (!extra.ok()) {
      return fail("error building client: extra CA file " + trust.extra_ca_file + ": " + extra.error());
    }
    // Joins the built-in roots rather than replacing them. The text is parsed only at the first
    // TLS connection, not while the client is built.
    s->ca_blob += *extra;
    s->ca_blob += '\n';
  }
  s->easy = curl_easy_init();
  s->multi = curl_multi_init();
  // If just one of the two was created, the destructor of `State` frees it.
  if (s->easy == nullptr || s->multi == nullptr) return fail("error building client: cannot create a curl handle");

  CURL* e = s->easy;
  // A connection never takes longer than the request time-out allows; a day stands for "no limit".
  const auto connect = options.connect_timeout.value_or(std::chrono::hours(24));
  // At least 1, because libcurl reads 0 as its own default of 300 seconds. The upper end, 86400000
  // ms, fits even a 32-bit long.
  const long connect_ms = static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(
      connect.count(), 1, std::chrono::milliseconds(std::chrono::hours(24)).count()));
  // The options are set while this array is being built, and the loop below then reports the first
  // that failed. An option that libcurl refuses, say because its TLS library has no context
  // callback, thus stops the client from being made.
  const std::pair<CURLoption, CURLcode> results[] = {
      {CURLOPT_ERRORBUFFER, curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s->errbuf)},
      {CURLOPT_NOSIGNAL, curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L)},
      {CURLOPT_USERAGENT, curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent)},
      {CURLOPT_FOLLOWLOCATION, curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L)},
      {CURLOPT_MAXREDIRS, curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects)},
      {CURLOPT_PROTOCOLS_STR, curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https")},
      {CURLOPT_REDIR_PROTOCOLS_STR, curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")},
      {CURLOPT_HTTP_VERSION, curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))},
      {CURLOPT_BUFFERSIZE, curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferSize)},
      {CURLOPT_CONNECTTIMEOUT_MS, curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connect_ms)},
      // Only the built-in list: no CA file or folder of the machine's own.
      {CURLOPT_CAINFO, curl_easy_setopt(e, CURLOPT_CAINFO, nullptr)},
      {CURLOPT_CAPATH, curl_easy_setopt(e, CURLOPT_CAPATH, nullptr)},
      {CURLOPT_SSL_CTX_FUNCTION, curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, use_client_roots)},
      {CURLOPT_SSL_CTX_DATA, curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, s.get())},
      {CURLOPT_SSL_VERIFYPEER, curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L)},
      {CURLOPT_SSL_VERIFYHOST, curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L)},
      {CURLOPT_HEADERFUNCTION, curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header_line)},
      {CURLOPT_WRITEFUNCTION, curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body_data)},
  };
  for (const auto& [option, code] : results) {
    if (code != CURLE_OK) {
      return fail("error building client: option " + std::to_string(static_cast<int>(option)) + ": " +
                  curl_easy_strerror(code));
    }
  }
  return HttpClient(std::move(s));
}

Result<HttpStreamed> http_stream(HttpClient& client, const HttpRequest& request, const HeadHandler& on_head,
                                 const ChunkHandler& on_chunk) {
  // Size limits are left to the chunk handler; `true` lets a long body run past one time-out as
  // long as it keeps arriving.
  return run(client.state(), request, on_head, on_chunk, true);
}

std::string body_limit_text(std::uint64_t limit) {
  return "error reading response body: body exceeds the limit of " + std::to_string(limit) + " bytes";
}

Result<HttpResponse> http_send(HttpClient& client, const HttpRequest& request, ReadBody read) {
  const std::string too_large = body_limit_text(kMaxBodyInMemory);
  std::string body;
  bool over_limit = false;
  const HeadHandler on_head = [&](const HttpHead& head) -> Result<bool> {
    const bool wanted = read == ReadBody::Always || http_success(head.status);
    // A declared length over the limit is refused before any of the body is stored. Replies that
    // declare none are caught by the count in `on_chunk`.
    if (wanted && head.content_length && *head.content_length > kMaxBodyInMemory) {
      over_limit = true;
      return fail(too_large);
    }
    return wanted;
  };
  const ChunkHandler on_chunk = [&](std::string_view chunk) -> Result<void> {
    const std::size_t needed = body.size() + chunk.size();
    if (needed > kMaxBodyInMemory) {
      over_limit = true;
      return fail(too_large);
    }
    // Doubling, but never past the limit: a string's own growth could reach twice the limit.
    if (needed > body.capacity()) {
      // `needed` has passed the limit test, so the cap never reserves less than this chunk
      // requires. From a capacity of 40 MiB, doubling would ask for 80 MiB and gets
      // `kMaxBodyInMemory` instead.
      body.reserve(std::min<std::size_t>(std::max(needed, body.capacity() * 2), kMaxBodyInMemory));
    }
    body.append(chunk);
    return {};
  };
  ZL_TRY(auto streamed, run(client.state(), request, on_head, on_chunk, false));
  // `run` returns a handler's failure as `body_error` beside the head; a passed limit is turned
  // into a failure of the whole call instead.
  if (over_limit) return fail(too_large);
  HttpResponse out;
  out.status = streamed.head.status;
  out.headers = std::move(streamed.head.headers);
  out.content_length = streamed.head.content_length;
  out.body_read = streamed.body_read;
  out.body_error = std::move(streamed.body_error);
  // A body cut short is not handed out; `body_error` carries the reason.
  if (out.body_read) out.body = std::move(body);
  return out;
}

Result<HttpResponse> http_request(const HttpTrust& trust, const HttpRequest& request, const HttpOptions& options,
                                  ReadBody read) {
  // The client lives for this one request, so its connections and parsed roots are gone
  // afterwards. Callers with several requests can keep one client and use `http_send`.
  ZL_TRY(auto client, http_client(trust, options));
  return http_send(client, request, read);
}

}  // namespace zl

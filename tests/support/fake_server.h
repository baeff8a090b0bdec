#pragma once
// Fake outside services for tests: HTTP(S) servers on 127.0.0.1 whose routes a test configures
// (status, headers, body, framing, stalls, dropped connections, redirects), with a log of what
// they received. Also a raw socket server for replies no HTTP library will send and a test CA for
// HTTPS.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/net/http.h"
#include "support/temp_dir.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zl::test {

// How the end of a body is told to the client.
enum class Framing {
  Length,   // Content-Length
  Chunked,  // Transfer-Encoding: chunked
  Close,    // neither: the server closes the connection after the body
};

// A count of filler bytes with no end: the body goes on until the client or the test stops it.
inline constexpr std::uint64_t kEndless = UINT64_MAX;

struct FakePause {
  std::size_t at = 0;  // after this many body bytes have been sent
  std::chrono::milliseconds duration{0};
};

struct FakeReply {
  int status = 200;
  // Exactly the headers sent besides the framing ones (no Content-Type unless listed here).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Zero bytes sent after `body`, made as they go out, so that a large body costs no memory; with
  // kEndless the body never ends (Framing::Chunked or Framing::Close only).
  std::uint64_t zeros = 0;
  Framing framing = Framing::Length;
  std::chrono::milliseconds stall_before_head{0};
  // Runs on the server's thread before the head is sent (after the stall): a test can hold the
  // reply until something else has happened.
  std::function<void()> before_head;
  std::vector<FakePause> pauses;       // in the body, in order of `at`
  std::optional<std::size_t> drop_at;  // close the connection after this many body bytes

  static FakeReply text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
  static FakeReply json(int status, std::string body);
  static FakeReply redirect(std::string location, int status = 302);
};

struct FakeRequest {
  std::string method;
  std::string host;    // the Host header without its port, lower case
  std::string path;    // without the query
  std::string target;  // as sent: path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::steady_clock::time_point at;  // when its head had arrived
  int client_port = 0;                       // the client's end of the connection: one per connection

  std::optional<std::string> header(const std::string& name) const;  // first one, any case
};

struct TestCa {
  std::filesystem::path ca_pem;      // give it as `extraCaFile`
  std::filesystem::path server_pem;  // for 127.0.0.1, localhost and *.zelto.localhost
  std::filesystem::path server_key;
  // A folder laid out like the machine's /etc/ssl/certs that trusts this CA alone.
  std::filesystem::path trust_dir;
};

// A CA and a server certificate made once per test program, in a temporary folder.
const TestCa& test_ca();

// A second CA and a server certificate signed by it, not trusted by anyone.
TestCa make_ca(const std::string& name);

struct FakeServerOptions {
  bool https = false;
  const TestCa* ca = nullptr;  // for https; test_ca() when null
  // Requests one connection may carry. More than one lets a client reuse its connections, but a
  // body framed by closing the connection (Framing::Close) then never ends.
  std::size_t requests_per_connection = 1;
  // A fixed port on 127.0.0.1; 0 takes any free one.
  int port = 0;
};

class FakeServer {
 public:
  explicit FakeServer(FakeServerOptions options = {});
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (https for an HTTPS server).
  std::string base() const;
  std::string url(const std::string& path) const { return base() + path; }
  // The same server under another host name that resolves to loopback ("moddata.zelto.localhost").
  std::string url_on(const std::string& host, const std::string& path) const;

  // Every request for `path` (any method) gets the replies in turn; the last one repeats. A route
  // for a host (lower case, no port) goes before the route for any host.
  void route(const std::string& path, FakeReply reply) { route("", path, std::vector<FakeReply>{std::move(reply)}); }
  void route(const std::string& path, std::vector<FakeReply> replies) { route("", path, std::move(replies)); }
  void route(const std::string& host, const std::string& path, std::vector<FakeReply> replies);

  // Requests received for a path (on any host, or on one host), and all of them in order.
  int count(const std::string& path) const;
  int count(const std::string& host, const std::string& path) const;
  std::optional<FakeRequest> last(const std::string& path) const;
  std::vector<FakeRequest> requests() const;

  // Cuts every reply short from now on: pauses end at once and bodies break off (as when the server
  // is stopped), so that a client stuck on an endless or stalled body gets its call back.
  void cut_replies();

 private:
  struct Route {
    std::vector<FakeReply> replies;
    std::size_t served = 0;
  };
  void handle(const httplib::Request& request, httplib::Response& response);
  // Waits, or returns early when the server is being stopped.
  void pause(std::chrono::milliseconds d);
  bool stopping() const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool https_ = false;
  mutable std::mutex mu_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  std::vector<FakeRequest> log_;
};

// Runs `call` on a thread of its own and answers what it answered, or nothing when it was still
// running at `deadline`: then `server`'s replies are cut so that the call comes back, and the test
// that asked sees no answer instead of hanging on a body that never ends.
template <typename Call>
auto within_deadline(FakeServer& server, std::chrono::milliseconds deadline, Call call)
    -> std::optional<decltype(call())> {
  auto running = std::async(std::launch::async, std::move(call));
  if (running.wait_for(deadline) == std::future_status::ready) return running.get();
  server.cut_replies();
  (void)running.get();
  return std::nullopt;
}

// A server that answers every connection with fixed bytes after reading the request head, then
// closes it: for heads that HTTP libraries refuse to write (own reason phrase, malformed lines).
class RawServer {
 public:
  explicit RawServer(std::string reply);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  int count() const;

 private:
  std::string reply_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  int count_ = 0;
  bool stopping_ = false;
};

// Host names of the fake servers, each resolving to loopback; the test CA's server certificate
// names them (the fake settings use them as the community's hosts).
inline constexpr const char* kFakeDomain = "zelto.localhost";
inline constexpr const char* kFakeWwwHost = "www.zelto.localhost";
inline constexpr const char* kFakeModDataHost = "moddata.zelto.localhost";

// Trusts the test CA (for HTTPS fakes).
HttpTrust fake_trust();

}  // namespace zl::test

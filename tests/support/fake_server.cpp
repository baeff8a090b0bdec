/*
 * Runs scripted HTTP(S) and raw socket servers on loopback and makes the certificates that the
 * HTTPS ones present. A request reaches handle() on an httplib thread, which logs it, picks a
 * reply by host and path, waits out its stall and hands the body to httplib, whole or through a
 * writer that can pause, run on or break off. The mutex `mu_` guards routes, log and stop flag,
 * and is released while a reply waits or is sent. Stopping sets the flag first and then wakes the
 * waiters, so that the server thread can be joined.
 */
#include "support/fake_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace zl::test {
namespace {

std::string lower(std::string s) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Internal marker: handle() sets it on a reply without a Content-Type, and the post-routing
// handler removes it before the head goes out.
constexpr const char* kNoContentType = "X-Fake-No-Content-Type";

bool iequals(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// "LocalHost:8080" gives "localhost" and "[::1]:8080" gives "[::1]": an IPv6 address has colons of
// its own, so it is cut after its bracket.
std::string host_without_port(const std::string& host_header) {
  if (!host_header.empty() && host_header[0] == '[') {
    const auto close = host_header.find(']');
    return lower(host_header.substr(0, close == std::string::npos ? std::string::npos : close + 1));
  }
  return lower(host_header.substr(0, host_header.find(':')));
}

// OpenSSL objects freed on scope exit.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* c) const { X509_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// OpenSSL works out "hash" from the public key of `cert` and "keyid" from the subject key
// identifier of `issuer`, so the key must be set, and the issuer's identifier added, before those
// are asked for. X509_add_ext stores a copy, hence the free at the end.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  check(X509_add_ext(cert, ext, -1) == 1, "add extension");
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate: the caller still sets the issuer, adds the extensions and
// signs. It is valid from an hour ago, so a slightly slow clock accepts it, until 30 days from
// now.
Cert new_cert(EVP_PKEY* key, const std::string& cn, long serial) {
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 version 3, the one that has extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
  X509_set_pubkey(cert.get(), key);
  // This points into the certificate, so the entry added below changes the certificate itself and
  // the name is not freed here.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return cert;
}

// Writes `cert` when it is not null and otherwise `key`. The file is closed before the result is
// checked, so a failed write does not leave it open.
void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  check(f != nullptr, "open PEM file");
  const bool ok = cert != nullptr ? PEM_write_X509(f, cert) == 1
                                  : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  check(ok, "write PEM");
}

// Makes the CA first, since the server certificate takes its issuer name and key identifier from
// it, then writes both out. The same name used again in one folder overwrites the earlier files.
TestCa make_ca_in(const std::filesystem::path& dir, const std::string& name) {
  // Shared by all calls, so that serials differ between certificates: the first call uses 1 and 2,
  // the second 3 and 4.
  static std::atomic<long> serial{1};
  Pkey ca_key(EVP_EC_gen("P-256"));
  Pkey server_key(EVP_EC_gen("P-256"));
  check(ca_key && server_key, "key generation");

  Cert ca = new_cert(ca_key.get(), name + " Test CA", serial++);
  // A root is its own issuer, and is signed below with its own key.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  add_ext(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_ext(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must come before the authority key identifier, which for a self-issued certificate is read
  // back from this extension.
  add_ext(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  add_ext(ca.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  // Signing comes last because the signature covers the extensions. X509_sign returns the
  // signature's size, so success is any value above zero, not 1.
  check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "sign CA");

  Cert server = new_cert(server_key.get(), "localhost", serial++);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  add_ext(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  add_ext(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_ext(server.get(), ca.get(), NID_subject_key_identifier, "hash");
  add_ext(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  const std::string san = std::string("DNS:localhost,DNS:") + kFakeDomain + ",DNS:" + kFakeWwwHost +
                          ",DNS:" + kFakeModDataHost + ",IP:127.0.0.1";
  add_ext(server.get(), ca.get(), NID_subject_alt_name, san.c_str());
  check(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "sign server certificate");

  TestCa out{dir / (name + "-ca.pem"), dir / (name + "-server.pem"), dir / (name + "-server.key"),
             dir / (name + "-trust")};
  write_pem(out.ca_pem, ca.get(), nullptr);
  write_pem(out.server_pem, server.get(), nullptr);
  write_pem(out.server_key, nullptr, server_key.get());
  std::filesystem::create_directory(out.trust_dir);
  write_pem(out.trust_dir / "ca-certificates.crt", ca.get(), nullptr);
  char hashed[32];
  // OpenSSL looks up a CA in a folder by the hash of its subject name, as eight hex digits and a
  // counter; ".0" is the first certificate with that hash.
  std::snprintf(hashed, sizeof hashed, "%08lx.0", X509_subject_name_hash(ca.get()));
  write_pem(out.trust_dir / hashed, ca.get(), nullptr);
  return out;
}

// Folder of the certificates made by this test program, removed when it exits.
const ScratchDir& cert_dir() {
  static const ScratchDir dir;
  return dir;
}

}  // namespace

FakeReply FakeReply::text(int status, std::string body, std::string content_type) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", std::move(content_type));
  return r;
}

FakeReply FakeReply::json(int status, std::string body) { return text(status, std::move(body), "application/json"); }

// Carries no Content-Type and an empty body, so handle() sends it by the plain path with the
// marker header set.
FakeReply FakeReply::redirect(std::string location, int status) {
  FakeReply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

std::optional<std::string> FakeRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return std::nullopt;
}

// Made on the first call; C++ makes other threads wait for that one, so all callers share the same
// files.
const TestCa& test_ca() {
  static const TestCa ca = make_ca_in(cert_dir().path(), "zelto");
  return ca;
}

TestCa make_ca(const std::string& name) { return make_ca_in(cert_dir().path(), name); }

// Handlers are set and the port is bound before the thread starts, so port() is settled, and the
// server accepting, when the constructor returns.
FakeServer::FakeServer(FakeServerOptions options) : https_(options.https) {
  if (https_) {
    const TestCa& ca = options.ca != nullptr ? *options.ca : test_ca();
    server_ = std::make_unique<httplib::SSLServer>(ca.server_pem.c_str(), ca.server_key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // An HTTPS server is invalid when its certificate or key could not be loaded.
  if (!server_->is_valid()) throw std::runtime_error("fake server: invalid set-up");
  // One request per connection unless asked, so a body without Content-Length ends when the
  // connection closes.
  server_->set_keep_alive_max_count(options.requests_per_connection);
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server_->set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.headers.erase(kNoContentType) > 0) res.headers.erase("Content-Type");
  });
  // Catch-all patterns leave the routing to handle(), so requests without a route are logged too.
  // httplib sends HEAD requests through the Get handlers.
  server_->Get("(.*)", handler);
  server_->Post("(.*)", handler);
  server_->Put("(.*)", handler);
  server_->Patch("(.*)", handler);
  server_->Delete("(.*)", handler);
  server_->Options("(.*)", handler);
  if (options.port != 0) {
    // bind_to_port answers yes or no while bind_to_any_port answers a port or a negative number; a
    // failure of either ends up as a value the check below rejects.
    port_ = server_->bind_to_port("127.0.0.1", options.port) ? options.port : 0;
  } else {
    port_ = server_->bind_to_any_port("127.0.0.1");
  }
  if (port_ <= 0) throw std::runtime_error("fake server: cannot bind");
  // Blocks until stop(). The wait below matters to the destructor as well, because httplib's
  // stop() acts on a server that is already running.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The flag goes up before stop(), so that stalled and endless bodies end; otherwise join() would
// wait for them. A `before_head` that is still blocking holds up the join, so a test must release
// it first.
FakeServer::~FakeServer() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  server_->stop();
  thread_.join();
}

std::string FakeServer::base() const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakeServer::url_on(const std::string& host, const std::string& path) const {
  return std::string(https_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_) + path;
}

// Replaces an existing route for the same host and path and starts its replies again from the
// first. An empty host stands for any host.
void FakeServer::route(const std::string& host, const std::string& path, std::vector<FakeReply> replies) {
  // handle() indexes up to size() - 1, which would wrap around for an empty list.
  if (replies.empty()) throw std::invalid_argument("fake server: a route needs a reply");
  for (const auto& r : replies) {
    if (r.zeros == kEndless && r.framing == Framing::Length) {
      throw std::invalid_argument("fake server: an endless body has no length");
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  routes_[{lower(host), path}] = Route{std::move(replies), 0};
}

int FakeServer::count(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(
      std::count_if(log_.begin(), log_.end(), [&](const FakeRequest& r) { return r.path == path; }));
}

int FakeServer::count(const std::string& host, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  // Logged hosts are lower case, so the argument is lowered to match.
  return static_cast<int>(std::count_if(log_.begin(), log_.end(),
                                        [&](const FakeRequest& r) { return r.path == path && r.host == lower(host); }));
}

// Searches from the newest entry back and returns a copy, which stays valid while the log grows.
std::optional<FakeRequest> FakeServer::last(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (it->path == path) return *it;
  }
  return std::nullopt;
}

std::vector<FakeRequest> FakeServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

// The flag is not lowered again, so this lasts for the server's life. Plain replies do not look at
// it and still go out whole.
void FakeServer::cut_replies() {
  {
    // Setting the flag under the lock keeps a waiter in pause() from missing the wake-up between
    // its check and its sleep.
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
}

// Takes `mu_`, so it must not be called with that lock held.
bool FakeServer::stopping() const {
  std::lock_guard<std::mutex> lock(mu_);
  return stopping_;
}

// wait_for gives up `mu_` while it sleeps, so other requests go on. Once the flag is up it returns
// at once.
void FakeServer::pause(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lock(mu_);
  stop_cv_.wait_for(lock, d, [this] { return stopping_; });
}

void FakeServer::handle(const httplib::Request& req, httplib::Response& res) {
  FakeRequest rec;
  rec.at = std::chrono::steady_clock::now();
  rec.method = req.method;
  rec.host = host_without_port(req.get_header_value("Host"));
  rec.path = req.path;
  rec.target = req.target;
  for (const auto& [k, v] : req.headers) {
    // httplib adds these itself; they were not sent.
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
    rec.headers.emplace_back(k, v);
  }
  rec.body = req.body;
  rec.client_port = req.remote_port;

  FakeReply reply;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Logged before any stall or callback, so a test can see the request while its reply is still
    // held back.
    log_.push_back(rec);
    // A route for the exact host wins; the second lookup, with an empty host, finds the one for
    // any host.
    auto it = routes_.find({rec.host, rec.path});
    if (it == routes_.end()) it = routes_.find({"", rec.path});
    if (it == routes_.end()) {
      reply = FakeReply::text(404, "no route for " + rec.path);
    } else {
      Route& route = it->second;
      // With two replies, `served` values 0, 1 and 2 pick replies 0, 1 and 1. The reply is copied
      // so that the lock can go before it is sent.
      reply = route.replies[std::min(route.served, route.replies.size() - 1)];
      ++route.served;
    }
  }

  if (reply.stall_before_head.count() > 0) pause(reply.stall_before_head);
  // Runs without `mu_`, so the callback may call route() or count() on this server.
  if (reply.before_head) reply.before_head();
  res.status = reply.status;
  std::string content_type;
  bool has_content_type = false;
  for (const auto& [k, v] : reply.headers) {
    // The first Content-Type is set aside because httplib's content providers take it as an
    // argument; adding it here too would send it twice.
    if (iequals(k, "Content-Type") && !has_content_type) {
      has_content_type = true;
      content_type = v;
      continue;
    }
    res.headers.emplace(k, v);
  }

  // httplib fills in a Content-Type of its own: the post-routing handler takes it out again.
  if (!has_content_type) res.headers.emplace(kNoContentType, "1");
  // A body with no pauses, drop or filler goes to httplib whole, which then writes its
  // Content-Length.
  const bool plain = reply.framing == Framing::Length && reply.pauses.empty() && !reply.drop_at && reply.zeros == 0;
  if (plain) {
    res.body = reply.body;
    if (has_content_type) res.headers.emplace("Content-Type", content_type);
    return;
  }

  // The body is written after handle() has returned, so the writer shares ownership of the reply
  // instead of pointing at a local.
  auto shared = std::make_shared<FakeReply>(std::move(reply));
  // A body of 10 bytes with 100 zeros gives 110. kEndless is kept as it is, since adding the
  // body's size would overflow.
  const std::uint64_t length = shared->zeros == kEndless ? kEndless : shared->body.size() + shared->zeros;
  // Sends the body with its pauses; false when the connection is to be dropped or the replies cut.
  auto write_body = [this, shared, length](httplib::DataSink& sink) -> bool {
    constexpr std::size_t kPiece = 65536;
    const std::string& body = shared->body;
    // One block of at most 64 KiB is sent over and over, however long the filler is.
    const std::string zeros(std::min<std::uint64_t>(shared->zeros, kPiece), '\0');
    // Capped at the real length: `drop_at` 500 on a 200-byte body sends 200 bytes and still counts
    // as a drop.
    const std::uint64_t end = shared->drop_at ? std::min<std::uint64_t>(*shared->drop_at, length) : length;
    std::uint64_t sent = 0;
    std::size_t next_pause = 0;
    while (true) {
      // A pause at 0 comes before the first byte and one at `end` after the last; one beyond `end`
      // is not reached. The list must be sorted by `at`, as just the next entry is looked at.
      while (next_pause < shared->pauses.size() && shared->pauses[next_pause].at <= sent) {
        pause(shared->pauses[next_pause].duration);
        ++next_pause;
      }
      if (sent >= end) break;
      if (stopping()) return false;
      std::uint64_t limit = end;
      // Stops the write exactly at the next pause: 100 bytes with a pause at 40 go out as 40, the
      // pause, then 60.
      if (next_pause < shared->pauses.size()) limit = std::min<std::uint64_t>(limit, shared->pauses[next_pause].at);
      const bool in_body = sent < body.size();
      // A write does not cross from body to filler: 10 body bytes and 100000 zeros go out as 10,
      // 65536 and 34464.
      const std::uint64_t room = in_body ? body.size() - sent : zeros.size();
      const std::size_t n = static_cast<std::size_t>(std::min(limit - sent, room));
      // Fails once the client has gone, which is also what ends an endless body.
      if (!sink.write(in_body ? body.data() + sent : zeros.data(), n)) return false;
      sent += n;
    }
    return !shared->drop_at;
  };

  switch (shared->framing) {
    case Framing::Length:
      // The head promises the full length even when `drop_at` cuts the body: with 100 bytes and a
      // drop at 30, the client is told 100 and gets 30.
      res.set_content_provider(
          static_cast<std::size_t>(length), content_type,
          [write_body](std::size_t, std::size_t, httplib::DataSink& sink) { return write_body(sink); });
      break;
    case Framing::Chunked:
      // done() sends the closing chunk. Skipping it after a drop lets the client tell a broken
      // body from a finished one.
      res.set_chunked_content_provider(content_type, [write_body](std::size_t, httplib::DataSink& sink) {
        if (!write_body(sink)) return false;
        sink.done();
        return true;
      });
      break;
    case Framing::Close:
      res.set_content_provider(content_type, [write_body](std::size_t, httplib::DataSink& sink) {
        if (!write_body(sink)) return false;
        sink.done();
        return true;
      });
      break;
  }
}

// Serves one connection at a time on a single thread; others wait in the listen queue. The socket
// listens before the thread starts, so a client can connect as soon as the constructor returns.
RawServer::RawServer(std::string reply) : reply_(std::move(reply)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname() below reads back which one it took.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("raw server: cannot listen");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    while (true) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        std::lock_guard<std::mutex> lock(mu_);
        // The destructor's shutdown makes accept4 fail, and the flag tells that apart from a
        // passing error, which is retried.
        if (stopping_) return;
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Counts connections, including those that send nothing.
        ++count_;
      }
      std::string head;
      char buf[4096];
      // Searches all that has been read so far, since the blank line may be split between two
      // reads.
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        // A client silent for two seconds gets the reply anyway, so it cannot hold the thread for
        // good.
        if (::poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      std::size_t done = 0;
      while (done < reply_.size()) {
        // May take part of the data, hence the loop. MSG_NOSIGNAL turns a closed connection into
        // an error instead of a signal that would end the test program.
        const ssize_t n = ::send(fd, reply_.data() + done, reply_.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  });
}

// The flag must be up before the shutdown wakes the thread, and the descriptor is closed after the
// join so that the thread does not use a closed one.
RawServer::~RawServer() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  thread_.join();
  ::close(listen_fd_);
}

std::string RawServer::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

int RawServer::count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

HttpTrust fake_trust() { return HttpTrust{test_ca().ca_pem.string()}; }

}  // namespace zl::test

// Serves a folder on 127.0.0.1 for the install benchmark, streaming each file from disk:
//   GET /<path>   the file DIR/<path>; or, when DIR/<path>.redirect exists, a 307 redirect to the
//                 address it holds; else 404
// Prints its port on the first line of standard output and serves until it is killed.
#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct File {
  int fd = -1;
  ~File() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: install-server DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.path.find("..") != std::string::npos) {
      res.status = 404;
      return;
    }
    const std::string path = dir + req.path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      auto file = std::make_shared<File>();
      file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (file->fd < 0) {
        res.status = 500;
        return;
      }
      res.set_content_provider(static_cast<std::size_t>(st.st_size), "application/octet-stream",
                               [file](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
                                 char buf[65536];
                                 const ssize_t n =
                                     ::pread(file->fd, buf, std::min(wanted, sizeof buf), static_cast<off_t>(offset));
                                 return n > 0 && sink.write(buf, static_cast<std::size_t>(n));
                               });
      return;
    }
    std::ifstream redirect(path + ".redirect");
    std::string location;
    if (redirect && std::getline(redirect, location)) {
      res.status = 307;
      res.set_header("Location", location);
      return;
    }
    res.status = 404;
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  std::printf("%d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}

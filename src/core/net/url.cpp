/*
 * Parses URL text into a `Url`, writes it back as text, and edits the host or path of a parsed
 * one. `run_parser` does the work for both `parse_url` and the setters: a state machine that reads
 * code points one by one and fills a `Record`, whose path is a list of segments. `to_record` and
 * `to_url` convert between that form and the public one, where the path is a single string. A
 * setter enters the machine at a later state and leaves it once its part is read, so changes to a
 * state have to hold for both uses.
 */
#include "core/net/url.h"

#include <vector>

#include "core/net/url_parts.h"
#include "core/text.h"

namespace zl {
namespace {

using url_parts::append_encoded;
using url_parts::EncodeSet;

// The URL while it is parsed: the path as segments, so dot segments can pop them.
struct Record {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  // The parser leaves this absent when the port given is the scheme's default.
  std::optional<std::uint16_t> port;
  std::vector<std::string> path;
  // Set when a non-special scheme is not followed by a slash, as in "mailto:a"; `path` then stays
  // empty and `to_url` takes this text whole.
  std::optional<std::string> opaque_path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kHostname,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Lies above every Unicode code point, so no input character can be mistaken for the end.
constexpr char32_t kEof = 0xFFFFFFFF;

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char32_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Input may spell a drive "c|", but the path state stores it as "c:"; `normalized_only` is for
// segments already stored.
bool is_drive_letter(std::string_view s, bool normalized_only = false) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

// Whether the input from `p` starts with a drive letter ("c:", "c|") that ends there or at a delimiter.
bool starts_with_drive_letter(std::u32string_view in, std::size_t p) {
  // `p` may equal the input's length when a state runs at the end; the size test comes first so
  // that `in[p]` is not read there.
  if (p + 2 > in.size() || !is_alpha(in[p]) || (in[p + 1] != ':' && in[p + 1] != '|')) return false;
  if (p + 2 == in.size()) return true;
  const char32_t c = in[p + 2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

bool is_double_dot(std::string_view segment) {
  if (segment.size() < 2 || segment.size() > 6) return false;
  std::string s(segment);
  for (char& c : s) c = lower(static_cast<unsigned char>(c));
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// ".." cannot climb above a drive: for a file URL the path ["C:"] stays, while ["C:", "a"] becomes
// ["C:"]. An empty path stays empty.
void shorten_path(Record& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_drive_letter(url.path[0], true)) return;
  if (!url.path.empty()) url.path.pop_back();
}

// Counts the bytes that are not UTF-8 continuation bytes. The authority state needs this to step
// back, because its buffer holds UTF-8 while its position counts code points.
std::size_t code_point_count(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) ++n;
  }
  return n;
}

// Spaces and control characters are trimmed from the ends only when a whole URL is parsed, but
// tabs and line breaks are dropped wherever they stand, even inside a scheme or host.
std::u32string prepare_input(std::string_view input, bool strip) {
  if (strip) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  }
  const std::string text = utf8_lossy(input);
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8_next(text, pos);
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The basic URL parser. With a state override (host, hostname or path start: the setters) it edits
// `url` in place and may stop early; like the standard's algorithm it keeps what it changed before a
// failure.
Result<void> run_parser(std::string_view text, const Record* base, Record& url, std::optional<State> state_override) {
  const std::u32string in = prepare_input(text, !state_override);
  // Signed, because `p` drops to -1 when a state steps back from the first character or the scheme
  // state starts over.
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  State state = state_override.value_or(State::kSchemeStart);
  const bool override = state_override.has_value();
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  const auto remaining_starts_with = [&](std::ptrdiff_t p, char32_t c) { return p + 1 < n && in[p + 1] == c; };

  // Each turn hands one character to the current state. A state that does `--p` gives the same
  // character to the next state, since the loop's own `++p` cancels the step.
  for (std::ptrdiff_t p = 0;; ++p) {
    const char32_t c = p < n ? in[p] : kEof;
    // Taken before the state runs, so a state that changes the scheme in this turn must ask again,
    // as the relative state does.
    const bool special = is_special_scheme(url.scheme);
    switch (state) {
      case State::kSchemeStart:
        if (is_alpha(c)) {
          buffer += lower(c);
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += lower(c);
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          const bool now_special = is_special_scheme(url.scheme);
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (now_special && base && base->scheme == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (now_special) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with(p, '/')) {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            url.opaque_path = "";
            state = State::kOpaquePath;
          }
        } else {
          // Not a scheme after all: start over reading the input as a relative reference.
          buffer.clear();
          state = State::kNoScheme;
          // The loop's increment brings this to 0. "a/b" gets here at its slash, having looked
          // like a scheme until then.
          p = -1;
        }
        break;

      case State::kNoScheme:
        // A base with an opaque path has no segments to resolve against, so it accepts nothing but
        // a fragment.
        if (!base || (base->opaque_path && c != '#')) return fail("relative URL without a base");
        if (base->opaque_path) {
          url.scheme = base->scheme;
          url.opaque_path = base->opaque_path;
          url.query = base->query;
          url.fragment = "";
          state = State::kFragment;
        } else {
          state = base->scheme == "file" ? State::kFile : State::kRelative;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        // `base` is not null here or in the slash state after it: both ways into this state have
        // checked it.
        url.scheme = base->scheme;
        if (c == '/' || (is_special_scheme(url.scheme) && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          // An empty reference stops after these copies and so equals the base without its
          // fragment. "?" replaces the query, and "#" keeps it.
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.reset();
            // The base's last segment makes way for the new path: "c" against "/a/b" gives "/a/c".
            shorten_path(url);
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with(p, '/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // Only the last "@" ends the credentials. An earlier one belongs to them and is put back
          // encoded: "a@b@h" has the username "a%40b" and the host "h".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (const char b : buffer) {
            // The first colon parts the username from the password; later ones go into the
            // password, even after a further "@".
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username, std::string_view(&b, 1),
                           EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail("empty host");
          p -= static_cast<std::ptrdiff_t>(code_point_count(buffer)) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          append_utf8(buffer, c);
        }
        break;

      case State::kHost:
      case State::kHostname:
        if (override && url.scheme == "file") {
          --p;
          // A file URL has neither credentials nor port, so its host goes through the file host
          // state for the setters too.
          state = State::kFileHost;
        } else if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("empty host");
          // Fails before the host is stored, so `set_hostname` with "h:81" changes nothing.
          if (state_override == State::kHostname) return fail("unexpected port");
          ZL_TRY(std::string host, url_parts::parse_host(buffer, !special));
          url.host = std::move(host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return fail("empty host");
          // A setter may not empty the host while credentials or a port still depend on it.
          if (override && buffer.empty() && (!url.username.empty() || !url.password.empty() || url.port)) {
            return fail("empty host");
          }
          ZL_TRY(std::string host, url_parts::parse_host(buffer, !special));
          url.host = std::move(host);
          buffer.clear();
          state = State::kPathStart;
          if (override) return {};
        } else {
          // Colons inside brackets belong to an IPv6 address: in "[::1]:80" only the last one
          // starts the port.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          append_utf8(buffer, c);
        }
        break;

      case State::kPort:
        if (is_digit(c)) {
          // With a setter, the first non-digit ends the port: `set_host` with "h:80abc" takes 80,
          // where parsing a whole URL fails.
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\') || override) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (const char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checked after each digit, so the number never gets past 655359 and cannot overflow
              // however many digits follow.
              if (port > 65535) return fail("invalid port number");
            }
            // Under https, 443 is dropped and 8443 kept. A scheme without a default yields
            // nullopt, which equals no number, so its port is kept.
            if (default_port(url.scheme) == port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          if (override) return {};
          state = State::kPathStart;
          --p;
        } else {
          return fail("invalid port number");
        }
        break;

      case State::kFile:
        url.scheme = "file";
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.reset();
            if (!starts_with_drive_letter(in, static_cast<std::size_t>(p))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_drive_letter(in, static_cast<std::size_t>(p)) && !base->path.empty() &&
                is_drive_letter(base->path[0], true)) {
              url.path.push_back(base->path[0]);
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (!override && is_drive_letter(buffer)) {
            // A drive letter where the host would be is the first path segment; the path state takes the buffer.
            state = State::kPath;
          } else if (buffer.empty()) {
            url.host = "";
            if (override) return {};
            state = State::kPathStart;
          } else {
            ZL_TRY(std::string host, url_parts::parse_host(buffer, false));
            if (host == "localhost") host.clear();
            url.host = std::move(host);
            if (override) return {};
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          append_utf8(buffer, c);
        }
        break;

      case State::kPathStart:
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (!override && c == '?') {
          url.query = "";
          state = State::kQuery;
        } else if (!override && c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        } else if (override && !url.host) {
          // Without a host, an empty path would be written as "foo:", which reads back as an
          // opaque path; one empty segment makes it "foo:/".
          url.path.emplace_back();
        }
        break;

      case State::kPath: {
        const bool slash = c == '/' || (special && c == '\\');
        // For `set_pathname`, "?" and "#" do not end the path but are added to the segment like
        // other characters.
        if (c == kEof || slash || (!override && (c == '?' || c == '#'))) {
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // A closing dot segment leaves a trailing slash: "/a/b/.." becomes ["a", ""], that is
            // "/a/". When a slash follows, the next segment takes that place instead.
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            if (url.scheme == "file" && url.path.empty() && is_drive_letter(buffer)) buffer[1] = ':';
            url.path.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          }
        } else {
          append_encoded(buffer, c, EncodeSet::kPath);
        }
        break;
      }

      case State::kOpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded so it is not lost as trailing space.
          *url.opaque_path += remaining_starts_with(p, '?') || remaining_starts_with(p, '#') ? "%20" : " ";
        } else if (c != kEof) {
          append_encoded(*url.opaque_path, c, EncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c != kEof) {
          append_encoded(*url.query, c, special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
        }
        break;

      case State::kFragment:
        if (c != kEof) append_encoded(*url.fragment, c, EncodeSet::kFragment);
        break;
    }
    // A state that stepped back at the end leaves `p` below `n`, so the next state still sees
    // `kEof` and can flush its buffer.
    if (p >= n) return {};
  }
}

Record to_record(const Url& url) {
  Record r{url.scheme, url.username, url.password, url.host, url.port, {}, std::nullopt, url.query, url.fragment};
  if (url.opaque_path) {
    r.opaque_path = url.path;
  } else if (!url.path.empty()) {
    // Segments never hold "/", so the serialised path splits back into them.
    std::size_t start = 1;
    for (;;) {
      const std::size_t slash = url.path.find('/', start);
      // "/a/" gives ["a", ""] and "/" gives [""]. For the last segment `slash` is npos, and
      // `substr` cuts the oversized count at the end of the string.
      r.path.push_back(url.path.substr(start, slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  return r;
}

Url to_url(Record&& r) {
  Url url{std::move(r.scheme), std::move(r.username), std::move(r.password), std::move(r.host), r.port, {}, false,
          std::move(r.query),  std::move(r.fragment)};
  if (r.opaque_path) {
    url.path = std::move(*r.opaque_path);
    url.opaque_path = true;
  } else {
    for (const std::string& segment : r.path) {
      url.path += '/';
      url.path += segment;
    }
  }
  return url;
}

// Edits a copy in segment form and writes it back. The states a setter can reach do not use the
// base, hence the null. A URL with an opaque path is left alone, having no host or segments to
// edit.
void run_setter(Url& url, std::string_view value, State state, bool clear_path) {
  if (url.opaque_path) return;
  Record r = to_record(url);
  // The path state appends to the segments there are, so the old ones must go first.
  if (clear_path) r.path.clear();
  // A refused value changes nothing, or only the host when the port after it is refused.
  (void)run_parser(value, nullptr, r, state);
  url = to_url(std::move(r));
}

}  // namespace

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    // The "@" is written if either part is present; a password alone gives ":p@".
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Without "/." the empty first segment would read back as a host.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse_url(std::string_view input, const Url* base) {
  std::optional<Record> base_record;
  if (base) base_record = to_record(*base);
  Record r;
  // A failure returns here and drops the half-filled record.
  ZL_TRY_VOID(run_parser(input, base_record ? &*base_record : nullptr, r, std::nullopt));
  return to_url(std::move(r));
}

// Also takes a port: "h:81" sets both, and "h" leaves the port as it was. Reading stops at a
// slash, "?" or "#", and what follows is ignored.
void set_host(Url& url, std::string_view value) { run_setter(url, value, State::kHost, false); }

void set_hostname(Url& url, std::string_view value) { run_setter(url, value, State::kHostname, false); }

// The leading slash is optional for a URL with a host: "a" and "/a" both give "/a".
void set_pathname(Url& url, std::string_view value) { run_setter(url, value, State::kPathStart, true); }

}  // namespace zl

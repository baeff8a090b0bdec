#pragma once
// The program's own JSON requests and the image fetch the page asks for. Each builds its own client
// (see http.h) and blocks until it has its answer. A body longer than `kMaxBodyInMemory` fails
// every one of them with "error reading response body: body exceeds the limit of 67108864 bytes".
#include <cstdint>
#include <string>

#include "core/json/json.h"
#include "core/net/http.h"
#include "core/result.h"

namespace zl {

// GET with the caller's time-out. A status outside 200-299 fails with
// "HTTP <status>: <the first 200 characters of the body text>"; a body that could not be read
// counts as empty. On success the body text is parsed, failing with the JSON reader's text.
Result<Json> fetch_json(const HttpTrust& trust, const std::string& url, std::uint64_t timeout_ms);

// GET with a 10-second time-out. A status outside 200-299 fails with "HTTP <status>" and the body is
// left unread; a read failure or invalid JSON fails with "error decoding response body: ...".
Result<Json> fetch_json_value(const HttpTrust& trust, const std::string& url);

// A reply's body as JSON: a body that could not be read or is not JSON fails with
// "error decoding response body: <the reader's detail>".
Result<Json> decode_json_body(const HttpResponse& res);

// POST of `body` as compact JSON (keys in byte order) with Content-Type "application/json". The
// reply is parsed as JSON whatever its status; a body that could not be read counts as empty.
Result<Json> post_json(const HttpTrust& trust, const std::string& url, std::uint64_t timeout_ms, const Json& body);

// An image as a "data:<type>;base64,<body>" URL. A "data:" URL is answered as it is; otherwise the
// URL must be http or https ("url vacia", "solo se permiten urls http/https"), a status outside
// 200-299 fails with "HTTP <status>", and the type is the reply's Content-Type when it is plain
// printable ASCII, else "image/png".
Result<std::string> fetch_image_data_url(const HttpTrust& trust, const std::string& url, std::uint64_t timeout_ms);

}  // namespace zl

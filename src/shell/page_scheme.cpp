/*
 * Answers the web view's requests for page files from the compressed assets held in the
 * configuration. register_page_scheme ties serve to the scheme of a web context and hands it the
 * core, where serve looks up the asset for the request path. A request is finished once, either
 * with an error or with status 200 and the decoded body.
 */
#include <libsoup/soup.h>

#include "config/brotli.h"
#include "shell/shell_parts.h"

namespace zl::shell {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const ShellCore& core = *static_cast<const ShellCore*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedAsset* asset = nullptr;
  if (is_own_origin(uri) && path != nullptr) {
    // The key must equal the whole request path. The loop runs to the end, so of two assets with
    // the same key the later one is served.
    for (const auto& a : core.config.assets) {
      if (a.key == path) asset = &a;
    }
  }
  if (asset == nullptr) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", path != nullptr ? path : "page");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto body = brotli_decode(asset->compressed);
  if (!body.ok()) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "%s: %s", path, body.error().c_str());
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  const gsize size = body->size();
  // The body is copied because the stream can be read after this function has returned and `body`
  // is gone. The bytes object owns the copy, and the stream holds its own reference to it.
  GBytes* bytes = g_bytes_new_take(g_memdup2(body->data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->contentType.c_str());
  // Headers replace the content type set above unless they carry it too; without it WebKit
  // refuses the style sheet and the script.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->contentType.c_str());
  // The response takes ownership of the headers here, so they are not released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, ShellCore& core) {
  // The core is passed as a bare pointer with no destroy callback, so it must outlive the requests
  // this context can still make.
  webkit_web_context_register_uri_scheme(context, kScheme, serve, &core, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace zl::shell

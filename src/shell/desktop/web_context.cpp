#include "shell/desktop/web_context.h"

#include <filesystem>
#include <span>
#include <string>

#include "common/log_line.h"
#include "platform/paths.h"
#include "shell/app_data.h"
#include "shell/assets.h"
#include "shell/local_pages.h"

namespace varnek::shell::desktop {
namespace {

struct AssetTable {
  std::span<const Asset> assets;
};

void serve_local(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const AssetTable*>(data);
  const char* uri_text = webkit_uri_scheme_request_get_uri(request);
  // Only the shell's own host is served: another host on the scheme is not one of our pages.
  const std::string uri = uri_text ? uri_text : "";
  const std::string origin(kLocalOrigin);
  if (uri.compare(0, origin.size(), origin) != 0 ||
      (uri.size() > origin.size() && uri[origin.size()] != '/')) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown local host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = serve_asset(table->assets, path ? path : "");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The folder "web" under base, created for the user alone.
Result<std::filesystem::path> private_web_folder(Result<std::filesystem::path> base) {
  if (!base) return std::move(base).take_error();
  const std::filesystem::path folder = *base / "web";
  if (Status made = platform::create_private_folder(folder); !made) {
    return std::move(made).take_error();
  }
  return folder;
}

// What the pages keep (localStorage, IndexedDB, ...) and the engine's caches live in folders of
// the user's alone: the engine's own default folders are made for everyone to read, and so are
// the files in them. In the 0700 folders, the files that the web processes create under their
// umask are out of others' reach. Where the folders cannot be made, the pages keep their data for
// the session only, rather than in a place that others can read.
WebKitWebsiteDataManager* private_website_data(const AppConfig& config) {
  Result<std::filesystem::path> data = private_web_folder(app_data_dir(config));
  Result<std::filesystem::path> cache = private_web_folder(app_cache_dir(config));
  if (data && cache) {
    return webkit_website_data_manager_new("base-data-directory", data->c_str(),
                                           "base-cache-directory", cache->c_str(), nullptr);
  }
  log_line("[overlay] cannot create the web views' folders (" +
           (data ? cache.error() : data.error()) +
           "): what the pages store lasts until the program ends");
  return webkit_website_data_manager_new_ephemeral();
}

}  // namespace

WebKitWebContext* create_web_context(const AppConfig& config) {
  WebKitWebsiteDataManager* website_data = private_website_data(config);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(website_data);
  g_object_unref(website_data);
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve_local,
      new AssetTable{std::span<const Asset>(config.assets, config.asset_count)},
      +[](gpointer p) { delete static_cast<AssetTable*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure, so that the pages get the APIs of a secure context; CORS-enabled, so that their
  // module scripts (loaded with crossorigin) are allowed.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context;
}

}  // namespace varnek::shell::desktop

// Serving the embedded frontend: the pages and scripts that the shell answers on its own
// local origin, looked up in the brotli-compressed asset table of the built-in configuration.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/app_config.h"

namespace varnek::shell {

// One answered request: the entry that matched, its content type and its plain bytes.
struct ServedAsset {
  std::string path;
  std::string content_type;
  std::string body;
};

// The entry a local request path is answered with: the root means "/index.html"; otherwise the
// name (without its leading "/") is tried as "/" + name, then with ".html", then with
// "/index.html" appended, and any other path gets "/index.html". Null only when the table
// has no "/index.html" either.
const Asset* find_asset(std::span<const Asset> table, std::string_view request_path);

// find_asset, then the entry's bytes decompressed. Fails when nothing matches or the stored
// stream is not valid brotli.
Result<ServedAsset> serve_asset(std::span<const Asset> table, std::string_view request_path);

// The MIME type for a file name by its extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// Decompresses one complete brotli stream (RFC 7932).
Result<std::string> brotli_decompress(std::string_view compressed);

}  // namespace varnek::shell

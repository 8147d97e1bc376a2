#include "shell/assets.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace varnek::shell {
namespace {

constexpr std::string_view kIndexPath = "/index.html";

const Asset* find_exact(std::span<const Asset> table, std::string_view path) {
  for (const Asset& asset : table) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
  if (request_path.empty()) return find_exact(table, kIndexPath);
  std::string_view name = request_path;
  if (name.front() == '/') name.remove_prefix(1);
  const std::string base = "/" + std::string(name);
  for (const std::string& candidate : {base, base + ".html", base + "/index.html"}) {
    if (const Asset* asset = find_exact(table, candidate)) return asset;
  }
  return find_exact(table, kIndexPath);
}

Result<ServedAsset> serve_asset(std::span<const Asset> table, std::string_view request_path) {
  const Asset* asset = find_asset(table, request_path);
  if (asset == nullptr) return make_error("no embedded page for " + std::string(request_path));
  Result<std::string> body = brotli_decompress(asset->brotli);
  if (!body) {
    return make_error("embedded file " + std::string(asset->path) + " is corrupt: " + body.error());
  }
  return ServedAsset{std::string(asset->path), std::string(asset->content_type),
                     std::move(body).value()};
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
  }};
  const std::size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = file.substr(dot);
    for (const auto& [known, type] : kTypes) {
      if (extension == known) return type;
    }
  }
  return "application/octet-stream";
}

Result<std::string> brotli_decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return make_error("out of memory");
  std::string plain;
  std::array<char, 16384> chunk{};
  auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t available_in = compressed.size();
  for (;;) {
    auto next_out = reinterpret_cast<std::uint8_t*>(chunk.data());
    std::size_t available_out = chunk.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    plain.append(chunk.data(), chunk.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return make_error("data after the end of the brotli stream");
      return plain;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      return make_error("truncated brotli stream");
    }
    return make_error(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
}

}  // namespace varnek::shell

// Build tool: turns the Vite output folder into the C++ asset table of "frontend_assets.h".
//   embed_assets <dist folder> <output .cpp>
// Every file is stored as one brotli stream; the three scripts also get their CSP hashes.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/read_file.h"
#include "shell/assets.h"

namespace fs = std::filesystem;
using varnek::make_error;
using varnek::Result;
using varnek::Status;

namespace {

struct OutputFile {
  std::string path;  // "/assets/main-1a2b.js"
  std::string content_type;
  std::string compressed;
  std::string plain;
};

// The scripts whose hashes the table carries, by the chunk name Vite puts before the hash.
constexpr std::array<std::string_view, 3> kHashedScripts{"main", "modulepreload-polyfill",
                                                         "settings"};

// Far above any page or script the build makes.
constexpr std::size_t kMaxAsset = 64 * 1024 * 1024;

Result<std::string> read_asset(const fs::path& file) {
  Result<std::string> bytes = varnek::platform::read_file(file, kMaxAsset);
  if (!bytes) return make_error("cannot read " + file.string() + ": " + bytes.error());
  return bytes;
}

Result<std::string> brotli_compress(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    return make_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// "'sha256-" + base64 of the SHA-256 digest + "'", as a script-src list takes it.
std::string csp_hash(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digest_size, EVP_sha256(), nullptr);
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> encoded{};
  const int encoded_size = EVP_EncodeBlock(encoded.data(), digest.data(), digest_size);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded.data()), encoded_size) +
         "'";
}

Result<std::vector<OutputFile>> collect(const fs::path& dist) {
  std::error_code error;
  fs::recursive_directory_iterator it(dist, error);
  if (error) return make_error("cannot list " + dist.string() + ": " + error.message());
  std::vector<OutputFile> files;
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) return make_error("cannot list " + dist.string() + ": " + error.message());
    if (!it->is_regular_file()) continue;
    Result<std::string> plain = read_asset(it->path());
    if (!plain) return std::move(plain).take_error();
    Result<std::string> compressed = brotli_compress(*plain);
    if (!compressed) return std::move(compressed).take_error();
    const std::string path = "/" + fs::relative(it->path(), dist).generic_string();
    files.push_back({path, std::string(varnek::shell::content_type_for(path)),
                     std::move(compressed).value(), std::move(plain).value()});
  }
  std::sort(files.begin(), files.end(),
            [](const OutputFile& a, const OutputFile& b) { return a.path < b.path; });
  return files;
}

// The one script "/assets/<chunk>-<hash>.js" of the build. The hash itself may hold a "-".
Result<const OutputFile*> find_script(const std::vector<OutputFile>& files,
                                      std::string_view chunk) {
  const std::string prefix = "/assets/" + std::string(chunk) + "-";
  const OutputFile* found = nullptr;
  for (const OutputFile& file : files) {
    const std::string_view path = file.path;
    if (!path.starts_with(prefix) || !path.ends_with(".js")) continue;
    const std::string_view hash = path.substr(prefix.size(), path.size() - prefix.size() - 3);
    if (hash.empty() || hash.find('/') != std::string_view::npos) continue;
    if (found) return make_error("two scripts of the chunk " + std::string(chunk));
    found = &file;
  }
  if (!found) return make_error("the build has no script of the chunk " + std::string(chunk));
  return found;
}

// Octal escapes always take three digits, so no following byte can extend one.
std::string cpp_literal(std::string_view bytes) {
  static constexpr std::size_t kBytesPerLine = 24;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % kBytesPerLine == 0) out += i == 0 ? "\"" : "\"\n        \"";
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
  }
  return bytes.empty() ? "\"\"" : out + "\"";
}

Result<std::string> generate(const std::vector<OutputFile>& files) {
  std::string hashes;
  for (std::string_view chunk : kHashedScripts) {
    Result<const OutputFile*> script = find_script(files, chunk);
    if (!script) return std::move(script).take_error();
    hashes += "    \"" + csp_hash((*script)->plain) + "\",\n";
  }
  std::string out =
      "// Generated by embed_assets from the Vite build; edit the pages in frontend/.\n"
      "#include \"frontend_assets.h\"\n\n"
      "constinit const varnek::shell::Asset kFrontendAssets[] = {\n";
  for (const OutputFile& file : files) {
    out += "    {\"" + file.path + "\", \"" + file.content_type + "\",\n     std::string_view(" +
           cpp_literal(file.compressed) + ",\n        " + std::to_string(file.compressed.size()) +
           ")},\n";
  }
  out += "};\n\nconstinit const std::size_t kFrontendAssetCount = " + std::to_string(files.size()) +
         ";\n\n" + "constinit const std::string_view kFrontendScriptHashes[3] = {\n" + hashes +
         "};\n";
  return out;
}

// Through a temporary file beside the target, so that a failed run leaves no half table.
Status write_atomically(const fs::path& target, std::string_view text) {
  const fs::path temporary = target.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) return make_error("cannot write " + temporary.string());
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) return make_error("cannot replace " + target.string() + ": " + error.message());
  return {};
}

Status run(const fs::path& dist, const fs::path& target) {
  Result<std::vector<OutputFile>> files = collect(dist);
  if (!files) return std::move(files).take_error();
  if (files->empty()) return make_error(dist.string() + " holds no files");
  Result<std::string> text = generate(*files);
  if (!text) return std::move(text).take_error();
  return write_atomically(target, *text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_assets <dist folder> <output .cpp>\n";
    return 2;
  }
  const Status status = run(argv[1], argv[2]);
  if (!status) {
    std::cerr << "embed_assets: " << status.error() << "\n";
    return 1;
  }
  return 0;
}

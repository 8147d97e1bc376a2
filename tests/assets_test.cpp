// The asset lookup over a small table of our own, and the generated table against the Vite
// build it was made from.
#include "shell/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "frontend_assets.h"
#include "test_support.h"

namespace fs = std::filesystem;
using varnek::shell::Asset;
using varnek::shell::serve_asset;
using varnek::testing_support::read_file;

namespace {

std::string compress(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                    BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::span<const Asset> built_table() {
  return {kFrontendAssets, kFrontendAssetCount};
}

std::string built(std::string_view path) {
  auto served = serve_asset(built_table(), path);
  EXPECT_TRUE(served.ok()) << path;
  return served.ok() ? served->body : std::string();
}

// The one built file whose path matches, e.g. "/assets/main-[^/]+\.js".
std::string built_path(const std::string& pattern) {
  std::vector<std::string> matches;
  for (const Asset& asset : built_table()) {
    if (std::regex_match(std::string(asset.path), std::regex(pattern))) {
      matches.emplace_back(asset.path);
    }
  }
  EXPECT_EQ(matches.size(), 1u) << pattern;
  return matches.empty() ? std::string() : matches.front();
}

// A table whose entries name themselves, so a served body tells which entry answered.
class LookupTable {
 public:
  explicit LookupTable(std::vector<std::string> paths) : paths_(std::move(paths)) {
    for (const std::string& path : paths_) compressed_.push_back(compress("entry " + path));
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      assets_.push_back({paths_[i], varnek::shell::content_type_for(paths_[i]), compressed_[i]});
    }
  }
  std::span<const Asset> table() const { return assets_; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> compressed_;
  std::vector<Asset> assets_;
};

}  // namespace

TEST(AssetLookup, TriesExactThenHtmlThenIndexThenThePlaceholder) {
  const LookupTable fixture({"/index.html", "/settings.html", "/guide/index.html", "/about",
                             "/about.html", "/assets/app-1a2b.js"});
  const std::map<std::string, std::string> cases = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/settings.html", "/settings.html"},
      {"/settings", "/settings.html"},
      {"settings", "/settings.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/index.html"},
      {"/about", "/about"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
      {"/assets/app-ffff.js", "/index.html"},
      {"/SETTINGS", "/index.html"},
      {"/nothing/here", "/index.html"},
      {"/../index.html", "/index.html"},
  };
  for (const auto& [request, entry] : cases) {
    auto served = serve_asset(fixture.table(), request);
    ASSERT_TRUE(served.ok()) << request << ": " << served.error();
    EXPECT_EQ(served->path, entry) << request;
    EXPECT_EQ(served->body, "entry " + entry) << request;
  }
}

TEST(AssetLookup, ReportsMissingPlaceholderAndBrokenStreams) {
  const LookupTable without_index({"/settings.html"});
  auto missing = serve_asset(without_index.table(), "/nothing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "no embedded page for /nothing");

  const std::string whole = compress(std::string(4000, 'x') + "end");
  const std::string truncated = whole.substr(0, whole.size() - 2);
  const std::string trailing = whole + "junk";
  const std::vector<Asset> broken = {{"/index.html", "text/html", "not brotli at all"},
                                     {"/cut.js", "text/javascript", truncated},
                                     {"/long.js", "text/javascript", trailing}};
  for (const char* path : {"/index.html", "/cut.js", "/long.js"}) {
    auto served = serve_asset(broken, path);
    ASSERT_FALSE(served.ok()) << path;
    EXPECT_EQ(served.error().rfind(std::string("embedded file ") + path + " is corrupt: ", 0), 0u)
        << served.error();
  }
  EXPECT_EQ(serve_asset(broken, "/cut.js").error(),
            "embedded file /cut.js is corrupt: truncated brotli stream");
}

TEST(AssetLookup, ContentTypesFollowTheExtension) {
  const std::map<std::string, std::string> cases = {
      {"/index.html", "text/html"},
      {"/assets/settings-krMvV1eY.js", "text/javascript"},
      {"/assets/style-1.css", "text/css"},
      {"/icon.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/assets.d/README", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(varnek::shell::content_type_for(path), type) << path;
  }
}

TEST(BuiltTable, HoldsExactlyTheViteOutputByteForByte) {
  const fs::path dist = VARNEK_FRONTEND_DIST;
  std::map<std::string, std::string> expected;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file()) {
      expected["/" + fs::relative(entry.path(), dist).generic_string()] = read_file(entry.path());
    }
  }
  ASSERT_EQ(expected.size(), 5u);
  ASSERT_EQ(kFrontendAssetCount, expected.size());
  for (const Asset& asset : built_table()) {
    const std::string path(asset.path);
    ASSERT_TRUE(expected.contains(path)) << path;
    auto served = serve_asset(built_table(), path);
    ASSERT_TRUE(served.ok()) << served.error();
    EXPECT_EQ(served->body, expected[path]) << path;
    EXPECT_EQ(served->content_type, varnek::shell::content_type_for(path));
    EXPECT_LT(asset.brotli.size(), served->body.size()) << path;
  }
}

TEST(BuiltTable, PagesLoadTheirScriptsAndShareThePolyfill) {
  const std::string main_js = built_path(R"(/assets/main-[A-Za-z0-9_-]+\.js)");
  const std::string settings_js = built_path(R"(/assets/settings-[A-Za-z0-9_-]+\.js)");
  const std::string polyfill_js =
      built_path(R"(/assets/modulepreload-polyfill-[A-Za-z0-9_-]+\.js)");
  const std::string module_of = R"(<script type="module" crossorigin src=")";
  const std::string preload_of = R"(<link rel="modulepreload" crossorigin href=")";

  const std::string index = built("/");
  EXPECT_NE(index.find(module_of + main_js + "\""), std::string::npos) << index;
  EXPECT_NE(index.find(preload_of + polyfill_js + "\""), std::string::npos) << index;
  EXPECT_NE(index.find("<title>varnek_map overlay</title>"), std::string::npos);
  EXPECT_NE(index.find("connecting\u2026"), std::string::npos);

  const std::string settings = built("/settings");
  EXPECT_NE(settings.find(module_of + settings_js + "\""), std::string::npos);
  EXPECT_NE(settings.find(preload_of + polyfill_js + "\""), std::string::npos);

  const std::string polyfill_import =
      "import\"./" + fs::path(polyfill_js).filename().string() + "\"";
  EXPECT_EQ(built(main_js).rfind(polyfill_import, 0), 0u) << built(main_js);
  EXPECT_EQ(built(settings_js).rfind(polyfill_import, 0), 0u);

  const std::string redirect =
      "location.replace(\"" + std::string(VARNEK_EXPECTED_WEB_BASE_URL) + "\")";
  EXPECT_NE(built(main_js).find(redirect), std::string::npos) << built(main_js);
}

TEST(BuiltTable, ScriptHashesMatchOpensslInTheirOrder) {
  const fs::path dist = VARNEK_FRONTEND_DIST;
  const std::vector<std::string> scripts = {
      built_path(R"(/assets/main-[A-Za-z0-9_-]+\.js)"),
      built_path(R"(/assets/modulepreload-polyfill-[A-Za-z0-9_-]+\.js)"),
      built_path(R"(/assets/settings-[A-Za-z0-9_-]+\.js)")};
  const varnek::testing_support::ScratchDir scratch("varnek-assets-digest");
  const fs::path digest_file = scratch.path() / "digest";
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const fs::path file = dist / scripts[i].substr(1);
    const std::string command = "openssl dgst -sha256 -binary '" + file.string() +
                                "' | base64 -w0 > '" + digest_file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string digest = read_file(digest_file);
    EXPECT_EQ(kFrontendScriptHashes[i], "'sha256-" + digest + "'") << scripts[i];
    EXPECT_EQ(kFrontendScriptHashes[i].size(), 53u);
  }
}

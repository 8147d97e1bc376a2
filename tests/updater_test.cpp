// The self-update facility: versions, the manifest, minisign signatures made by the real
// minisign tool, and check + download + install against a local HTTPS server with a test CA,
// where the installer is a script that leaves a marker when it runs.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/minisign.h"
#include "shell/updater/https_fetch.h"
#include "shell/updater/self_updater.h"
#include "shell/updater/semver.h"
#include "shell/updater/update_manifest.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace varnek;
using namespace varnek::shell;
using namespace varnek::shell::updater;

namespace {

const fs::path kFixtures = fs::path(VARNEK_FIXTURES_DIR) / "update";
// The tests' own key pair, made in the build tree when it was configured.
const fs::path kSecretKey = VARNEK_TEST_UPDATE_SECKEY_FILE;
const fs::path kPublicKey = VARNEK_TEST_UPDATE_PUBKEY_FILE;
const fs::path kCa = fs::path(VARNEK_FIXTURES_DIR) / "death_detector" / "ca.pem";
const fs::path kOtherCa = fs::path(VARNEK_FIXTURES_DIR) / "death_detector" / "other-ca.pem";
constexpr const char* kProduct = "varnek_map overlay";

using testing_support::read_file;

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string sh_quote(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool run(const std::string& command) {
  return std::system((command + " </dev/null >/dev/null 2>&1").c_str()) == 0;
}

// The file's signature text, made by minisign with the given secret key.
std::string sign(const fs::path& file, const fs::path& secret_key, bool legacy = false) {
  fs::path signature = file;
  signature += ".sig";
  EXPECT_TRUE(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + sh_quote(secret_key) +
                  " -m " + sh_quote(file) + " -x " + sh_quote(signature)));
  return read_file(signature);
}

using testing_support::eventually;

std::string base64_text(const std::string& text) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string decoded_text(const std::string& base64) {
  auto bytes = base64_decode(base64);
  EXPECT_TRUE(bytes);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The base64 form of the test key's public half, as the configuration carries it.
const std::string& configured_key() {
  static const std::string key = base64_text(read_file(kPublicKey));
  return key;
}

TEST(SemVer, AnUpdateMustBeNewerByPrecedence) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"0.6.0", "0.5.17", true},
      {"0.5.17", "0.5.17", false},
      {"0.5.9", "0.5.17", false},
      {"0.5.18", "0.5.17", true},
      {"1.0.0", "0.99.99", true},
      {"0.5.17-beta.1", "0.5.17", false},
      {"0.5.17", "0.5.17-rc.1", true},
      {"0.5.17+build.7", "0.5.17", false},
      {"1.0.0-alpha.10", "1.0.0-alpha.2", true},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", true},
      {"1.0.0-alpha.1", "1.0.0-alpha", true},
      {"10.0.0", "9.0.0", true},
  };
  for (const Case& c : cases) {
    auto candidate = parse_semver(c.candidate);
    auto current = parse_semver(c.current);
    ASSERT_TRUE(candidate && current) << c.candidate << " " << c.current;
    EXPECT_EQ(is_newer(*candidate, *current), c.newer) << c.candidate << " vs " << c.current;
  }
}

TEST(SemVer, RejectsWhatIsNotASemanticVersion) {
  for (const char* text :
       {"", "0.6", "0.6.0.1", "v0.6.0", "01.2.3", "0.6.0-", "0.6.0-01", "0.6.0+", "0.6.0-a..b",
        "0.6.0/../x", "../0.6.0", " 0.6.0", "0.6.x", "99999999999999999999.0.0"}) {
    auto parsed = parse_semver(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), "not a semantic version: \"" + std::string(text) + "\"");
  }
}

TEST(UpdateManifest, ReadsVersionNotesAndPackages) {
  auto manifest = parse_update_manifest(R"({
    "version": "0.6.0", "notes": "Faster map", "pub_date": "2026-12-01T00:00:00Z",
    "platforms": {
      "linux-x86_64": {"url": "https://example.com/i.sh", "signature": "sig text"},
      "windows-x86_64": {"url": "https://example.com/i.exe", "signature": "other"}}})");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "0.6.0");
  EXPECT_EQ(manifest->semver.minor, 6u);
  EXPECT_EQ(manifest->notes, "Faster map");
  ASSERT_EQ(manifest->platforms.size(), 2u);
  EXPECT_EQ(manifest->platforms.at("linux-x86_64").url, "https://example.com/i.sh");
  EXPECT_EQ(manifest->platforms.at("linux-x86_64").signature, "sig text");

  // A key the manifest does not read is skipped whatever it holds, a repeated one included.
  for (const char* text :
       {R"({"version": "0.6.0", "platforms": {}})",
        R"({"version": "0.6.0", "notes": null, "platforms": {}})",
        R"({"x": 1, "version": "0.6.0", "x": {"y": 1, "y": 2}, "platforms": {}, "x": null})"}) {
    auto without_notes = parse_update_manifest(text);
    ASSERT_TRUE(without_notes) << text;
    EXPECT_EQ(without_notes->notes, std::nullopt);
  }
}

TEST(UpdateManifest, MalformedManifestsFailWithTheReason) {
  const std::string prefix = "the update manifest is invalid: ";
  struct Case {
    const char* file;
    std::string error;  // a prefix of the error text
  } cases[] = {
      {"truncated.json", prefix},
      {"duplicate_key.json", prefix + "duplicate field `version`"},
      {"duplicate_platform.json", prefix + "platforms: duplicate field `linux-x86_64`"},
      {"duplicate_url.json", prefix + "platforms.linux-x86_64: duplicate field `url`"},
      {"nul_after_value.json", prefix + "unexpected NUL byte at line 1, column 38"},
      {"array.json", prefix + "invalid type: sequence, expected an update manifest"},
      {"no_version.json", prefix + "missing field `version`"},
      {"version_number.json", prefix + "invalid type: integer `6`, expected a string"},
      {"version_path.json", prefix + "version: not a semantic version: \"../../0.6.0\""},
      {"version_short.json", prefix + "version: not a semantic version: \"0.6\""},
      {"notes_number.json", prefix + "notes: invalid type: integer `3`, expected a string"},
      {"no_platforms.json", prefix + "missing field `platforms`"},
      {"no_signature.json", prefix + "platforms.linux-x86_64: missing field `signature`"},
      {"other_platform_bad.json",
       prefix + "platforms.windows-x86_64: invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    auto manifest = parse_update_manifest(read_file(kFixtures / "manifests" / c.file));
    ASSERT_FALSE(manifest) << c.file;
    EXPECT_TRUE(manifest.error().starts_with(c.error)) << c.file << ": " << manifest.error();
  }
}

// A value of the wrong type is reported with the field that holds it, under the path of its
// object.
TEST(UpdateManifest, ATypeErrorNamesItsField) {
  const std::string prefix = "the update manifest is invalid: ";
  const std::pair<const char*, std::string> cases[] = {
      {"version_number.json",
       prefix + "invalid type: integer `6`, expected a string in field `version`"},
      {"url_number.json", prefix + "platforms.linux-x86_64: invalid type: integer `5`, expected a "
                                   "string in field `url`"},
      {"signature_null.json", prefix + "platforms.linux-x86_64: invalid type: null, expected a "
                                       "string in field `signature`"},
  };
  for (const auto& [file, error] : cases) {
    auto manifest = parse_update_manifest(read_file(kFixtures / "manifests" / file));
    ASSERT_FALSE(manifest) << file;
    EXPECT_EQ(manifest.error(), error) << file;
  }
}

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::ScratchDir("varnek-updater-minisign");
    other_secret_ = new fs::path(dir_->path() / "other.sec");
    ASSERT_TRUE(run("minisign -G -W -p " + sh_quote(dir_->path() / "other.pub") + " -s " +
                    sh_quote(*other_secret_)));
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete other_secret_;
  }

  MinisignPublicKey key() {
    auto decoded = decode_update_key(configured_key());
    EXPECT_TRUE(decoded) << decoded.error();
    return decoded ? *decoded : MinisignPublicKey{};
  }

  fs::path package(const std::string& name, const std::string& contents) {
    fs::path file = dir_->path() / name;
    write_file(file, contents);
    return file;
  }

  static testing_support::ScratchDir* dir_;
  static fs::path* other_secret_;
};
testing_support::ScratchDir* Minisign::dir_ = nullptr;
fs::path* Minisign::other_secret_ = nullptr;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Replaces line `index` (0-based) of a signature file.
std::string with_line(const std::string& signature, std::size_t index, const std::string& line) {
  std::vector<std::string> lines = lines_of(signature);
  lines.at(index) = line;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheFile) {
  fs::path file = package("good.bin", std::string(1, '\0') + "binary \xff payload\n");
  for (bool legacy : {false, true}) {
    std::string signature = sign(file, kSecretKey, legacy);
    EXPECT_EQ(lines_of(signature).at(1).substr(0, 2), legacy ? "RW" : "RU");  // "Ed" / "ED"
    Status verified = verify_update_package(file, signature, key());
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error();
  }
  std::string crlf;
  for (const std::string& line : lines_of(sign(file, kSecretKey))) crlf += line + "\r\n";
  EXPECT_TRUE(verify_update_package(file, crlf, key()));
}

TEST_F(Minisign, RefusesEverythingThatIsNotThisFileSignedByThisKey) {
  fs::path file = package("signed.bin", "the real installer\n");
  const std::string good = sign(file, kSecretKey);
  const std::string legacy = sign(file, kSecretKey, true);
  fs::path tampered = package("tampered.bin", "the real installer!\n");
  const std::string by_other_key = sign(file, *other_secret_);

  // The other key's signature under this key's id: the id alone must not be trusted.
  auto other_line = base64_decode(lines_of(by_other_key)[1]);
  auto own_line = base64_decode(lines_of(good)[1]);
  ASSERT_TRUE(other_line && own_line);
  std::copy_n(own_line->begin() + 2, 8, other_line->begin() + 2);
  const std::string spoofed_id = with_line(by_other_key, 1, base64_encode(*other_line));

  auto unknown_algorithm = *own_line;
  unknown_algorithm[1] = 'X';

  struct Case {
    const char* name;
    fs::path file;
    std::string signature;
    const char* error;
  } cases[] = {
      {"tampered file", tampered, good, "the package does not match its signature"},
      {"tampered file, legacy", tampered, legacy, "the package does not match its signature"},
      {"other key", file, by_other_key, "the package is signed with another key"},
      {"other key under this id", file, spoofed_id, "the package does not match its signature"},
      {"edited trusted comment", file, with_line(good, 2, "trusted comment: version 9.9.9"),
       "the signature's trusted comment does not match"},
      {"unknown algorithm", file, with_line(good, 1, base64_encode(unknown_algorithm)),
       "the signature uses an unknown algorithm"},
      {"no untrusted comment", file, with_line(good, 0, "comment: x"),
       "the signature is not a minisign signature"},
      {"truncated", file, good.substr(0, good.find("trusted comment:")),
       "the signature is not a minisign signature"},
      {"not base64", file, with_line(good, 1, "RUS3!!"),
       "the signature is not a minisign signature"},
      {"empty", file, "", "the signature is not a minisign signature"},
      {"missing file", dir_->path() / "absent.bin", good, "cannot read the downloaded package"},
  };
  for (const Case& c : cases) {
    Status verified = verify_update_package(c.file, c.signature, key());
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error(), c.error) << c.name;
  }
}

TEST_F(Minisign, TheConfiguredKeyMustBeAPublicKeyFile) {
  std::string secret = read_file(kSecretKey);
  std::string pub_line = lines_of(decoded_text(configured_key()))[1];
  for (const std::string& text : {std::string("not base64!"), std::string(""), base64_text(secret),
                                  base64_text("minisign public key\n" + pub_line + "\n"),
                                  base64_text("untrusted comment: k\nRWS3CCxz\n")}) {
    auto decoded = decode_update_key(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error(), "the update key is not a minisign public key");
  }
}

// The HTTPS peer: tests/fixtures/update/https_server.py serving a folder with the localhost
// certificate of the test CA.
class HttpsServer {
 public:
  explicit HttpsServer(const fs::path& root) {
    const fs::path certs = fs::path(VARNEK_FIXTURES_DIR) / "death_detector";
    std::string command = "exec /usr/bin/python3 " + sh_quote(kFixtures / "https_server.py") + " " +
                          sh_quote(root) + " " + sh_quote(certs / "server.pem") + " " +
                          sh_quote(certs / "server.key");
    pipe_ = ::popen(command.c_str(), "r");
    if (pipe_ == nullptr || std::fscanf(pipe_, "%d %d", &port_, &pid_) != 2) port_ = 0;
  }
  ~HttpsServer() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    if (pipe_ != nullptr) ::pclose(pipe_);
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  bool running() const { return port_ > 0; }
  std::string url(const std::string& path) const {
    return "https://localhost:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

 private:
  FILE* pipe_ = nullptr;
  int port_ = 0;
  int pid_ = 0;
};

// One server for the suite; each test serves from a folder of its own and downloads into a
// private temporary folder (TMPDIR), trusting the test CA (SSL_CERT_FILE).
class Updates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    configured_key();
    root_ = new testing_support::ScratchDir("varnek-updater-served");
    server_ = new HttpsServer(root_->path());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete root_;
  }

  void SetUp() override {
    ASSERT_TRUE(server_->running());
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    served_ = root_->path() / name_;
    fs::create_directories(served_ / "downloads");
    ::setenv("TMPDIR", temp_.c_str(), 1);
    ::setenv("SSL_CERT_FILE", kCa.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    ::unsetenv("SSL_CERT_FILE");
  }

  // Serves a file of this test's folder; the result is its URL.
  std::string serve(const std::string& path, const std::string& contents) {
    write_file(served_ / path, contents);
    return url(path);
  }
  std::string url(const std::string& path) const { return server_->url("/" + name_ + "/" + path); }

  AppConfig config(std::vector<std::string> endpoints) {
    AppConfig c;
    c.product_name = kProduct;
    c.version = "0.5.17";
    c.updater.endpoints = std::move(endpoints);
    c.updater.pubkey = configured_key();
    c.updater.windows_install_mode = "passive";
    return c;
  }

  std::unique_ptr<Updater> updater(std::vector<std::string> endpoints) {
    auto made = make_self_updater(config(std::move(endpoints)));
    EXPECT_TRUE(made) << made.error();
    return made ? std::move(made).value() : nullptr;
  }

  // A manifest offering version with one Linux package.
  static std::string manifest(const std::string& version, const std::string& url,
                              const std::string& signature) {
    nlohmann::json m = {
        {"version", version},
        {"notes", "Notes of " + version},
        {"platforms",
         {{std::string(current_platform_key()), {{"url", url}, {"signature", signature}}}}}};
    return m.dump();
  }

  // An installer script that records its arguments in the marker file when it runs, served
  // with its signature.
  std::pair<std::string, std::string> serve_installer(const std::string& name,
                                                      const fs::path& marker) {
    std::string url_of = serve(name, "#!/bin/sh\necho \"$@\" > " + sh_quote(marker) + "\n");
    return {url_of, sign(served_ / name, kSecretKey)};
  }

  std::vector<fs::path> updater_folders() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(temp_)) found.push_back(entry.path());
    return found;
  }

  static testing_support::ScratchDir* root_;
  static HttpsServer* server_;
  std::string name_;
  fs::path served_;
  testing_support::ScratchDir temp_dir_{"varnek-updater-tmp"};
  testing_support::ScratchDir scratch_dir_{"varnek-updater-scratch"};
  const fs::path temp_ = temp_dir_.path();
  const fs::path scratch_ = scratch_dir_.path();
};
testing_support::ScratchDir* Updates::root_ = nullptr;
HttpsServer* Updates::server_ = nullptr;

TEST_F(Updates, CheckOffersOnlyANewerVersion) {
  struct Case {
    const char* version;
    bool offered;
  } cases[] = {{"0.6.0", true},
               {"0.5.18-rc.1", true},
               {"0.5.17", false},
               {"0.5.9", false},
               {"0.5.17-rc.1", false}};
  for (const Case& c : cases) {
    std::string endpoint =
        serve("downloads/latest.json", manifest(c.version, "https://localhost/i", "sig\n"));
    auto found = updater({endpoint})->check();
    ASSERT_TRUE(found) << c.version << ": " << found.error();
    ASSERT_EQ(found->has_value(), c.offered) << c.version;
    if (!c.offered) continue;
    EXPECT_EQ((*found)->version, c.version);
    EXPECT_EQ((*found)->notes, "Notes of " + std::string(c.version));
    EXPECT_EQ((*found)->download_url, "https://localhost/i");
    EXPECT_EQ((*found)->signature, "sig\n");
  }
}

TEST_F(Updates, CheckFailuresCarryTheReason) {
  const std::string no_package = serve("no-package.json", R"({"version":"0.6.0","platforms":{}})");
  const std::string older_no_package = serve("older.json", R"({"version":"0.5.0","platforms":{}})");
  const std::string bad = serve("bad.json", R"({"version":"0.6.0"})");
  serve("to-http.json.redirect", "http://127.0.0.1:" + std::to_string(server_->port()) + "/x");
  const std::string big = serve("big.json", std::string(2 * 1024 * 1024, ' '));
  struct Case {
    const char* name;
    std::string endpoint;
    std::string error;  // a part of the error text
  } cases[] = {
      {"no package for this platform", no_package,
       "the update manifest has no package for " + std::string(current_platform_key())},
      {"malformed manifest", bad, "the update manifest is invalid: missing field `platforms`"},
      {"not found", url("absent.json"), url("absent.json") + ": "},
      {"plain HTTP", "http://127.0.0.1:" + std::to_string(server_->port()) + "/x",
       "http://127.0.0.1"},
      {"redirect to plain HTTP", url("to-http.json"), url("to-http.json") + ": "},
      {"larger than a manifest can be", big, "the download is larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    auto found = updater({c.endpoint})->check();
    ASSERT_FALSE(found) << c.name;
    EXPECT_NE(found.error().find(c.error), std::string::npos) << c.name << ": " << found.error();
  }
  // An older version is no update, whether or not it has a package for this platform.
  auto older = updater({older_no_package})->check();
  ASSERT_TRUE(older) << older.error();
  EXPECT_FALSE(older->has_value());

  ::setenv("SSL_CERT_FILE", kOtherCa.c_str(), 1);
  auto untrusted = updater({no_package})->check();
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().starts_with(no_package + ": ")) << untrusted.error();
}

TEST_F(Updates, CheckFollowsRedirectsAndFallsBackToTheNextEndpoint) {
  const std::string endpoint =
      serve("downloads/latest.json", manifest("0.6.0", "https://x/i", "s"));
  serve("moved.json.redirect", endpoint);
  for (const auto& endpoints : {std::vector<std::string>{url("moved.json")},
                                std::vector<std::string>{url("absent.json"), endpoint}}) {
    auto found = updater(endpoints)->check();
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "0.6.0");
  }
}

TEST_F(Updates, TheUpdaterNeedsAnEndpointAKeyAndTheApplicationVersion) {
  AppConfig no_endpoint = config({});
  AppConfig bad_key = config({url("x")});
  bad_key.updater.pubkey = "AAAA";
  AppConfig bad_version = config({url("x")});
  bad_version.version = "0.5";
  struct Case {
    AppConfig config;
    const char* error;
  } cases[] = {
      {no_endpoint, "no update endpoint is configured"},
      {bad_key, "the update key is not a minisign public key"},
      {bad_version, "the application's version is unreadable: not a semantic version: \"0.5\""},
  };
  for (const Case& c : cases) {
    auto made = make_self_updater(c.config);
    ASSERT_FALSE(made) << c.error;
    EXPECT_EQ(made.error(), c.error);
  }
}

TEST_F(Updates, InstallRunsTheVerifiedInstallerDetachedInPassiveMode) {
  const fs::path marker = scratch_ / "installed";
  auto [installer_url, signature] = serve_installer("installer.sh", marker);
  std::string endpoint =
      serve("downloads/latest.json", manifest("0.6.0", installer_url, signature));
  auto self = updater({endpoint});
  auto found = self->check();
  ASSERT_TRUE(found && found->has_value());

  Status installed = self->download_and_install(**found);
  ASSERT_TRUE(installed) << installed.error();
  ASSERT_TRUE(eventually([&] { return read_file(marker) == "/P\n"; })) << read_file(marker);

  std::vector<fs::path> folders = updater_folders();
  ASSERT_EQ(folders.size(), 1u);
  const std::string folder_name = folders[0].filename().string();
  const std::string prefix = std::string(kProduct) + "-0.6.0-updater-";
  EXPECT_TRUE(folder_name.starts_with(prefix)) << folder_name;
  EXPECT_GT(folder_name.size(), prefix.size());
  EXPECT_EQ(fs::status(folders[0]).permissions(), fs::perms::owner_all);
  const fs::path installer = folders[0] / (std::string(kProduct) + "-0.6.0-installer.exe");
  EXPECT_EQ(read_file(installer), read_file(served_ / "installer.sh"));
  EXPECT_EQ(fs::status(installer).permissions(), fs::perms::owner_all);
  // The signature was kept beside the installer until it ended with status 0: spent, it is no
  // pending installer for a later start.
  EXPECT_TRUE(eventually([&] { return !fs::exists(installer.string() + ".minisig"); }));
}

TEST_F(Updates, NothingRunsOrStaysUnlessTheDownloadVerifies) {
  const fs::path bad_marker = scratch_ / "bad-installer-ran";
  auto [tampered_url, tampered_signature] = serve_installer("tampered.sh", bad_marker);
  // The file changes after it was signed, as a compromised mirror would serve it.
  write_file(served_ / "tampered.sh", read_file(served_ / "tampered.sh") + "# changed\n");
  auto [legit_url, legit_signature] = serve_installer("legit.sh", bad_marker);
  const std::string other_secret = (scratch_ / "other.sec").string();
  ASSERT_TRUE(run("minisign -G -W -p " + sh_quote(scratch_ / "other.pub") + " -s " +
                  sh_quote(other_secret)));
  std::string by_other_key = sign(served_ / "legit.sh", other_secret);

  UpdateInfo base;
  base.version = "0.6.0";
  struct Case {
    const char* name;
    std::string version;
    std::string url;
    std::string signature;
    std::string error;  // the start of the error text
  } cases[] = {
      {"tampered package", "0.6.0", tampered_url, tampered_signature,
       "the update's signature does not verify: the package does not match its signature"},
      {"signed by another key", "0.6.0", legit_url, by_other_key,
       "the update's signature does not verify: the package is signed with another key"},
      {"no signature", "0.6.0", legit_url, "",
       "the update's signature does not verify: the signature is not a minisign signature"},
      {"download fails", "0.6.0", url("absent.sh"), legit_signature, url("absent.sh") + ": "},
      {"plain HTTP package", "0.6.0", "http://127.0.0.1:" + std::to_string(server_->port()) + "/x",
       legit_signature, "http://127.0.0.1:"},
      {"version naming another folder", "../../0.6.0", legit_url, legit_signature,
       "not a semantic version: \"../../0.6.0\""},
  };
  auto self = updater({url("unused.json")});
  for (const Case& c : cases) {
    UpdateInfo update = base;
    update.version = c.version;
    update.download_url = c.url;
    update.signature = c.signature;
    Status installed = self->download_and_install(update);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_TRUE(installed.error().starts_with(c.error)) << c.name << ": " << installed.error();
    EXPECT_TRUE(updater_folders().empty()) << c.name;
  }

  // A verified install afterwards runs; had any refused one been started, its marker would be
  // there by the time this one's is.
  const fs::path good_marker = scratch_ / "good-installer-ran";
  auto [good_url, good_signature] = serve_installer("good.sh", good_marker);
  UpdateInfo good = base;
  good.download_url = good_url;
  good.signature = good_signature;
  ASSERT_TRUE(self->download_and_install(good));
  ASSERT_TRUE(eventually([&] { return fs::exists(good_marker); }));
  EXPECT_FALSE(fs::exists(bad_marker));
}

TEST_F(Updates, DownloadsStopAtTheSizeLimit) {
  std::string file_url = serve("package.bin", std::string(4096, 'x'));
  auto small = fetch_text(file_url, FetchLimits{1000, std::chrono::seconds(30)});
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error(), file_url + ": the download is larger than 1000 bytes");
  auto enough = fetch_text(file_url, FetchLimits{4096, std::chrono::seconds(30)});
  ASSERT_TRUE(enough) << enough.error();
  EXPECT_EQ(enough->size(), 4096u);
}

// The setopt of a libcurl too old for the option Refused. It takes every other option without
// setting it: once one is refused, no download may begin, so none of them is ever used.
template <CURLoption Refused>
CURLcode refusing_setopt(CURL*, CURLoption option, ...) {
  return option == Refused ? CURLE_UNKNOWN_OPTION : CURLE_OK;
}

// A libcurl that refuses an option a guarantee of the download rests on (as one older than
// CURLOPT_PROTOCOLS_STR does) makes no download at all.
TEST_F(Updates, ADownloadNeedsEveryOptionItsGuaranteesRestOn) {
  const std::string file_url = serve("package.bin", "payload");
  const Result<CurlFunctions>& real = libcurl();
  ASSERT_TRUE(real) << real.error();
  const std::pair<decltype(&curl_easy_setopt), const char*> guarantees[] = {
      {&refusing_setopt<CURLOPT_PROTOCOLS_STR>, "CURLOPT_PROTOCOLS_STR"},
      {&refusing_setopt<CURLOPT_REDIR_PROTOCOLS_STR>, "CURLOPT_REDIR_PROTOCOLS_STR"},
      {&refusing_setopt<CURLOPT_MAXREDIRS>, "CURLOPT_MAXREDIRS"},
      {&refusing_setopt<CURLOPT_SSL_VERIFYPEER>, "CURLOPT_SSL_VERIFYPEER"},
      {&refusing_setopt<CURLOPT_SSL_VERIFYHOST>, "CURLOPT_SSL_VERIFYHOST"},
      {&refusing_setopt<CURLOPT_MAXFILESIZE_LARGE>, "CURLOPT_MAXFILESIZE_LARGE"},
      {&refusing_setopt<CURLOPT_TIMEOUT>, "CURLOPT_TIMEOUT"},
  };
  const fs::path saved = scratch_ / "package.bin";
  for (const auto& [setopt, name] : guarantees) {
    SCOPED_TRACE(name);
    CurlFunctions too_old = *real;
    too_old.easy_setopt = setopt;
    const std::string refused = file_url + ": the HTTPS client refuses " + name +
                                ": An unknown option was passed in to libcurl";
    auto text = fetch_text(file_url, FetchLimits{4096, std::chrono::seconds(30)}, too_old);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), refused);
    Status file =
        fetch_to_file(file_url, saved, FetchLimits{4096, std::chrono::seconds(30)}, too_old);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), refused);
    EXPECT_EQ(fs::file_size(saved), 0u);
  }
  auto text = fetch_text(file_url, FetchLimits{4096, std::chrono::seconds(30)});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "payload");
}

}  // namespace

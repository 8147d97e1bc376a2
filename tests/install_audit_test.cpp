// The installation audit on a folder tree of its own: installed copies with real PE version
// resources and ELF version notes (and the real built executable), cached installers signed with
// the minisign tool, the headless platform reporting the places and recording the programs the
// audit starts instead of running them.
#include "install_audit/install_audit.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/base64.h"
#include "core_test_support.h"
#include "dispatch_call.h"
#include "install_audit/actions.h"
#include "install_audit/audit_log.h"
#include "install_audit/elf_version.h"
#include "install_audit/file_version.h"
#include "install_audit/pe_version.h"
#include "install_audit/same_path.h"
#include "install_audit/scan.h"
#include "install_audit/version.h"
#include "platform/headless/install_places_script.h"
#include "platform/headless/process_script.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace varnek;
using namespace varnek::install_audit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using OrderedJson = nlohmann::ordered_json;

namespace {

constexpr const char* kProduct = "varnek_map overlay";

// ---- PE images ----------------------------------------------------------------------------

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v));
  put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

struct PeShape {
  std::uint32_t version_ms = 0;
  std::uint32_t version_ls = 0;
  bool pe32 = false;                 // PE32 instead of PE32+
  std::uint32_t resource_type = 16;  // RT_VERSION
  std::uint32_t resource_name = 1;   // VS_VERSION_INFO
  std::uint16_t value_length = 52;   // the fixed part's declared length
  bool resource_directory = true;    // false: the data directory entry is empty
};

// A minimal image: headers, one ".rsrc" section at RVA 0x1000 (file offset 0x200) holding a
// three-level resource directory that leads to one VS_VERSIONINFO block.
std::vector<std::uint8_t> make_pe(const PeShape& shape) {
  std::vector<std::uint8_t> b(0x400, 0);
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, 0x3C, 0x40);
  put32(b, 0x40, 0x00004550);
  put16(b, 0x44, shape.pe32 ? 0x14C : 0x8664);
  put16(b, 0x46, 1);  // one section
  const std::uint16_t optional_size = shape.pe32 ? 224 : 240;
  put16(b, 0x54, optional_size);
  const std::size_t optional = 0x58;
  put16(b, optional, shape.pe32 ? 0x10B : 0x20B);
  const std::size_t count_at = shape.pe32 ? 92 : 108;
  put32(b, optional + count_at, 16);
  if (shape.resource_directory) {
    put32(b, optional + count_at + 4 + 16, 0x1000);
    put32(b, optional + count_at + 4 + 20, 0x200);
  }
  const std::size_t section = optional + optional_size;
  std::memcpy(&b[section], ".rsrc", 5);
  put32(b, section + 8, 0x200);    // virtual size
  put32(b, section + 12, 0x1000);  // virtual address
  put32(b, section + 16, 0x200);   // raw size
  put32(b, section + 20, 0x200);   // raw offset

  const std::size_t rsrc = 0x200;
  auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
    put16(b, rsrc + at + 14, 1);
    put32(b, rsrc + at + 16, id);
    put32(b, rsrc + at + 20, target);
  };
  directory(0x00, shape.resource_type, 0x80000000 | 0x18);
  directory(0x18, shape.resource_name, 0x80000000 | 0x30);
  directory(0x30, 0x409, 0x48);
  const std::uint32_t block = 0x58;
  const char16_t key[] = u"VS_VERSION_INFO";
  const std::uint16_t block_length = 40 + 52;
  put32(b, rsrc + 0x48, 0x1000 + block);
  put32(b, rsrc + 0x48 + 4, block_length);
  put16(b, rsrc + block, block_length);
  put16(b, rsrc + block + 2, shape.value_length);
  for (std::size_t i = 0; key[i] != 0; ++i) put16(b, rsrc + block + 6 + 2 * i, key[i]);
  const std::size_t fixed = rsrc + block + 40;
  put32(b, fixed, 0xFEEF04BD);
  put32(b, fixed + 4, 0x00010000);
  put32(b, fixed + 8, shape.version_ms);
  put32(b, fixed + 12, shape.version_ls);
  return b;
}

ReadAt reader_of(const std::vector<std::uint8_t>& bytes) {
  return [&bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
    std::memcpy(out.data(), bytes.data() + offset, out.size());
    return true;
  };
}

std::optional<FixedFileVersion> version_of(const std::vector<std::uint8_t>& bytes) {
  return read_pe_file_version(reader_of(bytes));
}

// ---- ELF files ----------------------------------------------------------------------------

struct ElfNote {
  std::string owner;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> desc;
};

struct ElfShape {
  bool wide = true;  // ELF64 instead of ELF32
  bool big_endian = false;
  std::vector<ElfNote> notes;
  std::uint32_t note_alignment = 4;
};

// Stores v in size bytes at b[at] in the shape's byte order.
void put_elf(const ElfShape& shape, std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v,
             std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t index = shape.big_endian ? at + size - 1 - i : at + i;
    b[index] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

std::vector<std::uint8_t> version_desc(const ElfShape& shape, std::uint32_t ms, std::uint32_t ls) {
  std::vector<std::uint8_t> desc(8);
  put_elf(shape, desc, 0, ms, 4);
  put_elf(shape, desc, 4, ls, 4);
  return desc;
}

// A header, a note section at 0x100 holding the notes and a table of three sections (the null
// one, a code section and the notes) after them.
std::vector<std::uint8_t> make_elf(const ElfShape& shape) {
  const std::size_t word = shape.wide ? 8 : 4;
  const std::size_t align = shape.note_alignment;
  std::vector<std::uint8_t> notes;
  for (const ElfNote& note : shape.notes) {
    std::vector<std::uint8_t> header(12);
    put_elf(shape, header, 0, note.owner.size() + 1, 4);
    put_elf(shape, header, 4, note.desc.size(), 4);
    put_elf(shape, header, 8, note.type, 4);
    notes.insert(notes.end(), header.begin(), header.end());
    notes.insert(notes.end(), note.owner.begin(), note.owner.end());
    notes.resize((notes.size() + 1 + align - 1) / align * align);
    notes.insert(notes.end(), note.desc.begin(), note.desc.end());
    notes.resize((notes.size() + align - 1) / align * align);
  }
  const std::size_t notes_at = 0x100;
  const std::size_t table_at = (notes_at + notes.size() + 7) / 8 * 8;
  const std::size_t entry = shape.wide ? 64 : 40;
  std::vector<std::uint8_t> b(table_at + 3 * entry, 0);
  b[0] = 0x7F;
  b[1] = 'E';
  b[2] = 'L';
  b[3] = 'F';
  b[4] = shape.wide ? 2 : 1;
  b[5] = shape.big_endian ? 2 : 1;
  b[6] = 1;
  put_elf(shape, b, 16, 2, 2);  // an executable
  put_elf(shape, b, shape.wide ? 0x28 : 0x20, table_at, word);
  put_elf(shape, b, shape.wide ? 0x3A : 0x2E, entry, 2);
  put_elf(shape, b, shape.wide ? 0x3C : 0x30, 3, 2);
  std::copy(notes.begin(), notes.end(), b.begin() + notes_at);
  const std::size_t code = table_at + entry;
  put_elf(shape, b, code + 4, 1, 4);  // PROGBITS
  const std::size_t note = table_at + 2 * entry;
  put_elf(shape, b, note + 4, 7, 4);  // NOTE
  put_elf(shape, b, note + (shape.wide ? 0x18 : 0x10), notes_at, word);
  put_elf(shape, b, note + (shape.wide ? 0x20 : 0x14), notes.size(), word);
  put_elf(shape, b, note + (shape.wide ? 0x30 : 0x20), align, word);
  return b;
}

ElfShape elf_with_version(std::uint32_t ms, std::uint32_t ls) {
  ElfShape shape;
  shape.notes = {{"varnek", 1, version_desc(shape, ms, ls)}};
  return shape;
}

std::optional<FixedFileVersion> elf_version_of(const std::vector<std::uint8_t>& bytes) {
  return read_elf_file_version(reader_of(bytes));
}

std::uint32_t ms(std::uint16_t a, std::uint16_t b) {
  return std::uint32_t{a} << 16 | b;
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// ---- minisign keys ------------------------------------------------------------------------

struct SigningKey {
  fs::path secret;
  std::string pub_file_text;
};

int run_shell(const std::string& command) {
  return std::system((command + " </dev/null >/dev/null 2>&1").c_str());
}

SigningKey make_key(const fs::path& folder, const std::string& name) {
  SigningKey key{folder / (name + ".sec"), ""};
  fs::path pub = folder / (name + ".pub");
  EXPECT_EQ(
      run_shell("minisign -G -f -W -p '" + pub.string() + "' -s '" + key.secret.string() + "'"), 0);
  key.pub_file_text = testing_support::read_file(pub);
  return key;
}

// The file and "<file>.minisig" beside it, signed where it lies.
void sign(const fs::path& file, const SigningKey& key, const std::string& extra = "") {
  ASSERT_EQ(run_shell("minisign -S " + extra + " -s '" + key.secret.string() + "' -m '" +
                      file.string() + "'"),
            0);
}

std::string base64_of(const std::string& text) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// ---- the audit's world --------------------------------------------------------------------

class AuditTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_dir_ = new testing_support::ScratchDir("varnek-audit-keys");
    update_key_ = new SigningKey(make_key(keys_dir_->path(), "update"));
    other_key_ = new SigningKey(make_key(keys_dir_->path(), "other"));
  }
  static void TearDownTestSuite() {
    delete update_key_;
    delete other_key_;
    delete keys_dir_;
  }

  void SetUp() override {
    root_ = home_.root();
    bases_ = {root_ / "local", root_ / "programs", root_ / "pf", root_ / "pf86"};
    platform::headless::set_install_bases(bases_);
    temp_ = root_ / "tmp";
    fs::create_directories(temp_);
    platform::headless::set_user_temp_dir(temp_);
    running_ = root_ / "running" / "varnek-overlay.exe";
    write_bytes(running_, make_pe({ms(0, 5), ms(17, 0)}));
    platform::headless::set_current_exe(running_);
    platform::headless::reset_spawns();
    app_ = varnek::testing::bare_app(config());
  }

  static shell::AppConfig config() {
    shell::AppConfig c = testing_core::core_test_config();
    c.updater.pubkey = base64_of(update_key_->pub_file_text);
    return c;
  }

  // base/{product}/varnek-overlay.exe with the file version, and uninstall.exe when asked.
  fs::path install_copy(const fs::path& base, std::uint32_t version_ms, std::uint32_t version_ls,
                        bool with_uninstaller) {
    fs::path folder = base / kProduct;
    write_bytes(folder / "varnek-overlay.exe", make_pe({version_ms, version_ls}));
    if (with_uninstaller) write_bytes(folder / "uninstall.exe", {'M', 'Z'});
    return folder / "varnek-overlay.exe";
  }

  // {temp}/{product}-{version}-updater-{suffix}, with a signed installer when a key is given.
  fs::path updater_folder(const std::string& version, const std::string& suffix,
                          const SigningKey* key) {
    fs::path folder = temp_ / (std::string(kProduct) + "-" + version + "-updater-" + suffix);
    fs::create_directories(folder);
    if (key) {
      fs::path installer = folder / (std::string(kProduct) + "-" + version + "-installer.exe");
      write_bytes(installer, {'M', 'Z', 'i', 'n', 's', 't'});
      sign(installer, *key);
    }
    return folder;
  }

  // Sets the last write of the entry itself: of a link, not of its target.
  static void set_own_write_time(const fs::path& entry, std::time_t when) {
    const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
  }

  // Gives the entries distinct ages, the first oldest.
  static void age_in_order(const std::vector<fs::path>& oldest_first) {
    std::time_t when = std::time(nullptr) - 10 * 3600;
    for (const fs::path& entry : oldest_first) {
      set_own_write_time(entry, when);
      when += 3600;
    }
  }

  InstallAuditReport scan() {
    auto report = install_audit_scan(*app_);
    EXPECT_TRUE(report.ok()) << report.error();
    return report.ok() ? *report : InstallAuditReport{};
  }

  fs::path log_path() const { return home_.app_dir() / "install-audit.log"; }

  std::vector<std::vector<std::string>> spawned() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& spawn : platform::headless::recorded_spawns()) {
      EXPECT_FALSE(spawn.in_job) << "hand-over programs start outside the job";
      out.push_back(spawn.argv);
    }
    return out;
  }

  // The actions of the log's only record.
  std::vector<std::string> logged_actions() const {
    std::string text = testing_support::read_file(log_path());
    EXPECT_TRUE(text.ends_with("\n---\n"));
    EXPECT_EQ(text.find("\n---\n"), text.size() - 5) << "exactly one record";
    return nlohmann::json::parse(text.substr(0, text.size() - 5))["actions"]
        .get<std::vector<std::string>>();
  }

  static inline testing_support::ScratchDir* keys_dir_ = nullptr;
  static inline SigningKey* update_key_ = nullptr;
  static inline SigningKey* other_key_ = nullptr;

  testing_core::TempDataHome home_;
  fs::path root_;
  platform::InstallBases bases_;
  fs::path temp_;
  fs::path running_;
  std::shared_ptr<shell::HeadlessApp> app_;
};

// ---- versions -----------------------------------------------------------------------------

TEST(VersionOrder, ReadsUpToFourPartsAndTreatsAnythingElseAsZero) {
  struct Case {
    const char* text;
    VersionNumbers numbers;
  };
  const Case cases[] = {
      {"1.2.3.4.5", {1, 2, 3, 4}},
      {"", {0, 0, 0, 0}},
      {"1.2", {1, 2, 0, 0}},
      {"0.5.17-beta", {0, 5, 0, 0}},
      {"v1.2", {0, 2, 0, 0}},
      {"+3.+4", {3, 4, 0, 0}},
      {"+.1", {0, 1, 0, 0}},
      {"1..3", {1, 0, 3, 0}},
      {"4294967295.4294967296", {4294967295u, 0, 0, 0}},
      {" 1.2", {0, 2, 0, 0}},
      {"updater-x", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_version(c.text), c.numbers) << '"' << c.text << '"';
}

TEST(VersionOrder, ComparesPartByPart) {
  EXPECT_TRUE(is_newer_version("1.0.0.1", "1.0.0"));
  EXPECT_TRUE(is_newer_version("1.10", "1.9.9"));
  EXPECT_TRUE(is_newer_version("2", "1.99.99.99"));
  EXPECT_FALSE(is_newer_version("1.2", "1.2.0.0"));
  EXPECT_FALSE(is_newer_version("1.2.0.0", "1.2"));
  EXPECT_FALSE(is_newer_version("0.5.17-beta", "0.5.0"));
  EXPECT_FALSE(is_newer_version("1.0.0", "1.0.0.1"));
}

TEST(VersionOrder, FileVersionTextDropsAZeroFourthPart) {
  EXPECT_EQ(file_version_text(ms(0, 5), ms(17, 0)), "0.5.17");
  EXPECT_EQ(file_version_text(ms(1, 0), ms(0, 1)), "1.0.0.1");
  EXPECT_EQ(file_version_text(ms(65535, 65535), ms(65535, 65535)), "65535.65535.65535.65535");
}

// ---- the PE version resource --------------------------------------------------------------

TEST(PeVersion, ReadsTheFixedFileVersionOfBothImageKinds) {
  EXPECT_EQ(version_of(make_pe({ms(1, 2), ms(3, 4)})), (FixedFileVersion{ms(1, 2), ms(3, 4)}));
  PeShape pe32{ms(0, 5), ms(17, 0)};
  pe32.pe32 = true;
  EXPECT_EQ(version_of(make_pe(pe32)), (FixedFileVersion{ms(0, 5), ms(17, 0)}));
  PeShape renamed{ms(1, 1), ms(0, 14)};
  renamed.resource_name = 102;  // not VS_VERSION_INFO, as some resource compilers name it
  EXPECT_EQ(version_of(make_pe(renamed)), (FixedFileVersion{ms(1, 1), ms(0, 14)}));
}

TEST(PeVersion, ImagesWithoutAReadableVersionGiveNothing) {
  std::vector<std::uint8_t> good = make_pe({ms(1, 0), 0});
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"an ELF file", {0x7F, 'E', 'L', 'F', 2, 1, 1, 0}});
  auto truncated = good;
  truncated.resize(0x260);  // cut inside the resource directory
  cases.push_back({"truncated", truncated});
  auto bad_signature = good;
  bad_signature[0x41] = 'X';
  cases.push_back({"no PE signature", bad_signature});
  auto wild_offset = good;
  put32(wild_offset, 0x3C, 0xFFFFFFF0);
  cases.push_back({"header offset past the end", wild_offset});
  PeShape shape{ms(1, 0), 0};
  shape.resource_directory = false;
  cases.push_back({"no resource directory", make_pe(shape)});
  shape = {ms(1, 0), 0};
  shape.resource_type = 3;  // an icon only
  cases.push_back({"no version resource", make_pe(shape)});
  shape = {ms(1, 0), 0};
  shape.value_length = 51;
  cases.push_back({"fixed part too short", make_pe(shape)});
  shape.value_length = 0;
  cases.push_back({"no fixed part", make_pe(shape)});
  for (const auto& [name, bytes] : cases) EXPECT_EQ(version_of(bytes), std::nullopt) << name;
}

// ---- the ELF version note -----------------------------------------------------------------

TEST(ElfVersion, ReadsTheVersionNoteOfEachClassAndByteOrder) {
  for (bool wide : {true, false}) {
    for (bool big_endian : {false, true}) {
      ElfShape shape;
      shape.wide = wide;
      shape.big_endian = big_endian;
      // The linker's own notes come first.
      shape.notes = {{"GNU", 3, std::vector<std::uint8_t>(20, 0xAB)},
                     {"varnek", 1, version_desc(shape, ms(0, 5), ms(17, 0))}};
      EXPECT_EQ(elf_version_of(make_elf(shape)), (FixedFileVersion{ms(0, 5), ms(17, 0)}))
          << (wide ? "ELF64 " : "ELF32 ") << (big_endian ? "big-endian" : "little-endian");
    }
  }
  ElfShape eight = elf_with_version(ms(1, 2), ms(3, 4));
  eight.note_alignment = 8;
  eight.notes.insert(eight.notes.begin(), {"GNU", 5, std::vector<std::uint8_t>(12, 1)});
  EXPECT_EQ(elf_version_of(make_elf(eight)), (FixedFileVersion{ms(1, 2), ms(3, 4)}));
}

TEST(ElfVersion, FilesWithoutAWellFormedVersionNoteGiveNothing) {
  const ElfShape shape = elf_with_version(ms(1, 0), 0);
  const std::vector<std::uint8_t> good = make_elf(shape);
  ASSERT_TRUE(elf_version_of(good));
  const std::size_t table = good[0x28] | good[0x29] << 8;
  const std::size_t note_entry = table + 2 * 64;
  auto changed = [&](std::size_t at, std::uint64_t value, std::size_t size) {
    std::vector<std::uint8_t> bytes = good;
    put_elf(shape, bytes, at, value, size);
    return bytes;
  };
  auto with_note = [&](ElfNote note) {
    ElfShape other = shape;
    other.notes = {std::move(note)};
    return make_elf(other);
  };
  auto truncated = good;
  truncated.resize(good.size() - 10);
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
      {"empty", {}},
      {"only the magic", {0x7F, 'E', 'L', 'F'}},
      {"a PE image", make_pe({ms(1, 0), 0})},
      {"unknown class", changed(4, 3, 1)},
      {"unknown byte order", changed(5, 0, 1)},
      {"section table cut", truncated},
      {"section table past the end", changed(0x28, 0xFFFFFFFFFFFFFF00, 8)},
      {"no sections", changed(0x3C, 0, 2)},
      {"too many sections", changed(0x3C, 0xFFFF, 2)},
      {"oversized section entries", changed(0x3A, 0xFFFF, 2)},
      {"short section entries", changed(0x3A, 32, 2)},
      {"note section past the end", changed(note_entry + 0x18, good.size(), 8)},
      {"note section larger than a note section can be", changed(note_entry + 0x20, 1 << 20, 8)},
      {"note longer than its section", changed(note_entry + 0x20, 20, 8)},
      {"name size past the section", changed(0x100, 0xFFFFFFF9, 4)},
      {"description size past the section", changed(0x104, 0xFFFFFFFC, 4)},
      {"another owner", with_note({"varnex", 1, version_desc(shape, 1, 0)})},
      {"an owner that only begins alike", with_note({"varnek-x", 1, version_desc(shape, 1, 0)})},
      {"another type", with_note({"varnek", 3, version_desc(shape, 1, 0)})},
      {"a short description", with_note({"varnek", 1, {1, 0, 0, 0}})},
  };
  for (const auto& [name, bytes] : cases) EXPECT_EQ(elf_version_of(bytes), std::nullopt) << name;

  // Malformed files as found on disk, read through the file.
  const fs::path fixtures = fs::path(VARNEK_FIXTURES_DIR) / "install_audit";
  for (const char* file : {"truncated.elf", "note-size-overflow.elf"}) {
    EXPECT_EQ(read_file_version(fixtures / file), std::nullopt) << file;
  }
}

TEST(ElfVersion, TheBuiltExecutableCarriesTheProjectVersion) {
#ifdef VARNEK_OVERLAY_EXE
  EXPECT_EQ(executable_version(VARNEK_OVERLAY_EXE), VARNEK_PROJECT_VERSION);
#else
  GTEST_SKIP() << "the desktop executable is not built";
#endif
}

TEST_F(AuditTest, LinuxCopiesAreFoundWithoutTheExtensionAndReadFromTheirNote) {
  fs::path linux_copy = *bases_.local_programs / kProduct / "varnek-overlay";
  write_bytes(linux_copy, make_elf(elf_with_version(ms(0, 6), 0)));
  fs::path both = *bases_.program_files / kProduct;
  write_bytes(both / "varnek-overlay.exe", make_pe({ms(0, 4), 0}));
  write_bytes(both / "varnek-overlay", make_elf(elf_with_version(ms(0, 7), 0)));
  InstallAuditReport report = scan();
  ASSERT_EQ(report.copies.size(), 2u);
  EXPECT_EQ(report.copies[0].exe_path, linux_copy);
  EXPECT_EQ(report.copies[0].version, "0.6.0");
  EXPECT_EQ(report.copies[1].exe_path, both / "varnek-overlay.exe") << "the first name found";
  EXPECT_EQ(report.winner_version, "0.6.0");
  EXPECT_EQ(report.winner_exe, linux_copy);
}

TEST_F(AuditTest, CopiesWithoutAReadableVersionAreVersionZero) {
  fs::path exe = *bases_.program_files / kProduct / "varnek-overlay.exe";
  write_bytes(exe, {0x7F, 'E', 'L', 'F'});
  fs::path folder_named_exe = *bases_.local_app_data / kProduct / "varnek-overlay.exe";
  fs::create_directories(folder_named_exe);
  // A pipe of that name has no writer: opening it must not wait for one.
  fs::path pipe_named_exe = *bases_.program_files_x86 / kProduct / "varnek-overlay.exe";
  fs::create_directories(pipe_named_exe.parent_path());
  ASSERT_EQ(::mkfifo(pipe_named_exe.c_str(), 0600), 0);
  InstallAuditReport report = scan();
  ASSERT_EQ(report.copies.size(), 3u);
  for (const InstallCopy& copy : report.copies) EXPECT_EQ(copy.version, "0.0.0") << copy.exe_path;
  EXPECT_EQ(fs::status(pipe_named_exe).type(), fs::file_type::fifo);
  EXPECT_EQ(executable_version(root_ / "missing.exe"), "0.0.0");
}

// ---- same_path ----------------------------------------------------------------------------

TEST_F(AuditTest, SamePathResolvesLinksAndComparesComponentsExactly) {
  fs::create_symlink(running_.parent_path(), root_ / "link");
  EXPECT_TRUE(same_path(root_ / "link" / "varnek-overlay.exe", running_));
  EXPECT_TRUE(same_path(root_ / "running" / ".." / "running" / "varnek-overlay.exe", running_));
  EXPECT_FALSE(same_path(root_ / "running" / "VARNEK-overlay.exe", running_));
  // Paths that do not resolve are compared as they are; both separators split.
  EXPECT_TRUE(same_path("/no/such//dir\\x.exe", "/no/such/dir/x.exe"));
  EXPECT_FALSE(same_path("/no/such/dir/x.exe", "no/such/dir/x.exe"));
  EXPECT_FALSE(same_path("/no/such/dir/x.exe", "/no/such/dir/X.exe"));
}

// ---- the scan -----------------------------------------------------------------------------

TEST_F(AuditTest, NoCopiesAnywhereMakesTheRunningProgramTheWinner) {
  InstallAuditReport report = scan();
  EXPECT_THAT(report.copies, IsEmpty());
  EXPECT_THAT(report.stale_temp_dirs, IsEmpty());
  EXPECT_FALSE(report.pending_installer);
  EXPECT_EQ(report.winner_version, "0.5.17");
  EXPECT_EQ(report.winner_exe, running_);
  EXPECT_EQ(report.running_exe, running_);
  EXPECT_EQ(report.channel, "stable");
  EXPECT_EQ(report.product_name, kProduct);
  EXPECT_EQ(report.identifier, "com.varnek.overlay");
  EXPECT_TRUE(report.when.starts_with("epoch-"));
  EXPECT_GT(std::stoll(report.when.substr(6)), 1600000000);
  EXPECT_THAT(report.actions, IsEmpty());
}

TEST_F(AuditTest, ChannelFollowsTheIdentifier) {
  shell::AppConfig dev = config();
  dev.identifier = "com.varnek.overlay.dev";
  auto report = install_audit_scan(*varnek::testing::bare_app(dev));
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->channel, "dev");
}

TEST_F(AuditTest, TheRunningCopyIsRecognisedWithItsFileVersion) {
  running_ = install_copy(*bases_.local_programs, ms(0, 5), ms(17, 0), true);
  platform::headless::set_current_exe(running_);
  install_copy(*bases_.program_files_x86, ms(0, 4), 0, false);
  InstallAuditReport report = scan();
  ASSERT_EQ(report.copies.size(), 2u);
  EXPECT_EQ(report.copies[0].exe_path, running_);
  EXPECT_EQ(report.copies[0].version, "0.5.17");
  EXPECT_TRUE(report.copies[0].is_running);
  EXPECT_EQ(report.copies[0].uninstaller, running_.parent_path() / "uninstall.exe");
  EXPECT_EQ(report.copies[1].version, "0.4.0");
  EXPECT_FALSE(report.copies[1].is_running);
  EXPECT_EQ(report.copies[1].uninstaller, std::nullopt);
  EXPECT_EQ(report.winner_exe, running_);
}

TEST_F(AuditTest, CopiesAreSearchedInOrderAndTheHighestVersionWins) {
  fs::path a = install_copy(*bases_.program_files, ms(1, 0), ms(0, 0), false);
  fs::path b = install_copy(*bases_.local_app_data, ms(1, 0), ms(0, 1), false);
  fs::path c = install_copy(*bases_.program_files_x86, ms(1, 0), ms(0, 1), false);
  InstallAuditReport report = scan();
  ASSERT_EQ(report.copies.size(), 3u);
  EXPECT_EQ(report.copies[0].exe_path, b);
  EXPECT_EQ(report.copies[1].exe_path, a);
  EXPECT_EQ(report.copies[2].exe_path, c);
  EXPECT_EQ(report.winner_version, "1.0.0.1");
  EXPECT_EQ(report.winner_exe, b) << "among equal versions the earliest stays";
}

TEST_F(AuditTest, MissingBaseFoldersAreSkipped) {
  install_copy(root_ / "pf", ms(2, 0), 0, false);
  platform::headless::set_install_bases({std::nullopt, std::nullopt, std::nullopt, root_ / "pf"});
  InstallAuditReport report = scan();
  ASSERT_EQ(report.copies.size(), 1u);
  EXPECT_EQ(report.winner_version, "2.0.0");
}

TEST_F(AuditTest, TheNewestSignedInstallerIsPendingAndOlderFoldersAreStale) {
  fs::path older = updater_folder("1.2.0", "aaaa", update_key_);
  fs::path newer = updater_folder("1.3.0", "bbbb", update_key_);
  age_in_order({older, newer});
  InstallAuditReport report = scan();
  ASSERT_TRUE(report.pending_installer);
  EXPECT_EQ(report.pending_installer->version, "1.3.0");
  EXPECT_EQ(report.pending_installer->temp_dir, newer);
  EXPECT_EQ(report.pending_installer->installer_path,
            newer / (std::string(kProduct) + "-1.3.0-installer.exe"));
  EXPECT_THAT(report.stale_temp_dirs, ElementsAre(older));
}

TEST_F(AuditTest, WithoutInstallersTheNewestFolderIsKept) {
  fs::path a = updater_folder("1.1.0", "a", nullptr);
  fs::path b = updater_folder("1.2.0", "b", nullptr);
  fs::path c = updater_folder("1.3.0", "c", nullptr);
  age_in_order({a, c, b});
  InstallAuditReport report = scan();
  EXPECT_FALSE(report.pending_installer);
  EXPECT_THAT(report.stale_temp_dirs, ElementsAre(c, a)) << "b is the newest; newest first";
}

TEST_F(AuditTest, InstallersWithoutAValidSignatureAreNotInstallers) {
  fs::path good = updater_folder("1.2.0", "good", update_key_);
  fs::path foreign = updater_folder("1.3.0", "foreign", other_key_);
  fs::path tampered = updater_folder("1.4.0", "tampered", update_key_);
  write_bytes(tampered / (std::string(kProduct) + "-1.4.0-installer.exe"), {'e', 'v', 'i', 'l'});
  fs::path unsigned_one = updater_folder("1.5.0", "unsigned", nullptr);
  write_bytes(unsigned_one / (std::string(kProduct) + "-1.5.0-installer.exe"), {'M', 'Z'});
  fs::path recommented = updater_folder("1.6.0", "comment", update_key_);
  fs::path signature = recommented / (std::string(kProduct) + "-1.6.0-installer.exe.minisig");
  std::string text = testing_support::read_file(signature);
  std::size_t comment = text.find("trusted comment: timestamp");
  ASSERT_NE(comment, std::string::npos);
  text.replace(comment + 17, 9, "TIMESTAMP");  // the file's signature stays valid
  testing_core::write_text(signature, text);
  age_in_order({good, foreign, tampered, unsigned_one, recommented});
  InstallAuditReport report = scan();
  ASSERT_TRUE(report.pending_installer);
  EXPECT_EQ(report.pending_installer->temp_dir, good);
  EXPECT_THAT(report.stale_temp_dirs, ElementsAre(recommented, unsigned_one, tampered, foreign));
}

TEST_F(AuditTest, PipesNamedLikeAnInstallerOrItsSignatureAreNotInstallers) {
  fs::path good = updater_folder("1.2.0", "good", update_key_);
  // Its signature stays beside it: only the pipe in its place must refuse it.
  fs::path piped = updater_folder("1.3.0", "piped", update_key_);
  const fs::path installer = piped / (std::string(kProduct) + "-1.3.0-installer.exe");
  fs::remove(installer);
  ASSERT_EQ(::mkfifo(installer.c_str(), 0600), 0);
  fs::path piped_signature = updater_folder("1.4.0", "signature", update_key_);
  const fs::path signature =
      piped_signature / (std::string(kProduct) + "-1.4.0-installer.exe.minisig");
  fs::remove(signature);
  ASSERT_EQ(::mkfifo(signature.c_str(), 0600), 0);
  age_in_order({good, piped, piped_signature});
  InstallAuditReport report = scan();
  ASSERT_TRUE(report.pending_installer);
  EXPECT_EQ(report.pending_installer->temp_dir, good);
  EXPECT_EQ(fs::status(installer).type(), fs::file_type::fifo);
  EXPECT_EQ(fs::status(signature).type(), fs::file_type::fifo);
}

TEST_F(AuditTest, LegacySignaturesAreAcceptedToo) {
  fs::path folder = updater_folder("1.2.0", "legacy", nullptr);
  fs::path installer = folder / (std::string(kProduct) + "-1.2.0-installer.exe");
  write_bytes(installer, {'M', 'Z'});
  sign(installer, *update_key_, "-l");
  InstallAuditReport report = scan();
  ASSERT_TRUE(report.pending_installer);
  EXPECT_EQ(report.pending_installer->installer_path, installer);
}

TEST_F(AuditTest, WithoutAnUpdateKeyNoInstallerIsTrusted) {
  updater_folder("1.2.0", "a", update_key_);
  shell::AppConfig keyless = config();
  keyless.updater.pubkey = "";
  auto report = install_audit_scan(*varnek::testing::bare_app(keyless));
  ASSERT_TRUE(report.ok());
  EXPECT_FALSE(report->pending_installer);
}

TEST(UpdaterNames, VersionIsTheTextBetweenThePrefixAndTheMarker) {
  struct Case {
    std::string name;
    std::optional<std::string> version;
  };
  const std::string p = std::string(kProduct) + "-";
  const Case cases[] = {
      {p + "1.3.0-updater-x1y2", "1.3.0"},
      {p + "updater-x", "updater-x"},
      {p + "1.0-updater-a-updater-b", "1.0"},
      {p + "1.3.0", std::nullopt},
      {"varnek_map overlay 1.3.0-updater-x", std::nullopt},
      {"other-1.3.0-updater-x", std::nullopt},
      {"VARNEK_MAP overlay-1.3.0-updater-x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(updater_version(c.name, kProduct), c.version) << c.name;
}

TEST_F(AuditTest, UpdaterEntriesOfEveryKindAreRecorded) {
  fs::path folder = updater_folder("1.0.0", "dir", nullptr);
  fs::path file = temp_ / (std::string(kProduct) + "-updater-x");
  write_bytes(file, {'x'});
  write_bytes(temp_ / "unrelated-updater-file", {'x'});
  age_in_order({file, folder});
  InstallAuditReport report = scan();
  EXPECT_THAT(report.stale_temp_dirs, ElementsAre(file));
  auto records = updater_temp_dirs(temp_, kProduct);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].version, "updater-x");
  EXPECT_GT(records[0].modified, records[1].modified);
}

TEST_F(AuditTest, AnUpdaterEntryIsDatedByItselfNotByALinksTarget) {
  fs::path folder = updater_folder("1.0.0", "dir", nullptr);
  fs::path target = root_ / "fresh-target";
  fs::create_directories(target);
  fs::path link = temp_ / (std::string(kProduct) + "-2.0.0-updater-link");
  fs::create_directory_symlink(target, link);
  // The link itself is older than the folder; its target was written just now.
  age_in_order({link, folder});
  auto records = updater_temp_dirs(temp_, kProduct);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].path, folder);
  EXPECT_EQ(records[1].path, link);
}

TEST_F(AuditTest, WithoutATemporaryFolderNothingIsStaleOrPending) {
  updater_folder("1.2.0", "a", update_key_);
  updater_folder("1.3.0", "b", update_key_);
  platform::headless::set_user_temp_dir(std::nullopt);
  InstallAuditReport report = scan();
  EXPECT_THAT(report.stale_temp_dirs, IsEmpty());
  EXPECT_FALSE(report.pending_installer);
}

TEST_F(AuditTest, EntriesOfOtherUsersInTheTemporaryFolderAreLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give an entry to another user";
  fs::path mine = updater_folder("1.2.0", "mine", update_key_);
  fs::path theirs = updater_folder("1.3.0", "theirs", update_key_);
  age_in_order({mine, theirs});
  ASSERT_EQ(::lchown(theirs.c_str(), 65534, 65534), 0);
  InstallAuditReport report = scan();
  ASSERT_TRUE(report.pending_installer);
  EXPECT_EQ(report.pending_installer->temp_dir, mine);
  EXPECT_THAT(report.stale_temp_dirs, IsEmpty());
}

TEST_F(AuditTest, AScanFailsOnlyWithoutTheRunningExecutable) {
  platform::headless::fail_current_exe("No such file or directory (os error 2)");
  auto report = install_audit_scan(*app_);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error(), "current_exe: No such file or directory (os error 2)");
}

// ---- get_install_audit --------------------------------------------------------------------

TEST_F(AuditTest, TheCommandAnswersAFreshCompactReportAndActsOnNothing) {
  fs::path copy = install_copy(*bases_.local_app_data, ms(0, 4), 0, true);
  fs::path older = updater_folder("1.2.0", "a", update_key_);
  fs::path newer = updater_folder("1.3.0", "b", update_key_);
  age_in_order({older, newer});

  for (int call = 0; call < 2; ++call) {
    auto answer = varnek::testing::dispatch_call(app_, "get_install_audit");
    ASSERT_TRUE(answer && answer->ok) << (answer ? answer->payload : "no answer");
    OrderedJson report = OrderedJson::parse(answer->payload);
    EXPECT_EQ(answer->payload, report.dump()) << "compact";
    std::vector<std::string> keys;
    for (const auto& item : report.items()) keys.push_back(item.key());
    EXPECT_THAT(keys, ElementsAre("when", "channel", "product_name", "identifier", "running_exe",
                                  "running_version", "copies", "stale_temp_dirs",
                                  "pending_installer", "winner_version", "winner_exe", "actions"));
    EXPECT_EQ(
        report["copies"].dump(),
        OrderedJson::array({{{"exe_path", copy.string()},
                             {"version", "0.4.0"},
                             {"is_running", false},
                             {"uninstaller", (copy.parent_path() / "uninstall.exe").string()}}})
            .dump());
    EXPECT_EQ(report["pending_installer"].dump(),
              OrderedJson({{"installer_path",
                            (newer / (std::string(kProduct) + "-1.3.0-installer.exe")).string()},
                           {"version", "1.3.0"},
                           {"temp_dir", newer.string()}})
                  .dump());
    EXPECT_EQ(report["stale_temp_dirs"], OrderedJson::array({older.string()}));
    EXPECT_EQ(report["winner_exe"], running_.string());
    EXPECT_EQ(report["actions"], OrderedJson::array());
  }
  EXPECT_TRUE(fs::exists(older)) << "nothing is cleaned";
  EXPECT_THAT(spawned(), IsEmpty());
  EXPECT_FALSE(fs::exists(log_path()));
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(AuditTest, TheCommandAnswersTheScanErrorAndInvalidPaths) {
  fs::create_directories(temp_ / (std::string(kProduct) + "-1.0-updater-\xff\xfe"));
  fs::create_directories(temp_ / (std::string(kProduct) + "-1.1-updater-b"));
  auto answer = varnek::testing::dispatch_call(app_, "get_install_audit");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (shell::Answer{false, "path contains invalid UTF-8 characters"}));

  platform::headless::fail_current_exe("No such file or directory (os error 2)");
  answer = varnek::testing::dispatch_call(app_, "get_install_audit");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (shell::Answer{false, "current_exe: No such file or directory (os error 2)"}));
}

// ---- the audit's actions and its log ------------------------------------------------------

TEST_F(AuditTest, AnUpToDateMachineGetsOneRecordWithoutActions) {
  running_ = install_copy(*bases_.local_programs, ms(0, 5), ms(17, 0), true);
  platform::headless::set_current_exe(running_);
  install_audit_thread(app_);
  EXPECT_THAT(logged_actions(), IsEmpty());
  EXPECT_THAT(spawned(), IsEmpty());
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(AuditTest, TheLogRecordIsTheIndentedReportAndRecordsAppend) {
  install_audit_thread(app_);
  install_audit_thread(app_);
  std::string text = testing_support::read_file(log_path());
  const std::string record_end = "\n---\n";
  std::size_t first = text.find(record_end);
  ASSERT_NE(first, std::string::npos);
  ASSERT_TRUE(text.ends_with(record_end));
  std::string first_record = text.substr(0, first);
  std::string second_record = text.substr(first + record_end.size());
  second_record.resize(second_record.size() - record_end.size());
  for (const std::string& record : {first_record, second_record}) {
    OrderedJson report = OrderedJson::parse(record);
    EXPECT_EQ(record, report.dump(2)) << "two blanks per level, \": \" after each key";
    EXPECT_NE(record.find("\"copies\": []"), std::string::npos);
    EXPECT_NE(record.find("\"pending_installer\": null"), std::string::npos);
  }
}

TEST_F(AuditTest, AReportThatIsNotUnicodeIsLoggedAsASerializeError) {
  fs::path odd = temp_ / (std::string(kProduct) + "-1.0-updater-\xff");
  fs::create_directories(odd);
  fs::path newest = updater_folder("1.1", "b", nullptr);
  age_in_order({odd, newest});
  install_audit_thread(app_);
  EXPECT_FALSE(fs::exists(odd));
  EXPECT_EQ(testing_support::read_file(log_path()), "<serialize err>\n---\n");
  InstallAuditReport report = scan();
  report.actions = {};
  report.stale_temp_dirs = {odd};
  EXPECT_EQ(audit_log_record(report), "<serialize err>\n---\n");
  // Action texts show such paths with the bytes replaced.
  clean_stale_temp_dirs(report);
  ASSERT_EQ(report.actions.size(), 1u);
  EXPECT_EQ(report.actions[0],
            "cleaned stale temp " + temp_.string() + "/" + kProduct + "-1.0-updater-\xEF\xBF\xBD");
}

TEST_F(AuditTest, StaleFoldersAreRemovedWithoutFollowingLinks) {
  fs::path outside = root_ / "precious";
  write_bytes(outside / "keep.txt", {'k'});
  fs::path stale_link = temp_ / (std::string(kProduct) + "-0.9.0-updater-link");
  fs::create_directory_symlink(outside, stale_link);
  fs::path stale = updater_folder("1.0.0", "old", nullptr);
  write_bytes(stale / "part.bin", {'p'});
  fs::create_directory_symlink(outside, stale / "link-out");
  fs::path kept = updater_folder("1.1.0", "new", nullptr);
  age_in_order({stale_link, stale, kept});

  install_audit_thread(app_);
  EXPECT_THAT(logged_actions(), ElementsAre("cleaned stale temp " + stale.string(),
                                            "cleaned stale temp " + stale_link.string()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(stale_link)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "nothing outside the temporary folder goes";
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(AuditTest, ANewerPendingInstallerIsStartedAndTheProgramExits) {
  fs::path older = updater_folder("1.2.0", "a", update_key_);
  fs::path newer = updater_folder("1.3.0", "b", update_key_);
  age_in_order({older, newer});
  install_copy(*bases_.local_app_data, ms(0, 1), 0, true);  // an older idle copy, left for now
  fs::path installer = newer / (std::string(kProduct) + "-1.3.0-installer.exe");

  install_audit_thread(app_);
  EXPECT_THAT(spawned(), ElementsAre(ElementsAre(installer.string(), "/P", "/R")));
  EXPECT_THAT(logged_actions(),
              ElementsAre("cleaned stale temp " + older.string(),
                          "spawned cached installer v1.3.0 (" + installer.string() + ")"));
  EXPECT_EQ(app_->exit_code(), 0);
}

TEST_F(AuditTest, APendingInstallerThatCannotStartIsRecordedAndTheAuditGoesOn) {
  fs::path folder = updater_folder("1.3.0", "b", update_key_);
  fs::path installer = folder / (std::string(kProduct) + "-1.3.0-installer.exe");
  platform::headless::fail_spawns_of(installer.string(), "Permission denied (os error 13)");
  install_audit_thread(app_);
  EXPECT_THAT(logged_actions(),
              ElementsAre("retry_install ERR: spawn installer: Permission denied (os error 13)"));
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(AuditTest, APendingInstallerNotNewerThanTheRunningProgramIsLeftAlone) {
  fs::path folder = updater_folder("0.5.17", "same", update_key_);
  fs::path older = updater_folder("0.5.0", "older", nullptr);
  age_in_order({older, folder});
  install_audit_thread(app_);
  EXPECT_THAT(spawned(), IsEmpty());
  EXPECT_TRUE(fs::exists(folder));
  EXPECT_THAT(logged_actions(), ElementsAre("cleaned stale temp " + older.string()));
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(AuditTest, OlderIdleCopiesAreUninstalled) {
  fs::path with_uninstaller = install_copy(*bases_.local_app_data, ms(0, 4), 0, true);
  install_copy(*bases_.local_programs, ms(0, 3), 0, false);
  fs::path failing = install_copy(*bases_.program_files, ms(0, 2), 0, true);
  install_copy(*bases_.program_files_x86, ms(0, 5), ms(17, 0), true);  // same version: not a loser
  platform::headless::fail_spawns_of((failing.parent_path() / "uninstall.exe").string(),
                                     "Exec format error (os error 8)");

  install_audit_thread(app_);
  EXPECT_THAT(spawned(), ElementsAre(ElementsAre(
                             (with_uninstaller.parent_path() / "uninstall.exe").string(), "/S")));
  EXPECT_THAT(logged_actions(),
              ElementsAre("uninstalled loser " + with_uninstaller.string() + " (v0.4.0)",
                          "uninstall ERR " + failing.string() +
                              ": spawn uninstaller: Exec format error (os error 8)"));
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(AuditTest, TheRunningCopyIsNeverUninstalledEvenWhenOlder) {
  running_ = install_copy(*bases_.local_app_data, ms(0, 4), 0, true);
  platform::headless::set_current_exe(running_);
  fs::path newer = install_copy(*bases_.program_files, ms(0, 6), 0, true);
  std::size_t cursor = 0;
  InstallAuditReport report = scan();
  EXPECT_EQ(next_older_idle_copy(report.copies, cursor, report.winner_version), nullptr);

  install_audit_thread(app_);
  EXPECT_THAT(spawned(), ElementsAre(ElementsAre(newer.string())));
  EXPECT_THAT(logged_actions(), ElementsAre("re-execed into winner " + newer.string()));
  EXPECT_EQ(app_->exit_code(), 0);
}

TEST_F(AuditTest, ANewerCopyThatCannotStartIsRecordedAndTheProgramRuns) {
  fs::path newer = install_copy(*bases_.program_files, ms(1, 0), 0, false);
  fs::path loser = install_copy(*bases_.local_app_data, ms(0, 1), 0, true);
  platform::headless::fail_spawns_of(newer.string(), "No such file or directory (os error 2)");
  install_audit_thread(app_);
  EXPECT_THAT(logged_actions(),
              ElementsAre("uninstalled loser " + loser.string() + " (v0.1.0)",
                          "reexec ERR: spawn winner: No such file or directory (os error 2)"));
  EXPECT_FALSE(app_->exit_code());
}

// A copy that starts and dies at once (a shared library it needs is gone: status 127) is no
// hand-over: the program runs on.
TEST_F(AuditTest, ANewerCopyThatEndsAtOnceIsRecordedAndTheProgramRuns) {
  fs::path newer = install_copy(*bases_.program_files, ms(1, 0), 0, false);
  platform::headless::end_watched_spawns_of(newer.string(), 127);
  install_audit_thread(app_);
  EXPECT_THAT(spawned(), ElementsAre(ElementsAre(newer.string())));
  EXPECT_THAT(logged_actions(), ElementsAre("reexec ERR: the winner ended at once (status 127)"));
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(AuditTest, AFailedScanWritesNoRecord) {
  platform::headless::fail_current_exe("gone (os error 2)");
  ::testing::internal::CaptureStderr();
  install_audit_thread(app_);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[install_audit] current_exe: gone (os error 2)\n");
  EXPECT_FALSE(fs::exists(log_path()));
}

// ---- start-up -----------------------------------------------------------------------------

TEST_F(AuditTest, EveryStartRunsTheAuditOnce) {
  for (int start = 1; start <= 2; ++start) {
    auto app = testing_core::start_app({}, config());
    ASSERT_TRUE(testing_core::eventually(app, [&] {
      std::string text = fs::exists(log_path()) ? testing_support::read_file(log_path()) : "";
      std::size_t records = 0;
      for (std::size_t at = text.find("\n---\n"); at != std::string::npos;
           at = text.find("\n---\n", at + 1)) {
        ++records;
      }
      return records == static_cast<std::size_t>(start);
    }));
  }
}

}  // namespace

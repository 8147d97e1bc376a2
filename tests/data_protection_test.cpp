// The product's data protection: authenticated encryption under a per-user key file that is
// created on first use, readable by its owner only. Each test points XDG_CONFIG_HOME at a
// folder of its own.
#include "platform/data_protection.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "bind_mount.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace varnek::platform {
namespace {

namespace fs = std::filesystem;

using testing_support::read_file;

Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

class DataProtection : public ::testing::Test {
 protected:
  void SetUp() override { use_config_home("a"); }

  void use_config_home(const std::string& name) {
    fs::create_directories(root_ / name);
    setenv("XDG_CONFIG_HOME", (root_ / name).c_str(), 1);
  }
  fs::path key_file(const std::string& name) {
    return root_ / name / "varnek-overlay" / "data-protection.key";
  }

  testing_support::ScratchDir scratch_{"data-protection"};
  const fs::path root_ = scratch_.path();
};

TEST_F(DataProtection, RoundTripsUnderAPrivateKeyFile) {
  for (std::string_view plain : {"", "hunter2", "Zürich ✓ with a longer passphrase"}) {
    Result<Bytes> sealed = protect_data(bytes(plain));
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(sealed->size(), plain.size() + 40);
    Result<Bytes> opened = unprotect_data(*sealed);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, bytes(plain));
  }
  struct stat info {};
  ASSERT_EQ(stat(key_file("a").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600);
  EXPECT_EQ(info.st_size, 32);
  EXPECT_EQ(info.st_uid, getuid());
  // Only the key itself is left in its folder.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(key_file("a").parent_path()), fs::directory_iterator()),
      1);
}

TEST_F(DataProtection, EveryProtectionDiffersAndChangesAreDetected) {
  Result<Bytes> first = protect_data(bytes("same"));
  Result<Bytes> second = protect_data(bytes("same"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (std::size_t i : {std::size_t{0}, std::size_t{24}, first->size() - 1}) {
    Bytes changed = *first;
    changed[i] ^= 0x01;
    EXPECT_FALSE(unprotect_data(changed)) << "byte " << i;
  }
  EXPECT_FALSE(unprotect_data(Bytes(first->begin(), first->begin() + 39)));
  EXPECT_FALSE(unprotect_data(bytes("plain text")));
}

// The forms of values sealed together, collected.
Result<std::vector<Bytes>> protect_each(std::span<const std::span<const std::uint8_t>> plains) {
  std::vector<Bytes> forms;
  Status sealed = protect_data_each(plains, [&](std::span<const std::uint8_t> form) {
    forms.emplace_back(form.begin(), form.end());
  });
  if (!sealed) return std::move(sealed).take_error();
  return forms;
}

// Sealed together, as a settings file's passwords are: each value still has a nonce of its own.
TEST_F(DataProtection, ValuesSealedTogetherEachGetTheirOwnNonce) {
  const std::vector<Bytes> plains = {bytes("same"), bytes("same"), bytes(""), bytes("other")};
  std::vector<std::span<const std::uint8_t>> views(plains.begin(), plains.end());
  Result<std::vector<Bytes>> sealed = protect_each(views);
  ASSERT_TRUE(sealed) << sealed.error();
  ASSERT_EQ(sealed->size(), plains.size());
  for (std::size_t i = 0; i < plains.size(); ++i) {
    Result<Bytes> opened = unprotect_data((*sealed)[i]);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, plains[i]);
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(
          std::equal((*sealed)[i].begin(), (*sealed)[i].begin() + 24, (*sealed)[j].begin()))
          << "values " << j << " and " << i << " share a nonce";
    }
  }
}

std::vector<std::span<const std::uint8_t>> views_of(const std::vector<Bytes>& values) {
  return {values.begin(), values.end()};
}

// Saved whole, then checked to open to the same values.
std::vector<Bytes> saved(const std::vector<std::string_view>& plains) {
  std::vector<Bytes> values;
  for (std::string_view plain : plains) values.push_back(bytes(plain));
  Result<std::vector<Bytes>> sealed = protect_each(views_of(values));
  EXPECT_TRUE(sealed) << sealed.error();
  if (!sealed) return {};
  for (std::size_t i = 0; i < values.size(); ++i) {
    Result<Bytes> opened = unprotect_data(sealed->at(i));
    EXPECT_TRUE(opened && *opened == values[i]) << "value " << i;
  }
  return *sealed;
}

// A file saved again keeps the stored form of each value that stands unchanged where it stood
// in the last file saved or read; any other value is sealed anew, so the values of one file,
// equal or not, never share a stored form.
TEST_F(DataProtection, AFileSavedAgainKeepsTheFormsOfItsUnchangedValues) {
  const std::vector<Bytes> first = saved({"a", "b", "b", "c"});
  ASSERT_EQ(first.size(), 4u);
  EXPECT_NE(first[1], first[2]);

  const std::vector<Bytes> again = saved({"a", "b", "x", "c", "d"});
  ASSERT_EQ(again.size(), 5u);
  EXPECT_EQ(again[0], first[0]);
  EXPECT_EQ(again[1], first[1]);
  EXPECT_EQ(again[3], first[3]);
  for (const Bytes& earlier : first) {
    EXPECT_NE(again[2], earlier);
    EXPECT_NE(again[4], earlier);
  }

  // Moved: "b" now stands where "a" stood.
  const std::vector<Bytes> moved = saved({"b", "b"});
  EXPECT_NE(moved.at(0), again[1]);
  EXPECT_EQ(moved.at(1), again[1]);
  EXPECT_NE(moved.at(0), moved.at(1));

  // A file read whole is kept as it was read; a value that does not open reads as empty and
  // takes no place.
  const std::vector<Bytes> file = {*protect_data(bytes("one")), bytes("not sealed"),
                                   *protect_data(bytes("two"))};
  const std::vector<std::optional<Bytes>> read = unprotect_data_each(views_of(file));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], bytes("one"));
  EXPECT_FALSE(read[1]);
  EXPECT_EQ(read[2], bytes("two"));
  const std::vector<Bytes> resaved = saved({"one", "two"});
  EXPECT_EQ(resaved.at(0), file[0]);
  EXPECT_EQ(resaved.at(1), file[2]);

  // Under another key nothing is kept.
  use_config_home("b");
  const std::vector<Bytes> other_key = saved({"one", "two"});
  EXPECT_NE(other_key.at(0), file[0]);
  use_config_home("a");
  EXPECT_FALSE(unprotect_data(other_key.at(0)));
}

TEST_F(DataProtection, AnotherUsersKeyCannotUnprotect) {
  Result<Bytes> sealed = protect_data(bytes("secret"));
  ASSERT_TRUE(sealed);
  use_config_home("b");
  EXPECT_FALSE(unprotect_data(*sealed));
  use_config_home("a");
  EXPECT_TRUE(unprotect_data(*sealed));
}

// Processes that start at once race to create the key; all of them must end up with the one
// that was linked into place.
TEST_F(DataProtection, ConcurrentFirstUsesAgreeOnOneKey) {
  constexpr int kProcesses = 6;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Result<Bytes> sealed = protect_data(bytes("shared"));
      if (!sealed) _exit(1);
      std::ofstream(root_ / ("sealed-" + std::to_string(i)), std::ios::binary)
          .write(reinterpret_cast<const char*>(sealed->data()),
                 static_cast<std::streamsize>(sealed->size()));
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kProcesses; ++i) {
    Result<Bytes> opened =
        unprotect_data(bytes(read_file(root_ / ("sealed-" + std::to_string(i)))));
    ASSERT_TRUE(opened) << "process " << i;
    EXPECT_EQ(*opened, bytes("shared"));
  }
}

// A key file that no read can use would make every later save fail: it is kept aside, whole,
// a new key takes its place, and the user is told once. Passwords sealed under the old key
// read as empty; the rest of the settings loads, and the next change is saved.
TEST_F(DataProtection, UnusableKeyFileIsKeptAsideAndANewKeyIsMade) {
  settings::Settings settings = settings::default_settings();
  settings.rcon_password = "sealed under a";
  settings.opacity = 0.5;
  const fs::path file = root_ / "settings.json";
  ASSERT_TRUE(settings::save_settings_file(file, settings));

  use_config_home("b");
  const fs::path key = key_file("b");
  fs::create_directories(key.parent_path());
  std::ofstream(key) << "short";
  ::testing::internal::CaptureStderr();
  Result<settings::Settings> loaded = settings::load_settings_file(file);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->rcon_password, "");
  EXPECT_EQ(loaded->opacity, 0.5);

  loaded->click_through = true;
  loaded->rcon_password = "sealed under b";
  ASSERT_TRUE(settings::save_settings_file(file, *loaded));
  Result<settings::Settings> reread = settings::load_settings_file(file);
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reread);
  EXPECT_EQ(*reread, *loaded);

  fs::path aside = key;
  aside += ".unusable";
  EXPECT_EQ(read_file(aside), "short");
  EXPECT_EQ(fs::file_size(key), 32u);
  EXPECT_EQ(fs::status(key).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(told, "[overlay] the key file " + key.string() + " is damaged: it is kept as " +
                      aside.string() +
                      " and a new key is made; the passwords saved under the old key read as "
                      "empty\n");
}

// Whatever stands in the key's place is moved aside under a name no other file has.
TEST_F(DataProtection, KeyFilesOfTheWrongKindAreKeptAsideUnderFreeNames) {
  const fs::path key = key_file("a");
  fs::create_directories(key / "inside");
  fs::path first = key;
  first += ".unusable";
  std::ofstream(first) << "earlier";
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(protect_data(bytes("x")));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Is a directory (os error 21)"),
            std::string::npos);
  fs::path second = key;
  second += ".unusable-2";
  EXPECT_TRUE(fs::is_directory(second / "inside"));
  EXPECT_EQ(fs::file_size(first), 7u);
  EXPECT_EQ(fs::file_size(key), 32u);

  use_config_home("b");
  fs::create_directories(key_file("b").parent_path());
  ASSERT_EQ(::mkfifo(key_file("b").c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(protect_data(bytes("x")));
  (void)::testing::internal::GetCapturedStderr();
  fs::path piped = key_file("b");
  piped += ".unusable";
  EXPECT_EQ(fs::status(piped).type(), fs::file_type::fifo);

  // A link that leads nowhere is kept as the link it is.
  use_config_home("c");
  fs::create_directories(key_file("c").parent_path());
  fs::create_symlink("removed.key", key_file("c"));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(protect_data(bytes("x")));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("is a link to nothing"),
            std::string::npos);
  fs::path linked = key_file("c");
  linked += ".unusable";
  EXPECT_EQ(fs::read_symlink(linked), "removed.key");
  EXPECT_EQ(fs::file_size(key_file("c")), 32u);
}

// The settings of a running program: read at start, saved after each change. The passwords
// keep their stored form through a change elsewhere, and a changed one gets a new one.
TEST_F(DataProtection, SettingsSavedAfterAChangeKeepTheStoredPasswords) {
  settings::Settings settings = settings::default_settings();
  settings.rcon_password = "main";
  settings.rcon_profiles.push_back(settings::RconProfile{"a", "A", "h", 1, "p", {}});
  settings.rcon_profiles[0].srvfs.password = "p";
  const fs::path file = root_ / "settings.json";
  ASSERT_TRUE(settings::save_settings_file(file, settings));
  const std::string before = read_file(file);

  Result<settings::Settings> loaded = settings::load_settings_file(file);
  ASSERT_TRUE(loaded);
  loaded->opacity = 0.25;
  ASSERT_TRUE(settings::save_settings_file(file, *loaded));
  std::string expected = before;
  const std::string old_opacity = "\"opacity\": 1.0", new_opacity = "\"opacity\": 0.25";
  ASSERT_NE(expected.find(old_opacity), std::string::npos);
  expected.replace(expected.find(old_opacity), old_opacity.size(), new_opacity);
  EXPECT_EQ(read_file(file), expected);

  loaded->rcon_profiles[0].password = "changed";
  ASSERT_TRUE(settings::save_settings_file(file, *loaded));
  Result<settings::Settings> reread = settings::load_settings_file(file);
  ASSERT_TRUE(reread);
  EXPECT_EQ(*reread, *loaded);
  EXPECT_NE(read_file(file).find(before.substr(before.find("\"rcon_password\""), 60)),
            std::string::npos);
}

// A settings file copied from another user's machine: its passwords read as empty, and the
// rest of the record still loads.
TEST_F(DataProtection, SettingsFromAnotherKeyLoadWithEmptyPasswords) {
  settings::Settings settings = settings::default_settings();
  settings.rcon_password = "main";
  settings.rcon_host = "example.net";
  settings.rcon_profiles.push_back(settings::RconProfile{"a", "A", "h", 1, "p", {}});
  const fs::path file = root_ / "settings.json";
  ASSERT_TRUE(settings::save_settings_file(file, settings));

  Result<settings::Settings> same_user = settings::load_settings_file(file);
  ASSERT_TRUE(same_user);
  EXPECT_EQ(*same_user, settings);

  use_config_home("b");
  Result<settings::Settings> other_user = settings::load_settings_file(file);
  ASSERT_TRUE(other_user);
  EXPECT_EQ(other_user->rcon_password, "");
  EXPECT_EQ(other_user->rcon_profiles.at(0).password, "");
  EXPECT_EQ(other_user->rcon_host, "example.net");
}

// One start of the program as a user without the power to read every file, in a process of its
// own: as the user nobody, which the test, run as root, becomes. Its standard error goes to err.
// Answers its exit status, or -1.
constexpr int kKeyStillReadable = 77;
int start_as_user(const fs::path& err, const std::function<int()>& run) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) _exit(2);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      _exit(3);
    }
    _exit(run());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A key that is there but cannot be read (made unreadable for the user) is never replaced and
// is told once; a change saved meanwhile keeps every password as it is stored, so that once the
// key can be read again the next start has them all.
TEST_F(DataProtection, AKeyThatCannotBeReadKeepsThePasswordsItSealed) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "the key's bytes are compared after it is made unreadable, which only root "
                    "can: run as root";
  }
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chown(root_.c_str(), 65534, 65534), 0);
  const fs::path file = root_ / "a" / "settings.json";
  const fs::path key = key_file("a");
  settings::LastRead last;
  const auto first = [&] {
    settings::Settings settings = settings::default_settings();
    settings.rcon_password = "sealed";
    settings.rcon_profiles.push_back(settings::RconProfile{"eu", "EU", "h", 1, "p", {}});
    settings.rcon_profiles[0].srvfs.password = "s";
    return settings::save_settings_file(file, settings) ? 0 : 1;
  };
  const auto second = [&] {
    if (::access(key.c_str(), R_OK) == 0) return kKeyStillReadable;
    Result<settings::Settings> loaded = settings::load_settings_file(file, last);
    if (!loaded || !loaded->rcon_password.empty()) return 1;
    loaded->opacity = 0.5;
    if (!settings::save_settings_file(file, *loaded, last)) return 1;
    // A new password cannot be sealed: that save fails, and the file stays as it was.
    loaded->rcon_profiles.at(0).password = "new";
    return settings::save_settings_file(file, *loaded, last) ? 1 : 0;
  };
  const auto third = [&] {
    Result<settings::Settings> loaded = settings::load_settings_file(file);
    const bool all_back = loaded && loaded->opacity == 0.5 && loaded->rcon_password == "sealed" &&
                          loaded->rcon_profiles.at(0).password == "p" &&
                          loaded->rcon_profiles.at(0).srvfs.password == "s";
    return all_back ? 0 : 1;
  };

  ASSERT_EQ(start_as_user(root_ / "first.err", first), 0) << read_file(root_ / "first.err");
  const std::string key_bytes = read_file(key);
  ASSERT_EQ(key_bytes.size(), 32u);
  ASSERT_EQ(::chmod(key.c_str(), 0), 0);
  const int unreadable = start_as_user(root_ / "second.err", second);
  if (unreadable == kKeyStillReadable) {
    GTEST_SKIP() << "a file of mode 000 stays readable here: the tests run with the power to "
                    "read every file, and cannot give it up";
  }
  ASSERT_EQ(unreadable, 0) << read_file(root_ / "second.err");
  EXPECT_EQ(read_file(root_ / "second.err"),
            "[overlay] cannot read " + key.string() +
                ": Permission denied (os error 13); until it can be read, the saved passwords "
                "read as empty and are kept as they are stored, and no new password can be "
                "saved\n");
  EXPECT_EQ(read_file(key), key_bytes);

  ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
  EXPECT_EQ(start_as_user(root_ / "third.err", third), 0) << read_file(root_ / "third.err");
}

// A loop of links in the key's place is no key file: it is moved aside and a new key made. The
// passwords sealed under the old key are saved again as they are stored, so nothing is lost
// should the old key come back.
TEST_F(DataProtection, ALoopOfLinksForAKeyIsMovedAsideAndThePasswordsAreKept) {
  settings::Settings settings = settings::default_settings();
  settings.rcon_password = "sealed";
  const fs::path file = root_ / "settings.json";
  ASSERT_TRUE(settings::save_settings_file(file, settings));
  settings::LastRead last;
  const fs::path key = key_file("a");
  const std::string key_bytes = read_file(key);

  use_config_home("b");
  fs::create_directories(key_file("b").parent_path());
  fs::create_symlink("data-protection.key", key_file("b"));
  ::testing::internal::CaptureStderr();
  Result<settings::Settings> loaded = settings::load_settings_file(file, last);
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->rcon_password, "");
  EXPECT_NE(told.find("Too many levels of symbolic links (os error 40): it is kept as " +
                      key_file("b").string() + ".unusable and a new key is made"),
            std::string::npos)
      << told;
  fs::path aside = key_file("b");
  aside += ".unusable";
  EXPECT_TRUE(fs::is_symlink(aside));
  EXPECT_EQ(fs::file_size(key_file("b")), 32u);
  loaded->opacity = 0.5;
  ASSERT_TRUE(settings::save_settings_file(file, *loaded, last));

  use_config_home("a");
  Result<settings::Settings> back = settings::load_settings_file(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rcon_password, "sealed");
  EXPECT_EQ(back->opacity, 0.5);
}

// The same on a file system that refuses the flag of a rename (a FUSE mount, NFS, eCryptfs): the
// loop is still moved aside, never over another entry, and the new key seals what is saved.
TEST_F(DataProtection, ALoopOfLinksForAKeyIsMovedAsideWhereRenameFlagsAreRefused) {
  testing_support::BindMount mount(root_ / "source", root_ / "fuse");
  if (!mount.mounted()) GTEST_SKIP() << mount.reason();
  setenv("XDG_CONFIG_HOME", (root_ / "fuse").c_str(), 1);
  const fs::path key = root_ / "fuse" / "varnek-overlay" / "data-protection.key";
  fs::create_directories(key.parent_path());
  fs::create_symlink("data-protection.key", key);
  fs::path taken = key;
  taken += ".unusable";
  std::ofstream(taken) << "an older key kept aside";

  ::testing::internal::CaptureStderr();
  Result<Bytes> sealed = protect_data(bytes("typed"));
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(sealed) << sealed.error();
  fs::path aside = key;
  aside += ".unusable-2";
  EXPECT_NE(told.find("it is kept as " + aside.string() + " and a new key is made"),
            std::string::npos)
      << told;
  EXPECT_TRUE(fs::is_symlink(aside));
  EXPECT_EQ(read_file(taken), "an older key kept aside");
  EXPECT_EQ(fs::file_size(key), 32u);
  Result<Bytes> opened = unprotect_data(*sealed);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, bytes("typed"));
}

// On vfat, which has neither hard links nor the flag of a rename, a damaged key is still moved
// aside and the new key is written into its own name: what is sealed opens, and nothing else is
// left in the folder.
TEST_F(DataProtection, OnVfatADamagedKeyIsMovedAsideAndANewOneMade) {
  const testing_support::BindMount mount =
      testing_support::BindMount::vfat(root_ / "vfat.img", root_ / "vfat");
  if (!mount.mounted()) GTEST_SKIP() << mount.reason();
  setenv("XDG_CONFIG_HOME", (root_ / "vfat").c_str(), 1);
  const fs::path key = root_ / "vfat" / "varnek-overlay" / "data-protection.key";
  fs::create_directories(key.parent_path());
  std::ofstream(key) << "short";

  ::testing::internal::CaptureStderr();
  Result<Bytes> sealed = protect_data(bytes("typed"));
  (void)::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(sealed) << sealed.error();
  fs::path aside = key;
  aside += ".unusable";
  EXPECT_EQ(read_file(aside), "short");
  EXPECT_EQ(fs::file_size(key), 32u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(key.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"data-protection.key", "data-protection.key.unusable"}));
  Result<Bytes> opened = unprotect_data(*sealed);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, bytes("typed"));
}

// A configuration folder that is a regular file holds no key and none can be made there: the
// passwords read as empty and are kept as stored, and a new one is never saved in clear.
TEST_F(DataProtection, NoKeyFolderKeepsThePasswordsAndSavesNoneInClear) {
  settings::Settings settings = settings::default_settings();
  settings.rcon_password = "sealed";
  const fs::path file = root_ / "settings.json";
  ASSERT_TRUE(settings::save_settings_file(file, settings));
  settings::LastRead last;

  std::ofstream(root_ / "config-file") << "not a folder";
  setenv("XDG_CONFIG_HOME", (root_ / "config-file").c_str(), 1);
  ::testing::internal::CaptureStderr();
  Result<settings::Settings> loaded = settings::load_settings_file(file, last);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->rcon_password, "");
  loaded->click_through = true;
  EXPECT_TRUE(settings::save_settings_file(file, *loaded, last));
  const std::string kept = read_file(file);
  loaded->rcon_password = "typed";
  Status refused = settings::save_settings_file(file, *loaded, last);
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(refused);
  const std::string reason =
      "cannot read " + (root_ / "config-file" / "varnek-overlay" / "data-protection.key").string() +
      ": Not a directory (os error 20)";
  EXPECT_EQ(refused.error(), "cannot protect a password: " + reason);
  EXPECT_EQ(read_file(file), kept);
  EXPECT_EQ(kept.find("typed"), std::string::npos);
  EXPECT_EQ(told.find("[overlay] " + reason + "; until it can be read"), 0u) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;

  use_config_home("a");
  Result<settings::Settings> back = settings::load_settings_file(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rcon_password, "sealed");
  EXPECT_TRUE(back->click_through);
}

// Passwords that the file held in clear are sealed by the next save that can seal them. While no
// key can be used, they are written back as they were read, so that the rest of the record stays
// saveable; a password set anew is refused, also one read in clear at another place.
TEST_F(DataProtection, PasswordsReadInClearAreWrittenBackWhileNoneCanBeSealed) {
  const fs::path file = root_ / "settings.json";
  std::ofstream(file) << R"({
    "rcon_password": "main-pw",
    "rcon_profiles": [{"id": "eu-1", "name": "EU 1", "host": "h", "port": 1,
                       "password": "rcon-pw"}]})";
  const auto stored = [&] {
    const nlohmann::json saved = nlohmann::json::parse(read_file(file));
    return std::tuple(saved["opacity"].get<double>(), saved["rcon_password"].get<std::string>(),
                      saved["rcon_profiles"][0]["password"].get<std::string>());
  };
  settings::LastRead last;
  std::ofstream(root_ / "config-file") << "not a folder";
  setenv("XDG_CONFIG_HOME", (root_ / "config-file").c_str(), 1);
  Result<settings::Settings> loaded = settings::load_settings_file(file, last);
  ASSERT_TRUE(loaded) << loaded.error();
  ::testing::internal::CaptureStderr();

  settings::Settings s = *loaded;
  s.opacity = 0.5;
  ASSERT_TRUE(settings::save_settings_file(file, s, last));
  EXPECT_EQ(stored(), std::tuple(0.5, std::string("main-pw"), std::string("rcon-pw")));
  s.rcon_password.clear();
  ASSERT_TRUE(settings::save_settings_file(file, s, last));
  EXPECT_EQ(stored(), std::tuple(0.5, std::string(), std::string("rcon-pw")));
  for (const std::string password : {"new-pw", "main-pw"}) {
    settings::Settings set = s;
    set.rcon_profiles[0].password = password;
    Status refused = settings::save_settings_file(file, set, last);
    ASSERT_FALSE(refused) << password;
    EXPECT_TRUE(refused.error().starts_with("cannot protect a password: ")) << refused.error();
    EXPECT_EQ(stored(), std::tuple(0.5, std::string(), std::string("rcon-pw")));
  }
  (void)::testing::internal::GetCapturedStderr();

  use_config_home("a");
  s.opacity = 0.25;
  ASSERT_TRUE(settings::save_settings_file(file, s, last));
  const auto [opacity, main, profile] = stored();
  EXPECT_EQ(opacity, 0.25);
  EXPECT_TRUE(profile.starts_with("enc:v1:")) << profile;
  EXPECT_EQ(*settings::load_settings_file(file), s);
}

}  // namespace
}  // namespace varnek::platform

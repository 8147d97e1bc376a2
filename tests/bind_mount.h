// A FUSE mount of a scratch folder (bindfs), for what the program does on file systems that
// refuse some of what local ones allow: bindfs refuses the flags of a rename, as NFS and eCryptfs
// do. Where FUSE or bindfs is missing, or the mount is refused, the reason tells why and the test
// skips.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace varnek::testing_support {

class BindMount {
 public:
  // Mounts source at mount_point, both created when missing.
  BindMount(const std::filesystem::path& source, const std::filesystem::path& mount_point)
      : mount_point_(mount_point) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "FUSE is not available here (no usable /dev/fuse)";
      return;
    }
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0) {
      reason_ = "bindfs is not installed";
      return;
    }
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(mount_point);
    const std::string command =
        "bindfs '" + source.string() + "' '" + mount_point.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) {
      reason_ = "bindfs cannot mount here";
      return;
    }
    mounted_ = true;
  }
  ~BindMount() {
    if (!mounted_) return;
    const std::string command = "fusermount3 -u -z '" + mount_point_.string() +
                                "' 2>/dev/null"
                                " || umount -l '" +
                                mount_point_.string() + "'";
    (void)std::system(command.c_str());
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  bool mounted() const { return mounted_; }
  // Why there is no mount.
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path mount_point_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace varnek::testing_support

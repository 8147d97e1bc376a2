// FUSE mounts for what the program does on file systems that refuse some of what local ones
// allow: a scratch folder through bindfs, which refuses the flags of a rename as NFS and eCryptfs
// do, and a new vfat image through fusefat, which has no hard links either. Where FUSE or the
// tool is missing, or the mount is refused, the reason tells why and the test skips.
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
      : BindMount(mount_point, "bindfs",
                  "mkdir -p '" + source.string() + "' && bindfs '" + source.string() + "' '" +
                      mount_point.string() + "' 2>&1") {}

  // Mounts a new vfat image, made at image, at mount_point (created when missing).
  static BindMount vfat(const std::filesystem::path& image,
                        const std::filesystem::path& mount_point) {
    return BindMount(mount_point, "fusefat",
                     "mkfs.vfat -C '" + image.string() + "' 16384 >/dev/null && fusefat -o rw+ '" +
                         image.string() + "' '" + mount_point.string() + "' >/dev/null 2>&1");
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
  // Runs command, which mounts at mount_point with tool.
  BindMount(const std::filesystem::path& mount_point, const std::string& tool,
            const std::string& command)
      : mount_point_(mount_point) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "FUSE is not available here (no usable /dev/fuse)";
      return;
    }
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) {
      reason_ = tool + " is not installed";
      return;
    }
    std::filesystem::create_directories(mount_point);
    if (std::system(command.c_str()) != 0) {
      reason_ = tool + " cannot mount here";
      return;
    }
    mounted_ = true;
  }

  std::filesystem::path mount_point_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace varnek::testing_support

// A file descriptor with one owner: closed when the owner is dropped or given another one.
#pragma once

namespace varnek::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release();
  // Closes the descriptor now, if there is one.
  void reset();
  // The same, telling how it went as ::close does (0, or -1 with errno set): some file systems
  // report a write's failure only there.
  int close();

 private:
  int fd_ = -1;
};

}  // namespace varnek::platform

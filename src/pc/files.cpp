#include "pc/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace zorbik {

namespace {

bool gUseUnnamed = true;

// As many links in a row as the system itself follows before it gives up.
constexpr int kLinkLimit = 40;

// The file a chain of symbolic links ends at (the path itself when it is no link), whether that
// file exists or not. False for a loop.
bool FollowLinks(const std::string& path, std::filesystem::path& target) {
  std::filesystem::path at = path;
  for (int hops = 0; hops < kLinkLimit; ++hops) {
    struct stat info;
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      target = at;
      return true;
    }
    char link[4096];
    const ssize_t n = readlink(at.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) return false;
    const std::filesystem::path next(std::string(link, static_cast<std::size_t>(n)));
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  off_t offset = 0;
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

struct OldFile {
  int fd = -1;  // open for writing; -1 when there is no old file
  struct stat info {};
};

// The new file's contents, the old file's owner and mode, and all of it on the disk.
bool Fill(int fd, std::string_view bytes, const OldFile& old) {
  if (!WriteAll(fd, bytes)) return false;
  if (old.fd >= 0) {
    // Only root may give a file away, and a group of our own is allowed too: both are a bonus.
    if (old.info.st_uid != geteuid() || old.info.st_gid != getegid()) {
      if (fchown(fd, old.info.st_uid, old.info.st_gid) != 0) {
        [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old.info.st_gid);
      }
    }
    if (fchmod(fd, old.info.st_mode & 07777) != 0) return false;
  }
  return fsync(fd) == 0;
}

enum class Outcome { kSaved, kFailed, kNoUnnamedFile, kNoNewFile };

// The directory takes no new file at all.
bool IsRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

Outcome Rename(int dir, const std::string& temp, const std::string& name) {
  if (renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    unlinkat(dir, temp.c_str(), 0);
    return Outcome::kFailed;
  }
  fsync(dir);  // the rename itself on the disk
  return Outcome::kSaved;
}

// The new file is written with no name and named only for the moment of the rename, so a kill
// while it is being written leaves nothing behind.
Outcome SaveThroughUnnamed(int dir, const std::string& name, const std::string& temp,
                           std::string_view bytes, const OldFile& old) {
#ifdef O_TMPFILE
  if (!gUseUnnamed) return Outcome::kNoUnnamedFile;
  const int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return IsRefusal(errno) ? Outcome::kNoNewFile : Outcome::kNoUnnamedFile;
  if (!Fill(fd, bytes, old)) {
    close(fd);
    return Outcome::kFailed;
  }
  unlinkat(dir, temp.c_str(), 0);  // left by a save that was killed just before its rename
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const bool linked = linkat(AT_FDCWD, self, dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
  close(fd);
  // Without /proc the file cannot be named: the named road still can.
  if (!linked) return Outcome::kNoUnnamedFile;
  return Rename(dir, temp, name);
#else
  (void)dir, (void)name, (void)temp, (void)bytes, (void)old;
  return Outcome::kNoUnnamedFile;
#endif
}

// The new file is written under the one fixed temporary name, which every save reuses.
Outcome SaveThroughNamed(int dir, const std::string& name, const std::string& temp,
                         std::string_view bytes, const OldFile& old) {
  unlinkat(dir, temp.c_str(), 0);
  const int fd =
      openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return IsRefusal(errno) ? Outcome::kNoNewFile : Outcome::kFailed;
  const bool filled = Fill(fd, bytes, old);
  if (close(fd) != 0 || !filled) {
    unlinkat(dir, temp.c_str(), 0);
    return Outcome::kFailed;
  }
  return Rename(dir, temp, name);
}

// Over the old contents, where nothing can be made beside them.
Outcome SaveInPlace(std::string_view bytes, const OldFile& old) {
  if (old.fd < 0) return Outcome::kFailed;
  const bool written = WriteAll(old.fd, bytes) &&
                       ftruncate(old.fd, static_cast<off_t>(bytes.size())) == 0 &&
                       fsync(old.fd) == 0;
  return written ? Outcome::kSaved : Outcome::kFailed;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Earlier versions wrote "<name>.<pid>-<n>.tmp" and left it when they were killed mid-save.
void RemoveStaleTemporaryFiles(int dir, const std::string& name) {
  const int listing = dup(dir);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  const std::string prefix = name + ".";
  const std::string suffix = ".tmp";
  while (const dirent* entry = readdir(entries)) {
    const std::string_view file = entry->d_name;
    if (file.size() <= prefix.size() + suffix.size() || !file.starts_with(prefix) ||
        !file.ends_with(suffix)) {
      continue;
    }
    const std::string_view middle =
        file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    const std::size_t dash = middle.find('-');
    if (dash != std::string_view::npos && AllDigits(middle.substr(0, dash)) &&
        AllDigits(middle.substr(dash + 1))) {
      unlinkat(dir, std::string(file).c_str(), 0);
    }
  }
  closedir(entries);
}

}  // namespace

bool ReadFileStart(const std::string& path, std::size_t limit, std::string& text) {
  text.clear();
  // Not blocking: a pipe with nobody writing reads as an empty file instead of a hang.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  text.resize(limit);
  std::size_t got = 0;
  bool failed = false;
  while (got < limit) {
    const ssize_t n = read(fd, text.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  text.resize(failed ? 0 : got);
  return !failed;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  std::filesystem::path target;
  if (!FollowLinks(path, target)) return false;
  const std::string name = target.filename().string();
  const std::string temp = name + ".tmp";
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";

  // Opening the old file for writing asks what the system asks of a player who would change it.
  OldFile old;
  old.fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (old.fd < 0 && errno != ENOENT) return false;
  if (old.fd >= 0 && (fstat(old.fd, &old.info) != 0 || !S_ISREG(old.info.st_mode))) {
    close(old.fd);
    return false;
  }

  Outcome outcome = Outcome::kFailed;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    RemoveStaleTemporaryFiles(dir, name);
    outcome = SaveThroughUnnamed(dir, name, temp, bytes, old);
    if (outcome == Outcome::kNoUnnamedFile) outcome = SaveThroughNamed(dir, name, temp, bytes, old);
    close(dir);
  } else if (IsRefusal(errno)) {
    outcome = Outcome::kNoNewFile;
  }
  if (outcome == Outcome::kNoNewFile) outcome = SaveInPlace(bytes, old);
  if (old.fd >= 0) close(old.fd);
  return outcome == Outcome::kSaved;
}

void UseUnnamedTemporaryFiles(bool use) {
  gUseUnnamed = use;
}

}  // namespace zorbik

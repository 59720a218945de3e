#include "pc/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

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

// Each returns 0 when it did its part, else the system's error number.
int WriteAll(int fd, std::string_view bytes) {
  off_t offset = 0;
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return 0;
}

int Sync(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

struct OldFile {
  int fd = -1;  // open for writing; -1 when there is no old file
  struct stat info {};
};

// The new file's contents, the old file's owner and mode, and all of it on the disk.
int Fill(int fd, std::string_view bytes, const OldFile& old) {
  if (const int error = WriteAll(fd, bytes)) return error;
  if (old.fd >= 0) {
    // Only root may give a file away, and a group of our own is allowed too: both are a bonus.
    if (old.info.st_uid != geteuid() || old.info.st_gid != getegid()) {
      if (fchown(fd, old.info.st_uid, old.info.st_gid) != 0) {
        [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old.info.st_gid);
      }
    }
    if (fchmod(fd, old.info.st_mode & 07777) != 0) return errno;
  }
  return Sync(fd);
}

enum class Outcome { kSaved, kFailed, kNoUnnamedFile, kNoNewFile };

struct Step {
  Outcome outcome;
  int error = 0;  // for kFailed
};

// The directory takes no new file at all.
bool IsRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

Step Rename(int dir, const std::string& temp, const std::string& name) {
  if (renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    const int error = errno;
    unlinkat(dir, temp.c_str(), 0);
    return {Outcome::kFailed, error};
  }
  fsync(dir);  // the rename itself on the disk
  return {Outcome::kSaved};
}

// The new file is written with no name and named only for the moment of the rename, so a kill
// while it is being written leaves nothing behind.
Step SaveThroughUnnamed(int dir, const std::string& name, const std::string& temp,
                        std::string_view bytes, const OldFile& old) {
#ifdef O_TMPFILE
  if (!gUseUnnamed) return {Outcome::kNoUnnamedFile};
  const int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Nothing at all can be written to a read-only disk, the old file neither.
    if (errno == EROFS) return {Outcome::kFailed, EROFS};
    return {IsRefusal(errno) ? Outcome::kNoNewFile : Outcome::kNoUnnamedFile};
  }
  if (const int error = Fill(fd, bytes, old)) {
    close(fd);
    return {Outcome::kFailed, error};
  }
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const bool linked = linkat(AT_FDCWD, self, dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
  const int linkError = errno;
  close(fd);
  if (!linked && (linkError == ENOSPC || linkError == EDQUOT)) return {Outcome::kFailed, linkError};
  // Without /proc the file cannot be named: the named road still can.
  if (!linked) return {Outcome::kNoUnnamedFile};
  return Rename(dir, temp, name);
#else
  (void)dir, (void)name, (void)temp, (void)bytes, (void)old;
  return {Outcome::kNoUnnamedFile};
#endif
}

// The new file is written under the save's own temporary name.
Step SaveThroughNamed(int dir, const std::string& name, const std::string& temp,
                      std::string_view bytes, const OldFile& old) {
  const int fd =
      openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    return IsRefusal(error) && error != EROFS ? Step{Outcome::kNoNewFile}
                                              : Step{Outcome::kFailed, error};
  }
  int error = Fill(fd, bytes, old);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlinkat(dir, temp.c_str(), 0);
    return {Outcome::kFailed, error};
  }
  return Rename(dir, temp, name);
}

// Over the old contents, where nothing can be made beside them.
Step SaveInPlace(std::string_view bytes, const OldFile& old) {
  int error = WriteAll(old.fd, bytes);
  if (error == 0 && ftruncate(old.fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (error == 0) error = Sync(old.fd);
  return error == 0 ? Step{Outcome::kSaved} : Step{Outcome::kFailed, error};
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "<name>.tmp", the one name saves shared before they took the lock, and "<name>.<pid>-<n>.tmp".
bool IsTemporaryName(std::string_view file, const std::string& name) {
  const std::string prefix = name + ".";
  const std::string suffix = "tmp";
  if (file.size() < prefix.size() + suffix.size() || !file.starts_with(prefix) ||
      !file.ends_with(suffix)) {
    return false;
  }
  const std::string_view middle =
      file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
  if (middle.empty()) return true;
  if (!middle.ends_with('.')) return false;
  const std::string_view numbers = middle.substr(0, middle.size() - 1);
  const std::size_t dash = numbers.find('-');
  return dash != std::string_view::npos && AllDigits(numbers.substr(0, dash)) &&
         AllDigits(numbers.substr(dash + 1));
}

void RemoveStaleIn(int dir, const std::string& name) {
  const int listing = dup(dir);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    if (IsTemporaryName(entry->d_name, name)) unlinkat(dir, entry->d_name, 0);
  }
  closedir(entries);
}

// Where a file lives once its links are followed: its folder and its name there.
bool Place(const std::string& path, std::filesystem::path& folder, std::string& name) {
  std::filesystem::path target;
  if (!FollowLinks(path, target)) return false;
  name = target.filename().string();
  folder = target.has_parent_path() ? target.parent_path() : ".";
  return true;
}

// The save's own temporary name: this process and a count of its saves.
std::string TemporaryName(const std::string& name) {
  static std::atomic<unsigned> count{0};
  return name + "." + std::to_string(getpid()) + "-" + std::to_string(count++) + ".tmp";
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

WriteFailure ReplaceFile(const std::string& path, std::string_view bytes) {
  using Kind = WriteFailure::Kind;
  std::filesystem::path folder;
  std::string name;
  if (!Place(path, folder, name)) return {Kind::kSystem, ELOOP};
  const std::filesystem::path target = folder / name;
  const std::string temp = TemporaryName(name);

  // Opening the old file for writing asks what the system asks of a player who would change it.
  OldFile old;
  old.fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (old.fd < 0 && errno != ENOENT) {
    const int error = errno;
    if (error == EISDIR) return {Kind::kFolder};
    if (error == EACCES || error == EPERM) return {Kind::kReadOnlyFile, error};
    if (error == ENXIO || error == ENODEV) return {Kind::kNotAFile};
    return {Kind::kSystem, error};
  }
  if (old.fd >= 0 && (fstat(old.fd, &old.info) != 0 || !S_ISREG(old.info.st_mode))) {
    close(old.fd);
    return {Kind::kNotAFile};
  }

  Step step{Outcome::kFailed, 0};
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    RemoveStaleIn(dir, name);
    step = SaveThroughUnnamed(dir, name, temp, bytes, old);
    if (step.outcome == Outcome::kNoUnnamedFile)
      step = SaveThroughNamed(dir, name, temp, bytes, old);
    close(dir);
  } else {
    step = IsRefusal(errno) ? Step{Outcome::kNoNewFile} : Step{Outcome::kFailed, errno};
  }
  if (step.outcome == Outcome::kNoNewFile) {
    step = old.fd >= 0 ? SaveInPlace(bytes, old) : Step{Outcome::kFailed, -1};
  }
  if (old.fd >= 0) close(old.fd);
  if (step.outcome == Outcome::kSaved) return {};
  if (step.error == -1) return {Kind::kReadOnlyFolder};
  return {Kind::kSystem, step.error};
}

void RemoveStaleTemporaryFiles(const std::string& path) {
  std::filesystem::path folder;
  std::string name;
  if (!Place(path, folder, name)) return;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  RemoveStaleIn(dir, name);
  close(dir);
}

FolderLock::~FolderLock() {
  Release();
}

void FolderLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor lets the lock go
  fd_ = -1;
}

WriteFailure FolderLock::Take(const std::string& path, int waitMs) {
  Release();
  std::filesystem::path folder;
  std::string name;
  if (!Place(path, folder, name)) return {WriteFailure::Kind::kSystem, ELOOP};
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {WriteFailure::Kind::kSystem, errno};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return {};
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      // A system without flock here is no reason to lose a score: nothing could have locked.
      if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) return {};
      return error == EWOULDBLOCK ? WriteFailure{WriteFailure::Kind::kBusy}
                                  : WriteFailure{WriteFailure::Kind::kSystem, error};
    }
    // A save takes a few milliseconds: a short nap keeps the wait short and cheap.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string FailureReason(const WriteFailure& failure, std::string_view name) {
  using Kind = WriteFailure::Kind;
  const std::string file(name);
  switch (failure.kind) {
    case Kind::kNone:
      return {};
    case Kind::kBusy:
      return "another game kept the file busy";
    case Kind::kNotAFile:
      return file + " is not a plain file";
    case Kind::kFolder:
      return file + " is a folder";
    case Kind::kReadOnlyFile:
      return file + " is read-only";
    case Kind::kUnreadable:
      return file + " cannot be read";
    case Kind::kReadOnlyFolder:
      return "the folder is read-only";
    case Kind::kSystem:
      break;
  }
  switch (failure.error) {
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case EROFS:
      return "the disk is read-only";
    case EIO:
      return "the disk failed to write it";
    case EFBIG:
      return "the file would be too large";
    case ENOENT:
      return "the folder is gone";
    case ELOOP:
      return file + " is a loop of links";
    case EACCES:
    case EPERM:
      return "the folder is read-only";
    default: {
      std::string words = std::strerror(failure.error);
      if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
      return words;
    }
  }
}

void UseUnnamedTemporaryFiles(bool use) {
  gUseUnnamed = use;
}

}  // namespace zorbik

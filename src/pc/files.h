// The files the game keeps beside it: reading the start of one, replacing one whole, and the
// lock that lets several running games change them one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorbik {

// Why a file could not be written; kind kNone when it was.
struct WriteFailure {
  enum class Kind {
    kNone,
    kBusy,            // another game held the lock for longer than a save may wait
    kNotAFile,        // a folder, a device or a pipe stands under the file's name
    kFolder,          // ... and that is a folder
    kReadOnlyFile,    // the player may not write the file
    kUnreadable,      // the file is there but cannot be read, so nothing can be merged into it
    kReadOnlyFolder,  // the folder takes no new file, and there is no old one to write over
    kSystem,          // the system refused: `error` says why (a full disk, a read-only disk...)
  };
  Kind kind = Kind::kNone;
  int error = 0;
  explicit operator bool() const { return kind != Kind::kNone; }
};

// The reason in a player's words, "the disk is full"; `name` is the file's name as the player
// knows it.
std::string FailureReason(const WriteFailure& failure, std::string_view name);

// How long a save waits for another game's save to finish.
inline constexpr int kLockWaitMs = 5000;

// The advisory lock that every running game holds while it changes the file at a path, or
// anything else kept beside it: flock on the folder the file (through its links) lives in, so no
// lock file is left behind and a read-only folder is locked as well as a writable one. A game
// killed while it holds the lock lets it go with its death.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Waits up to waitMs for the lock of the folder that holds `path`; kBusy when the time ran
  // out, kSystem when the folder cannot be opened. 0 takes it only if it is free now.
  WriteFailure Take(const std::string& path, int waitMs);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

// Up to `limit` bytes from the start of the file (all of a shorter one), so that a huge file, or
// a link to an endless device, costs no more than the reader can use. False when the file
// cannot be opened or read.
bool ReadFileStart(const std::string& path, std::size_t limit, std::string& text);

// Puts `bytes` in place of the file's contents; a failure when nothing was saved, and then the
// old file is as it was. The caller holds the FolderLock of `path`.
// - A symbolic link is followed to the file it names, which is replaced in its own directory.
// - The new contents are written to a file beside the old one and renamed over it, so the file
//   always holds the old contents or the new, never a part. The temporary file has no name
//   until it is complete (where the system offers that); its name, "<name>.<pid>-<n>.tmp", is
//   one of its own for every save. A save holds the lock from the temporary file's making to
//   its rename, so one that a save holding the lock finds was left by a save that was killed:
//   it is removed (as is "<name>.tmp", the one name that saves before the lock shared).
// - A file the player may not write, or one that is not a plain file, is left as it is.
// - In a directory that takes no new file, a file the player may write is written in place.
// - The new file keeps the old one's mode, and its owner where the system lets us.
WriteFailure ReplaceFile(const std::string& path, std::string_view bytes);

// Removes the temporary files that killed saves left beside the file at `path`. The caller
// holds the FolderLock of `path`.
void RemoveStaleTemporaryFiles(const std::string& path);

// Tests set this to false to take the road of systems without unnamed temporary files.
void UseUnnamedTemporaryFiles(bool use);

}  // namespace zorbik

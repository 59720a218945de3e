// The score file where the disk is not kind: links, read-only files and directories, saves
// killed half-way, files far too big or endless, odd line ends and scores at the ends of the
// number range.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "headless/headless_machine.h"
#include "pc/files.h"
#include "scores/scores.h"
#include "screens/text_screens.h"
#include "temp_cwd.h"

namespace zorbik {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> Listing(const fs::path& dir = ".") {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

ino_t InodeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// Bytes this process has read from files so far.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

std::string RowText(const HighScoreEntry& row) {
  return row.Name + "\r\n" + ScoreFileForm(row.Score) + "\r\n" + std::to_string(row.Level) + "\r\n";
}

// "zorbik.scr.<digits>-<digits>.tmp": the name a save gives its temporary file.
bool IsSavesOwnTemporaryName(const std::string& name) {
  const std::string prefix = "zorbik.scr.", suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix)) {
    return false;
  }
  const std::string middle =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t dash = middle.find('-');
  const auto digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  return dash != std::string::npos && digits(middle.substr(0, dash)) &&
         digits(middle.substr(dash + 1));
}

using Table = std::array<HighScoreEntry, 7>;

Table MakeTable(const std::string& stem, double top) {
  Table table;
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = {stem + std::to_string(i + 1), top - 10.0 * static_cast<double>(i),
                static_cast<int16_t>(i + 1)};
  }
  return table;
}

std::string FileOf(const Table& table) {
  std::string text;
  for (const HighScoreEntry& row : table) text += RowText(row);
  return text;
}

// A score line read back as the loader reads it (strtod would call the smallest numbers a range
// error).
double ReadBack(const std::string& form) {
  double value = 0;
  const std::size_t start = form[0] == ' ' ? 1 : 0;
  EXPECT_EQ(std::from_chars(form.data() + start, form.data() + form.size(), value).ec, std::errc())
      << form;
  return value;
}

bool SameRows(const Table& a, const Table& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Name != b[i].Name || a[i].Score != b[i].Score || a[i].Level != b[i].Level) {
      return false;
    }
  }
  return true;
}

bool AllNoName(const Table& table) {
  for (const HighScoreEntry& row : table) {
    if (row.Name != "NoName" || row.Score != 0 || row.Level != 0) return false;
  }
  return true;
}

// File permissions do not stop root, and the tests run as root in CI. There the action runs in
// a child process that has become "nobody", and the files it meets are given to nobody first, so
// that their mode bits are what stops it. The child reports by its exit status.
constexpr uid_t kNobody = 65534;
constexpr int kCannotDropRoot = 77;

class PlayerFiles {
 public:
  bool Root() const { return geteuid() == 0; }

  // Gives the directory and all in it to the player who will act on them.
  void HandOver(const fs::path& dir) {
    if (!Root()) return;
    ASSERT_EQ(lchown(dir.c_str(), kNobody, kNobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
  }

  // Runs the action as the player; its result, or kCannotDropRoot.
  int Run(const std::function<bool()>& action) {
    if (!Root()) return action() ? 0 : 1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
        _exit(kCannotDropRoot);
      }
      _exit(action() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

#define RUN_AS_PLAYER(players, action)                                                \
  do {                                                                                \
    const int result_ = (players).Run(action);                                        \
    if (result_ == kCannotDropRoot) GTEST_SKIP() << "root cannot become nobody here"; \
    EXPECT_EQ(result_, 0) << "the player's action found what it did not expect";      \
  } while (false)

class ScoreDiskTest : public testing::Test {
 protected:
  ScoreDiskTest() {
    machine.Attach(surface, console);
    console.SetTextMode();
    // mkdtemp's directory is for its owner alone; a player handed a file inside must reach it.
    fs::permissions(cwd.Dir(), fs::perms(0755));
  }
  ~ScoreDiskTest() override {
    UseUnnamedTemporaryFiles(true);
    // Read-only directories would stop the clean-up.
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(cwd.Dir(), ignored)) {
      if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms(0755), ignored);
    }
    fs::permissions(cwd.Dir(), fs::perms(0755), ignored);
  }

  void Save(const Table& table) {
    game.HighScoreTable = table;
    SaveScores(game);
  }
  Table Load() {
    for (HighScoreEntry& row : game.HighScoreTable) row = {"stale", 99, 99};
    LoadScores(game);
    return game.HighScoreTable;
  }

  TempCwd cwd;
  HeadlessMachine machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};
  PlayerFiles players;
  const Table oldTable = MakeTable("old", 500);
  const Table newTable = MakeTable("new", 900);
};

// --- Links ---------------------------------------------------------------------------------------

TEST_F(ScoreDiskTest, ALinkedScoreFileIsSavedInTheFileItNames) {
  fs::create_directories("keep/deep");
  const struct {
    const char* what;
    std::function<void()> make;
    fs::path target;
  } cases[] = {
      {"a relative link", [] { fs::create_symlink("keep/best.scr", kScoreFile); }, "keep/best.scr"},
      {"an absolute link", [this] { fs::create_symlink(cwd.Dir() / "keep/best.scr", kScoreFile); },
       "keep/best.scr"},
      {"a link to a link, relative to its own directory",
       [] {
         fs::create_symlink("deep/real.scr", "keep/hop");
         fs::create_symlink("keep/hop", kScoreFile);
       },
       "keep/deep/real.scr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("keep");
    fs::create_directories("keep/deep");
    fs::remove(kScoreFile);
    c.make();
    Put(c.target, FileOf(oldTable));
    EXPECT_TRUE(SameRows(Load(), oldTable)) << "loaded through the link";

    Save(newTable);
    EXPECT_TRUE(fs::is_symlink(kScoreFile)) << "the link stays a link";
    EXPECT_EQ(Slurp(c.target), FileOf(newTable));
    EXPECT_EQ(Listing(c.target.parent_path()).size(), c.target == "keep/best.scr" ? 2u : 1u)
        << "nothing left beside the target";
  }
}

TEST_F(ScoreDiskTest, ALinkToNoFileYetGetsTheNewFileAtItsTarget) {
  fs::create_directory("keep");
  fs::create_symlink("keep/best.scr", kScoreFile);
  EXPECT_TRUE(AllNoName(Load()));
  EXPECT_TRUE(fs::is_symlink(kScoreFile));
  Save(newTable);
  EXPECT_EQ(Slurp("keep/best.scr"), FileOf(newTable));
}

TEST_F(ScoreDiskTest, ALinkToADeviceIsNeverReplaced) {
  fs::create_symlink("/dev/null", kScoreFile);
  Save(newTable);
  EXPECT_TRUE(fs::is_symlink(kScoreFile));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Listing(), std::set<std::string>{kScoreFile});
}

// --- Read-only files and directories -------------------------------------------------------------

TEST_F(ScoreDiskTest, AReadOnlyFileInAWritableDirectoryIsLeftAsItWas) {
  Put(kScoreFile, FileOf(oldTable));
  fs::permissions(kScoreFile, fs::perms(0444));
  players.HandOver(cwd.Dir());
  const ino_t inode = InodeOf(kScoreFile);
  RUN_AS_PLAYER(players, [this] {
    Save(newTable);
    return SameRows(game.HighScoreTable, newTable);  // the table in memory stays
  });
  EXPECT_EQ(Slurp(kScoreFile), FileOf(oldTable));
  EXPECT_EQ(InodeOf(kScoreFile), inode) << "not replaced by another file";
  EXPECT_EQ(ModeOf(kScoreFile), 0444u);
  EXPECT_EQ(Listing(), std::set<std::string>{kScoreFile});
}

TEST_F(ScoreDiskTest, ASavedFileKeepsTheOldFilesModeAndOwner) {
  for (mode_t mode : {0600u, 0640u, 0604u, 0664u, 0444u}) {
    SCOPED_TRACE(mode);
    Put(kScoreFile, FileOf(oldTable));
    fs::permissions(kScoreFile, static_cast<fs::perms>(mode));
    if (mode == 0444u && !players.Root()) continue;  // only root may write that one
    Save(newTable);
    EXPECT_EQ(Slurp(kScoreFile), FileOf(newTable));
    EXPECT_EQ(ModeOf(kScoreFile), mode);
    fs::permissions(kScoreFile, fs::perms(0644));
  }
  if (players.Root()) {
    // Root saving a player's file gives it back to the player.
    Put(kScoreFile, FileOf(oldTable));
    ASSERT_EQ(chown(kScoreFile, kNobody, kNobody), 0);
    Save(newTable);
    struct stat info {};
    ASSERT_EQ(stat(kScoreFile, &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNobody);
  }
}

TEST_F(ScoreDiskTest, AWritableFileInAReadOnlyDirectoryIsWrittenInPlace) {
  // The old table is the longer one, so a save in place must also cut the file to its new end.
  Table longer = oldTable;
  longer[0].Name = std::string(200, 'L');
  Put(kScoreFile, FileOf(longer));
  const ino_t inode = InodeOf(kScoreFile);
  players.HandOver(cwd.Dir());
  fs::permissions(cwd.Dir(), fs::perms(0555));
  RUN_AS_PLAYER(players, [this] {
    Save(newTable);
    return SameRows(Load(), newTable);
  });
  EXPECT_EQ(Slurp(kScoreFile), FileOf(newTable));
  EXPECT_EQ(InodeOf(kScoreFile), inode);
  EXPECT_EQ(Listing(), std::set<std::string>{kScoreFile});
}

TEST_F(ScoreDiskTest, AReadOnlyFileInAReadOnlyDirectoryIsLeftAsItWas) {
  Put(kScoreFile, FileOf(oldTable));
  fs::permissions(kScoreFile, fs::perms(0444));
  players.HandOver(cwd.Dir());
  fs::permissions(cwd.Dir(), fs::perms(0555));
  RUN_AS_PLAYER(players, [this] {
    Save(newTable);
    return true;
  });
  EXPECT_EQ(Slurp(kScoreFile), FileOf(oldTable));
}

// In a directory that takes no file, the rows just reset are what the table shows.
TEST_F(ScoreDiskTest, InAReadOnlyDirectoryWithNoFileTheScoreScreenShowsNoNameRows) {
  players.HandOver(cwd.Dir());
  fs::permissions(cwd.Dir(), fs::perms(0555));
  RUN_AS_PLAYER(players, [this] {
    LoadScores(game);
    machine.TypeText("x");
    ScoreScreen(game);
    bool shown = AllNoName(game.HighScoreTable);
    for (int i = 0; i < 7; ++i) {
      shown = shown && console.RowText(11 + 2 * i, 15, 20) == "NoName" &&
              console.RowText(11 + 2 * i, 36, 37) == " 0" &&
              console.RowText(11 + 2 * i, 60, 60) == "0";
    }
    return shown && !fs::exists(kScoreFile);
  });
}

// --- Failed saves --------------------------------------------------------------------------------

// A save that cannot write the table says why in a player's words and leaves the old file as it
// was, byte for byte, with nothing beside it.
TEST_F(ScoreDiskTest, AFailedSaveSaysWhyAndLeavesTheOldFile) {
  const struct {
    const char* what;
    std::function<void()> make;
    bool asPlayer;
    const char* reason;
  } cases[] = {
      {"a folder in its place", [] { fs::create_directory(kScoreFile); }, false,
       "zorbik.scr is a folder"},
      {"a link to a device", [] { fs::create_symlink("/dev/null", kScoreFile); }, false,
       "zorbik.scr is not a plain file"},
      {"a read-only file",
       [] {
         Put(kScoreFile, "kept\r\n");
         fs::permissions(kScoreFile, fs::perms(0444));
       },
       true, "zorbik.scr is read-only"},
      {"a file that cannot be read",
       [] {
         Put(kScoreFile, "kept\r\n");
         fs::permissions(kScoreFile, fs::perms(0200));
       },
       true, "zorbik.scr cannot be read"},
      {"a read-only folder and no file", [this] { fs::permissions(cwd.Dir(), fs::perms(0555)); },
       true, "the folder is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(cwd.Dir(), fs::perms(0755));
    for (const std::string& name : Listing()) fs::remove_all(name);
    if (c.asPlayer) players.HandOver(cwd.Dir());
    c.make();
    const std::set<std::string> before = Listing();
    const std::string bytes = fs::is_regular_file(kScoreFile) ? Slurp(kScoreFile) : "";
    const auto act = [this, &c] {
      game.PlayerName = "NEW";
      game.HighScore = 4321;
      const SaveResult saved = UpdateScoreFile(game, InsertHighScore);
      return !saved.saved && saved.reason == c.reason && game.SaveFailure == c.reason;
    };
    testing::internal::CaptureStderr();
    const int result = c.asPlayer ? players.Run(act) : (act() ? 0 : 1);
    const std::string said = testing::internal::GetCapturedStderr();
    if (result == kCannotDropRoot) continue;
    EXPECT_EQ(result, 0) << "the reason given";
    if (!c.asPlayer) {
      EXPECT_EQ(said,
                std::string("zorbik: The high scores could not be saved: ") + c.reason + "\n");
    }
    fs::permissions(cwd.Dir(), fs::perms(0755));
    EXPECT_EQ(Listing(), before) << "nothing made, nothing taken away";
    if (fs::is_regular_file(kScoreFile)) {
      fs::permissions(kScoreFile, fs::perms(0644));
      EXPECT_EQ(Slurp(kScoreFile), bytes);
    }
  }
}

// Another game that holds the lock for longer than a save may wait: the save fails, and the
// file is not written without the lock.
TEST_F(ScoreDiskTest, ASaveThatCannotGetTheLockFailsAndWritesNothing) {
  Put(kScoreFile, FileOf(oldTable));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::fflush(nullptr);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    FolderLock lock;
    const bool taken = !lock.Take(kScoreFile, 0);
    [[maybe_unused]] const ssize_t put = write(ready[1], &taken, 1);
    pause();  // holds it until killed
    _exit(0);
  }
  bool taken = false;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  ASSERT_TRUE(taken);
  game.HighScore = 9999;
  testing::internal::CaptureStderr();
  const SaveResult saved = UpdateScoreFile(game, InsertHighScore);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(saved.saved);
  EXPECT_EQ(saved.reason, "another game kept the file busy");
  EXPECT_EQ(Slurp(kScoreFile), FileOf(oldTable));
  // The holder's death lets the lock go: the next save goes through.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(UpdateScoreFile(game, InsertHighScore).saved);
  EXPECT_EQ(Load()[0].Score, 9999);
}

// A small file system of its own, which root can mount; the tests that need one are skipped
// elsewhere.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    fs::create_directory(at_);
    mounted_ = mount("zorbik-test", at_.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  // Takes all the room that is left.
  void Fill() {
    std::ofstream filler(at_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      filler.flush();
    }
  }
  bool MakeReadOnly() {
    return mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST_F(ScoreDiskTest, AFullOrReadOnlyDiskFailsTheSaveAndKeepsTheOldFile) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "a read-only disk" : "a full disk");
    SmallDisk disk(cwd.Dir() / (readOnly ? "ro" : "full"));
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (not root?)";
    fs::current_path(cwd.Dir() / (readOnly ? "ro" : "full"));
    Put(kScoreFile, FileOf(oldTable));
    if (readOnly) {
      ASSERT_TRUE(disk.MakeReadOnly());
    } else {
      disk.Fill();
    }
    const std::set<std::string> before = Listing();
    game.PlayerName = "NEW";
    game.HighScore = 4321;
    testing::internal::CaptureStderr();
    const SaveResult saved = UpdateScoreFile(game, InsertHighScore);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saved.saved);
    const std::string reason = readOnly ? "the disk is read-only" : "the disk is full";
    EXPECT_EQ(saved.reason, reason);
    EXPECT_EQ(said, "zorbik: The high scores could not be saved: " + reason + "\n");
    EXPECT_EQ(Slurp(kScoreFile), FileOf(oldTable));
    EXPECT_EQ(Listing(), before);
    fs::current_path(cwd.Dir());
  }
}

// --- Temporary files -----------------------------------------------------------------------------

class TemporaryFileTest : public ScoreDiskTest, public testing::WithParamInterface<bool> {
 protected:
  TemporaryFileTest() { UseUnnamedTemporaryFiles(GetParam()); }
};

TEST_P(TemporaryFileTest, StaleTemporaryFilesOfEarlierRunsAreRemovedBySaving) {
  Put(kScoreFile, FileOf(oldTable));
  for (const char* stale : {"zorbik.scr.1234-0.tmp", "zorbik.scr.77-12.tmp", "zorbik.scr.tmp"}) {
    Put(stale, "half a table\r\n");
  }
  // Files that merely look alike are the player's own.
  Put("zorbik.scr.notes.tmp", "mine");
  Put("zorbik.scr.12-x.tmp", "mine");
  Put("other.scr.5-1.tmp", "mine");
  Save(newTable);
  EXPECT_EQ(Slurp(kScoreFile), FileOf(newTable));
  EXPECT_EQ(Listing(), (std::set<std::string>{kScoreFile, "zorbik.scr.notes.tmp",
                                              "zorbik.scr.12-x.tmp", "other.scr.5-1.tmp"}));
}

// The temporary file of a save killed between its naming and its rename is gone at the next
// start, not left for the next save; while another game holds the lock (and may be saving) the
// start leaves the folder alone.
TEST_P(TemporaryFileTest, TheNextStartRemovesATemporaryFileAKilledSaveLeft) {
  Put(kScoreFile, FileOf(oldTable));
  Put("zorbik.scr.4242-0.tmp", FileOf(newTable));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::fflush(nullptr);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    FolderLock lock;
    const bool taken = !lock.Take(kScoreFile, 0);
    [[maybe_unused]] const ssize_t put = write(ready[1], &taken, 1);
    pause();
    _exit(0);
  }
  bool taken = false;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(SameRows(Load(), oldTable));
  EXPECT_TRUE(fs::exists("zorbik.scr.4242-0.tmp")) << "another game holds the lock";
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(SameRows(Load(), oldTable));
  EXPECT_EQ(Listing(), std::set<std::string>{kScoreFile});
}

TEST_P(TemporaryFileTest, ALinkPlantedAtTheTemporaryNameIsNotFollowed) {
  Put("elsewhere", "untouched");
  fs::create_symlink("elsewhere", "zorbik.scr.tmp");
  Save(newTable);
  EXPECT_EQ(Slurp("elsewhere"), "untouched");
  EXPECT_EQ(Slurp(kScoreFile), FileOf(newTable));
  EXPECT_FALSE(fs::is_symlink(kScoreFile));
}

// A save killed at any moment leaves the old table or the new one, and nothing that the next
// save does not clear away.
TEST_P(TemporaryFileTest, SavesKilledAtRandomMomentsLeaveAWholeTableAndNoLitter) {
  Save(oldTable);
  std::mt19937 random(12345);
  const std::string oldFile = FileOf(oldTable), newFile = FileOf(newTable);
  int kills = 0;
  for (int round = 0; round < 60; ++round) {
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int n = 0;; ++n) Save(n % 2 == 0 ? newTable : oldTable);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    kills += WIFSIGNALED(status) ? 1 : 0;
    const std::string now = Slurp(kScoreFile);
    ASSERT_TRUE(now == oldFile || now == newFile) << "torn after kill " << round;
    // At most the killed save's own temporary file, which the next save clears away.
    int temporary = 0;
    for (const std::string& name : Listing()) {
      const bool own = IsSavesOwnTemporaryName(name);
      temporary += own ? 1 : 0;
      ASSERT_TRUE(name == kScoreFile || own) << name;
    }
    ASSERT_LE(temporary, 1);
  }
  EXPECT_EQ(kills, 60);
  Save(newTable);
  EXPECT_EQ(Listing(), std::set<std::string>{kScoreFile});
  EXPECT_EQ(Slurp(kScoreFile), newFile);
}

INSTANTIATE_TEST_SUITE_P(UnnamedOrNamed, TemporaryFileTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Unnamed" : "FixedName";
                         });

// --- What is read --------------------------------------------------------------------------------

TEST_F(ScoreDiskTest, ALinkToAnEndlessDeviceReadsOneRowOfNulsAndIsNotReplaced) {
  fs::create_symlink("/dev/zero", kScoreFile);
  const Table loaded = Load();
  EXPECT_EQ(loaded[0].Name, std::string(255, '\0'));
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(loaded[i].Name, "") << i;
    }
    EXPECT_EQ(loaded[i].Score, 0) << i;
    EXPECT_EQ(loaded[i].Level, 0) << i;
  }
  Save(newTable);
  EXPECT_TRUE(fs::is_character_file("/dev/zero"));
  EXPECT_TRUE(fs::is_symlink(kScoreFile));
}

// A pipe with no one at the other end reads as an empty file and is never written.
TEST_F(ScoreDiskTest, APipeInThePlaceOfTheFileNeitherHangsNorIsReplaced) {
  ASSERT_EQ(mkfifo(kScoreFile, 0644), 0);
  const Table loaded = Load();
  for (const HighScoreEntry& row : loaded) {
    EXPECT_EQ(row.Name, "");
    EXPECT_EQ(row.Score, 0);
  }
  Save(newTable);
  EXPECT_TRUE(fs::is_fifo(kScoreFile));
  EXPECT_EQ(Listing(), std::set<std::string>{kScoreFile});
}

TEST_F(ScoreDiskTest, AHugeFileIsReadOnlyAsFarAsTwentyOneLinesCanNeed) {
  constexpr off_t kHuge = 100 << 20;
  const struct {
    const char* what;
    std::string head;
    Table expected;
  } cases[] = {
      {"a table and then nothing", FileOf(oldTable), oldTable},
      {"a table, then a line that never ends", FileOf(oldTable) + "ZZZZZZZZ", oldTable},
      {"no table", "", Table{HighScoreEntry{std::string(255, '\0'), 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(kScoreFile, c.head);
    ASSERT_EQ(truncate(kScoreFile, kHuge), 0);  // a sparse tail of NULs, all on one line
    const long long before = BytesRead();
    const Table loaded = Load();
    const long long read = BytesRead() - before;
    EXPECT_TRUE(SameRows(loaded, c.expected));
    if (before >= 0) {
      EXPECT_LT(read, 1 << 20) << "bytes read for one load";
    }
  }
}

TEST_F(ScoreDiskTest, CarriageReturnsAloneEndLinesEverywhere) {
  const struct {
    const char* what;
    std::string eol;
  } cases[] = {{"CR", "\r"}, {"LF", "\n"}, {"CR LF", "\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (const HighScoreEntry& row : oldTable) {
      text +=
          row.Name + c.eol + ScoreFileForm(row.Score) + c.eol + std::to_string(row.Level) + c.eol;
    }
    Put(kScoreFile, text);
    EXPECT_TRUE(SameRows(Load(), oldTable));
  }
  // Blank lines between the numbers are skipped, with any line end; an empty name is a line.
  Put(kScoreFile, "\rANN\r\r\r12\r\n\n3\n\r\nBOB\r7\r1\r");
  const Table loaded = Load();
  EXPECT_EQ(loaded[0].Name, "");
  EXPECT_EQ(loaded[0].Score, 0) << "ANN is no number";
  Put(kScoreFile, "ANN\r\r\r12\r\n\n3\n\rBOB\r7\r1\r");
  const Table second = Load();
  EXPECT_EQ(second[0].Name, "ANN");
  EXPECT_EQ(second[0].Score, 12);
  EXPECT_EQ(second[0].Level, 3);
  EXPECT_EQ(second[1].Name, "") << "the lone CR after the level's LF is an empty name line";
}

// Every score a load accepts is saved in a form that loads again, and a second save of that
// table writes the very same file.
TEST_F(ScoreDiskTest, ScoresAtTheEndsOfTheRangeSurviveLoadSaveLoad) {
  const char* const scores[] = {
      "1.7976931348623157E+308",  // the largest number
      "-1.7976931348623157E+308",
      "1.79769313485E+308",  // the first that rounds past it
      "1.79769313484999E+308",
      "9.99999999995E+99",  // rounds up to three exponent digits
      "9.99999999995E-100",
      "2.2250738585072014E-308",
      "4.9406564584124654E-324",  // the smallest there is
      "1e-320",
      "0.1",
      "-0",
      "123456789012345678",
      "3000",
  };
  for (const char* score : scores) {
    SCOPED_TRACE(score);
    std::string text = "TOP\r\n" + std::string(score) + "\r\n9\r\n";
    for (std::size_t i = 1; i < 7; ++i) text += RowText(oldTable[i]);
    Put(kScoreFile, text);
    const Table first = Load();
    ASSERT_EQ(first[0].Name, "TOP");
    ASSERT_EQ(first[6].Name, oldTable[6].Name) << "the score was read as a number";

    SaveScores(game);
    const std::string saved = Slurp(kScoreFile);
    const Table second = Load();
    EXPECT_EQ(second[0].Score, ReadBack(ScoreFileForm(first[0].Score)));
    for (std::size_t i = 1; i < 7; ++i) {
      EXPECT_EQ(second[i].Name, oldTable[i].Name) << "row " << i + 1 << " kept";
      EXPECT_EQ(second[i].Score, oldTable[i].Score) << "row " << i + 1 << " kept";
    }
    SaveScores(game);
    EXPECT_EQ(Slurp(kScoreFile), saved) << "a second save changes nothing";

    const std::string form = ScoreFileForm(first[0].Score);
    const int exponent = std::abs(std::stoi(form.substr(form.find('E') + 1)));
    EXPECT_EQ(form.size(), exponent < 100 ? 17u : 18u) << form;
  }
  EXPECT_EQ(ScoreFileForm(DBL_MAX), " 1.7976931348E+308");
  EXPECT_EQ(ScoreFileForm(-DBL_MAX), "-1.7976931348E+308");
  EXPECT_EQ(ScoreFileForm(1.79769313484E+308), " 1.7976931348E+308");
}

}  // namespace
}  // namespace zorbik

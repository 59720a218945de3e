// Where the scores and the screenshots go: the current directory from a terminal, the XDG
// folders from a desktop menu (whose current directory is the home folder or /).
#include "desktop/home.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "temp_cwd.h"

namespace zorbik {
namespace {

namespace fs = std::filesystem;

// The pictures folder is called Bilder here, not Pictures, so an answer of Bilder shows that this
// text was read; $HOME stands in it literally and has to be expanded.
constexpr const char* kUserDirs =
    "# This file is written by xdg-user-dirs-update\n"
    "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
    "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
    "XDG_MUSIC_DIR=\"$HOME/Music\"\n";

struct HomeCase {
  const char* name;
  const char* cwd;
  std::optional<std::string> home;
  std::optional<std::string> dataHome;
  std::optional<std::string> userDirs;
  bool fromDesktop;
  const char* dataDir;        // "" for the current directory
  const char* screenshotDir;  // "" for the current directory
};

// A start counts as one from the desktop when home is an absolute path and the current directory
// is / or home itself, a slash at the end aside. /home/anna shows that sharing the prefix
// /home/ann is not enough. The data then go to zorbik below the data home, or below .local/share
// when that is unset, empty or relative; without a usable pictures entry the screenshots go to
// home. In the escaped row the later line wins, its leading blanks are skipped and an escaped
// quote becomes a plain one.
const HomeCase kCases[] = {
    {"terminal elsewhere", "/home/ann/games", "/home/ann", std::nullopt, kUserDirs, false, "", ""},
    {"terminal below home", "/home/ann/x", "/home/ann", "/data", kUserDirs, false, "", ""},
    {"terminal in a folder named like home", "/home/anna", "/home/ann", std::nullopt, kUserDirs,
     false, "", ""},
    {"menu in home, defaults", "/home/ann", "/home/ann", std::nullopt, std::nullopt, true,
     "/home/ann/.local/share/zorbik", "/home/ann"},
    {"menu in home, trailing slash", "/home/ann/", "/home/ann/", std::nullopt, kUserDirs, true,
     "/home/ann/.local/share/zorbik", "/home/ann/Bilder"},
    {"menu in /, data home set", "/", "/home/ann", "/srv/ann-data", kUserDirs, true,
     "/srv/ann-data/zorbik", "/home/ann/Bilder"},
    {"data home relative: ignored", "/home/ann", "/home/ann", "rel/data", kUserDirs, true,
     "/home/ann/.local/share/zorbik", "/home/ann/Bilder"},
    {"data home empty: ignored", "/", "/home/ann", "", kUserDirs, true,
     "/home/ann/.local/share/zorbik", "/home/ann/Bilder"},
    {"user-dirs without pictures", "/home/ann", "/home/ann", std::nullopt,
     "XDG_MUSIC_DIR=\"$HOME/Music\"\n", true, "/home/ann/.local/share/zorbik", "/home/ann"},
    {"pictures absolute", "/home/ann", "/home/ann", std::nullopt,
     "XDG_PICTURES_DIR=\"/media/photos\"\n", true, "/home/ann/.local/share/zorbik",
     "/media/photos"},
    {"pictures set to home itself", "/home/ann", "/home/ann", std::nullopt,
     "XDG_PICTURES_DIR=\"$HOME/\"\n", true, "/home/ann/.local/share/zorbik", "/home/ann"},
    {"pictures relative: ignored", "/home/ann", "/home/ann", std::nullopt,
     "XDG_PICTURES_DIR=\"Pictures\"\n", true, "/home/ann/.local/share/zorbik", "/home/ann"},
    {"pictures escaped, last line wins", "/home/ann", "/home/ann", std::nullopt,
     "XDG_PICTURES_DIR=\"$HOME/Old\"\n  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", true,
     "/home/ann/.local/share/zorbik", "/home/ann/My \"Pics\""},
    {"commented pictures line", "/home/ann", "/home/ann", std::nullopt,
     "#XDG_PICTURES_DIR=\"$HOME/Pics\"\n", true, "/home/ann/.local/share/zorbik", "/home/ann"},
    {"pictures on a last line without its line end", "/home/ann", "/home/ann", std::nullopt,
     "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_PICTURES_DIR=\"$HOME/Pics\"", true,
     "/home/ann/.local/share/zorbik", "/home/ann/Pics"},
    {"no home known, cwd /", "/", std::nullopt, "/data", kUserDirs, false, "", ""},
    {"home relative, cwd /", "/", "ann", "/data", kUserDirs, false, "", ""},
};

TEST(ChooseHome, Table) {
  for (const HomeCase& c : kCases) {
    HomeFacts facts;
    facts.cwd = c.cwd;
    facts.home = c.home;
    facts.xdgDataHome = c.dataHome;
    facts.userDirs = c.userDirs;
    // These rows do not set isDirectory, and the folders they expect need not exist on the machine
    // running the test.
    const HomeChoice choice = ChooseHome(facts);
    EXPECT_EQ(choice.fromDesktop, c.fromDesktop) << c.name;
    EXPECT_EQ(choice.dataDir, fs::path(c.dataDir)) << c.name;
    EXPECT_EQ(choice.screenshotDir, fs::path(c.screenshotDir)) << c.name;
  }
}

TEST(ChooseHome, MissingPicturesFolderFallsBackToHome) {
  HomeFacts facts;
  facts.cwd = "/home/ann";
  facts.home = "/home/ann";
  facts.userDirs = kUserDirs;
  std::set<fs::path> existing = {"/home/ann"};
  facts.isDirectory = [&](const fs::path& p) { return existing.count(p) > 0; };
  EXPECT_EQ(ChooseHome(facts).screenshotDir, fs::path("/home/ann"));
  existing.insert("/home/ann/Bilder");
  EXPECT_EQ(ChooseHome(facts).screenshotDir, fs::path("/home/ann/Bilder"));
}

TEST(UserDirsFile, ConfigHomeOnlyWhenAbsolute) {
  EXPECT_EQ(UserDirsFile(std::nullopt, "/home/ann"), fs::path("/home/ann/.config/user-dirs.dirs"));
  EXPECT_EQ(UserDirsFile("/cfg", "/home/ann"), fs::path("/cfg/user-dirs.dirs"));
  EXPECT_EQ(UserDirsFile("cfg", "/home/ann"), fs::path("/home/ann/.config/user-dirs.dirs"));
}

// The whole road on real folders: a scratch home, the process's own environment.
class HomeOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    Keep("HOME");
    Keep("XDG_DATA_HOME");
    Keep("XDG_CONFIG_HOME");
    // canonical removes symbolic links from the path; the current directory is reported without
    // them, and home must match it for the tests that start from home.
    home_ = fs::canonical(cwd_.Dir());
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  // The environment belongs to the whole process, so later tests would inherit the scratch home. A
  // variable that was missing is unset again, since setting it to an empty text would leave a
  // different state.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Keep(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }

  TempCwd cwd_;
  fs::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(HomeOnDisk, FromHomeMakesThePrivateDataFolderAndMovesIntoIt) {
  fs::create_directories(home_ / ".config");
  fs::create_directories(home_ / "Pics");
  // The unnamed stream is destroyed at the end of the statement, which writes and closes the file
  // before GatherHomeFacts can read it.
  std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pics\"\n";
  // The facts come from the environment and the current directory, ChooseHome turns them into two
  // folders, and SettleHome makes the data folder, moves the process into it and returns the
  // folder for the screenshots.
  const fs::path shots = SettleHome(ChooseHome(GatherHomeFacts()));
  const fs::path data = home_ / ".local" / "share" / "zorbik";
  EXPECT_EQ(fs::current_path(), data);
  EXPECT_EQ(shots, home_ / "Pics");
  struct stat info {};
  ASSERT_EQ(stat(data.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((home_ / ".local").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(HomeOnDisk, ExistingDataFolderIsKeptAsItIs) {
  const fs::path data = home_ / "xdg" / "zorbik";
  fs::create_directories(data);
  // 0755 is not the mode a new data folder gets, so a change of mode by SettleHome would show at
  // the end.
  fs::permissions(data, fs::perms(0755));
  std::ofstream(data / "zorbik.scr") << "kept\n";
  setenv("XDG_DATA_HOME", (home_ / "xdg").c_str(), 1);
  SettleHome(ChooseHome(GatherHomeFacts()));
  EXPECT_EQ(fs::current_path(), data);
  std::ifstream scores("zorbik.scr");
  std::string line;
  std::getline(scores, line);
  EXPECT_EQ(line, "kept");
  EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms(0755));
}

TEST_F(HomeOnDisk, FromAnotherFolderNothingMoves) {
  fs::create_directories(home_ / "work");
  // work lies inside home but is not home itself, so this counts as a start from a terminal; the
  // empty path returned means the current directory.
  fs::current_path(home_ / "work");
  const fs::path shots = SettleHome(ChooseHome(GatherHomeFacts()));
  EXPECT_EQ(fs::current_path(), home_ / "work");
  EXPECT_TRUE(shots.empty());
  EXPECT_FALSE(fs::exists(home_ / ".local"));
}

TEST_F(HomeOnDisk, UnusableDataFolderLeavesTheScoresWhereTheyWere) {
  std::ofstream(home_ / "file") << "a file, not a folder\n";
  // The data home is a plain file, so no folder can be made below it and the process stays where
  // it was.
  setenv("XDG_DATA_HOME", (home_ / "file").c_str(), 1);
  SettleHome(ChooseHome(GatherHomeFacts()));
  EXPECT_EQ(fs::current_path(), home_);
}

// A data home on a read-only disk: the message names what stopped the folder being made.
TEST_F(HomeOnDisk, AReadOnlyDataHomeIsNamedAsTheReason) {
  const fs::path disk = home_ / "ro";
  fs::create_directory(disk);
  // A read-only mount stops root as well, whom permission bits would not. Mounting needs root's
  // rights, so without them the test is skipped, before there is anything to undo.
  if (mount("zorbik-test", disk.c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (not root?)";
  }
  setenv("XDG_DATA_HOME", (disk / "share").c_str(), 1);
  testing::internal::CaptureStderr();
  SettleHome(ChooseHome(GatherHomeFacts()));
  const std::string said = testing::internal::GetCapturedStderr();
  // Unmounted while cwd_ still exists, because a scratch folder with a mount inside it could not
  // be removed. MNT_DETACH takes the mount out of the tree even if it is busy.
  umount2(disk.c_str(), MNT_DETACH);
  EXPECT_EQ(fs::current_path(), home_);
  EXPECT_EQ(said, "zorbik: cannot use " + (disk / "share" / "zorbik").string() +
                      " (Read-only file system); the scores stay in the current directory\n");
}

}  // namespace
}  // namespace zorbik

// Where the program keeps its files. Started from a terminal, the current directory holds the
// score file and the screenshots, as it always has. Started from a desktop menu, whose current
// directory is the home folder or /, the scores go to the XDG data folder and the screenshots to
// the Pictures folder, so they are found again whichever way the game is started next.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zorbik {

// What the choice depends on. Unset variables are nullopt; userDirs is the text of
// user-dirs.dirs, nullopt when there is none.
struct HomeFacts {
  std::filesystem::path cwd;
  std::optional<std::string> home;
  std::optional<std::string> xdgDataHome;
  std::optional<std::string> userDirs;
  // Whether a folder exists; a Pictures folder that does not is passed over. Unset: all do.
  std::function<bool(const std::filesystem::path&)> isDirectory;
};

struct HomeChoice {
  bool fromDesktop = false;
  std::filesystem::path dataDir;        // holds zorbik.scr; the current directory when empty
  std::filesystem::path screenshotDir;  // F12's pictures; the current directory when empty
};

HomeChoice ChooseHome(const HomeFacts& facts);

// XDG_PICTURES_DIR from the text of user-dirs.dirs, with $HOME expanded; nullopt when the file
// does not name one.
std::optional<std::filesystem::path> PicturesDirFromUserDirs(const std::string& text,
                                                             const std::filesystem::path& home);

// Where user-dirs.dirs lives: ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs.
std::filesystem::path UserDirsFile(const std::optional<std::string>& xdgConfigHome,
                                   const std::filesystem::path& home);

// The facts of this process, gathered from its environment and files.
HomeFacts GatherHomeFacts();

// Applies a choice: makes the data folder (mode 0700 where missing) and changes into it; on
// failure says why on stderr and stays where it is. Returns the screenshot folder.
std::filesystem::path SettleHome(const HomeChoice& choice);

}  // namespace zorbik

#include "desktop/home.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace zorbik {

namespace {

namespace fs = std::filesystem;

// XDG's rule for every such variable: an empty or relative value is as good as unset.
std::optional<fs::path> AbsoluteOrNothing(const std::optional<std::string>& value) {
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return fs::path(*value).lexically_normal();
}

// "/home/ann/" and "/home/ann" are one folder.
fs::path Tidy(const fs::path& p) {
  fs::path tidy = p.lexically_normal();
  if (tidy.has_relative_path() && !tidy.has_filename()) tidy = tidy.parent_path();
  return tidy;
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The quoted value of a user-dirs.dirs line, its shell escapes undone; nullopt unless quoted.
std::optional<std::string> Unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"') return out;
    if (c == '\\' && i + 1 < value.size()) {
      out += value[++i];
    } else {
      out += c;
    }
  }
  return std::nullopt;  // no closing quote
}

// What a file holds, read to its end: nullopt when it cannot be opened, what was read before an
// error otherwise. By the system's calls, not a file stream: the standard streams' locale would
// cost every start a little for the one small file.
std::optional<std::string> WholeFile(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

std::optional<fs::path> PicturesDirFromUserDirs(const std::string& text, const fs::path& home) {
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
  std::optional<fs::path> found;
  std::string_view remaining = text;
  while (!remaining.empty()) {
    const std::size_t end = remaining.find('\n');
    std::string_view rest = remaining.substr(0, end);
    remaining.remove_prefix(end == std::string_view::npos ? remaining.size() : end + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with(kKey)) continue;
    rest.remove_prefix(kKey.size());
    const std::optional<std::string> value = Unquote(rest);
    if (!value) continue;
    // The file holds "$HOME/folder" or an absolute path, nothing else; the last line wins.
    if (*value == "$HOME") {
      found = home;
    } else if (value->starts_with("$HOME/")) {
      found = Tidy(home / value->substr(6));
    } else if (value->starts_with('/')) {
      found = Tidy(*value);
    }
  }
  return found;
}

fs::path UserDirsFile(const std::optional<std::string>& xdgConfigHome, const fs::path& home) {
  const std::optional<fs::path> config = AbsoluteOrNothing(xdgConfigHome);
  return (config ? *config : home / ".config") / "user-dirs.dirs";
}

HomeChoice ChooseHome(const HomeFacts& facts) {
  HomeChoice choice;
  const std::optional<fs::path> home = AbsoluteOrNothing(facts.home);
  const fs::path cwd = Tidy(facts.cwd);
  // Without a home folder there is nowhere better than where we are.
  if (!home || (cwd != "/" && cwd != Tidy(*home))) return choice;
  choice.fromDesktop = true;

  const std::optional<fs::path> dataHome = AbsoluteOrNothing(facts.xdgDataHome);
  choice.dataDir = (dataHome ? *dataHome : *home / ".local" / "share") / "zorbik";

  std::optional<fs::path> pictures;
  if (facts.userDirs) pictures = PicturesDirFromUserDirs(*facts.userDirs, *home);
  const bool usable = pictures && (!facts.isDirectory || facts.isDirectory(*pictures));
  choice.screenshotDir = usable ? *pictures : Tidy(*home);
  return choice;
}

HomeFacts GatherHomeFacts() {
  HomeFacts facts;
  std::error_code ec;
  facts.cwd = fs::current_path(ec);
  facts.home = Environment("HOME");
  if (!facts.home || facts.home->empty()) {
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
      facts.home = std::string(user->pw_dir);
    }
  }
  // The current directory comes resolved; so must the home folder, or a home reached through a
  // symbolic link would never match it.
  if (const std::optional<fs::path> home = AbsoluteOrNothing(facts.home)) {
    const fs::path resolved = fs::weakly_canonical(*home, ec);
    if (!ec) facts.home = resolved.string();
  }
  facts.xdgDataHome = Environment("XDG_DATA_HOME");
  if (const std::optional<fs::path> home = AbsoluteOrNothing(facts.home)) {
    facts.userDirs = WholeFile(UserDirsFile(Environment("XDG_CONFIG_HOME"), *home));
  }
  facts.isDirectory = [](const fs::path& p) {
    std::error_code ignored;
    return fs::is_directory(p, ignored);
  };
  return facts;
}

fs::path SettleHome(const HomeChoice& choice) {
  if (choice.dataDir.empty()) return choice.screenshotDir;
  // Each missing folder on the way is made private to the user, as XDG asks of its folders.
  fs::path made;
  int stopped = 0;  // the error of the folder that could not be made
  for (const fs::path& part : choice.dataDir) {
    made /= part;
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      stopped = errno;
      break;
    }
  }
  if (chdir(choice.dataDir.c_str()) != 0) {
    // Where a folder could not be made, that is the reason, not the missing folder after it.
    const int error = stopped != 0 && errno == ENOENT ? stopped : errno;
    std::fprintf(stderr, "zorbik: cannot use %s (%s); the scores stay in the current directory\n",
                 choice.dataDir.c_str(), std::strerror(error));
  }
  return choice.screenshotDir;
}

}  // namespace zorbik

// Any bytes as the score file: what loads must save, and what is saved must load back as the same
// table (each score rounded once to its file form), and saving that again must change nothing.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game.h"
#include "headless/headless_machine.h"
#include "pc/console.h"
#include "pc/surface.h"
#include "scores/scores.h"

namespace {

using namespace zorbik;

struct World {
  HeadlessMachine machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};
  World() { machine.Attach(surface, console); }
};

std::string Slurp() {
  std::ifstream file(kScoreFile, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

[[noreturn]] void Fault(const char* what, std::size_t row) {
  std::fprintf(stderr, "score file fault: %s (row %zu)\n", what, row + 1);
  std::abort();
}

double ReadBack(const std::string& form) {
  double value = 0;
  const char* start = form.data() + (form[0] == ' ' ? 1 : 0);
  if (std::from_chars(start, form.data() + form.size(), value).ec != std::errc()) {
    Fault("a saved score does not read back", 0);
  }
  return value;
}

// A directory of our own, in memory where there is one: every run saves twice. Each run goes
// there and back, so the fuzzer's own paths stay relative to where it was started.
class Workplace {
 public:
  Workplace() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string dir = (base / "zorbik-fuzz-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    path_ = dir;
    dir_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    home_ = open(".", O_RDONLY | O_DIRECTORY);
    if (dir_ < 0 || home_ < 0) std::abort();
  }
  ~Workplace() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Workplace(const Workplace&) = delete;
  Workplace& operator=(const Workplace&) = delete;
  void Enter() const {
    if (fchdir(dir_) != 0) std::abort();
  }
  void Leave() const {
    if (fchdir(home_) != 0) std::abort();
  }

 private:
  std::filesystem::path path_;
  int dir_ = -1, home_ = -1;
};

void Check(const uint8_t* data, size_t size) {
  {
    std::ofstream file(kScoreFile, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  static World world;
  Game& g = world.game;

  LoadScores(g);
  const auto loaded = g.HighScoreTable;
  SaveScores(g);
  const std::string saved = Slurp();

  // 21 lines, each ended by CR LF, and no line end inside any of them.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] == '\n' && (i == 0 || saved[i - 1] != '\r')) Fault("a bare LF", lines);
    if (saved[i] == '\r' && (i + 1 == saved.size() || saved[i + 1] != '\n')) {
      Fault("a bare CR", lines);
    }
    lines += saved[i] == '\n' ? 1 : 0;
  }
  if (lines != 21 || saved.size() < 2 || saved.substr(saved.size() - 2) != "\r\n") {
    Fault("not 21 lines", lines);
  }

  LoadScores(g);
  const auto reloaded = g.HighScoreTable;
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (reloaded[i].Name != loaded[i].Name) Fault("a name changed", i);
    if (reloaded[i].Level != loaded[i].Level) Fault("a level changed", i);
    if (reloaded[i].Score != ReadBack(ScoreFileForm(loaded[i].Score))) {
      Fault("a score is not its file form", i);
    }
    if (loaded[i].Name.size() > 255) Fault("a name past 255 characters", i);
  }

  SaveScores(g);
  if (Slurp() != saved) Fault("a second save differs", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Workplace workplace;
  workplace.Enter();
  Check(data, size);
  workplace.Leave();
  return 0;
}

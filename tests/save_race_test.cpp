// Games in one folder that leave at the same moment: each is a process of its own that saves its
// result as N does, all let go at once, round after round, on a plain disk and on one whose fsync
// strace slows down. Every result must be in the table afterwards, and every game must exit 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "scores/scores.h"
#include "temp_cwd.h"

extern char** environ;

namespace zorbik {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A table that every game of a round beats: seven low rows of another player.
std::string LowTable() {
  std::string text;
  for (int i = 0; i < 7; ++i) text += "LOW\r\n 1.0000000000E+01\r\n1\r\n";
  return text;
}

pid_t Spawn(const std::vector<std::string>& args, int stdinFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The command that runs one game; with a delay, under strace with every fsync slowed by it.
std::vector<std::string> GameCommand(int fsyncDelayUs, const std::string& name, int score,
                                     int level) {
  std::vector<std::string> args;
  if (fsyncDelayUs > 0) {
    // The leak checker of a sanitized build cannot work under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    args = {"env",
            "ASAN_OPTIONS=" + options,
            "strace",
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-e",
            "inject=fsync:delay_enter=" + std::to_string(fsyncDelayUs)};
  }
  args.insert(args.end(), {ZORBIK_SCORE_SAVER, name, std::to_string(score), std::to_string(level)});
  return args;
}

struct Tally {
  int rounds = 0, results = 0, kept = 0, failedExits = 0;
};

// One round: `games` games leave at once; counts the results that reached the file.
void Round(int games, int fsyncDelayUs, int round, Tally& tally) {
  TempCwd cwd;
  std::ofstream("zorbik.scr", std::ios::binary) << LowTable();
  int gate[2];
  ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
  std::vector<pid_t> children;
  std::vector<std::string> names;
  for (int i = 0; i < games; ++i) {
    names.push_back("GAME" + std::to_string(i));
    // Scores and levels of their own, so a row that mixes two games shows.
    const pid_t pid =
        Spawn(GameCommand(fsyncDelayUs, names.back(), 1000 + 100 * i + round % 7, 2 + i), gate[0]);
    ASSERT_GT(pid, 0) << "cannot start a game";
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // every game's standard input ends now: they all leave at once
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++tally.failedExits;
  }
  const std::string file = Slurp("zorbik.scr");
  ++tally.rounds;
  for (int i = 0; i < games; ++i) {
    ++tally.results;
    const std::string row = names[static_cast<std::size_t>(i)] + "\r\n" +
                            ScoreFileForm(1000 + 100 * i + round % 7) + "\r\n" +
                            std::to_string(2 + i) + "\r\n";
    if (file.find(row) != std::string::npos) ++tally.kept;
  }
  // Nothing but the table is left in the folder.
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename(), "zorbik.scr");
  }
}

bool StraceWorks() {
  return std::system(
             "strace -f -qq -o /dev/null -e inject=fsync:delay_enter=1 true "
             ">/dev/null 2>&1") == 0;
}

struct RaceCase {
  int games;
  int fsyncDelayUs;
  int rounds;
};

void PrintTo(const RaceCase& c, std::ostream* out) {
  *out << c.games << " games, fsync slowed by " << c.fsyncDelayUs << " us, " << c.rounds
       << " rounds";
}

class GamesLeavingAtOnce : public testing::TestWithParam<RaceCase> {};

TEST_P(GamesLeavingAtOnce, KeepEveryResult) {
  const RaceCase& c = GetParam();
  if (c.fsyncDelayUs > 0 && !StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  Tally tally;
  for (int round = 0; round < c.rounds; ++round) {
    Round(c.games, c.fsyncDelayUs, round, tally);
    if (HasFatalFailure()) return;
  }
  std::printf(
      "%d games at once, fsync slowed by %d us: %d rounds, %d of %d results kept, %d "
      "games with a failed exit\n",
      c.games, c.fsyncDelayUs, tally.rounds, tally.kept, tally.results, tally.failedExits);
  RecordProperty("rounds", tally.rounds);
  RecordProperty("kept", tally.kept);
  EXPECT_EQ(tally.kept, tally.results);
  EXPECT_EQ(tally.failedExits, 0);
}

INSTANTIATE_TEST_SUITE_P(Disks, GamesLeavingAtOnce,
                         testing::Values(RaceCase{2, 0, 100}, RaceCase{4, 0, 60},
                                         RaceCase{2, 10'000, 25}, RaceCase{4, 10'000, 20}),
                         [](const testing::TestParamInfo<RaceCase>& info) {
                           return std::to_string(info.param.games) + "Games" +
                                  (info.param.fsyncDelayUs > 0 ? "SlowFsync" : "PlainDisk");
                         });

}  // namespace
}  // namespace zorbik

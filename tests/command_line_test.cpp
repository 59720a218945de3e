// The command line: --help and --version print and succeed without opening a window; anything
// else is a usage error.
#include "desktop/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_cwd.h"

namespace zorbik {
namespace {

// The match is exact, case-sensitive and for a single argument: a short form, a missing dash,
// other capitals or a second argument all give Usage, even when both arguments are valid alone.
// Play needs an empty list, so one empty argument is already Usage.
TEST(ParseCommandLine, Table) {
  using A = CommandLineAction;
  const std::pair<std::vector<std::string>, A> cases[] = {
      {{}, A::Play},
      {{"--help"}, A::Help},
      {{"--version"}, A::Version},
      {{"-h"}, A::Usage},
      {{"help"}, A::Usage},
      {{"--HELP"}, A::Usage},
      {{"--help", "--version"}, A::Usage},
      {{"--version", "x"}, A::Usage},
      {{""}, A::Usage},
      {{"--"}, A::Usage},
  };
  for (const auto& [arguments, action] : cases) {
    std::string joined;
    // The brackets tell an empty argument, shown as [], from no arguments at all.
    for (const std::string& a : arguments) joined += "[" + a + "]";
    EXPECT_EQ(ParseCommandLine(arguments), action) << joined;
  }
}

struct Outcome {
  // Stays -1 when no pipe could be made or the child did not exit normally.
  int code = -1;
  std::string out, err;
};

// Reads until end of file or an error, then closes fd, so the caller must not use it again. End of
// file comes only once every write end of the pipe is closed.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// The real program with these arguments and no display to open.
Outcome RunProgram(const std::vector<std::string>& arguments) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv{const_cast<char*>(ZORBIK_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the list by this null; the entry at the front is the program's own
    // path.
    argv.push_back(nullptr);
    execv(ZORBIK_BINARY, argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and 127 differs from the codes 0 and 2 expected below.
    _exit(127);
  }
  // The parent's own write ends must go before draining, or read would wait for ever for an end of
  // file.
  close(out[1]);
  close(err[1]);
  Outcome o;
  // Both pipes are small enough here that reading one before the other cannot stall the child.
  o.out = Drain(out[0]);
  o.err = Drain(err[0]);
  int status = 0;
  // Waiting after the drain lets the child finish its output first, and reaps it.
  waitpid(pid, &status, 0);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

TEST(ProgramArguments, HelpAndVersionPrintAndSucceed) {
  TempCwd cwd;
  const Outcome help = RunProgram({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, HelpText());
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const Outcome version = RunProgram({"--version"});
  EXPECT_EQ(version.code, 0);
  // The version macro has to be a string literal, since it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(version.out, "zorbik " ZORBIK_EXPECTED_VERSION "\n");
  EXPECT_EQ(version.err, "");
  // Neither starts the game: no score file appears.
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "zorbik.scr"));
}

TEST(ProgramArguments, AnythingElseIsOneUsageLineAndCodeTwo) {
  TempCwd cwd;
  // Even the score file's own name is refused as an argument.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-x"}, {"--help", "extra"}, {"zorbik.scr"}}) {
    const Outcome o = RunProgram(arguments);
    EXPECT_EQ(o.code, 2) << arguments[0];
    EXPECT_EQ(o.out, "") << arguments[0];
    EXPECT_EQ(o.err, UsageLine()) << arguments[0];
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << arguments[0];
  }
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "zorbik.scr"));
}

}  // namespace
}  // namespace zorbik

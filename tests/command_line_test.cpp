// The command line: --help and --version print and succeed without opening a window; anything
// else is a usage error that names what was wrong.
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

// Matching is exact, so a different case or a trailing '=' makes an argument unknown. An unknown
// argument is reported ahead of a misused known one, wherever it stands: both '--version x' and 'x
// --version' name 'x'. Of two unknown ones the first is named.
TEST(ParseCommandLine, Table) {
  using A = CommandLineAction;
  const struct {
    std::vector<std::string> arguments;
    A action;
    std::string problem;
  } cases[] = {
      {{}, A::Play, ""},
      {{"--help"}, A::Help, ""},
      {{"--version"}, A::Version, ""},
      {{"-h"}, A::Usage, "unknown argument '-h'"},
      {{"help"}, A::Usage, "unknown argument 'help'"},
      {{"--HELP"}, A::Usage, "unknown argument '--HELP'"},
      {{"--help", "--version"}, A::Usage, "'--help' takes no other arguments"},
      {{"--version", "--version"}, A::Usage, "'--version' takes no other arguments"},
      {{"--version", "x"}, A::Usage, "unknown argument 'x'"},
      {{"x", "--version"}, A::Usage, "unknown argument 'x'"},
      {{"--foo", "--bar"}, A::Usage, "unknown argument '--foo'"},
      {{"--help="}, A::Usage, "unknown argument '--help='"},
      {{""}, A::Usage, "unknown argument ''"},
      {{"--"}, A::Usage, "unknown argument '--'"},
  };
  for (const auto& c : cases) {
    // The brackets tell an empty argument, shown as [], from no arguments at all, shown as
    // nothing.
    std::string joined;
    for (const std::string& a : c.arguments) joined += "[" + a + "]";
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action) << joined;
    EXPECT_EQ(line.problem, c.problem) << joined;
  }
}

TEST(UsageError, NamesTheProblemThenGivesTheUsageLine) {
  const CommandLine line = ParseCommandLine({"--foo"});
  EXPECT_EQ(UsageError(line), "zorbik: unknown argument '--foo'\n" + UsageLine());
}

// The code stays -1 when a pipe cannot be made or the child does not exit normally, so it matches
// neither 0 nor 2.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Reads until end of file, which comes only once every write end of the pipe is closed, then
// closes the descriptor it was given.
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
    // Done after the fork, so the test process keeps its own environment.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The pointers refer to strings owned by the caller's vector, which must stay alive until
    // execv; the list has to end in a null pointer.
    std::vector<char*> argv{const_cast<char*>(ZORBIK_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ZORBIK_BINARY, argv.data());
    // Reached only if execv fails. _exit leaves without running the exit handlers or flushing the
    // stdio buffers copied from the test process.
    _exit(127);
  }
  // The parent's own write ends must go first, or Drain would wait forever for an end of file.
  close(out[1]);
  close(err[1]);
  Outcome o;
  // Both pipes are small enough here that reading one before the other cannot stall the child.
  o.out = Drain(out[0]);
  o.err = Drain(err[0]);
  int status = 0;
  // Waiting comes after draining, so a child still writing is not left blocked on a full pipe.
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
  EXPECT_EQ(version.out, "zorbik " ZORBIK_EXPECTED_VERSION "\n");
  EXPECT_EQ(version.err, "");
  // Neither starts the game: no score file appears.
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "zorbik.scr"));
}

TEST(ProgramArguments, AnythingElseNamesTheArgumentThenTheUsageLineAndCodeTwo) {
  TempCwd cwd;
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-x"}, "zorbik: unknown argument '-x'\n"},
      {{"--help", "extra"}, "zorbik: unknown argument 'extra'\n"},
      {{"zorbik.scr"}, "zorbik: unknown argument 'zorbik.scr'\n"},
      {{"--version", "--help"}, "zorbik: '--version' takes no other arguments\n"},
  };
  for (const auto& [arguments, problem] : cases) {
    const Outcome o = RunProgram(arguments);
    EXPECT_EQ(o.code, 2) << arguments[0];
    EXPECT_EQ(o.out, "") << arguments[0];
    EXPECT_EQ(o.err, problem + UsageLine()) << arguments[0];
    // One newline ends the problem and one the usage line, so nothing else may be printed.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << arguments[0];
  }
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "zorbik.scr"));
}

}  // namespace
}  // namespace zorbik

// The real program as a process: what it does when there is no display to open, and when a
// display driver is asked for on purpose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "temp_cwd.h"

extern char** environ;

namespace zorbik {
namespace {

using namespace std::chrono_literals;

// The environment of this process without any way to a display, plus the given settings.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const char* name :
         {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER="}) {
      drop = drop || entry.rfind(name, 0) == 0;
    }
    if (!drop) env.push_back(entry);
  }
  env.push_back("SDL_AUDIODRIVER=dummy");
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

class Program {
 public:
  explicit Program(const std::vector<std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDERR_FILENO);
      char* argv[] = {const_cast<char*>(ZORBIK_BINARY), nullptr};
      execve(ZORBIK_BINARY, argv, envp.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Waits up to limit for the process to end; true with its status when it did.
  bool WaitExit(std::chrono::milliseconds limit, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      Drain();
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        Drain();
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  bool Running() { return !exited_ && waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Signal(int sig) { kill(pid_, sig); }
  const std::string& Output() {
    Drain();
    return output_;
  }

 private:
  void Drain() {
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(out_, buffer, sizeof buffer)) > 0)
      output_.append(buffer, static_cast<std::size_t>(n));
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string output_;
};

// No display at all, and a display driver that does not exist: the game never starts, says so
// on standard output and ends with 1, so a launcher or a script can tell.
TEST(StartupProcessTest, WithoutADisplayReportsGraphicsErrorAndExitsOne) {
  for (const char* driver : {"", "SDL_VIDEODRIVER=no-such-driver"}) {
    SCOPED_TRACE(driver);
    TempCwd cwd;
    Program program(EnvironmentWithout(*driver ? std::vector<std::string>{driver}
                                               : std::vector<std::string>{}));
    int status = -1;
    ASSERT_TRUE(program.WaitExit(20s, status)) << "still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(program.Output(), "Graphics error\n");
  }
}

// A driver named on purpose counts as a display, even an invisible one: the program runs on to
// its title and waits there until told to stop.
TEST(StartupProcessTest, ADriverAskedForOnPurposeCountsAsADisplay) {
  for (const char* driver : {"SDL_VIDEODRIVER=dummy", "SDL_VIDEODRIVER=offscreen"}) {
    SCOPED_TRACE(driver);
    TempCwd cwd;
    Program program(EnvironmentWithout({driver}));
    int status = -1;
    EXPECT_FALSE(program.WaitExit(1500ms, status)) << "ended by itself: " << program.Output();
    EXPECT_EQ(program.Output(), "");
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitExit(20s, status)) << "SIGTERM did not end it";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace zorbik

// What the command line asks of the program: to play, or only to print its help or version.
#pragma once

#include <string>
#include <vector>

namespace zorbik {

enum class CommandLineAction { Play, Help, Version, Usage };

struct CommandLine {
  CommandLineAction action = CommandLineAction::Play;
  // For Usage: what was wrong, naming the argument, as in "unknown argument '--foo'".
  std::string problem;
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints, the line --version prints, and the one line a wrong argument gets.
std::string HelpText();
std::string VersionText();
std::string UsageLine();
// What a wrong command line prints on stderr: its problem, then the usage line.
std::string UsageError(const CommandLine& line);

}  // namespace zorbik

// What the command line asks of the program: to play, or only to print its help or version.
#pragma once

#include <string>
#include <vector>

namespace zorbik {

enum class CommandLineAction { Play, Help, Version, Usage };

// The arguments after the program's name.
CommandLineAction ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints, the line --version prints, and the one line a wrong argument gets.
std::string HelpText();
std::string VersionText();
std::string UsageLine();

}  // namespace zorbik

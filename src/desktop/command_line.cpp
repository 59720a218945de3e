/*
 * Turns the program's arguments into an action plus, for a wrong line, the problem's wording, and
 * builds the texts for each outcome. Nothing here prints or exits; the caller acts on the returned
 * values.
 */
#include "desktop/command_line.h"

#include <utility>

#ifndef ZORBIK_VERSION
#error "ZORBIK_VERSION comes from the build"
#endif

namespace zorbik {

namespace {

CommandLine Usage(std::string problem) {
  return CommandLine{CommandLineAction::Usage, std::move(problem)};
}

}  // namespace

// An empty list leaves the default action, Play.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // --help and --version each print and exit, so neither goes with any other argument.
  const std::string* alone = nullptr;
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "--version") {
      // Only the first is kept, for the message below; the loop goes on, so "--help --foo" reports
      // '--foo' as unknown.
      if (alone == nullptr) alone = &argument;
      continue;
    }
    return Usage("unknown argument '" + argument + "'");
  }
  if (alone != nullptr) {
    // The count includes repeats: "--help --help" is refused too.
    if (arguments.size() > 1) return Usage("'" + *alone + "' takes no other arguments");
    line.action = *alone == "--help" ? CommandLineAction::Help : CommandLineAction::Version;
  }
  return line;
}

std::string UsageError(const CommandLine& line) {
  // UsageLine brings its own newline, so none is added at the end.
  return "zorbik: " + line.problem + "\n" + UsageLine();
}

std::string UsageLine() {
  return "Usage: zorbik [--help | --version]\n";
}

std::string VersionText() {
  // Adjacent literals are joined at compile time, so ZORBIK_VERSION must expand to a quoted
  // string.
  return "zorbik " ZORBIK_VERSION "\n";
}

std::string HelpText() {
  return UsageLine() +
         "Steer a marker round the blue frame of a red field, cut lines into it and claim\n"
         "the parts you cut off, while the meanies bounce about. R on the title shows how\n"
         "to play; zorbik(6) lists every key.\n"
         "\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n"
         "Started in the home folder or in /, as a desktop menu starts it, the game keeps\n"
         "its scores in ${XDG_DATA_HOME:-~/.local/share}/zorbik/zorbik.scr and saves F12\n"
         "screenshots in the Pictures folder (XDG_PICTURES_DIR, else the home folder).\n"
         "Started in any other directory, it keeps both in that directory.\n";
}

}  // namespace zorbik

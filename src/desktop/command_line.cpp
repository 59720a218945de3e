#include "desktop/command_line.h"

#include <utility>

#ifndef ZORBIK_VERSION
#error "ZORBIK_VERSION comes from the build"
#endif

namespace zorbik {

namespace {

CommandLine Usage(std::string problem) {
  return CommandLine{CommandLineAction::Usage, std::move(problem), {}};
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // --verify and --replay take the one replay file that follows them, whatever its name.
  if (!arguments.empty() && (arguments[0] == "--verify" || arguments[0] == "--replay")) {
    if (arguments.size() != 2 || arguments[1].empty()) {
      return Usage("'" + arguments[0] + "' takes one replay file");
    }
    line.action =
        arguments[0] == "--verify" ? CommandLineAction::Verify : CommandLineAction::Replay;
    line.file = arguments[1];
    return line;
  }
  // --help and --version each print and exit, so neither goes with any other argument.
  const std::string* alone = nullptr;
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "--version") {
      if (alone == nullptr) alone = &argument;
      continue;
    }
    return Usage("unknown argument '" + argument + "'");
  }
  if (alone != nullptr) {
    if (arguments.size() > 1) return Usage("'" + *alone + "' takes no other arguments");
    line.action = *alone == "--help" ? CommandLineAction::Help : CommandLineAction::Version;
  }
  return line;
}

std::string UsageError(const CommandLine& line) {
  return "zorbik: " + line.problem + "\n" + UsageLine();
}

std::string UsageLine() {
  return "Usage: zorbik [--help | --version | --verify FILE | --replay FILE]\n";
}

std::string VersionText() {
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
         "  --verify FILE  play the replay FILE without a window, as fast as it goes, and\n"
         "                 print its name, score and level: exit 0 when it went as\n"
         "                 recorded, 1 when it went another way, 2 when it is no replay\n"
         "  --replay FILE  show the replay FILE in the window at the pace it was played:\n"
         "                 Esc ends it, Pause pauses it, any other key doubles its pace\n"
         "\n"
         "Started in the home folder or in /, as a desktop menu starts it, the game keeps\n"
         "its scores in ${XDG_DATA_HOME:-~/.local/share}/zorbik/zorbik.scr and saves F12\n"
         "screenshots in the Pictures folder (XDG_PICTURES_DIR, else the home folder).\n"
         "Started in any other directory, it keeps both in that directory. Every game is\n"
         "recorded: zorbik-replays/ beside the scores keeps the last game and the game of\n"
         "every row of the table (its number on the score screen shows it).\n";
}

}  // namespace zorbik

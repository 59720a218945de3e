// The sign-in form's readers against the rules the player is told:
// - a name is the typed line's first 15 characters;
// - a speed is the line's first 2 characters as a whole number: leading blanks, one + or -, then
//   decimal digits or hexadecimal ones after $, and nothing else; a negative speed is refused;
// - sound is the line's first character, Y or N in either case;
// - the game type is the line's first character, 1, 2 or 3; type 3 brings a second meanie.
// A line is what was typed up to Enter: Backspace takes back a character, control codes and keys
// without a character (0 and a scan code) add nothing, and the line holds so much only; but the
// cursor keys choose a character as a game controller does: Up and Down step one, not yet in the
// line, through the question's characters (the first press shows the first), Right, Enter or a
// typed character takes it, Backspace drops it, and Left drops it and takes the line's last
// character back to be chosen again.
// The first input byte picks the test: odd runs the answer reader on the rest, even runs the whole
// form (then the change form, when keys are left) on the rest as key codes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "game.h"
#include "headless/headless_machine.h"
#include "pc/console.h"
#include "pc/surface.h"
#include "screens/signin.h"

namespace {

using namespace zorbik;

[[noreturn]] void Fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "sign-in fault: %s [%s]\n", what, detail.c_str());
  std::abort();
}

// The whole-number rule, worked out apart from the game's reader.
std::optional<int> Number(const std::string& answer) {
  std::size_t i = answer.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  int sign = 1;
  if (answer[i] == '+' || answer[i] == '-') sign = answer[i++] == '-' ? -1 : 1;
  const bool hex = i < answer.size() && answer[i] == '$';
  if (hex) ++i;
  const std::string digits = answer.substr(i);
  const std::string allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) return std::nullopt;
  long long value = 0;
  for (char d : digits) {
    value = value * (hex ? 16 : 10) + std::stoi(std::string(1, d), nullptr, 16);
    if (value > 1'000'000) return std::nullopt;  // far past 16 bits
  }
  value *= sign;
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

// Typed lines, one per Enter, as the player's keys make them; nullopt once the keys run out.
class Lines {
 public:
  Lines(const uint8_t* data, std::size_t size) : keys_(data, data + size) {}
  std::optional<std::string> Next(std::size_t n, const std::string& steps) {
    std::string line;
    int chosen = -1;  // a character being chosen, not in the line yet
    auto take = [&] {
      if (chosen >= 0) line.push_back(static_cast<char>(chosen));
      chosen = -1;
    };
    while (at_ < keys_.size()) {
      const int code = keys_[at_++];
      if (code == 13) {
        take();
        return line.substr(0, n);
      }
      if (code == 0) {
        if (at_ >= keys_.size()) break;
        const int scan = keys_[at_++];
        if (scan == 72 || scan == 80) {
          if (chosen < 0 && line.size() >= Console::kLineCapacity) continue;
          const std::size_t found = chosen < 0 ? std::string::npos : steps.find(char(chosen));
          const std::size_t next =
              found == std::string::npos
                  ? 0
                  : (found + steps.size() + (scan == 72 ? 1 : -1)) % steps.size();
          chosen = static_cast<unsigned char>(steps[chosen < 0 ? 0 : next]);
        } else if (scan == 77) {
          take();
        } else if (scan == 75) {
          chosen = -1;
          if (!line.empty()) {
            chosen = static_cast<unsigned char>(line.back());
            line.pop_back();
          }
        }
      } else if (code == 8) {
        if (chosen >= 0) {
          chosen = -1;
        } else if (!line.empty()) {
          line.pop_back();
        }
      } else if (code >= 32) {
        take();
        if (line.size() < Console::kLineCapacity) line.push_back(static_cast<char>(code));
      }
    }
    return std::nullopt;
  }
  bool Done() const { return at_ >= keys_.size(); }

 private:
  std::vector<uint8_t> keys_;
  std::size_t at_ = 0;
};

struct Answers {
  std::string name = "PLAYER";
  int speed = 10;
  bool soundOff = false;
  int gameType = 1, meanies = 1;
  bool complete = false;  // every question answered
};

// What the form must leave, question by question, until the keys run out.
Answers Expected(Lines& lines, Answers a, bool changeMode) {
  a.complete = false;
  if (!changeMode) {
    const auto name = lines.Next(15, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
    if (!name) return a;
    a.name = *name;
  }
  for (;;) {
    const auto line = lines.Next(2, "1234567890");
    if (!line) return a;
    const auto speed = Number(*line);
    if (speed && *speed >= 0) {
      a.speed = *speed;
      break;
    }
  }
  for (;;) {
    const auto line = lines.Next(1, "YN");
    if (!line) return a;
    const char c = line->empty() ? '\0' : (*line)[0];
    if (c == 'Y' || c == 'y' || c == 'N' || c == 'n') {
      a.soundOff = c == 'N' || c == 'n';
      break;
    }
  }
  for (;;) {
    const auto line = lines.Next(1, "123");
    if (!line) return a;
    if (*line == "1" || *line == "2" || *line == "3") {
      a.gameType = (*line)[0] - '0';
      if (a.gameType == 3) a.meanies = 2;
      break;
    }
  }
  a.complete = true;
  return a;
}

void Compare(const Game& g, const Answers& a, const std::string& when) {
  if (g.PlayerName != a.name)
    Fault("name", when + " got '" + g.PlayerName + "' not '" + a.name + "'");
  if (g.SpeedSetting != a.speed || g.SignInSpeed != a.speed) {
    Fault("speed",
          when + " got " + std::to_string(g.SpeedSetting) + " not " + std::to_string(a.speed));
  }
  if (g.SpeedText != std::to_string(a.speed)) Fault("speed text", when + " " + g.SpeedText);
  if (g.SoundOff != a.soundOff) Fault("sound", when);
  if (g.GameType != a.gameType) Fault("game type", when + " got " + std::to_string(g.GameType));
  if (g.MeanieCount != a.meanies) Fault("meanies", when);
}

void CheckForm(const uint8_t* data, std::size_t size) {
  HeadlessMachine machine;
  Console console{machine};
  Surface surface{[&console] { console.SetTextMode(); }};
  Game g{surface, console, machine};
  machine.Attach(surface, console);
  console.SetTextMode();
  std::vector<int> codes(data, data + size);
  for (int code : codes) machine.Type({code});

  Lines lines(data, size);
  Answers expected;
  for (bool changeMode : {false, true}) {
    expected = Expected(lines, expected, changeMode);
    g.LastKey = changeMode ? 'R' : ' ';
    bool ended = false;
    try {
      SignInScreen(g);
    } catch (const ScriptEnd&) {
      ended = true;
    }
    const std::string when = changeMode ? "change" : "sign-in";
    if (ended == expected.complete) Fault("the form ends at the wrong key", when);
    Compare(g, expected, when);
    if (ended || lines.Done()) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 1) {
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<int16_t> got = WholeNumberAnswer(answer);
    const std::optional<int> want = Number(answer);
    if (got.has_value() != want.has_value() || (got && *got != *want)) {
      Fault("whole number", answer);
    }
    return 0;
  }
  if (size > 512) return 0;  // a few hundred keys reach every question many times over
  CheckForm(data + 1, size - 1);
  return 0;
}

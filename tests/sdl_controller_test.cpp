// A game controller's buttons and stick as keys: the pure mapping case by case, then the pads SDL
// reports as they are plugged in and out, with SDL's virtual joystick standing in for a device.
#include "desktop/sdl_controller.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.h"

namespace zorbik {
namespace {

using Kind = PadAction::Kind;
using Key = PadAction::Key;

// One input of a case: a button pressed or let go, the left stick moved, or the clock looked at.
struct Input {
  // Down and Up go to the mapper's Button; the two stick types and OtherAxis, which stands for the
  // right stick's X, go to Axis; Tick carries no value.
  enum class Type { Down, Up, StickX, StickY, OtherAxis, Tick } type;
  int value = 0;     // the button, or the axis value
  // Milliseconds keep the cases readable; Actions turns them into the microseconds the mapper
  // takes, so 400 here becomes 400000.
  int64_t atMs = 0;  // when
  bool paused = false;
};

// These helpers let a case read as a script. Up and Y take no pause flag, so they are sent as
// unpaused: after a press that resumes, the release comes when the pause is already over.
Input Down(SDL_GameControllerButton b, int64_t ms = 0, bool paused = false) {
  return {Input::Type::Down, b, ms, paused};
}
Input Up(SDL_GameControllerButton b, int64_t ms = 0) {
  return {Input::Type::Up, b, ms};
}
Input X(int v, int64_t ms = 0, bool paused = false) {
  return {Input::Type::StickX, v, ms, paused};
}
Input Y(int v, int64_t ms = 0) {
  return {Input::Type::StickY, v, ms};
}
Input At(int64_t ms, bool paused = false) {
  return {Input::Type::Tick, 0, ms, paused};
}

// The key is looked at only for Kind::Key, since the other kinds return first. A kind or key added
// to the enums needs a case here, or its name comes out wrong or as "?".
std::string Name(const PadAction& a) {
  switch (a.kind) {
    case Kind::Pause:
      return "pause";
    case Kind::Resume:
      return "resume";
    case Kind::Key:
      break;
  }
  switch (a.key) {
    case Key::Up:
      return "up";
    case Key::Down:
      return "down";
    case Key::Left:
      return "left";
    case Key::Right:
      return "right";
    case Key::Accept:
      return "accept";
    case Key::Cancel:
      return "cancel";
  }
  return "?";
}

// Plays a script through a fresh mapper, so no held direction or stick position leaks from one
// case into the next. Inputs that give no action leave no trace in the list.
std::vector<std::string> Actions(const std::vector<Input>& inputs) {
  PadMapper m;
  std::vector<std::string> out;
  for (const Input& in : inputs) {
    const int64_t us = in.atMs * 1000;
    std::optional<PadAction> a;
    switch (in.type) {
      case Input::Type::Down:
      case Input::Type::Up:
        a = m.Button(static_cast<SDL_GameControllerButton>(in.value), in.type == Input::Type::Down,
                     us, in.paused);
        break;
      case Input::Type::StickX:
        a = m.Axis(SDL_CONTROLLER_AXIS_LEFTX, in.value, us, in.paused);
        break;
      case Input::Type::StickY:
        a = m.Axis(SDL_CONTROLLER_AXIS_LEFTY, in.value, us, in.paused);
        break;
      case Input::Type::OtherAxis:
        a = m.Axis(SDL_CONTROLLER_AXIS_RIGHTX, in.value, us, in.paused);
        break;
      // The mapper is asked again at the same moment until it has nothing due, so a burst of
      // repeats would show as extra entries. The loop ends only because a repeat, once given,
      // moves the next one later.
      case Input::Type::Tick:
        // Every due repeat, as the machine takes them.
        while ((a = m.Tick(us, in.paused))) out.push_back(Name(*a));
        // This goes on to the next input, not just out of the switch; the loop above has already
        // stored its actions.
        continue;
    }
    if (a) out.push_back(Name(*a));
  }
  return out;
}

// The expected actions are compared as a whole list, so an extra, missing or misplaced one fails
// the case.
struct Case {
  const char* name;
  std::vector<Input> inputs;
  std::vector<std::string> actions;
};

constexpr auto A = SDL_CONTROLLER_BUTTON_A;
constexpr auto B = SDL_CONTROLLER_BUTTON_B;
// Not called X, because that name is taken by the helper that moves the stick.
constexpr auto Xb = SDL_CONTROLLER_BUTTON_X;
constexpr auto Start = SDL_CONTROLLER_BUTTON_START;
constexpr auto Back = SDL_CONTROLLER_BUTTON_BACK;
constexpr auto DUp = SDL_CONTROLLER_BUTTON_DPAD_UP;
constexpr auto DDown = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
constexpr auto DLeft = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
constexpr auto DRight = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;

// The times are written for a delay of 400 ms and an interval of 100 ms, and must change with
// them. Held from 0, a direction gives nothing at 399, then repeats at 400, 500 and 600: four
// actions with the press. When a look comes late, at 2000, the next repeat counts from that look,
// so 2050 gives none. A direction pressed at 300 is first due at 700, which is why 650 is silent.
TEST(PadMapper, ButtonsStickAndRepeats) {
  // A stick at rest needs kStickPress to count, but once it counts it holds down to kStickRelease
  // itself and lets go one below. The axes compare by size without sign: 25000 up beats 17000
  // right, while 20000 against 20000 changes nothing. Unlike a button, a stick moved in a pause
  // does not resume.
  const Case cases[] = {
      // Buttons.
      {"A accepts, on the press only", {Down(A), Up(A)}, {"accept"}},
      {"B cancels", {Down(B), Up(B)}, {"cancel"}},
      {"Start pauses", {Down(Start), Up(Start)}, {"pause"}},
      {"other buttons do nothing", {Down(Xb), Up(Xb), Down(Back), Up(Back)}, {}},
      {"the D-pad",
       {Down(DUp), Up(DUp), Down(DDown), Up(DDown), Down(DLeft), Up(DLeft), Down(DRight),
        Up(DRight)},
       {"up", "down", "left", "right"}},
      // The pause.
      {"any button resumes, and does nothing else",
       {Down(A, 0, true), Up(A), Down(B, 10, true), Down(DUp, 20, true), At(2000)},
       {"resume", "resume", "resume"}},
      {"Start resumes too", {Down(Start), Down(Start, 100, true)}, {"pause", "resume"}},
      {"a resuming direction does not repeat once the pause is over",
       {Down(DRight, 0, true), At(1000), Up(DRight, 1100), At(2000)},
       {"resume"}},
      {"a held direction stops repeating in a pause, and after it",
       {Down(DUp, 0), At(300, true), At(450, true), At(1000)},
       {"up"}},
      {"the stick leant in a pause counts from its next change",
       {X(30000, 0, true), At(1000), X(0, 1100), X(30000, 1200)},
       {"right"}},
      // Repeats.
      {"a held direction repeats after the delay, then at the interval",
       {Down(DLeft, 0), At(399), At(400), At(499), At(500), At(600), Up(DLeft, 650), At(2000)},
       {"left", "left", "left", "left"}},
      {"a late look gives one repeat, not a burst",
       {Down(DDown, 0), At(2000), At(2050)},
       {"down", "down"}},
      {"a new direction starts its own delay",
       {Down(DUp, 0), Down(DRight, 300), Up(DUp, 350), At(650), At(700)},
       {"up", "right", "right"}},
      {"letting go of an older direction keeps the newer one repeating",
       {Down(DUp, 0), Down(DLeft, 100), Up(DUp, 200), At(500)},
       {"up", "left", "left"}},
      // The stick: thresholds.
      {"below the press threshold: nothing", {X(kStickPress - 1), Y(-(kStickPress - 1))}, {}},
      {"at the press threshold", {X(kStickPress)}, {"right"}},
      {"each way",
       {X(-20000), X(0), Y(-20000), Y(0), Y(20000), Y(0), X(20000)},
       {"left", "up", "down", "right"}},
      {"the larger axis wins", {X(17000), Y(-25000)}, {"right", "up"}},
      {"diagonal: the first past the threshold holds while the other is not further",
       {X(20000), Y(20000)},
       {"right"}},
      {"other axes do nothing", {{Input::Type::OtherAxis, 32767}}, {}},
      // The stick: hysteresis.
      {"one key per change of direction, however the stick trembles",
       {X(20000), X(25000), X(15000), X(kStickRelease), X(20000)},
       {"right"}},
      {"back within the release threshold and out again counts again",
       {X(20000), X(kStickRelease - 1), X(kStickPress)},
       {"right", "right"}},
      {"between the thresholds after rest: nothing", {X(kStickRelease + 1000)}, {}},
      {"swinging straight across the middle", {X(30000), X(-30000)}, {"right", "left"}},
      {"a held stick repeats; the middle stops it",
       {Y(-30000, 0), At(400), X(0, 450), Y(0, 450), At(1000)},
       {"up", "up"}},
      {"the stick does not stop a D-pad direction's repeat",
       {Down(DDown, 0), X(20000, 100), X(0, 200), At(500)},
       {"down", "right"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A check that does not stop the test, so the remaining cases still run after a failure; the
    // trace names the one that failed.
    EXPECT_EQ(Actions(c.inputs), c.actions);
  }
}

// SDL's virtual joystick, made to look like a game controller, plugged in and out.
class VirtualPads : public ::testing::Test {
 protected:
  // A failure here skips the test's body, but TearDown still runs.
  void SetUp() override { ASSERT_TRUE(pads_.Open()) << SDL_GetError(); }
  void TearDown() override {
    // Counting down matters: detaching a device moves the indices of those after it. Real
    // controllers on the machine are passed over.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    }
    // The pads are closed while SDL is still running, since their handles belong to it; quitting
    // then gives the next test a fresh start.
    pads_.Close();
    SDL_Quit();
  }

  // Returns the device index, or a negative number on failure. The pad is opened only when the
  // event of its arrival is mapped, so a Pump has to follow before its inputs can be set.
  int Plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With as many axes and buttons as SDL's controller enums have, the tests can use the enum
    // values directly as the joystick's axis and button numbers.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    return index;
  }
  // The actions of the events SDL has now.
  std::vector<std::string> Pump() {
    // Values set on a virtual joystick turn into events only when SDL updates its joysticks, which
    // pumping does.
    SDL_PumpEvents();
    std::vector<std::string> out;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      // Events are mapped at time 0 and unpaused, so the tests can reckon repeats and polling from
      // a known moment.
      if (const auto a = pads_.Map(e, 0, false)) out.push_back(Name(*a));
    }
    return out;
  }
  // SDL finds a joystick by instance id only once it is opened, so this gives null before the
  // arrival has been pumped.
  SDL_Joystick* Stick(int index) {
    return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  }

  SdlController pads_;
};

TEST_F(VirtualPads, APadPluggedInIsOpenedAndItsButtonsAreRead) {
  EXPECT_FALSE(pads_.AnyOpen());
  const int index = Plug();
  Pump();
  ASSERT_TRUE(pads_.AnyOpen());
  SDL_Joystick* stick = Stick(index);
  ASSERT_NE(stick, nullptr);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_EQ(Pump(), std::vector<std::string>{"accept"});
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -30000);
  // The release of A was pumped along with the stick's move and adds nothing.
  EXPECT_EQ(Pump(), std::vector<std::string>{"up"});
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
  EXPECT_EQ(Pump(), std::vector<std::string>{"right"});
  // The D-pad is still held, so a repeat is scheduled; a negative time would mean none.
  EXPECT_GE(pads_.NextRepeatUs(), 0);
}

// SDL is asked for a pad's inputs often while it is in use or a direction is held, less once
// all have rested, and not at all with no pad.
TEST_F(VirtualPads, HowOftenThePadsAreLookedAt) {
  EXPECT_EQ(pads_.PollEveryUsAt(0), 0);
  const int index = Plug();
  Pump();
  EXPECT_EQ(pads_.PollEveryUsAt(0), kPadRestPollUs) << "plugged in, never used";
  SDL_Joystick* stick = Stick(index);
  // One short of the release threshold still counts as rest, so this movement must not start the
  // fast polling.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, kStickRelease - 1);
  Pump();  // at time 0
  EXPECT_EQ(pads_.PollEveryUsAt(1000), kPadRestPollUs) << "a stick trembling at rest";
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  Pump();
  EXPECT_EQ(pads_.PollEveryUsAt(kPadInUseUs - 1), kPadPollUs);
  // The press came at time 0, so the fast rate lasts up to but not including kPadInUseUs. A is
  // still down here: a held button that is not a direction does not prolong it.
  EXPECT_EQ(pads_.PollEveryUsAt(kPadInUseUs), kPadRestPollUs);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  Pump();
  EXPECT_EQ(pads_.PollEveryUsAt(10 * kPadInUseUs), kPadPollUs) << "a direction held repeats";
}

// What the machine is asked for: the PC's codes in its key buffer, and the pause.
class RecordingSink : public InputSink {
 public:
  void PostKey(const KeyEvent& e) override { buffer.Post(e); }
  // This answer follows RequestPause and Resume, so the press after Start meets a paused machine
  // and resumes it.
  bool PauseAsked() override { return paused; }
  void RequestPause() override { paused = true; }
  void Resume() override {
    paused = false;
    ++resumes;
  }
  void ToggleFullscreen() override {}
  void SaveScreenshot() override {}
  // Empties the buffer, so each check sees only the codes typed since the one before.
  std::vector<int> Codes() {
    std::vector<int> codes;
    while (buffer.CodeWaiting()) codes.push_back(buffer.ReadCode());
    return codes;
  }
  KeyBuffer buffer;
  bool paused = false;
  int resumes = 0;
};

TEST_F(VirtualPads, PressesReachTheKeyBufferAsTheKeysTheyStandFor) {
  SdlController& device = pads_;
  RecordingSink sink;
  const int index = Plug();
  // Handle is given no time, unlike Map in Pump, so the repeats below have to be waited for in
  // real time.
  auto deliver = [&] {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) device.Handle(e, sink);
  };
  deliver();
  EXPECT_GT(device.PollEveryUs(), 0) << "a pad open is polled";
  SDL_Joystick* stick = Stick(index);
  // Press and release are delivered separately, and the release leaves no direction held to repeat
  // in later steps.
  auto tap = [&](SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(stick, b, 1);
    deliver();
    SDL_JoystickSetVirtualButton(stick, b, 0);
    deliver();
  };
  tap(SDL_CONTROLLER_BUTTON_A);
  tap(SDL_CONTROLLER_BUTTON_B);
  tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
  tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  // Enter and Esc are one code each; the cursor keys are a 0 followed by 72 for up and 75 for
  // left.
  EXPECT_EQ(sink.Codes(), (std::vector<int>{13, 27, 0, 72, 0, 75}));
  // Where the game asks for Space, A types Space.
  device.SetAcceptKey(' ');
  tap(SDL_CONTROLLER_BUTTON_A);
  device.SetAcceptKey(13);
  tap(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(sink.Codes(), (std::vector<int>{' ', 13}));
  // Start pauses; then a button resumes and types nothing.
  tap(SDL_CONTROLLER_BUTTON_START);
  EXPECT_TRUE(sink.paused);
  tap(SDL_CONTROLLER_BUTTON_A);
  EXPECT_FALSE(sink.paused);
  // One resume for the whole tap: letting the button go does not count again.
  EXPECT_EQ(sink.resumes, 1);
  EXPECT_TRUE(sink.Codes().empty());
  // A direction held down repeats through Tick.
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
  deliver();
  EXPECT_EQ(sink.Codes(), (std::vector<int>{0, 80}));
  // Half an interval past the delay, 450 ms with the mapper cases' numbers, so the first repeat is
  // due and the second is not. Should the sleep run over, a late look still gives just one.
  SDL_Delay(static_cast<Uint32>((kPadRepeatDelayUs + kPadRepeatEveryUs / 2) / 1000));
  device.Tick(sink);
  EXPECT_EQ(sink.Codes(), (std::vector<int>{0, 80}));
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0);
  deliver();
  // Longer than one interval, so a repeat left running after the release would be due by now.
  SDL_Delay(static_cast<Uint32>(kPadRepeatEveryUs / 1000 + 10));
  device.Tick(sink);
  EXPECT_TRUE(sink.Codes().empty()) << "let go: no more repeats";
}

TEST_F(VirtualPads, APadPulledOutIsClosedAndTheOthersStay) {
  const int first = Plug();
  Pump();
  // The instance id stays with the pad, while its device index can change as others come and go;
  // the loop below uses it to find the current index.
  const SDL_JoystickID firstId = SDL_JoystickGetDeviceInstanceID(first);
  const int second = Plug();
  Pump();
  // Fetched before the first pad goes, because the index in second may no longer fit afterwards.
  SDL_Joystick* secondStick = Stick(second);
  // A held direction on the pad that goes stops with it.
  SDL_JoystickSetVirtualButton(Stick(first), SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  EXPECT_EQ(Pump(), std::vector<std::string>{"up"});
  int firstIndex = -1;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == firstId) firstIndex = i;
  }
  ASSERT_EQ(SDL_JoystickDetachVirtual(firstIndex), 0);
  Pump();
  EXPECT_TRUE(pads_.AnyOpen());
  // The direction was never let go, so only the pad's removal can have cancelled its repeat.
  EXPECT_LT(pads_.NextRepeatUs(), 0);
  SDL_JoystickSetVirtualButton(secondStick, SDL_CONTROLLER_BUTTON_B, 1);
  EXPECT_EQ(Pump(), std::vector<std::string>{"cancel"});
  for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) SDL_JoystickDetachVirtual(i);
  Pump();
  EXPECT_FALSE(pads_.AnyOpen());
  // Plugged in again, it is opened again.
  Plug();
  Pump();
  EXPECT_TRUE(pads_.AnyOpen());
}

}  // namespace
}  // namespace zorbik

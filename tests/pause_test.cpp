// The pause: the game's clock that stands still through it, the window's dimmed picture with its
// word, and the game on both machines paused in the middle of its waits and tones.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "desktop/png_file.h"
#include "desktop/sdl_machine.h"
#include "dummy_video.h"
#include "game_fixture.h"
#include "golden.h"
#include "pc/fonts/fonts.h"
#include "pc/palette.h"
#include "pc/pause_clock.h"
#include "pc/pause_overlay.h"
#include "pc/scaler.h"
#include "play/meanies.h"
#include "screens/signin.h"
#include "temp_cwd.h"
#include "timing/calibration.h"
#include "timing/timer.h"

namespace zorbik {
namespace {

// --- The clock -----------------------------------------------------------------------------------

TEST(PauseClock, GameTimeLeavesOutEveryPausedSpan) {
  PauseClock clock;
  EXPECT_EQ(clock.GameTime(1000), 1000);
  clock.Pause(1500);
  EXPECT_TRUE(clock.Paused());
  EXPECT_EQ(clock.GameTime(1500), 1500);
  EXPECT_EQ(clock.GameTime(9000), 1500) << "stands still while paused";
  clock.Pause(9500);  // a second request changes nothing
  clock.Resume(10'000);
  EXPECT_FALSE(clock.Paused());
  EXPECT_EQ(clock.GameTime(10'000), 1500) << "goes on from where it stopped";
  EXPECT_EQ(clock.GameTime(10'250), 1750);
  clock.Resume(11'000);  // resuming a running clock changes nothing
  EXPECT_EQ(clock.GameTime(12'000), 3500);
  clock.Pause(12'000);
  clock.Resume(12'400);
  EXPECT_EQ(clock.GameTime(13'000), 4100);
  EXPECT_EQ(clock.PausedTotal(13'000), 8900);
}

TEST(PauseClock, ADeadlineOnTheGameClockMovesWithThePauses) {
  PauseClock clock;
  EXPECT_EQ(clock.MonotonicAt(5000), 5000);
  clock.Pause(2000);
  clock.Resume(7000);
  EXPECT_EQ(clock.MonotonicAt(5000), 10'000);
  EXPECT_EQ(clock.GameTime(clock.MonotonicAt(5000)), 5000);
}

// --- The window's picture ------------------------------------------------------------------------

TEST(PauseOverlay, DimsThePictureAloneAndWritesTheWordInItsMiddle) {
  constexpr int kWidth = 400, kHeight = 300, kPitch = 410;
  constexpr uint32_t kPicture = 0xFFAA0000, kBars = 0xFF102030, kPitchFill = 0x12345678;
  const PictureArea area{20, 10, 360, 270};
  std::vector<uint32_t> pixels(static_cast<std::size_t>(kPitch) * kHeight, kPitchFill);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool inside =
          x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
      pixels[static_cast<std::size_t>(y * kPitch + x)] = inside ? kPicture : kBars;
    }
  }
  DrawPauseOverlay(pixels.data(), kWidth, kHeight, kPitch, area);

  // The white pixels by row: the word's, then the hint's under it.
  std::vector<std::vector<int>> whiteInRow(kHeight);
  int white = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kPitch; ++x) {
      const uint32_t p = pixels[static_cast<std::size_t>(y * kPitch + x)];
      if (x >= kWidth) {
        ASSERT_EQ(p, kPitchFill) << "past the row's end at " << x << "," << y;
        continue;
      }
      const bool inside =
          x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
      if (!inside) {
        ASSERT_EQ(p, kBars) << "the bars beside the picture stay at " << x << "," << y;
        continue;
      }
      ASSERT_EQ(p >> 24, 0xFFu) << "the top byte is kept";
      const uint32_t rgb = p & 0xFFFFFF;
      ASSERT_TRUE(rgb == (DimmedPixel(kPicture) & 0xFFFFFF) || rgb == 0xFFFFFF || rgb == 0)
          << std::hex << rgb << " at " << std::dec << x << "," << y;
      if (rgb != 0xFFFFFF) continue;
      ++white;
      whiteInRow[static_cast<std::size_t>(y)].push_back(x);
    }
  }
  EXPECT_EQ(DimmedPixel(kPicture) & 0xFFFFFF, 0x3F0000u);
  // In a format with its colour in the upper three bytes, the lowest one is what is kept.
  EXPECT_EQ(DimmedPixel(0xAA5500FF, 0xFFFFFF00), 0x3F1F00FFu);
  // The texts' own pixels, blown up: the word to the scale that fills about a third of the
  // width, the hint to half that.
  const auto bitsOf = [](std::string_view text) {
    int bits = 0;
    for (const char ch : text) {
      for (const uint8_t row : fonts::kText8x14[static_cast<unsigned char>(ch)]) {
        bits += __builtin_popcount(row);
      }
    }
    return bits;
  };
  const int scale = area.width / (3 * 48);
  ASSERT_EQ(scale, 2);
  ASSERT_EQ(PauseWordScale(area.width), scale);
  ASSERT_EQ(PauseHintScale(area.width), 1);
  EXPECT_EQ(kPauseWord, "PAUSED");
  // The shadows lie under part of the texts, never over them.
  EXPECT_EQ(white, bitsOf(kPauseWord) * scale * scale + bitsOf(kPauseHint));

  // Two blocks of rows with white in them, apart: the word, then the hint.
  struct Box {
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
  };
  std::vector<Box> boxes;
  int lastRow = -10;
  for (int y = 0; y < kHeight; ++y) {
    const auto& xs = whiteInRow[static_cast<std::size_t>(y)];
    if (xs.empty()) continue;
    if (y > lastRow + 3) boxes.emplace_back();
    lastRow = y;
    Box& b = boxes.back();
    b.top = std::min(b.top, y);
    b.bottom = y;
    b.left = std::min(b.left, *std::min_element(xs.begin(), xs.end()));
    b.right = std::max(b.right, *std::max_element(xs.begin(), xs.end()));
  }
  ASSERT_EQ(boxes.size(), 2u);
  const Box& word = boxes[0];
  const Box& hint = boxes[1];
  // The word centred: its inked box sits within a glyph's margin of the middle.
  const int middleX = area.x + area.width / 2, middleY = area.y + area.height / 2;
  EXPECT_LE(std::abs((word.left + word.right + 1) / 2 - middleX), 8 * scale);
  EXPECT_LE(std::abs((word.top + word.bottom + 1) / 2 - middleY), 3 * scale);
  // The hint under it, centred too, and smaller.
  EXPECT_GT(hint.top, word.bottom);
  EXPECT_LE(std::abs((hint.left + hint.right + 1) / 2 - middleX), 8);
  EXPECT_LT(hint.bottom - hint.top, word.bottom - word.top);
  EXPECT_LT(hint.bottom, area.y + area.height);
}

// The paused title in a 640x480 window as a player sees it: the scaler's picture dimmed, the
// word and the hint crisp over it. Kept as an RGB picture beside the palette goldens.
TEST(PauseOverlay, ThePausedTitleMatchesItsGolden) {
  Raster title{};
  std::string error;
  const std::filesystem::path dir(ZORBIK_GOLDEN_DIR);
  ASSERT_TRUE(ReadPalettePng(dir / "title.png", title, error)) << error;
  constexpr int kWidth = 640, kHeight = 480;
  WindowPalette rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = uint32_t{kPalette[i].r} << 16 | uint32_t{kPalette[i].g} << 8 | kPalette[i].b;
  }
  const Scaler scaler(kWidth, kHeight, rgb);
  std::vector<uint32_t> window(static_cast<std::size_t>(kWidth) * kHeight);
  scaler.ScaleWhole(title.data(), window.data(), kWidth);
  const PixelRect box = LetterBox(kWidth, kHeight);
  DrawPauseOverlay(window.data(), kWidth, kHeight, kWidth, PictureArea{box.x, box.y, box.w, box.h});
  std::vector<uint8_t> bytes(window.size() * 3);
  for (std::size_t i = 0; i < window.size(); ++i) {
    bytes[i * 3] = static_cast<uint8_t>(window[i] >> 16);
    bytes[i * 3 + 1] = static_cast<uint8_t>(window[i] >> 8);
    bytes[i * 3 + 2] = static_cast<uint8_t>(window[i]);
  }
  const std::filesystem::path golden = dir / "paused_title_640x480.png";
  if (GoldenUpdateRequested()) {
    ASSERT_TRUE(WritePng(golden, kWidth, kHeight, bytes));
    return;
  }
  int w = 0, h = 0;
  std::vector<uint8_t> want;
  ASSERT_TRUE(ReadPng(golden, w, h, want))
      << golden << " is missing: ZORBIK_UPDATE_GOLDENS=1 writes it";
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  std::size_t differ = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) differ += bytes[i] != want[i];
  if (differ != 0) {
    const std::filesystem::path out(ZORBIK_GOLDEN_OUT);
    std::filesystem::create_directories(out);
    WritePng(out / "paused_title_640x480.actual.png", kWidth, kHeight, bytes);
  }
  EXPECT_EQ(differ, 0u) << "the drawing went to " ZORBIK_GOLDEN_OUT;
}

// --- The headless machine's pauses ---------------------------------------------------------------

// The stopwatch measures the game's clock: a pause in the middle of it is not part of the
// measurement, however long. A pause of 10 s that leaked into it would give a unit of 0.
TEST(PausedGame, APauseInTheStopwatchGivesTheSameDelayUnit) {
  int16_t unpaused = -1;
  {
    GameFixture f;
    TimerResetAndMeasure(f.game);
    SpeedCalibration(f.game);
    unpaused = f.game.DelayUnit;
  }
  ASSERT_EQ(unpaused, 1);
  // Before the first wait, inside a wait, between two waits, just before the end.
  for (const int64_t into : {0, 3050, 3100, 6399}) {
    SCOPED_TRACE(into);
    GameFixture f;
    TimerResetAndMeasure(f.game);
    const int64_t start = f.machine.NowMs();
    f.machine.PauseAt(start + into, 10'000);
    SpeedCalibration(f.game);
    EXPECT_EQ(f.machine.WallMs() - f.machine.NowMs(), 10'000) << "the pause was taken";
    EXPECT_EQ(f.game.Timer.Seconds, 6);
    EXPECT_EQ(f.game.DelayUnit, unpaused);
  }
}

// A meanie's step waits SpeedSetting x DelayUnit on the game's clock, with or without a pause in
// the middle of the wait, and moves the meanie just as far.
TEST(PausedGame, APauseInAMeaniesWaitLengthensTheWaitByNothing) {
  for (const int64_t pauseMs : {int64_t{0}, int64_t{1}, int64_t{4000}}) {
    SCOPED_TRACE(pauseMs);
    GameFixture f;
    Game& g = f.game;
    g.SpeedSetting = 40;
    g.DelayUnit = 1;
    PlaceMeanies(g);
    const int64_t start = f.machine.NowMs();
    if (pauseMs > 0) f.machine.PauseAt(start + 15, pauseMs);
    StepMeanies(g);
    EXPECT_EQ(f.machine.NowMs() - start, 40);
    EXPECT_EQ(f.machine.WallMs() - f.machine.NowMs(), pauseMs);
    // A key that lands 40 ms on in the game's time is there after the step, pause or not.
    f.machine.KeyAt(start + 40, 'x');
    EXPECT_TRUE(f.console.KeyWaiting());
  }
}

// The beep of a wrong answer lasts 300 ms of the game's time across a pause; the speaker is
// silent through the pause and sounds the rest of the beep after it.
TEST(PausedGame, AToneHeldAcrossAPauseLastsItsLength) {
  const char* keys = "BOB\r1a\r7\rY\r1\r";
  int64_t beepStart = -1;
  {
    GameFixture f;
    f.machine.TypeText(keys);
    SignInScreen(f.game);
    for (const ToneRecord& t : f.machine.Tones()) {
      if (t.hz == 400) beepStart = t.startMs;
    }
  }
  ASSERT_GE(beepStart, 0);
  constexpr int64_t kPauseMs = 2500, kInto = 120;
  GameFixture f;
  f.machine.TypeText(keys);
  f.machine.PauseAt(beepStart + kInto, kPauseMs);
  SignInScreen(f.game);
  EXPECT_EQ(f.game.SpeedSetting, 7);
  std::vector<ToneRecord> beeps, sounded;
  for (const ToneRecord& t : f.machine.Tones()) {
    if (t.hz == 400) beeps.push_back(t);
  }
  for (const ToneRecord& t : f.machine.Sounded()) {
    if (t.hz == 400) sounded.push_back(t);
  }
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_EQ(beeps[0].startMs, beepStart);
  EXPECT_EQ(beeps[0].endMs - beeps[0].startMs, 300) << "on the game's clock";
  ASSERT_EQ(sounded.size(), 2u) << "cut in two by the pause";
  EXPECT_EQ(sounded[0].startMs, beepStart);
  EXPECT_EQ(sounded[0].endMs - sounded[0].startMs, kInto);
  EXPECT_EQ(sounded[1].startMs - sounded[0].endMs, kPauseMs) << "silent through the pause";
  EXPECT_EQ(sounded[1].endMs - sounded[1].startMs, 300 - kInto);
  // The 500 Hz clicks of the title, all before the pause, sound as the game held them.
  int clicks = 0;
  for (const ToneRecord& t : f.machine.Sounded()) {
    if (t.hz != 500) continue;
    ++clicks;
    EXPECT_EQ(t.endMs - t.startMs, 20);
  }
  EXPECT_EQ(clicks, 12);
}

TEST(PausedGame, TheTimeOfDayRunsOnThroughAPause) {
  GameFixture f;
  f.machine.SetTimeOfDay(TimeOfDay{9, 0, 0, 0});
  f.machine.PauseAt(0, 65'000);
  f.console.Wait(1000);
  const TimeOfDay t = f.console.ReadTime();
  EXPECT_EQ(t.minute, 1);
  EXPECT_EQ(t.second, 6);
  EXPECT_EQ(f.machine.NowMs(), 1000);
}

// --- The desktop machine's pauses ----------------------------------------------------------------

// The game sleeps in a wait when the pause comes; the wait goes on after the resume for the
// rest of its time on the game's clock. The pause is four times the wait, so a pause that
// leaked into the game's clock could not hide in the wait's overshoot.
TEST(PausedDesktop, AWaitGoesOnAfterThePauseForTheRestOfItsTime) {
  SdlMachine machine(SdlOptions{.window = false, .audio = false});
  constexpr int kWaitMs = 200;
  std::atomic<bool> resumed{false};
  int64_t gameUs = 0, pausedGameUs = -1;
  bool endedAfterResume = false;
  std::thread player([&] {
    while (machine.MonotonicMicros() < 50'000) std::this_thread::yield();
    machine.RequestPause();
    while (!machine.GamePaused()) std::this_thread::yield();
    const int64_t stopped = machine.MonotonicMicros();
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * kWaitMs));
    pausedGameUs = machine.MonotonicMicros() - stopped;
    resumed = true;
    machine.Resume();
  });
  machine.Run([&] {
    const int64_t start = machine.MonotonicMicros();
    machine.Wait(kWaitMs);
    gameUs = machine.MonotonicMicros() - start;
    endedAfterResume = resumed.load();
    return 0;
  });
  player.join();
  EXPECT_EQ(pausedGameUs, 0) << "the game's clock stood still";
  EXPECT_TRUE(endedAfterResume);
  EXPECT_GE(gameUs, kWaitMs * 1000);
  EXPECT_LT(gameUs, 4 * kWaitMs * 1000);
}

// A pause asked for while the game computes holds it at its next blocking call, whichever it is.
TEST(PausedDesktop, TheGameHoldsAtItsNextBlockingCall) {
  SdlMachine machine(SdlOptions{.window = false, .audio = false});
  std::atomic<int> passed{0};
  bool heldEveryTime = true;
  std::thread player([&] {
    for (int call = 1; call <= 3; ++call) {
      while (!machine.GamePaused()) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      heldEveryTime &= passed.load() == call - 1;
      machine.Resume();
      while (passed.load() < call) std::this_thread::yield();
    }
  });
  machine.Run([&] {
    machine.RequestPause();
    machine.KeyWaiting();
    ++passed;
    machine.RequestPause();
    machine.WaitRetrace();
    ++passed;
    machine.RequestPause();
    machine.Wait(0);
    ++passed;
    return 0;
  });
  player.join();
  EXPECT_TRUE(heldEveryTime);
  EXPECT_EQ(passed.load(), 3);
}

void SendKey(SDL_Keycode key, SDL_Scancode scancode, const char* text, bool repeat = false) {
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.state = SDL_PRESSED;
  down.key.repeat = repeat ? 1 : 0;
  down.key.keysym.sym = key;
  down.key.keysym.scancode = scancode;
  SDL_PushEvent(&down);
  if (text != nullptr) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", text);
    SDL_PushEvent(&typed);
  }
}

void SendKeyUp(SDL_Keycode key, SDL_Scancode scancode) {
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.state = SDL_RELEASED;
  up.key.keysym.sym = key;
  up.key.keysym.scancode = scancode;
  SDL_PushEvent(&up);
}

// The Pause key holds the game at its read; in the pause Shift and F12 keep it, the next key
// ends it and is swallowed with its text and its repeats, and the key after that reaches the game.
TEST(PausedDesktop, TheKeyThatResumesNeverReachesTheGame) {
  DummyVideo display;
  TempCwd cwd;  // F12 saves its picture here
  SdlMachine machine(SdlOptions{.window = true, .audio = false});
  ASSERT_TRUE(machine.DisplayPresent());
  Console console(machine);
  Surface surface([&] { console.ShowBlankScreen(); });
  machine.Attach(surface, console);
  console.SetTextMode();
  std::thread player([&] {
    while (!machine.GamePaused()) std::this_thread::yield();
    SendKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, nullptr);
    SendKey(SDLK_F12, SDL_SCANCODE_F12, nullptr);
    SendKey(SDLK_x, SDL_SCANCODE_X, "x");
    SendKey(SDLK_x, SDL_SCANCODE_X, "x", true);
    SendKeyUp(SDLK_x, SDL_SCANCODE_X);
    SendKeyUp(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
    SendKey(SDLK_y, SDL_SCANCODE_Y, "y");
  });
  std::vector<int> codes;
  machine.Run([&] {
    SendKey(SDLK_PAUSE, SDL_SCANCODE_PAUSE, nullptr);
    codes.push_back(machine.ReadKeyCode());
    return 0;
  });
  player.join();
  EXPECT_EQ(codes, std::vector<int>{'y'});
  EXPECT_TRUE(std::filesystem::exists("zorbik-0001.png")) << "F12 worked in the pause";
}

}  // namespace
}  // namespace zorbik

// The desktop machine: the speaker's square wave and its timing, the screenshot numbering,
// running a game to its end, and the window's picture on SDL's invisible display.
#include "desktop/sdl_machine.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "desktop/screenshot.h"
#include "dummy_video.h"
#include "pc/console.h"
#include "pc/surface.h"
#include "temp_cwd.h"

namespace zorbik {
namespace {

constexpr int kRate = SquareWaveSynth::kSampleRate;
constexpr int kBuffer = 480;  // 10 ms
constexpr int64_t kBufferUs = 10'000;

// Plays the synth as a device would: one buffer per callback, at the given callback times.
std::vector<int16_t> Play(SquareWaveSynth& synth, const std::vector<int64_t>& callbackUs) {
  std::vector<int16_t> out;
  std::vector<int16_t> buffer(kBuffer);
  for (const int64_t t : callbackUs) {
    synth.Fill(buffer.data(), kBuffer, t);
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  return out;
}

std::vector<int64_t> SteadyCallbacks(int64_t firstUs, int count, int64_t jitterUs = 0) {
  std::vector<int64_t> times;
  for (int i = 0; i < count; ++i) {
    // Every other callback comes late by the jitter, as a busy audio thread makes it.
    times.push_back(firstUs + i * kBufferUs + (i % 2 == 1 ? jitterUs : 0));
  }
  return times;
}

struct Sound {
  int first = -1, last = -1;  // sounding samples
  int signChanges = 0;
};

Sound Sounding(const std::vector<int16_t>& samples) {
  Sound r;
  for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
    if (samples[static_cast<std::size_t>(i)] == 0) continue;
    if (r.first < 0) r.first = i;
    if (r.last >= 0 && (samples[static_cast<std::size_t>(i)] > 0) !=
                           (samples[static_cast<std::size_t>(r.last)] > 0)) {
      ++r.signChanges;
    }
    r.last = i;
  }
  return r;
}

// A tone's length in samples is the time between its start and stop on the game clock, however
// the callbacks fall: here a 25 ms tone that starts and ends in the middle of buffers.
TEST(SquareWaveSynthTest, ToneLastsItsGameTimeToTheSample) {
  for (const int64_t jitter : {int64_t{0}, int64_t{3000}}) {
    SCOPED_TRACE(jitter);
    SquareWaveSynth synth;
    synth.SetTone(103'000, 500);
    synth.SetTone(128'000, 0);
    const Sound r = Sounding(Play(synth, SteadyCallbacks(0, 30, jitter)));
    ASSERT_GE(r.first, 0);
    const int length = r.last - r.first + 1;
    // 25 ms at 48 kHz; late callbacks move the timeline by a tenth of their lateness at most.
    EXPECT_NEAR(length, 1200, jitter == 0 ? 1 : 20);
    // 500 Hz: a sign change every 48 samples.
    EXPECT_NEAR(r.signChanges, 25, 1);
  }
}

// The change sounds one fixed latency after its game time.
TEST(SquareWaveSynthTest, ChangesSoundOneLatencyLater) {
  SquareWaveSynth synth;
  synth.SetTone(103'000, 1000);
  const std::vector<int64_t> callbacks = SteadyCallbacks(0, 20);
  const Sound r = Sounding(Play(synth, callbacks));
  ASSERT_GE(r.first, 0);
  // Sample i of the output plays game time callbacks[0] - latency + i / rate.
  const double startUs =
      static_cast<double>(callbacks[0] - SquareWaveSynth::kLatencyUs) + r.first * 1e6 / kRate;
  EXPECT_NEAR(startUs, 103'000.0, 1e6 / kRate);
}

TEST(SquareWaveSynthTest, FrequencyChangeWithoutStopAndSilenceAfterStop) {
  SquareWaveSynth synth;
  synth.SetTone(30'000, 200);
  synth.SetTone(130'000, 400);  // straight on, no gap
  synth.SetTone(230'000, 0);
  const std::vector<int16_t> out = Play(synth, SteadyCallbacks(20'000, 40));
  const auto changesIn = [&](double fromUs, double toUs) {
    // Output sample i plays game time i / rate since the first callback's time less latency.
    const double base = 20'000.0 - SquareWaveSynth::kLatencyUs;
    const int a = static_cast<int>((fromUs - base) * kRate / 1e6);
    const int b = static_cast<int>((toUs - base) * kRate / 1e6);
    int changes = 0;
    for (int i = a + 1; i < b; ++i) {
      const int16_t p = out[static_cast<std::size_t>(i - 1)], q = out[static_cast<std::size_t>(i)];
      if (p != 0 && q != 0 && (p > 0) != (q > 0)) ++changes;
    }
    return changes;
  };
  EXPECT_NEAR(changesIn(30'000, 130'000), 40, 1);   // 200 Hz for 100 ms
  EXPECT_NEAR(changesIn(130'000, 230'000), 80, 1);  // 400 Hz for 100 ms
  const Sound r = Sounding(out);
  const double lastUs = 20'000.0 - SquareWaveSynth::kLatencyUs + r.last * 1e6 / kRate;
  EXPECT_NEAR(lastUs, 230'000.0, 2e6 / kRate);
}

// A change that arrives after its buffer was already played sounds at once, not never.
TEST(SquareWaveSynthTest, LateChangeStillSounds) {
  SquareWaveSynth synth;
  std::vector<int16_t> buffer(kBuffer);
  synth.Fill(buffer.data(), kBuffer, 50'000);
  synth.SetTone(20'000, 300);  // older than the buffer just played
  synth.Fill(buffer.data(), kBuffer, 60'000);
  EXPECT_NE(buffer.front(), 0);
  EXPECT_NE(buffer.back(), 0);
}

// The failure tone sounds for its length over silence and over the game's own tone, which then
// sounds on.
TEST(SquareWaveSynthTest, AnAlertSoundsOverTheGamesToneAndLeavesIt) {
  for (const int gameHz : {0, 400}) {
    SCOPED_TRACE(gameHz);
    SquareWaveSynth synth;
    if (gameHz > 0) synth.SetTone(30'000, gameHz);
    synth.Alert(130'000, 150'000, 200);
    const std::vector<int16_t> out = Play(synth, SteadyCallbacks(20'000, 60));
    const double base = 20'000.0 - SquareWaveSynth::kLatencyUs;
    const auto changesIn = [&](double fromUs, double toUs) {
      const int a = static_cast<int>((fromUs - base) * kRate / 1e6);
      const int b = static_cast<int>((toUs - base) * kRate / 1e6);
      int changes = 0;
      for (int i = a + 1; i < b; ++i) {
        const int16_t p = out[static_cast<std::size_t>(i - 1)],
                      q = out[static_cast<std::size_t>(i)];
        if (p != 0 && q != 0 && (p > 0) != (q > 0)) ++changes;
      }
      return changes;
    };
    EXPECT_NEAR(changesIn(130'000, 280'000), 60, 1);  // 200 Hz for 150 ms
    EXPECT_NEAR(changesIn(290'000, 390'000), gameHz / 5, 1) << "the game's tone after it";
  }
}

TEST(ScreenshotNameTest, NumbersOnFromTheHighest) {
  TempCwd cwd;
  EXPECT_EQ(NextScreenshotName(cwd.Dir()), "zorbik-0001.png");
  for (const char* name : {"zorbik-0003.png", "zorbik-0010.png", "zorbik-0099.txt",
                           "zorbik-abcd.png", "other-0500.png", "zorbik-0200.png.bak"}) {
    std::ofstream(cwd.Dir() / name) << "x";
  }
  EXPECT_EQ(NextScreenshotName(cwd.Dir()), "zorbik-0011.png");
  std::ofstream(cwd.Dir() / "zorbik-9999.png") << "x";
  EXPECT_EQ(NextScreenshotName(cwd.Dir()), "zorbik-10000.png");
}

// F12 where no picture can go says why on stderr, and leaves nothing behind; a folder removed
// under the game is one of those places, not the end of the program.
TEST(ScreenshotTest, AFolderThatTakesNoPictureSaysWhy) {
  const auto frame = std::make_unique<Frame>();
  {
    TempCwd cwd;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveScreenshot(cwd.Dir() / "gone", *frame, true, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zorbik: the screenshot could not be saved: the folder is gone\n");
  }
  {
    TempCwd cwd;
    std::filesystem::remove_all(cwd.Dir());  // the current folder, removed under the game
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveScreenshot({}, *frame, true, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zorbik: the screenshot could not be saved: the folder is gone\n");
  }
}

TEST(SdlMachineTest, RunGivesTheGameResultOrTheExitCode) {
  SdlMachine machine(SdlOptions{.window = false, .audio = false});
  EXPECT_EQ(machine.Run([] { return 3; }), 3);
  EXPECT_EQ(machine.Run([]() -> int { throw ProgramExit{5}; }), 5);
  EXPECT_THROW(machine.Run([]() -> int { throw std::runtime_error("fault"); }), std::runtime_error);
}

TEST(SdlMachineTest, WaitsRunOnTheGameThread) {
  SdlMachine machine(SdlOptions{.window = false, .audio = false});
  const int result = machine.Run([&] {
    const int64_t start = machine.MonotonicMicros();
    machine.Wait(5);
    machine.WaitRetrace();
    machine.Wait(0);
    machine.Wait(-3);
    return static_cast<int>((machine.MonotonicMicros() - start) / 1000);
  });
  // At least the 5 ms asked for; how much longer is the benchmarks' business.
  EXPECT_GE(result, 5);
}

// A loop of looks and waits of 0 ms (a game at speed 0) is held to one look a millisecond, as a
// loop of looks alone is: the headless machine charges the same.
TEST(SdlMachineTest, LooksBetweenWaitsOfNothingAreHeldToOneAMillisecond) {
  SdlMachine machine(SdlOptions{.window = false, .audio = false});
  const int result = machine.Run([&] {
    const int64_t start = machine.MonotonicMicros();
    for (int i = 0; i < 100; ++i) {
      if (machine.KeyWaiting()) return -1;
      machine.Wait(0);
    }
    return static_cast<int>((machine.MonotonicMicros() - start) / 1000);
  });
  EXPECT_GE(result, 99);
}

void DrawPlayfieldLike(Surface& s) {
  s.OpenGraphics(kGraphicsDriver, 1);
  s.SetFill(Solid, 1);
  s.FillBar(0, 0, Surface::MaxX, Surface::MaxY);
  s.SetFill(Solid, 4);
  s.FillBar(40, 30, 600, 321);
  // Stripes, so that every row differs from the next and a badly smoothed row would show.
  for (int y = 0; y <= Surface::MaxY; y += 2) {
    s.SetColour(y / 2 % 16);
    s.DrawLine(0, y, Surface::MaxX, y);
  }
}

// A move of the game: a few rows change, one of them on the frame's edge.
void DrawMove(Surface& s) {
  s.SetColour(11);
  s.DrawLine(100, 29, 100, 140);
  s.DrawLine(60, 140, 500, 140);
  s.PlotPixel(320, 321, 15);
}

// What the window shows after presenting the picture whole, or after presenting the picture
// before the move and then the move.
std::vector<uint32_t> Shown(int width, int height, bool afterEarlierPicture,
                            Presenter presenter = Presenter::Surface) {
  SdlMachine machine(SdlOptions{.window = true,
                                .audio = false,
                                .windowWidth = width,
                                .windowHeight = height,
                                .presenter = presenter});
  EXPECT_TRUE(machine.DisplayPresent());
  Console console(machine);
  Surface surface([&] { console.ShowBlankScreen(); });
  machine.Attach(surface, console);
  DrawPlayfieldLike(surface);
  if (afterEarlierPicture) {
    machine.Wait(0);
    machine.PresentNow();
  }
  DrawMove(surface);
  machine.Wait(0);
  machine.PresentNow();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  EXPECT_TRUE(machine.ReadWindowPixels(pixels, w, h));
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  return pixels;
}

std::size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    differ += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
  }
  return differ;
}

const std::vector<std::pair<int, int>> kWindowSizes = {{1280, 960},  {1000, 750},  {800, 600},
                                                       {1200, 1000}, {1920, 1080}, {321, 241}};

// A frame of play redraws only the tiles it changed; the window must come out exactly as if the
// whole picture had been drawn, at window sizes whose smooth pass maps rows differently.
TEST(SdlMachineDisplayTest, ChangedTilesComeOutAsTheWholePicture) {
  DummyVideo dummy;
  for (const auto& [width, height] : kWindowSizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    EXPECT_EQ(Differences(Shown(width, height, false), Shown(width, height, true)), 0u);
  }
}

// With a GPU an SDL renderer scales the canvas texture (here SDL's software renderer stands in
// for it): the same picture as the window surface gets from our scaler, and after a move too.
TEST(SdlMachineDisplayTest, RendererShowsTheSamePictureAsTheWindowSurface) {
  DummyVideo dummy;
  for (const auto& [width, height] : kWindowSizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    EXPECT_EQ(Differences(Shown(width, height, true, Presenter::Renderer),
                          Shown(width, height, false, Presenter::Surface)),
              0u);
  }
}

Frame BlinkingTextFrame() {
  Frame f;
  f.graphics = false;
  for (std::size_t cell = 0; cell < f.cells.size() / 2; ++cell) {
    f.cells[cell * 2] = static_cast<uint8_t>('A' + cell % 26);
    // Row 5 blinks (yellow on red), the rest is white on blue.
    f.cells[cell * 2 + 1] = cell / kColumns == 5 ? 0xCE : 0x1F;
  }
  f.cursorColumn = 30;
  f.cursorRow = 12;
  f.cursorVisible = true;
  return f;
}

std::vector<uint32_t> WindowPixels(SdlWindow& window) {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  EXPECT_TRUE(window.ReadPixels(pixels, w, h));
  return pixels;
}

// Each turn of the blink and the cursor redraws only its own cells; the window then shows the
// whole picture of the new phase.
TEST(SdlMachineDisplayTest, BlinkAndCursorTurnsShowTheWholePictureOfTheirPhase) {
  DummyVideo dummy;
  const Frame frame = BlinkingTextFrame();
  SdlWindow turning;
  ASSERT_TRUE(turning.Open(WindowOptions{.width = 1000, .height = 750}));
  turning.Present(frame, std::nullopt, true, true);
  const std::vector<uint32_t> first = WindowPixels(turning);
  for (const auto& [blink, cursor] : {std::pair{false, true}, std::pair{false, false},
                                      std::pair{true, false}, std::pair{true, true}}) {
    SCOPED_TRACE(std::to_string(blink) + std::to_string(cursor));
    turning.Present(frame, std::nullopt, blink, cursor);
    SdlWindow fresh;
    ASSERT_TRUE(fresh.Open(WindowOptions{.width = 1000, .height = 750}));
    fresh.Present(frame, std::nullopt, blink, cursor);
    const std::vector<uint32_t> want = WindowPixels(fresh);
    EXPECT_EQ(Differences(WindowPixels(turning), want), 0u);
    // And the turn did change the picture, except back at the first phase.
    EXPECT_EQ(Differences(first, want) == 0, blink && cursor);
  }
  // A letter typed and the cursor moved on: that cell and both cursor cells drawn again.
  Frame typed = frame;
  typed.cells[(11 * kColumns + 29) * 2] = '#';
  typed.cursorColumn = 31;
  turning.Present(typed, std::nullopt, true, true);
  SdlWindow fresh;
  ASSERT_TRUE(fresh.Open(WindowOptions{.width = 1000, .height = 750}));
  fresh.Present(typed, std::nullopt, true, true);
  EXPECT_EQ(Differences(WindowPixels(turning), WindowPixels(fresh)), 0u);
}

// A new window size brings a new window surface: the next present draws the whole picture at
// the new size, even with nothing changed in the frame.
TEST(SdlMachineDisplayTest, ResizedWindowShowsTheWholePictureAtItsNewSize) {
  DummyVideo dummy;
  const Frame frame = BlinkingTextFrame();
  SdlWindow window;
  ASSERT_TRUE(window.Open(WindowOptions{.width = 800, .height = 600}));
  window.Present(frame, std::nullopt, true, true);
  for (const auto& [w, h] : {std::pair{1280, 960}, std::pair{1920, 1080}, std::pair{800, 600}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    SDL_SetWindowSize(window.Handle(), w, h);
    window.Present(frame, std::nullopt, true, true);
    SdlWindow fresh;
    ASSERT_TRUE(fresh.Open(WindowOptions{.width = w, .height = h}));
    fresh.Present(frame, std::nullopt, true, true);
    const std::vector<uint32_t> got = WindowPixels(window), want = WindowPixels(fresh);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(w) * h);
    EXPECT_EQ(Differences(got, want), 0u);
  }
}

// A quit that arrives while SDL's event queue is full is refused by the queue; the program must
// end all the same, and at once.
TEST(SdlMachineQuitTest, AQuitSentIntoAFullEventQueueStillEndsTheProgram) {
  DummyVideo dummy;
  for (const bool closeWindow : {false, true}) {
    SCOPED_TRACE(closeWindow ? "the window's close button" : "a quit");
    SdlMachine machine(
        SdlOptions{.window = true, .audio = false, .windowWidth = 320, .windowHeight = 240});
    ASSERT_TRUE(machine.DisplayPresent());
    SDL_Event flood{};
    flood.type = SDL_USEREVENT + 100;
    for (int queued = 0; SDL_PushEvent(&flood) > 0; ++queued) ASSERT_LT(queued, 10'000'000);
    SDL_Event quit{};
    if (closeWindow) {
      quit.type = SDL_WINDOWEVENT;
      quit.window.event = SDL_WINDOWEVENT_CLOSE;
    } else {
      quit.type = SDL_QUIT;
    }
    EXPECT_LT(SDL_PushEvent(&quit), 0) << "the full queue refuses it";
    int waits = 0;
    const int result = machine.Run([&] {
      // A game that runs on waits for keys for ever; three seconds of waits stand for that.
      for (; waits < 300; ++waits) machine.Wait(10);
      return 7;
    });
    EXPECT_EQ(result, 0) << "the quit ended the game";
    EXPECT_EQ(waits, 0) << "at its first blocking call";
  }
}

}  // namespace
}  // namespace zorbik

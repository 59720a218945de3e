// Replays: the records and their run-length coding, the file and its faults, the recorder on a
// whole program run, playing back and catching a game that goes another way, the folder that
// keeps the table's games, and the score screen's keys that show them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flow/flow.h"
#include "flow/recorded_game.h"
#include "game.h"
#include "headless/headless_machine.h"
#include "replay/format.h"
#include "replay/player.h"
#include "replay/recorder.h"
#include "replay/run.h"
#include "replay/shelf.h"
#include "scores/scores.h"
#include "screens/text_screens.h"
#include "temp_cwd.h"

namespace zorbik {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<Answer> ReadAll(const std::string& records) {
  AnswerReader reader(records);
  std::vector<Answer> out;
  Answer a;
  while (reader.Next(a)) out.push_back(a);
  EXPECT_FALSE(reader.Damaged());
  return out;
}

std::string WriteAll(const std::vector<Answer>& answers) {
  AnswerWriter writer;
  for (const Answer& a : answers) writer.Add(a);
  return writer.Finish();
}

Answer Look(bool waiting) {
  return {AnswerKind::KeyWaiting, waiting ? 1 : 0, 0};
}
Answer Time(int64_t hundredths) {
  return {AnswerKind::ReadTime, hundredths, 0};
}

// --- Records ------------------------------------------------------------------------------------

struct RecordCase {
  const char* what;
  std::vector<Answer> answers;
};

class Records : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Records, ReadBackAsWritten) {
  const std::vector<Answer>& answers = GetParam().answers;
  EXPECT_EQ(ReadAll(WriteAll(answers)), answers);
}

std::vector<Answer> SteadyBeat(int steps, int jitterEvery) {
  std::vector<Answer> out;
  int64_t t = 8'639'000;  // a little before midnight, so the clock runs round it
  for (int i = 0; i < steps; ++i) {
    t = (t + (jitterEvery > 0 && i % jitterEvery == 0 ? 2 : 1)) % 8'640'000;
    out.push_back(Time(t));
    out.push_back(Look(false));
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Records,
    ::testing::Values(
        RecordCase{"nothing", {}},
        RecordCase{"one of each",
                   {Look(true),
                    {AnswerKind::ReadKeyCode, 72, 1200},
                    Time(5'000'000),
                    {AnswerKind::ReadDate, 19910614, 5},
                    {AnswerKind::MonotonicMicros, 123456, 0},
                    {AnswerKind::Checkpoint, 0xDEADBEEF, 7}}},
        RecordCase{"a run of one", std::vector<Answer>(1000, Look(false))},
        RecordCase{"a pair run broken half way",
                   {Time(1), Look(false), Time(2), Look(false), Time(3), Look(true), Time(4)}},
        RecordCase{"a pair that repeats once and a half",
                   {Time(1), Look(false), Time(2), Look(false), Time(3)}},
        RecordCase{"a run of one inside pairs",
                   {Time(1), Look(false), Look(false), Look(false), Time(2), Look(false)}},
        RecordCase{"the clock round midnight", SteadyBeat(3000, 0)},
        RecordCase{"a beat with jitter", SteadyBeat(5000, 97)},
        RecordCase{"the clock going back and far",
                   {Time(100),
                    Time(50),
                    Time(8'000'000),
                    Time(0),
                    {AnswerKind::MonotonicMicros, 1'000'000'000'000, 0},
                    {AnswerKind::MonotonicMicros, 5, 0}}}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(Records, ASteadyBeatCostsNextToNothing) {
  // Ten minutes of steps at 10 ms: the time a hundredth on, no key.
  const std::string records = WriteAll(SteadyBeat(60'000, 0));
  EXPECT_LT(records.size(), 32u);
}

TEST(Records, DamagedRecordsAreRefused) {
  for (const std::string& bad :
       {std::string("\x08\x05"), std::string("\x03\xFF\xFF\xFF"), std::string("\x01\x09\x02"),
        std::string("\x7F"), std::string("\x05\x99\x01\x09"),
        // a timer 2^43 us on: past what the timer chip can multiply
        std::string("\x06\x80\x80\x80\x80\x80\x80\x04")}) {
    AnswerReader reader(bad);
    Answer a;
    while (reader.Next(a)) {
    }
    EXPECT_TRUE(reader.Damaged()) << "bytes of length " << bad.size();
  }
}

// --- Files --------------------------------------------------------------------------------------

const fs::path kGoldenDir = ZORBIK_REPLAYS_DIR;

Recording Golden(const std::string& name) {
  ReplayFault fault;
  const auto r = DecodeReplay(FileBytes(kGoldenDir / (name + ".zrp")), fault);
  EXPECT_TRUE(r) << fault.reason;
  return r ? *r : Recording{};
}

TEST(ReplayFile, EncodesAndDecodesToTheSame) {
  const Recording r = Golden("levels-1");
  ReplayFault fault;
  const auto back = DecodeReplay(EncodeReplay(r), fault);
  ASSERT_TRUE(back) << fault.reason;
  EXPECT_EQ(back->header.summary.name, "ADA");
  EXPECT_EQ(back->header.answers, r.header.answers);
  EXPECT_EQ(back->startState, r.startState);
  EXPECT_EQ(back->records, r.records);
}

TEST(ReplayFile, EveryTruncationIsRefusedWithAReason) {
  const std::string bytes = FileBytes(kGoldenDir / "double-1.zrp");
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ReplayFault fault;
    EXPECT_FALSE(DecodeReplay(std::string_view(bytes).substr(0, n), fault)) << n;
    EXPECT_FALSE(fault.reason.empty());
  }
}

TEST(ReplayFile, AFlippedByteIsRefusedOrChangesNothing) {
  // The header has its CRC, the body zlib's own check; a flip in bits the inflater never looks at
  // (the padding after the last block) reads back the very same game.
  const std::string bytes = FileBytes(kGoldenDir / "gameover-1.zrp");
  const Recording original = Golden("gameover-1");
  int refused = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string bad = bytes;
    bad[i] = static_cast<char>(bad[i] ^ 0x10);
    ReplayFault fault;
    const auto r = DecodeReplay(bad, fault);
    if (!r) {
      ++refused;
      continue;
    }
    EXPECT_EQ(r->records, original.records) << "byte " << i;
    EXPECT_EQ(r->startState, original.startState) << "byte " << i;
  }
  EXPECT_GT(refused, static_cast<int>(bytes.size()) * 9 / 10);
}

struct FaultCase {
  std::string bytes;
  std::string reason;
};

TEST(ReplayFile, FaultsSayWhatIsWrong) {
  const std::string good = FileBytes(kGoldenDir / "gameover-2.zrp");
  std::string newer = good;
  newer[8] = 9;  // the format's number
  std::string header = good;
  header[14] ^= 1;
  const std::vector<FaultCase> cases = {
      {"", "not a replay"},
      {"CAL\r\n 8.6400000000E+03\r\n4\r\n", "not a replay"},
      {good.substr(0, 11), "truncated in its header"},
      {good.substr(0, good.size() - 1), "truncated"},
      {good + "x", "damaged: bytes after its end"},
      {newer, "made by a newer game: format unknown"},
      {header, "damaged header"},
  };
  for (const FaultCase& c : cases) {
    ReplayFault fault;
    EXPECT_FALSE(DecodeReplay(c.bytes, fault));
    EXPECT_EQ(fault.reason, c.reason);
  }
}

// --- Playing back -------------------------------------------------------------------------------

TEST(PlayBack, EveryGoldenReplayVerifiesToItsRecordedResult) {
  int files = 0;
  for (const auto& item : fs::directory_iterator(kGoldenDir)) {
    if (item.path().extension() != ".zrp") continue;
    ++files;
    ReplayFault fault;
    const auto r = DecodeReplay(FileBytes(item.path()), fault);
    ASSERT_TRUE(r) << item.path() << ": " << fault.reason;
    const ReplayOutcome o = RunReplay(*r, nullptr);
    EXPECT_EQ(o.result, ReplayOutcome::Result::Verified) << item.path() << ": " << o.where;
    EXPECT_EQ(o.score, r->header.summary.score);
    EXPECT_EQ(o.level, r->header.summary.level);
    EXPECT_GT(r->header.checkpoints, 0u);
  }
  EXPECT_GE(files, 5);
}

// What the golden replays are there for: each reaches its part of the game.
TEST(PlayBack, TheGoldenReplaysReachWhatTheyAreFor) {
  const auto play = [](const std::string& name) { return RunReplay(Golden(name), nullptr); };
  // Levels 1 and 2 ended, and the bonus round that follows level 2.
  EXPECT_GE(play("levels-1").level, 3);
  // Two meanies from the start: every capture counts double.
  EXPECT_EQ(Golden("double-1").header.summary.gameType, 3);
  EXPECT_GT(play("double-1").score, 0);
  // Every life lost: the game is over.
  EXPECT_LT(play("gameover-1").lives, 0);
  // The games the menu's Y and R begin, and the demonstration.
  EXPECT_EQ(Golden("gameover-2").header.opening, static_cast<uint8_t>(GameOpening::SameOptions));
  EXPECT_EQ(Golden("gameover-3").header.opening, static_cast<uint8_t>(GameOpening::ChangedOptions));
  EXPECT_EQ(Golden("demonstration-1").header.opening,
            static_cast<uint8_t>(GameOpening::Demonstration));
  EXPECT_EQ(play("demonstration-1").result, ReplayOutcome::Result::Verified);
}

// The recording with one answer changed, written afresh so that its checks still hold.
Recording WithAnswer(const Recording& r, std::size_t index, const Answer& replacement) {
  std::vector<Answer> answers = ReadAll(r.records);
  Recording changed = r;
  answers.at(index) = replacement;
  changed.records = WriteAll(answers);
  return changed;
}

std::size_t FirstDirectionKeyInPlay(const Recording& r) {
  const std::vector<Answer> answers = ReadAll(r.records);
  bool checksumSeen = false;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    checksumSeen = checksumSeen || answers[i].kind == AnswerKind::Checkpoint;
    if (checksumSeen && answers[i].kind == AnswerKind::ReadKeyCode &&
        (answers[i].value == 'M' || answers[i].value == 'K')) {
      return i;
    }
  }
  ADD_FAILURE() << "no direction key after the first checksum";
  return 0;
}

TEST(PlayBack, AnotherKeyMakesTheGameGoAnotherWayAndSaysWhere) {
  const Recording r = Golden("double-1");
  const std::size_t i = FirstDirectionKeyInPlay(r);
  const Answer key = ReadAll(r.records)[i];
  const Answer other{AnswerKind::ReadKeyCode, key.value == 'M' ? 'K' : 'M', key.extra};
  const ReplayOutcome o = RunReplay(WithAnswer(r, i, other), nullptr);
  EXPECT_EQ(o.result, ReplayOutcome::Result::Diverged);
  EXPECT_NE(o.where.find("of play, answer"), std::string::npos) << o.where;
}

TEST(PlayBack, AnotherChecksumIsCaughtAtThatChecksum) {
  const Recording r = Golden("levels-1");
  const std::vector<Answer> answers = ReadAll(r.records);
  std::size_t i = 0;
  while (answers[i].kind != AnswerKind::Checkpoint) ++i;
  Answer wrong = answers[i];
  wrong.value ^= 1;
  const ReplayOutcome o = RunReplay(WithAnswer(r, i, wrong), nullptr);
  EXPECT_EQ(o.result, ReplayOutcome::Result::Diverged);
  EXPECT_NE(o.where.find("checksum 1 of"), std::string::npos) << o.where;
}

TEST(PlayBack, ARecordingCutShortOfItsEndIsCaught) {
  Recording r = Golden("gameover-2");
  std::vector<Answer> answers = ReadAll(r.records);
  answers.resize(answers.size() / 2);
  r.records = WriteAll(answers);
  const ReplayOutcome o = RunReplay(r, nullptr);
  EXPECT_EQ(o.result, ReplayOutcome::Result::Diverged);
  EXPECT_NE(o.where.find("past its recording's end"), std::string::npos) << o.where;
}

TEST(PlayBack, AStartStateThatCouldNeverBeIsRefused) {
  Recording r = Golden("levels-1");
  r.startState[4] = 9;  // its version
  EXPECT_EQ(RunReplay(r, nullptr).result, ReplayOutcome::Result::Diverged);
  r = Golden("levels-1");
  r.startState.resize(r.startState.size() - 1);
  EXPECT_EQ(RunReplay(r, nullptr).result, ReplayOutcome::Result::Diverged);
}

// --- Recording a whole run ----------------------------------------------------------------------

// A run on the headless machine: the title's Space, a sign-in, a few moves, then Esc and the
// menu's key (N ends the run; with quitAtMs the window is closed in the middle of play instead).
struct RecordedRun {
  std::vector<Recording> games;
  double score = 0;
  int16_t level = 0;
  std::vector<ToneRecord> tones;  // as the speaker played them, the whole run
};

RecordedRun RecordRun(int64_t quitAtMs = -1) {
  HeadlessMachine machine;
  machine.SetTimeOfDay({10, 20, 30, 40});
  Recorder recorder(machine);
  RecordedRun run;
  recorder.OnGameEnded([&](const Recording& r) { run.games.push_back(r); });
  Console console(recorder);
  Surface surface([&] { console.ShowBlankScreen(); });
  machine.Attach(surface, console);
  Game game(surface, console, recorder);
  machine.TypeText(" ZED\r7\rY\r1\r");
  // Calibration takes a few seconds of virtual time; the moves come after it.
  for (int64_t at = 20'000; at < 26'000; at += 900) machine.KeyAt(at, "K8M2"[at / 900 % 4]);
  if (quitAtMs >= 0) {
    machine.QuitAt(quitAtMs);
  } else {
    machine.KeyAt(27'000, 27);
    machine.KeyAt(30'000, 'N');
  }
  try {
    RunProgram(game);
  } catch (const ProgramExit&) {
  }
  run.score = game.Score;
  run.level = game.Level;
  run.tones = machine.Tones();
  return run;
}

TEST(Recorder, KeepsTheGameFromTheSignInToTheMenuAndItVerifies) {
  TempCwd cwd;
  const RecordedRun run = RecordRun();
  ASSERT_EQ(run.games.size(), 1u);
  const Recording& r = run.games[0];
  EXPECT_EQ(r.header.summary.name, "ZED");
  EXPECT_EQ(r.header.summary.speed, 7);
  EXPECT_EQ(r.header.ending, ReplayEnding::Menu);
  EXPECT_EQ(r.header.opening, static_cast<uint8_t>(GameOpening::SignIn));
  // The title's Space came before the recording; the sign-in's keys are the first read in it.
  const std::vector<Answer> answers = ReadAll(r.records);
  auto firstKey = std::find_if(answers.begin(), answers.end(),
                               [](const Answer& a) { return a.kind == AnswerKind::ReadKeyCode; });
  ASSERT_NE(firstKey, answers.end());
  EXPECT_EQ(firstKey->value, 'Z');
  ReplayFault fault;
  const auto back = DecodeReplay(EncodeReplay(r), fault);
  ASSERT_TRUE(back) << fault.reason;
  const ReplayOutcome o = RunReplay(*back, nullptr);
  EXPECT_EQ(o.result, ReplayOutcome::Result::Verified) << o.where;
  EXPECT_EQ(o.score, run.score);
  EXPECT_EQ(o.name, "ZED");
}

TEST(Recorder, PassesOnWhatTheGameTellsItsMachine) {
  HeadlessMachine machine;
  Recorder recorder(machine);
  recorder.SetAcceptKey(13);
  EXPECT_EQ(machine.AcceptKey(), 13);
  recorder.StartTone(440);
  EXPECT_EQ(machine.CurrentTone(), 440);
  recorder.Wait(25);
  EXPECT_EQ(machine.NowMs(), 25);
  Player player(Golden("levels-1"), &machine);
  player.SetAcceptKey(32);
  EXPECT_EQ(machine.AcceptKey(), 32);
}

TEST(Recorder, AGameCutShortByAClosedWindowIsKeptAndVerifies) {
  TempCwd cwd;
  // Closed in the sign-in, in the stopwatch, in play, in the middle of a wait or of a move: the
  // replay ends where the close came, with the same score and level, not a step later.
  for (int64_t quitAt = 1'000; quitAt < 27'000; quitAt += 1'337) {
    const RecordedRun run = RecordRun(quitAt);
    ASSERT_EQ(run.games.size(), 1u) << quitAt;
    EXPECT_EQ(run.games[0].header.ending, ReplayEnding::CutShort);
    const ReplayOutcome o = RunReplay(run.games[0], nullptr);
    EXPECT_EQ(o.result, ReplayOutcome::Result::Verified) << quitAt << ": " << o.where;
    EXPECT_EQ(o.score, run.score) << quitAt;
    EXPECT_EQ(o.level, run.level) << quitAt;
  }
}

// --- Watching -----------------------------------------------------------------------------------

TEST(Watching, AReplayShownSoundsTheGamesTonesAtTheirLengths) {
  TempCwd cwd;
  const RecordedRun run = RecordRun();
  ASSERT_EQ(run.games.size(), 1u);
  HeadlessMachine shown;
  const ReplayOutcome o = RunReplay(run.games[0], &shown);
  EXPECT_EQ(o.result, ReplayOutcome::Result::Verified) << o.where;
  const std::vector<ToneRecord>& replayed = shown.Tones();
  ASSERT_GT(replayed.size(), 20u);
  // The game's tones are a stretch of the run's (the title came before it, the menu after).
  const std::vector<ToneRecord>& all = run.tones;
  std::size_t at = 0;
  while (at < all.size() && all[at].hz != replayed[0].hz) ++at;
  for (; at + replayed.size() <= all.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < replayed.size() && same; ++i)
      same = all[at + i].hz == replayed[i].hz;
    if (same) break;
  }
  ASSERT_LE(at + replayed.size(), all.size()) << "the replay's tones are not the game's";
  for (std::size_t i = 0; i + 1 < replayed.size(); ++i) {
    const int64_t played = all[at + i].endMs - all[at + i].startMs;
    const int64_t again = replayed[i].endMs - replayed[i].startMs;
    EXPECT_NEAR(again, played, 2) << "tone " << i << " of " << replayed[i].hz << " Hz";
  }
}

TEST(Watching, EscEndsAReplayAndAnyOtherKeyDoublesItsPace) {
  const Recording r = Golden("levels-1");
  {
    HeadlessMachine shown;
    shown.KeyAt(3'000, 27);
    const ReplayOutcome o = RunReplay(r, &shown);
    EXPECT_EQ(o.result, ReplayOutcome::Result::Stopped);
    EXPECT_LT(shown.NowMs(), 3'200);
  }
  HeadlessMachine asPlayed, twice;
  twice.KeyAt(0, ' ');
  EXPECT_EQ(RunReplay(r, &asPlayed).result, ReplayOutcome::Result::Verified);
  EXPECT_EQ(RunReplay(r, &twice).result, ReplayOutcome::Result::Verified);
  EXPECT_NEAR(static_cast<double>(twice.NowMs()), asPlayed.NowMs() / 2.0, asPlayed.NowMs() * 0.05);
}

// --- Where replays live -------------------------------------------------------------------------

// A player who cuts one small corner off the field: left along the bottom lane, up a little, left
// again to the frame; then Esc and N.
class CornerCutter : public HeadlessMachine {
 public:
  const Game* game = nullptr;
  bool KeyWaiting() override {
    const Game& g = *game;
    if (TypedCodes() == 0 && g.surface.GraphicsShown() && !g.DemoMode) {
      if (g.Score > 0 && !left_) {
        Type({27, 'N'});
        left_ = true;
      } else if (g.PlayerX == 320 && g.PlayerY == 327 && g.StepX == 0 && g.StepY == 0) {
        Type({'K'}), step_ = 1;  // at the start, or zapped and put back there
      } else if (step_ == 0 && g.PlayerY == 327) {
        Type({'K'}), step_ = 1;
      } else if (step_ == 1 && g.PlayerX <= 100) {
        Type({'8'}), step_ = 2;
      } else if (step_ == 2 && g.PlayerY <= 250) {
        Type({'K'}), step_ = 3;
      }
    }
    return HeadlessMachine::KeyWaiting();
  }

 private:
  int step_ = 0;
  bool left_ = false;
};

TEST(Shelf, ARunLeftWithNSavesItsRowWithTheRowsGame) {
  TempCwd cwd;
  ReplayShelf shelf;
  CornerCutter machine;
  Recorder recorder(machine);
  recorder.SetKeeper(&shelf);
  RecordedRun run;
  recorder.OnGameEnded([&](const Recording& r) {
    run.games.push_back(r);
    shelf.GameEnded(r);
  });
  Console console(recorder);
  Surface surface([&] { console.ShowBlankScreen(); });
  machine.Attach(surface, console);
  Game game(surface, console, recorder);
  machine.game = &game;
  machine.TypeText(" ZED\r7\rN\r1\r");
  machine.SetTimeBudget(10 * 60 * 1000);
  EXPECT_THROW(RunProgram(game), ProgramExit);
  run.score = game.Score;
  ASSERT_GT(run.score, 0);
  ASSERT_EQ(run.games.size(), 1u);
  const auto index = shelf.ReadIndex();
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].row.name, "ZED");
  EXPECT_EQ(index[0].row.score, run.score);
  ReplayFault fault;
  const auto r = ReadReplayFile((fs::path(kReplayFolder) / index[0].file).string(), fault);
  ASSERT_TRUE(r) << fault.reason;
  EXPECT_EQ(RunReplay(*r, nullptr).score, run.score);
  // The score file holds the row, exactly as it always has.
  std::ifstream in(kScoreFile, std::ios::binary);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "ZED\r");
}

Recording GameOf(const std::string& name, double score) {
  Recording r = Golden("levels-1");
  r.header.summary.name = name;
  r.header.summary.score = score;
  r.header.summary.highScore = score;
  return r;
}

std::vector<TableRow> Rows(std::vector<TableRow> rows) {
  while (rows.size() < 7) rows.push_back({"NoName", 0, 0});
  return rows;
}

std::vector<std::string> ReplayFiles() {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(kReplayFolder)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Shelf, KeepsTheLastGameAndTheGameOfTheRunsRow) {
  TempCwd cwd;
  ReplayShelf shelf;
  shelf.GameEnded(GameOf("ANN", 300));
  shelf.GameEnded(GameOf("ANN", 100));  // a later, lesser game: the last one, not the row's
  EXPECT_TRUE(fs::exists(fs::path(kReplayFolder) / kLastGameFile));
  ReplayFault fault;
  EXPECT_EQ(
      ReadReplayFile(std::string(kReplayFolder) + "/" + kLastGameFile, fault)->header.summary.score,
      100);
  const auto rows = Rows({{"ANN", 300, 2}});
  shelf.TableSaving(rows);
  shelf.TableSaved(rows);
  const auto index = shelf.ReadIndex();
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].row, rows[0]);
  EXPECT_EQ(ReadReplayFile((fs::path(kReplayFolder) / index[0].file).string(), fault)
                ->header.summary.score,
            300);
  // Another run finds the row's game on disk alone.
  ReplayShelf later;
  EXPECT_TRUE(later.RowHasReplay(rows[0]));
  EXPECT_FALSE(later.RowHasReplay({"ANN", 300, 3}));
  EXPECT_FALSE(later.RowHasReplay(rows[1]));
  // A row's game that no longer reads (damaged, or of a format this build refuses) is not offered.
  {
    std::ofstream damaged(fs::path(kReplayFolder) / index[0].file,
                          std::ios::binary | std::ios::trunc);
    damaged << "ZORBIKRP but nothing a replay holds";
  }
  ReplayShelf afterDamage;
  EXPECT_FALSE(afterDamage.RowHasReplay(rows[0]));
  EXPECT_FALSE(afterDamage.ShowRowReplay(rows[0]));
}

TEST(Shelf, AGameWhoseRowLeavesTheTableIsRemoved) {
  TempCwd cwd;
  {
    ReplayShelf first;
    first.GameEnded(GameOf("ANN", 300));
    const auto rows = Rows({{"ANN", 300, 2}});
    first.TableSaving(rows);
    first.TableSaved(rows);
  }
  ASSERT_EQ(ReplayFiles().size(), 3u);  // the row's game, the index, the last game
  ReplayShelf reset;
  const auto rows = Rows({});
  reset.TableSaving(rows);
  reset.TableSaved(rows);
  EXPECT_EQ(ReplayFiles(), (std::vector<std::string>{"index", kLastGameFile}));
}

TEST(Shelf, AFaultBeforeTheScoreFileLeavesEveryRowItsOwnGame) {
  TempCwd cwd;
  const auto before = Rows({{"ANN", 300, 2}});
  {
    ReplayShelf first;
    first.GameEnded(GameOf("ANN", 300));
    first.TableSaving(before);
    first.TableSaved(before);
  }
  // The next run's save stops after its games are written: the score file still holds the old
  // rows, and both the old row and the new one find their games.
  const auto after = Rows({{"BOB", 500, 4}, {"ANN", 300, 2}});
  {
    ReplayShelf second;
    second.GameEnded(GameOf("BOB", 500));
    second.TableSaving(after);
  }
  ReplayShelf reader;
  EXPECT_TRUE(reader.RowHasReplay(before[0]));
  EXPECT_TRUE(reader.RowHasReplay(after[0]));
  ReplayFault fault;
  for (const auto& e : reader.ReadIndex()) {
    const auto r = ReadReplayFile((fs::path(kReplayFolder) / e.file).string(), fault);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header.summary.name, e.row.name);
  }
}

// --- The score screen ---------------------------------------------------------------------------

class KeepingMachine : public HeadlessMachine {
 public:
  std::vector<TableRow> shown;
  bool RowHasReplay(const TableRow& row) override { return row.name == "ANN"; }
  bool ShowRowReplay(const TableRow& row) override {
    shown.push_back(row);
    return true;
  }
};

struct ScoreScreenFixture {
  KeepingMachine machine;
  Console console{machine};
  Surface surface{[this] { console.SetTextMode(); }};
  Game game{surface, console, machine};
  ScoreScreenFixture() {
    machine.Attach(surface, console);
    game.HighScoreTable[0] = {"BOB", 500, 4};
    game.HighScoreTable[1] = {"ANN", 300, 2};
    for (std::size_t i = 2; i < 7; ++i) game.HighScoreTable[i] = {"NoName", 0, 0};
  }
};

TEST(ScoreScreen, ARowsNumberShowsItsGameAndTheTableComesBack) {
  TempCwd cwd;
  ScoreScreenFixture f;
  f.machine.Type({'1', '2', 'x'});  // row 1 has no game: its number goes back like any key
  f.machine.Type({'2'});
  ScoreScreen(f.game);
  // '1' left at once; '2' is still there for the caller.
  EXPECT_TRUE(f.machine.shown.empty());
  EXPECT_EQ(f.game.LastKey, '1');
  ScoreScreen(f.game);
  ASSERT_EQ(f.machine.shown.size(), 1u);
  EXPECT_EQ(f.machine.shown[0], (TableRow{"ANN", 300, 2}));
  EXPECT_EQ(f.game.LastKey, 'x');
  EXPECT_EQ(f.console.RowText(13).substr(9, 1), "2");
  EXPECT_EQ(f.console.RowText(11).substr(9, 1), " ");
  EXPECT_NE(f.console.RowText(8).find("Press a Row's Number to Watch its Game"), std::string::npos);
}

TEST(ScoreScreen, F1StillResetsWithGamesToShow) {
  TempCwd cwd;
  ScoreScreenFixture f;
  f.machine.TypeScan(59);
  ScoreScreen(f.game);
  EXPECT_TRUE(f.machine.shown.empty());
  EXPECT_EQ(f.game.HighScoreTable[0].Name, "NoName");
}

}  // namespace
}  // namespace zorbik

// The seven best results, best first, in memory (Game::HighScoreTable) and in the score file.
#pragma once
#include <functional>
#include <string>

#include "game.h"

namespace zorbik {

// The score file, in the current directory.
inline constexpr const char* kScoreFile = "zorbik.scr";

// What a save came to: saved, or not, and then why in a player's words ("the disk is full").
struct SaveResult {
  bool saved = true;
  std::string reason;
};

// The start of the line a failed save shows and writes to stderr, before a blank and its reason.
inline constexpr const char* kSaveFailedText = "The high scores could not be saved:";

// Fills the table from the score file, creating the file with seven "NoName" rows when it is
// missing (where no file can be made, the table keeps those rows; that creation is not the
// player's save and fails quietly). Only the file's first 84 KiB are read (21 lines of 4 KiB): a
// longer first line leaves the later fields empty. CR LF, LF and CR all end a line. A field that
// cannot be read, and every field after it, reads as an empty name or 0.
void LoadScores(Game& g);

// Other files that must be saved in one step with the table (a recording of the run, say): run
// under the score file's lock, right after the table was written.
using AlsoUnderLock = std::function<SaveResult()>;

// The one road by which the score file changes, so that games running at once lose nothing:
// 1. take the FolderLock of the score file, waiting up to kLockWaitMs for another game's save;
//    when it cannot be had, the save fails and nothing is written;
// 2. read the file again under the lock (the table in memory becomes what is there now, or the
//    "NoName" rows when there is no file);
// 3. `change` alters that table (enters the run's result, resets it...);
// 4. write the whole table (see ReplaceFile for links, read-only files and folders);
// 5. when the table was written, run `also`, whose result is then the save's;
// 6. let the lock go.
// A failed save leaves the old file as it was, keeps the changed table in memory, sets
// g.SaveFailure to the reason and writes kSaveFailedText and the reason on stderr.
SaveResult UpdateScoreFile(Game& g, const std::function<void(Game&)>& change,
                           const AlsoUnderLock& also = {});

// Writes the table in memory as it is, through UpdateScoreFile.
SaveResult SaveScores(Game& g);
// Offers the run's result to the table: PlayerName, HighScore and the level of the game that
// made HighScore (ResultLevel). An equal score goes below the old one.
void InsertHighScore(Game& g);
// The level entered with HighScore: that of the game that reached it, never a later game's.
int16_t ResultLevel(const Game& g);
// Every row "NoName", 0, 0, then saved.
SaveResult ResetHighScores(Game& g);

// A score as the file holds it: 17 characters, " 1.2300000000E+03" (18 with a three-digit
// exponent). The few scores that rounding would carry past the largest number are cut instead, so
// that every form reads back.
std::string ScoreFileForm(double score);

}  // namespace zorbik

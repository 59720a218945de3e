// The seven best results, best first, in memory (Game::HighScoreTable) and in the score file.
#pragma once
#include <string>
#include <vector>

#include "game.h"

namespace zorbik {

// The score file, in the current directory.
inline constexpr const char* kScoreFile = "zorbik.scr";

// Fills the table from the score file, creating the file with seven "NoName" rows when it is
// missing (where no file can be made, the table keeps those rows). Only the file's first 21 lines
// of up to 4 KB are read; CR LF, LF and CR all end a line. A field that cannot be read, and every
// field after it, reads as an empty name or 0.
void LoadScores(Game& g);
// Writes the whole table to the score file (see ReplaceFile for links, read-only files and
// directories). A failed save says nothing and leaves the old file.
void SaveScores(Game& g);
// The rows as the machine that keeps their games sees them.
std::vector<TableRow> TableRows(const Game& g);
// Offers (PlayerName, HighScore, Level) to the table; an equal score goes below the old one.
void InsertHighScore(Game& g);
// Every row "NoName", 0, 0, then saved.
void ResetHighScores(Game& g);

// A score as the file holds it: 17 characters, " 1.2300000000E+03" (18 with a three-digit
// exponent). The few scores that rounding would carry past the largest number are cut instead, so
// that every form reads back.
std::string ScoreFileForm(double score);

}  // namespace zorbik

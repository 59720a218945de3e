// Where the games are kept: the folder zorbik-replays/ beside the score file holds the game of
// every row of the table and the last game played. The folder's index names each row's game by
// the row itself (name, score, level), so the score file stays exactly as it is, and a row
// without an entry simply has no game to show.
//
// A save of the table is one step with its games: the new games' files first (named by their
// contents, so no file is ever rewritten), then an index naming the old rows and the new, then
// the score file, then the index of the new rows alone, and last the files no row names. After a
// fault at any point every row on disk that had a game still finds it, and none finds another's.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "replay/format.h"
#include "replay/recorder.h"

namespace zorbik {

inline constexpr const char* kReplayFolder = "zorbik-replays";
inline constexpr const char* kLastGameFile = "last.zrp";
inline constexpr const char* kReplayIndexFile = "index";

// Reads a replay file, at most as much of it as a replay can be.
std::optional<Recording> ReadReplayFile(const std::string& path, ReplayFault& fault);

class ReplayShelf : public Recorder::Keeper {
 public:
  explicit ReplayShelf(std::filesystem::path folder = kReplayFolder);

  // Shows a recording; false when it could not be shown.
  void OnShow(std::function<bool(const Recording&)> show) { show_ = std::move(show); }

  // A game has ended: it becomes the last game on disk, and the run's best game while no other
  // game of the run scored more.
  void GameEnded(const Recording& recording);

  void TableSaving(const std::vector<TableRow>& rows) override;
  void TableSaved(const std::vector<TableRow>& rows) override;
  bool RowHasReplay(const TableRow& row) override;
  bool ShowRowReplay(const TableRow& row) override;

  struct Entry {
    TableRow row;
    std::string file;
  };
  // The index as it is on disk (entries whose file is missing left out).
  std::vector<Entry> ReadIndex() const;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  bool WriteIndex(const std::vector<Entry>& entries) const;
  // The run's best game, when it is the game of this row.
  bool IsRunBest(const TableRow& row) const;
  std::optional<std::string> FileFor(const TableRow& row) const;

  std::filesystem::path folder_;
  std::function<bool(const Recording&)> show_;
  std::optional<Recording> runBest_;
  std::string runBestBytes_;
  std::vector<Entry> saving_;  // the entries of the rows being saved
};

}  // namespace zorbik

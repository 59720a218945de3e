// The files the game keeps beside it: reading the start of one and replacing one whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorbik {

// Up to `limit` bytes from the start of the file (all of a shorter one), so that a huge file, or
// a link to an endless device, costs no more than the reader can use. False when the file
// cannot be opened or read.
bool ReadFileStart(const std::string& path, std::size_t limit, std::string& text);

// Puts `bytes` in place of the file's contents; false when nothing was saved.
// - A symbolic link is followed to the file it names, which is replaced in its own directory.
// - The new contents are written to a file beside the old one and renamed over it, so the file
//   always holds the old contents or the new, never a part. The temporary file has no name
//   until it is complete (where the system offers that) and otherwise one fixed name, removed
//   again by the next save, so a save killed half-way leaves nothing that piles up.
// - A file the player may not write, or one that is not a plain file, is left as it is.
// - In a directory that takes no new file, a file the player may write is written in place.
// - The new file keeps the old one's mode, and its owner where the system lets us.
bool ReplaceFile(const std::string& path, std::string_view bytes);

// Tests set this to false to take the road of systems without unnamed temporary files.
void UseUnnamedTemporaryFiles(bool use);

}  // namespace zorbik

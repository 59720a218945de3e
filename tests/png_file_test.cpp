// PNG files: what is written reads back pixel for pixel; a file that cannot be written is
// reported and leaves nothing behind.
#include "desktop/png_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "temp_cwd.h"

namespace zorbik {
namespace {

TEST(PngFileTest, WrittenPixelsReadBackExactly) {
  TempCwd cwd;
  constexpr int kWidth = 640, kHeight = 350;
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  // The bytes wrap at 256. A row is 1920 bytes, so i * 7 alone moves on by 128 a row and would
  // repeat every second row; i / 1919 shifts each row further, so swapped or repeated rows show
  // up.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 1919);
  ASSERT_TRUE(WritePng(cwd.Dir() / "shot.png", kWidth, kHeight, rgb));
  std::ifstream file(cwd.Dir() / "shot.png", std::ios::binary);
  char magic[8] = {};
  file.read(magic, 8);
  // The first byte of a PNG signature is not a letter, so the name is compared from the second on.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  int w = 0, h = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadPng(cwd.Dir() / "shot.png", w, h, back));
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  EXPECT_TRUE(back == rgb);
  // Renamed into place: the folder holds the picture alone.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(cwd.Dir())) {
    files.push_back(entry.path().filename());
  }
  EXPECT_EQ(files, std::vector<std::filesystem::path>{"shot.png"});
}

TEST(PngFileTest, NameTakenByAFolderFailsWithoutLeavingAPart) {
  TempCwd cwd;
  const std::vector<uint8_t> rgb(4 * 4 * 3, 200);
  // A folder with something in it can be neither replaced by a file nor removed by a plain remove.
  std::filesystem::create_directories(cwd.Dir() / "shot.png" / "inside");
  EXPECT_FALSE(WritePng(cwd.Dir() / "shot.png", 4, 4, rgb));
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "shot.png.part"));
  EXPECT_TRUE(std::filesystem::is_directory(cwd.Dir() / "shot.png" / "inside"));
}

TEST(PngFileTest, UnwritableFileOrWrongSizeIsRefused) {
  TempCwd cwd;
  const std::vector<uint8_t> rgb(4 * 4 * 3, 200);
  EXPECT_FALSE(WritePng(cwd.Dir() / "no-such-dir" / "shot.png", 4, 4, rgb));
  // 5 by 4 pixels need 60 bytes and the buffer holds 48.
  EXPECT_FALSE(WritePng(cwd.Dir() / "short.png", 5, 4, rgb));
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "short.png"));
  // The unnamed stream closes at the end of this statement, so the text is on file before ReadPng
  // opens it.
  std::ofstream(cwd.Dir() / "text.png") << "not a picture";
  int w = 0, h = 0;
  std::vector<uint8_t> back;
  EXPECT_FALSE(ReadPng(cwd.Dir() / "text.png", w, h, back));
}

}  // namespace
}  // namespace zorbik

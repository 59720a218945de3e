// The 80x25 text screen with its cursor, pages and boxes, and the keyboard, speaker and clock
// that the game reaches through it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace zorbik {

class Machine;
struct TimeOfDay;
struct DateOfDay;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kScreenBytes = kColumns * kRows * 2;

using TextCells = std::array<uint8_t, kScreenBytes>;

class Console {
 public:
  explicit Console(Machine& machine);

  // Cursor operations.
  // 80x25 colour text, cleared in attribute 7, cursor home, CurrentAttribute back to 7.
  void SetTextMode();
  // What a display mode set leaves on the text screen: blanks in attribute 7, cursor home;
  // CurrentAttribute is the program's own and stays.
  void ShowBlankScreen();
  void ClearScreen();
  void MoveCursor(int column, int row);
  int CursorColumn() const { return cursorColumn_; }
  int CursorRow() const { return cursorRow_; }
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool CursorVisible() const { return cursorVisible_; }
  void SetForeground(int colour);
  void SetBackground(int colour);
  uint8_t CurrentAttribute() const { return attribute_; }
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }
  void WriteAtCursor(std::string_view text, bool lineEnd = false);
  // Longest line ReadLine takes; keys beyond it are ignored.
  static constexpr std::size_t kLineCapacity = 127;
  std::string ReadLine(std::size_t n);
  void CopyToScreen(const uint8_t* bytes, std::size_t count, std::size_t offset);

  // Direct writes to the screen, or to the page chosen by DrawOnPage; the cursor stays.
  void PutText(int column, int row, uint8_t attribute, std::string_view text);
  void PutChars(int column, int row, std::string_view text);
  void PutTextColours(int column, int row, int fg, int bg, std::string_view text);
  void PutBetween(int left, int right, int row, int fg, int bg, std::string_view text);
  void BlankCells(int left, int top, int right, int bottom, int fg, int bg);
  void BlankRow(int row, int fg, int bg);
  void FillCells(int left, int top, int right, int bottom, int fg, int bg, char character);
  void OpenBox(int left, int top, int right, int bottom, int fg, int bg, int frame);
  void UnrollText(int column, int row, int fg, int bg, std::string_view text);
  void CreatePage(int page, int rows);
  void DrawOnPage(int page);
  void DrawOnScreen();
  void SlidePageIn(int page);

  // Keyboard, speaker, clock, files.
  bool KeyWaiting();
  int ReadKeyCode();
  void Wait(int ms);
  void StartTone(int hz);
  void StopTone();
  DateOfDay ReadDate();
  TimeOfDay ReadTime();
  static int ProbeFile(const std::string& name);

  // What the screen shows: character then attribute for each cell, row by row.
  const TextCells& Cells() const { return screen_; }
  uint8_t CharAt(int column, int row) const;
  uint8_t AttributeAt(int column, int row) const;
  // The characters of one row, columns left to right, as text.
  std::string RowText(int row, int left = 1, int right = kColumns) const;

  // The characters of one row of a page.
  std::string PageRowText(int page, int row) const;
  int DrawingPage() const { return drawPage_; }

  Machine& machine() { return machine_; }

 private:
  TextCells& Target();
  TextCells& Page(int page);
  void PutCell(int column, int row, uint8_t character, uint8_t attribute);
  void DrawBox(int left, int top, int right, int bottom, uint8_t attribute, int frame);
  void AdvanceCursor();
  void LineEnd();
  void ScrollUp();

  Machine& machine_;
  TextCells screen_{};
  std::map<int, TextCells> pages_;
  int drawPage_ = 0;  // 0: the screen
  int cursorColumn_ = 1, cursorRow_ = 1;
  bool cursorVisible_ = true;
  uint8_t attribute_ = 7;
};

}  // namespace zorbik

/*
 * Holds the text screen as character and attribute byte pairs and offers two ways to write to it.
 * The cursor operations write at the cursor in attribute_, wrap and scroll, and go to screen_ even
 * while a page is chosen for drawing. The direct writes take their own position and colours and
 * pass through Target, so drawPage_ decides whether they land on the screen or on a page.
 * Animations change the cells between calls to Machine::Wait, and the keyboard, speaker and clock
 * calls are handed on to the same Machine.
 */
#include "pc/console.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/machine.h"

namespace zorbik {

namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kNormalAttribute = 7;  // light grey on black
constexpr uint8_t kBlinkBit = 0x80;

constexpr int kEnter = 13;
constexpr int kBackspace = 8;

// Box frames: top-left, horizontal, top-right, vertical, bottom-left, bottom-right.
struct BoxFrame {
  uint8_t topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};
constexpr BoxFrame kBoxFrames[3] = {
    {' ', ' ', ' ', ' ', ' ', ' '},
    {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
};

// A box opens in a few sizes, each shown for a moment; fixed, so it looks the same on any machine.
constexpr int kBoxSteps = 5;
constexpr int kBoxStepMs = 12;

// UnrollText's click and the pause after it.
constexpr int kClickHz = 500;
constexpr int kClickMs = 20;
constexpr int kClickGapMs = 30;

constexpr int kSlideStepMs = 50;
constexpr int kSlideHzPerRow = 4;

bool OnScreen(int column, int row) {
  return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
}

// Columns and rows count from 1: (1, 1) gives 0 and (80, 25) gives (24 * 80 + 79) * 2 = 3998, with
// the attribute one byte further on. Nothing is checked here, so callers test OnScreen first or
// pass the cursor, which is kept in range.
std::size_t CellIndex(int column, int row) {
  return (static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1)) * 2;
}

// Foreground above 15 means blinking, as SetForeground takes it.
uint8_t ColourAttribute(int fg, int bg) {
  // For fg 20 on bg 1: 20 & 15 is 4, the background adds 0x10, and the blink bit makes it 0x94.
  int attribute = (fg & 15) | ((bg & 7) << 4);
  if (fg > 15) attribute |= kBlinkBit;
  return static_cast<uint8_t>(attribute);
}

void Blank(TextCells& cells, uint8_t attribute) {
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = kBlank;
    cells[i + 1] = attribute;
  }
}

}  // namespace

Console::Console(Machine& machine) : machine_(machine) {
  Blank(screen_, kNormalAttribute);
}

// --- Cursor operations --------------------------------------------------------------------------

void Console::SetTextMode() {
  attribute_ = kNormalAttribute;
  ShowBlankScreen();
}

void Console::ShowBlankScreen() {
  Blank(screen_, kNormalAttribute);
  cursorColumn_ = 1;
  cursorRow_ = 1;
}

void Console::ClearScreen() {
  Blank(screen_, attribute_);
  cursorColumn_ = 1;
  cursorRow_ = 1;
}

void Console::MoveCursor(int column, int row) {
  if (!OnScreen(column, row)) return;  // as the old libraries did: a bad place is ignored
  cursorColumn_ = column;
  cursorRow_ = row;
}

// The mask 0x70 keeps the background but drops the old blink bit, so a colour of 15 or less also
// ends blinking: 0x17 becomes 0x94 with colour 20, and 0x17 again with colour 7.
void Console::SetForeground(int colour) {
  if (colour > 15) {
    attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 15) | kBlinkBit);
  } else {
    attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 15));
  }
}

void Console::SetBackground(int colour) {
  // 0x8F keeps the blink bit and the foreground. Three bits are left for the background, so 9
  // gives the same as 1.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 7) << 4));
}

void Console::ScrollUp() {
  constexpr std::size_t kRowBytes = kColumns * 2;
  // The two ranges overlap, which memmove allows and memcpy does not. Row 1 is lost.
  std::memmove(screen_.data(), screen_.data() + kRowBytes, screen_.size() - kRowBytes);
  for (std::size_t i = screen_.size() - kRowBytes; i < screen_.size(); i += 2) {
    screen_[i] = kBlank;
    screen_[i + 1] = attribute_;
  }
}

void Console::LineEnd() {
  cursorColumn_ = 1;
  if (cursorRow_ == kRows) {
    ScrollUp();
  } else {
    ++cursorRow_;
  }
}

// The wrap comes right after column 80 is written, not before the next character, so filling the
// last cell of row 25 scrolls the screen at once.
void Console::AdvanceCursor() {
  if (cursorColumn_ == kColumns) {
    LineEnd();
  } else {
    ++cursorColumn_;
  }
}

// Control characters get no special treatment: a newline in the text is stored as a cell like any
// other character. Only lineEnd ends the line.
void Console::WriteAtCursor(std::string_view text, bool lineEnd) {
  for (char c : text) {
    std::size_t i = CellIndex(cursorColumn_, cursorRow_);
    screen_[i] = static_cast<uint8_t>(c);
    screen_[i + 1] = attribute_;
    AdvanceCursor();
  }
  if (lineEnd) LineEnd();
}

// Echoes keys at the cursor until Enter, which itself leaves the cursor where it is. The limit n
// is applied only at the end: with n = 3, typing HELLO shows all five letters and returns HEL.
std::string Console::ReadLine(std::size_t n) {
  std::string line;
  for (;;) {
    int code = machine_.ReadKeyCode();
    if (code == kEnter) break;
    // Such a key sends two codes. Left unread, the second would pass for typing: a 72 would be
    // entered as H.
    if (code == 0) {
      machine_.ReadKeyCode();  // the scan code of a key without a character
      continue;
    }
    if (code == kBackspace) {
      if (line.empty()) continue;
      line.pop_back();
      // A line that wrapped is followed back to column 80 of the row above. This also holds after
      // a scroll, since the text moved up with its row.
      if (cursorColumn_ > 1) {
        --cursorColumn_;
      } else if (cursorRow_ > 1) {
        cursorColumn_ = kColumns;
        --cursorRow_;
      }
      std::size_t i = CellIndex(cursorColumn_, cursorRow_);
      screen_[i] = kBlank;
      screen_[i + 1] = attribute_;
      continue;
    }
    if (code < 32 || code > 255 || line.size() >= kLineCapacity) continue;
    line.push_back(static_cast<char>(code));
    WriteAtCursor(std::string_view(&line.back(), 1));
  }
  if (line.size() > n) line.resize(n);
  return line;
}

void Console::CopyToScreen(const uint8_t* bytes, std::size_t count, std::size_t offset) {
  // This must come before the subtraction, which is unsigned and would wrap round. With offset
  // 3990 and count 20, the 4000-byte screen takes 10 bytes.
  if (offset >= screen_.size()) return;
  count = std::min(count, screen_.size() - offset);
  std::memcpy(screen_.data() + offset, bytes, count);
}

// --- Direct writes ------------------------------------------------------------------------------

TextCells& Console::Page(int page) {
  auto found = pages_.find(page);
  if (found != pages_.end()) return found->second;
  TextCells& cells = pages_[page];
  Blank(cells, kNormalAttribute);
  return cells;
}

TextCells& Console::Target() {
  return drawPage_ == 0 ? screen_ : Page(drawPage_);
}

void Console::PutCell(int column, int row, uint8_t character, uint8_t attribute) {
  // Clipping is done cell by cell, so text or boxes partly off the screen still show the part that
  // fits.
  if (!OnScreen(column, row)) return;
  TextCells& cells = Target();
  std::size_t i = CellIndex(column, row);
  cells[i] = character;
  cells[i + 1] = attribute;
}

void Console::PutText(int column, int row, uint8_t attribute, std::string_view text) {
  for (char c : text) PutCell(column++, row, static_cast<uint8_t>(c), attribute);
}

// Changes characters only; each cell keeps the attribute it had.
void Console::PutChars(int column, int row, std::string_view text) {
  TextCells& cells = Target();
  for (char c : text) {
    if (OnScreen(column, row)) cells[CellIndex(column, row)] = static_cast<uint8_t>(c);
    ++column;
  }
}

void Console::PutTextColours(int column, int row, int fg, int bg, std::string_view text) {
  PutText(column, row, ColourAttribute(fg, bg), text);
}

void Console::PutBetween(int left, int right, int row, int fg, int bg, std::string_view text) {
  int span = right - left + 1;
  int length = static_cast<int>(text.size());
  // Eleven characters between columns 1 and 80 start at 1 + 69 / 2 = 35, and the odd blank falls
  // on the right. Text longer than the span starts at left and runs on past right.
  int column = length < span ? left + (span - length) / 2 : left;
  PutTextColours(column, row, fg, bg, text);
}

void Console::FillCells(int left, int top, int right, int bottom, int fg, int bg, char character) {
  uint8_t attribute = ColourAttribute(fg, bg);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      PutCell(column, row, static_cast<uint8_t>(character), attribute);
    }
  }
}

void Console::BlankCells(int left, int top, int right, int bottom, int fg, int bg) {
  FillCells(left, top, right, bottom, fg, bg, ' ');
}

void Console::BlankRow(int row, int fg, int bg) {
  BlankCells(1, row, kColumns, row, fg, bg);
}

void Console::DrawBox(int left, int top, int right, int bottom, uint8_t attribute, int frame) {
  const BoxFrame& f = kBoxFrames[std::clamp(frame, 0, 2)];
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      bool atTop = row == top, atBottom = row == bottom;
      bool atLeft = column == left, atRight = column == right;
      uint8_t c = kBlank;
      // Corners are tested before edges because a corner cell is on two edges. In a box one row
      // high the top tests win.
      if (atTop && atLeft) {
        c = f.topLeft;
      } else if (atTop && atRight) {
        c = f.topRight;
      } else if (atBottom && atLeft) {
        c = f.bottomLeft;
      } else if (atBottom && atRight) {
        c = f.bottomRight;
      } else if (atTop || atBottom) {
        c = f.horizontal;
      } else if (atLeft || atRight) {
        c = f.vertical;
      }
      PutCell(column, row, c, attribute);
    }
  }
}

void Console::OpenBox(int left, int top, int right, int bottom, int fg, int bg, int frame) {
  uint8_t attribute = ColourAttribute(fg, bg);
  if (drawPage_ != 0) {  // nobody watches a page: no animation
    DrawBox(left, top, right, bottom, attribute, frame);
    return;
  }
  int centreColumn = (left + right) / 2, centreRow = (top + bottom) / 2;
  for (int step = 1; step <= kBoxSteps; ++step) {
    // Multiplying before dividing makes the last step land exactly on the requested corners. With
    // left 10 and right 30 the centre is 20: step 1 spans 18 to 22, step 5 spans 10 to 30.
    DrawBox(centreColumn - (centreColumn - left) * step / kBoxSteps,
            centreRow - (centreRow - top) * step / kBoxSteps,
            centreColumn + (right - centreColumn) * step / kBoxSteps,
            centreRow + (bottom - centreRow) * step / kBoxSteps, attribute, frame);
    if (step < kBoxSteps) machine_.Wait(kBoxStepMs);
  }
}

void Console::UnrollText(int column, int row, int fg, int bg, std::string_view text) {
  // The end of the text appears first, at the same column: ABC shows as C, BC, ABC. Counting stops
  // at 1 because k is unsigned, and empty text does nothing.
  for (std::size_t k = text.size(); k >= 1; --k) {
    PutTextColours(column, row, fg, bg, text.substr(k - 1));
    machine_.StartTone(kClickHz);
    machine_.Wait(kClickMs);
    machine_.StopTone();
    machine_.Wait(kClickGapMs);
  }
}

void Console::CreatePage(int page, int rows) {
  (void)rows;  // every page is a full screen
  if (page < 1) return;
  // An existing page with this number is wiped too.
  Blank(pages_[page], kNormalAttribute);
}

void Console::DrawOnPage(int page) {
  if (page < 1) return;
  // Makes the page now, so PageRowText finds it even before anything is drawn.
  Page(page);
  drawPage_ = page;
}

void Console::DrawOnScreen() {
  drawPage_ = 0;
}

void Console::SlidePageIn(int page) {
  if (page < 1) return;
  const TextCells& source = Page(page);
  constexpr std::size_t kRowBytes = kColumns * 2;
  // n is the screen row where the top of the page stands. The first pass copies one page row to
  // row 25, the last all 25 rows from row 1, while the tone climbs from 4 to 100 Hz.
  for (int n = kRows; n >= 1; --n) {
    std::size_t rows = static_cast<std::size_t>(kRows + 1 - n);
    std::memcpy(screen_.data() + static_cast<std::size_t>(n - 1) * kRowBytes, source.data(),
                rows * kRowBytes);
    machine_.StartTone((kRows + 1 - n) * kSlideHzPerRow);
    machine_.Wait(kSlideStepMs);
    machine_.StopTone();
  }
}

// --- Keyboard, speaker, clock, files ------------------------------------------------------------

Console::State Console::SaveState() const {
  return State{screen_, cursorColumn_, cursorRow_, cursorVisible_, attribute_, pages_};
}

void Console::RestoreState(const State& state) {
  screen_ = state.screen;
  // CellIndex trusts the cursor, so a state with a position off the screen must not get through.
  cursorColumn_ = std::clamp(state.cursorColumn, 1, kColumns);
  cursorRow_ = std::clamp(state.cursorRow, 1, kRows);
  cursorVisible_ = state.cursorVisible;
  attribute_ = state.attribute;
  pages_ = state.pages;
  // The drawing page is not part of the state, so drawing goes back to the screen.
  drawPage_ = 0;
}

bool Console::KeyWaiting() {
  return machine_.KeyWaiting();
}
int Console::ReadKeyCode() {
  return machine_.ReadKeyCode();
}
void Console::Wait(int ms) {
  machine_.Wait(ms);
}
void Console::StartTone(int hz) {
  machine_.StartTone(hz);
}
void Console::StopTone() {
  machine_.StopTone();
}
DateOfDay Console::ReadDate() {
  return machine_.ReadDate();
}
TimeOfDay Console::ReadTime() {
  return machine_.ReadTime();
}

// Returns 0 for anything stat can find, a folder included, else the system's error number; the
// ENOENT fallback keeps a failure from looking like success.
int Console::ProbeFile(const std::string& name) {
  struct stat info;
  if (stat(name.c_str(), &info) == 0) return 0;
  return errno != 0 ? errno : ENOENT;
}

// --- What the screen shows ----------------------------------------------------------------------

uint8_t Console::CharAt(int column, int row) const {
  // Reads the screen even while a page is drawn on. Off the screen the answer is 0, which differs
  // from a blank cell's 32.
  return OnScreen(column, row) ? screen_[CellIndex(column, row)] : 0;
}

uint8_t Console::AttributeAt(int column, int row) const {
  return OnScreen(column, row) ? screen_[CellIndex(column, row) + 1] : 0;
}

std::string Console::RowText(int row, int left, int right) const {
  std::string text;
  if (row < 1 || row > kRows) return text;
  for (int column = std::max(left, 1); column <= std::min(right, kColumns); ++column) {
    text.push_back(static_cast<char>(screen_[CellIndex(column, row)]));
  }
  return text;
}

std::string Console::PageRowText(int page, int row) const {
  std::string text;
  // Looks the page up without making it: an unknown page gives an empty string, a blank one 80
  // spaces.
  auto found = pages_.find(page);
  if (found == pages_.end() || row < 1 || row > kRows) return text;
  for (int column = 1; column <= kColumns; ++column) {
    text.push_back(static_cast<char>(found->second[CellIndex(column, row)]));
  }
  return text;
}

}  // namespace zorbik

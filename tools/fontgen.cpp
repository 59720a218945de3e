// Build-time font generator: reads the installed Hershey stroke faces, the 8x8 console font (laid
// out by Unicode) and the 8x14 code-page-437 X font, and writes the glyph tables of
// pc/fonts/fonts.h as C++ source.
//
//   fontgen OUT.cpp triplex.jhf small.jhf sans.jhf gothic.jhf BITMAP8.psf.gz TEXT14.pcf.gz

#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kFirstChar = 32;
constexpr int kGlyphCount = 95;  // ASCII 32..126
constexpr int kPenUp = -128;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<uint8_t> ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) Fail("cannot open " + path);
  std::vector<uint8_t> data;
  std::array<uint8_t, 16384> chunk{};
  for (;;) {
    int n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (n < 0) {
      gzclose(file);
      Fail("cannot decompress " + path);
    }
    if (n == 0) break;
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
  }
  gzclose(file);
  return data;
}

// --- Hershey stroke faces ----------------------------------------------------------------------

struct Point {
  int x, y;
};

struct Glyph {
  int left = 0, right = 0;
  std::vector<Point> points;
};

// One glyph per record: 5 columns of number, 3 of pair count N, then 2N characters each worth
// (code - 'R'); a long record may be wrapped onto further lines, so newlines inside it are skipped.
std::vector<Glyph> ReadHershey(const std::string& path) {
  const std::string text = ReadText(path);
  std::size_t pos = 0;
  auto skipNewlines = [&] {
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
  };
  auto next = [&]() -> char {
    skipNewlines();
    if (pos >= text.size()) Fail(path + ": glyph record cut short");
    return text[pos++];
  };

  std::vector<Glyph> glyphs;
  while (static_cast<int>(glyphs.size()) < kGlyphCount) {
    skipNewlines();
    if (pos >= text.size()) Fail(path + ": fewer glyphs than ASCII 32..126");
    for (int i = 0; i < 5; ++i) next();  // the glyph's catalogue number
    std::string countText;
    for (int i = 0; i < 3; ++i) countText += next();
    int pairs = std::atoi(countText.c_str());
    if (pairs < 1) Fail(path + ": glyph without margins");

    Glyph glyph;
    glyph.left = next() - 'R';
    glyph.right = next() - 'R';
    for (int i = 1; i < pairs; ++i) {
      char cx = next();
      char cy = next();
      if (cx == ' ' && cy == 'R') {
        glyph.points.push_back({kPenUp, 0});
      } else {
        glyph.points.push_back({cx - 'R', cy - 'R'});
      }
    }
    // A drawn glyph whose margins give no advance (the triplex 'J') takes its left margin mirrored.
    if (glyph.right <= glyph.left && !glyph.points.empty()) glyph.right = -glyph.left;
    glyphs.push_back(std::move(glyph));
  }
  return glyphs;
}

void WriteStrokeFace(std::ostream& out, const std::string& name, const std::vector<Glyph>& glyphs) {
  out << "constexpr StrokePoint k" << name << "Points[] = {\n";
  std::size_t total = 0;
  for (const Glyph& g : glyphs) {
    out << "   ";
    for (const Point& p : g.points) out << " {" << p.x << ", " << p.y << "},";
    out << "\n";
    total += g.points.size();
  }
  if (total == 0) out << "    {0, 0},\n";
  out << "};\n";
  if (total > 65535) Fail(name + ": too many points");

  out << "constexpr StrokeGlyph k" << name << "Glyphs[" << kGlyphCount << "] = {\n";
  std::size_t first = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    out << "    {" << g.left << ", " << g.right << ", " << first << ", " << g.points.size()
        << "},  // " << static_cast<int>(kFirstChar + i) << "\n";
    first += g.points.size();
  }
  out << "};\n\n";
}

// --- The 8x8 console font (PSF version 1) ------------------------------------------------------

using Bitmap8 = std::array<uint8_t, 8>;
using Bitmap14 = std::array<uint8_t, 14>;

// The Unicode character of each code-page-437 code from 32 up (0 where a code has none to
// draw), from the C library's own conversion table. Codes below 32 and 127 stay blank.
std::array<char32_t, 256> Cp437Characters() {
  std::array<char32_t, 256> unicode{};
  for (int c = kFirstChar; c < 127; ++c) unicode[static_cast<std::size_t>(c)] = c;
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) Fail("no IBM437 conversion in the C library");
  for (int c = 128; c < 256; ++c) {
    char in = static_cast<char>(c);
    unsigned char out[4] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        outLeft != 0) {
      iconv_close(cd);
      Fail("IBM437 code " + std::to_string(c) + " has no Unicode character");
    }
    unicode[static_cast<std::size_t>(c)] =
        static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
        static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
  }
  iconv_close(cd);
  return unicode;
}

// A glyph of the 8x14 face fitted into 8 rows, for the few symbols the console font lacks: its
// inked rows, shortened where rows repeat (the longest run first), placed at the height the
// capitals' rows 2-11 map to rows 0-6.
Bitmap8 SqueezeTo8(const Bitmap14& cell) {
  int top = 0, bottom = 13;
  while (top <= bottom && cell[static_cast<std::size_t>(top)] == 0) ++top;
  while (bottom >= top && cell[static_cast<std::size_t>(bottom)] == 0) --bottom;
  Bitmap8 out{};
  if (top > bottom) return out;
  std::vector<uint8_t> rows(cell.begin() + top, cell.begin() + bottom + 1);
  while (rows.size() > out.size()) {
    std::size_t runStart = 0, runLength = 0;
    for (std::size_t k = 0; k < rows.size();) {
      std::size_t j = k;
      while (j + 1 < rows.size() && rows[j + 1] == rows[k]) ++j;
      if (j > k && j - k + 1 > runLength) {
        runStart = k;
        runLength = j - k + 1;
      }
      k = j + 1;
    }
    rows.erase(rows.begin() +
               static_cast<std::ptrdiff_t>(runLength > 0 ? runStart : rows.size() / 2));
  }
  const int room = static_cast<int>(out.size() - rows.size());
  const int at = std::clamp((top - 2) * 7 / 10, 0, room);
  for (std::size_t k = 0; k < rows.size(); ++k) out[static_cast<std::size_t>(at) + k] = rows[k];
  return out;
}

// The console font is laid out by Unicode (its table maps characters to glyphs), so each code of
// code page 437 is looked up by its character. A code the font has no glyph for takes the 8x14
// face's glyph fitted into 8 rows; the count of those goes to `borrowed`.
std::array<Bitmap8, 256> ReadPsf8(const std::string& path, const std::array<Bitmap14, 256>& text,
                                  std::vector<int>& borrowed) {
  const std::vector<uint8_t> data = ReadGzip(path);
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) Fail(path + ": not a PSF1 font");
  const int mode = data[2];
  const int height = data[3];
  const int count = (mode & 0x01) ? 512 : 256;
  if (height != 8) Fail(path + ": glyphs are not 8 rows high");
  const std::size_t tableAt = 4 + static_cast<std::size_t>(count) * height;
  if (data.size() < tableAt) Fail(path + ": truncated");
  if ((mode & 0x02) == 0) Fail(path + ": no Unicode table");

  // Each glyph's list of characters ends with 0xFFFF; after 0xFFFE come sequences, skipped.
  std::vector<std::pair<char32_t, int>> glyphOf;
  std::size_t at = tableAt;
  for (int glyph = 0; glyph < count; ++glyph) {
    bool sequence = false;
    for (;;) {
      if (at + 2 > data.size()) Fail(path + ": Unicode table cut short");
      const char32_t u = static_cast<char32_t>(data[at] | data[at + 1] << 8);
      at += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) {
        sequence = true;
      } else if (!sequence) {
        glyphOf.emplace_back(u, glyph);
      }
    }
  }

  const std::array<char32_t, 256> unicode = Cp437Characters();
  std::array<Bitmap8, 256> glyphs{};
  for (int c = 0; c < 256; ++c) {
    const char32_t u = unicode[static_cast<std::size_t>(c)];
    if (u == 0) continue;
    const auto found = std::find_if(glyphOf.begin(), glyphOf.end(),
                                    [u](const auto& entry) { return entry.first == u; });
    if (found == glyphOf.end()) {
      glyphs[static_cast<std::size_t>(c)] = SqueezeTo8(text[static_cast<std::size_t>(c)]);
      borrowed.push_back(c);
      continue;
    }
    const std::size_t from = 4 + static_cast<std::size_t>(found->second) * height;
    for (int row = 0; row < 8; ++row) {
      glyphs[static_cast<std::size_t>(c)][static_cast<std::size_t>(row)] =
          data[from + static_cast<std::size_t>(row)];
    }
  }
  return glyphs;
}

// --- The 8x14 code-page-437 X font (PCF) -------------------------------------------------------

constexpr uint32_t kPcfMetrics = 1u << 2;
constexpr uint32_t kPcfBitmaps = 1u << 3;
constexpr uint32_t kPcfEncodings = 1u << 5;
constexpr uint32_t kPcfBdfAccelerators = 1u << 8;
constexpr uint32_t kPcfAccelerators = 1u << 1;

constexpr uint32_t kFormatMask = 0xFFFFFF00u;
constexpr uint32_t kDefaultFormat = 0x000u;
constexpr uint32_t kAccelWithInkBounds = 0x100u;
constexpr uint32_t kCompressedMetrics = 0x100u;

class PcfReader {
 public:
  explicit PcfReader(std::vector<uint8_t> data, std::string path)
      : data_(std::move(data)), path_(std::move(path)) {}

  struct Table {
    uint32_t type = 0, format = 0, size = 0, offset = 0;
  };

  std::vector<Table> Tables() {
    if (data_.size() < 8 || data_[0] != 1 || data_[1] != 'f' || data_[2] != 'c' ||
        data_[3] != 'p') {
      Fail(path_ + ": not a PCF font");
    }
    pos_ = 4;
    bigEndian_ = false;
    uint32_t count = U32();
    std::vector<Table> tables;
    for (uint32_t i = 0; i < count; ++i) {
      Table t;
      t.type = U32();
      t.format = U32();
      t.size = U32();
      t.offset = U32();
      tables.push_back(t);
    }
    return tables;
  }

  // Positions at a table and reads its own format word (always least significant byte first).
  uint32_t Open(const Table& t) {
    // Some writers round a table's size up past the end of the file; reads are checked anyway.
    if (t.offset >= data_.size()) Fail(path_ + ": table past end");
    pos_ = t.offset;
    bigEndian_ = false;
    uint32_t format = U32();
    bigEndian_ = (format & (1u << 2)) != 0;
    return format;
  }

  uint8_t U8() {
    Need(1);
    return data_[pos_++];
  }
  uint16_t U16() {
    Need(2);
    uint16_t a = data_[pos_], b = data_[pos_ + 1];
    pos_ += 2;
    return bigEndian_ ? static_cast<uint16_t>(a << 8 | b) : static_cast<uint16_t>(b << 8 | a);
  }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    Need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      uint32_t byte = data_[pos_ + static_cast<std::size_t>(i)];
      v |= bigEndian_ ? byte << (8 * (3 - i)) : byte << (8 * i);
    }
    pos_ += 4;
    return v;
  }
  std::size_t Pos() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = pos; }
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  void Need(std::size_t n) const {
    if (pos_ + n > data_.size()) Fail(path_ + ": read past end");
  }

  std::vector<uint8_t> data_;
  std::string path_;
  std::size_t pos_ = 0;
  bool bigEndian_ = false;
};

struct Metrics {
  int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
};

uint8_t ReverseBits(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
  return r;
}

std::array<std::array<uint8_t, 14>, 256> ReadPcf14(const std::string& path) {
  constexpr int kCellWidth = 8, kCellHeight = 14;
  PcfReader pcf(ReadGzip(path), path);
  const auto tables = pcf.Tables();
  auto find = [&](uint32_t type) -> const PcfReader::Table* {
    for (const auto& t : tables)
      if (t.type == type) return &t;
    return nullptr;
  };

  // Metrics of every glyph.
  const auto* metricsTable = find(kPcfMetrics);
  if (metricsTable == nullptr) Fail(path + ": no metrics");
  std::vector<Metrics> metrics;
  {
    uint32_t format = pcf.Open(*metricsTable);
    if ((format & kFormatMask) == kCompressedMetrics) {
      int count = pcf.U16();
      for (int i = 0; i < count; ++i) {
        Metrics m;
        m.left = pcf.U8() - 0x80;
        m.right = pcf.U8() - 0x80;
        m.width = pcf.U8() - 0x80;
        m.ascent = pcf.U8() - 0x80;
        m.descent = pcf.U8() - 0x80;
        metrics.push_back(m);
      }
    } else if ((format & kFormatMask) == kDefaultFormat) {
      uint32_t count = pcf.U32();
      for (uint32_t i = 0; i < count; ++i) {
        Metrics m;
        m.left = pcf.S16();
        m.right = pcf.S16();
        m.width = pcf.S16();
        m.ascent = pcf.S16();
        m.descent = pcf.S16();
        pcf.U16();  // attributes
        metrics.push_back(m);
      }
    } else {
      Fail(path + ": unknown metrics format");
    }
  }

  // The font's ascent places each glyph in the cell.
  int fontAscent = 0, fontDescent = 0;
  const auto* accel = find(kPcfBdfAccelerators);
  if (accel == nullptr) accel = find(kPcfAccelerators);
  if (accel != nullptr) {
    uint32_t format = pcf.Open(*accel);
    if ((format & kFormatMask) != kDefaultFormat && (format & kFormatMask) != kAccelWithInkBounds) {
      Fail(path + ": unknown accelerator format");
    }
    for (int i = 0; i < 8; ++i) pcf.U8();  // flags, padding
    fontAscent = static_cast<int32_t>(pcf.U32());
    fontDescent = static_cast<int32_t>(pcf.U32());
  } else {
    for (const Metrics& m : metrics) {
      fontAscent = std::max(fontAscent, m.ascent);
      fontDescent = std::max(fontDescent, m.descent);
    }
  }
  if (fontAscent + fontDescent != kCellHeight) Fail(path + ": the cell is not 14 rows high");

  // Bitmaps: rows padded to the glyph pad, bytes and bits in the table's own order.
  const auto* bitmapTable = find(kPcfBitmaps);
  if (bitmapTable == nullptr) Fail(path + ": no bitmaps");
  uint32_t bitmapFormat = pcf.Open(*bitmapTable);
  if ((bitmapFormat & kFormatMask) != kDefaultFormat) Fail(path + ": unknown bitmap format");
  const uint32_t glyphCount = pcf.U32();
  if (glyphCount != metrics.size()) Fail(path + ": bitmap and metric counts differ");
  std::vector<uint32_t> offsets(glyphCount);
  for (auto& o : offsets) o = pcf.U32();
  std::array<uint32_t, 4> sizes{};
  for (auto& s : sizes) s = pcf.U32();
  const int padIndex = static_cast<int>(bitmapFormat & 3u);
  const std::size_t bitsStart = pcf.Pos();
  if (bitsStart + sizes[static_cast<std::size_t>(padIndex)] > pcf.Data().size()) {
    Fail(path + ": bitmaps past end");
  }
  const bool msByteFirst = (bitmapFormat & (1u << 2)) != 0;
  const bool msBitFirst = (bitmapFormat & (1u << 3)) != 0;
  const int pad = 1 << padIndex;
  const int scanUnit = 1 << ((bitmapFormat >> 4) & 3u);

  auto glyphRows = [&](uint32_t index) {
    const Metrics& m = metrics[index];
    const int width = m.right - m.left;
    const int height = m.ascent + m.descent;
    const int rowBytes = ((width + 7) / 8 + pad - 1) / pad * pad;
    std::array<uint8_t, kCellHeight> cell{};
    for (int row = 0; row < height; ++row) {
      std::vector<uint8_t> bytes(static_cast<std::size_t>(rowBytes));
      for (int b = 0; b < rowBytes; ++b) {
        std::size_t at = bitsStart + offsets[index] + static_cast<std::size_t>(row * rowBytes + b);
        if (at >= pcf.Data().size()) Fail(path + ": glyph past end");
        bytes[static_cast<std::size_t>(b)] = pcf.Data()[at];
      }
      // Bring the row to leftmost byte first, leftmost pixel in bit 7.
      if (msByteFirst != msBitFirst && scanUnit > 1) {
        for (int u = 0; u + scanUnit <= rowBytes; u += scanUnit) {
          for (int i = 0; i < scanUnit / 2; ++i) {
            std::swap(bytes[static_cast<std::size_t>(u + i)],
                      bytes[static_cast<std::size_t>(u + scanUnit - 1 - i)]);
          }
        }
      }
      if (!msBitFirst)
        for (auto& b : bytes) b = ReverseBits(b);

      const int cellRow = fontAscent - m.ascent + row;
      if (cellRow < 0 || cellRow >= kCellHeight) continue;
      for (int x = 0; x < width; ++x) {
        if ((bytes[static_cast<std::size_t>(x / 8)] >> (7 - x % 8) & 1) == 0) continue;
        const int cellX = m.left + x;
        if (cellX < 0 || cellX >= kCellWidth) continue;
        cell[static_cast<std::size_t>(cellRow)] |= static_cast<uint8_t>(0x80 >> cellX);
      }
    }
    return cell;
  };

  // Encodings: code-page-437 code to glyph index.
  const auto* encodingTable = find(kPcfEncodings);
  if (encodingTable == nullptr) Fail(path + ": no encodings");
  pcf.Open(*encodingTable);
  const int minByte2 = pcf.S16(), maxByte2 = pcf.S16();
  const int minByte1 = pcf.S16(), maxByte1 = pcf.S16();
  const int defaultChar = pcf.S16();
  const int span = maxByte2 - minByte2 + 1;
  std::vector<uint16_t> indices(static_cast<std::size_t>(span * (maxByte1 - minByte1 + 1)));
  for (auto& i : indices) i = pcf.U16();
  auto glyphFor = [&](int code) -> int {
    if (minByte1 != 0 || code < minByte2 || code > maxByte2) return -1;
    uint16_t index = indices[static_cast<std::size_t>(code - minByte2)];
    return index == 0xFFFF ? -1 : index;
  };

  std::array<std::array<uint8_t, 14>, 256> cells{};
  for (int code = 0; code < 256; ++code) {
    // A PC's console shows these three blank: 0 (where the font draws its box for a code it
    // lacks), the space and 255.
    if (code == 0 || code == 32 || code == 255) continue;
    int index = glyphFor(code);
    if (index < 0) index = glyphFor(defaultChar);
    if (index < 0 || static_cast<uint32_t>(index) >= glyphCount) continue;  // stays blank
    cells[static_cast<std::size_t>(code)] = glyphRows(static_cast<uint32_t>(index));
  }
  return cells;
}

template <std::size_t Rows>
void WriteBitmapRows(std::ostream& out, const std::array<uint8_t, Rows>& rows, int code) {
  out << "    {";
  for (std::size_t r = 0; r < Rows; ++r) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", rows[r]);
    out << hex << (r + 1 < Rows ? ", " : "");
  }
  out << "},  // " << code << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: %s OUT.cpp triplex.jhf small.jhf sans.jhf gothic.jhf bitmap8.psf.gz "
                 "text14.pcf.gz\n",
                 argv[0]);
    return 2;
  }
  try {
    std::ostringstream out;
    out << "// Generated by fontgen from the installed font packages; do not edit.\n"
           "#include \"pc/fonts/fonts.h\"\n\n"
           "namespace zorbik::fonts {\n\nnamespace {\n\n";
    const char* faceNames[] = {"Triplex", "Small", "Sans", "Gothic"};
    for (int f = 0; f < 4; ++f) WriteStrokeFace(out, faceNames[f], ReadHershey(argv[2 + f]));
    out << "}  // namespace\n\n";
    for (const char* name : faceNames) {
      out << "const StrokeFace k" << name << "{k" << name << "Glyphs, k" << name << "Points};\n";
    }

    const auto text = ReadPcf14(argv[7]);
    std::vector<int> borrowed;
    const auto bitmap = ReadPsf8(argv[6], text, borrowed);
    // The console font lacks a handful of code page 437's symbols; more would mean another font.
    if (borrowed.size() > 8) Fail(std::string(argv[6]) + ": too many code-page-437 glyphs missing");
    out << "\nconst uint8_t kBitmap8x8[256][8] = {\n";
    for (int c = 0; c < 256; ++c) WriteBitmapRows(out, bitmap[static_cast<std::size_t>(c)], c);
    out << "};\n\nconst uint8_t kText8x14[256][14] = {\n";
    for (int c = 0; c < 256; ++c) WriteBitmapRows(out, text[static_cast<std::size_t>(c)], c);
    out << "};\n\n}  // namespace zorbik::fonts\n";

    // Written in one go, so a failed run leaves no half file for the build to pick up.
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fontgen: %s\n", e.what());
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}

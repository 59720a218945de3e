// artgen: turns the text pictures of art/*.txt into the 80x25 screen images the game shows.
//
//   artgen OUT.cpp art/a.txt art/b.txt ...
//
// A picture file holds, in this order of kinds (legend lines may come in any order before the
// grids):
//   # ...                   a comment (only at the start of a line)
//   name TitleImage         the C++ name of the image (declared in src/screens/art.h)
//   char SYMBOL CODE ...    the cell character that SYMBOL stands for in the character grid
//                           (0-255, code page 437); printable ASCII stands for itself unless
//                           listed, every other symbol must be listed
//   attr SYMBOL VALUE ...   the attribute byte (foreground + 16 x background, + 128 to blink)
//                           that SYMBOL stands for in the colour grid; all must be listed
//   chars                   then 25 rows |<80 symbols>|, the characters
//   colours                 then 25 rows |<80 symbols>|, the attributes
// Text after a legend entry's value is a free comment. Files are UTF-8. Any fault stops the
// build with the file, line and what is wrong.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCellBytes = kColumns * kRows * 2;

struct Fault {
  std::string message;
};

// One UTF-8 encoded symbol per element; throws on malformed input.
std::vector<std::string> SplitSymbols(const std::string& text, const std::string& where) {
  std::vector<std::string> symbols;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) throw Fault{where + ": malformed UTF-8"};
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) {
        throw Fault{where + ": malformed UTF-8"};
      }
    }
    symbols.push_back(text.substr(i, length));
    i += length;
  }
  return symbols;
}

std::optional<int> ParseByte(const std::string& text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return std::nullopt;
  return value;
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

struct Picture {
  std::string name;
  std::vector<uint8_t> cells;  // character, attribute, row by row
};

Picture ReadPicture(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Fault{path + ": cannot open"};

  std::string name;
  std::map<std::string, int> charLegend, attrLegend;
  std::vector<std::vector<std::string>> chars, colours;
  std::vector<std::vector<std::string>>* grid = nullptr;
  std::vector<int> charLines, colourLines;
  std::vector<int>* gridLines = nullptr;

  std::string line;
  int lineNo = 0;
  while (std::getline(file, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path + ":" + std::to_string(lineNo);
    if (line.empty() || line[0] == '#') continue;

    if (line[0] == '|') {
      if (grid == nullptr) throw Fault{where + ": a picture row before 'chars' or 'colours'"};
      std::string row = line;
      while (!row.empty() && (row.back() == ' ' || row.back() == '\t')) row.pop_back();
      if (row.size() < 2 || row.back() != '|') {
        throw Fault{where + ": a picture row must end with '|'"};
      }
      std::vector<std::string> symbols = SplitSymbols(row.substr(1, row.size() - 2), where);
      if (static_cast<int>(symbols.size()) != kColumns) {
        throw Fault{where + ": the row between the bars has " + std::to_string(symbols.size()) +
                    " cells, not " + std::to_string(kColumns)};
      }
      if (static_cast<int>(grid->size()) == kRows) {
        throw Fault{where + ": more than " + std::to_string(kRows) + " rows"};
      }
      grid->push_back(std::move(symbols));
      gridLines->push_back(lineNo);
      continue;
    }

    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "name") {
      if (!name.empty()) throw Fault{where + ": a second 'name'"};
      words >> name;
      if (!IsIdentifier(name)) throw Fault{where + ": 'name' needs a C++ identifier"};
    } else if (keyword == "char" || keyword == "attr") {
      if (grid != nullptr) throw Fault{where + ": legend entries go before the grids"};
      std::string symbol, value;
      words >> symbol >> value;
      const std::vector<std::string> parts = SplitSymbols(symbol, where);
      if (parts.size() != 1) throw Fault{where + ": '" + symbol + "' is not a single symbol"};
      const std::optional<int> byte = ParseByte(value);
      if (!byte) throw Fault{where + ": '" + value + "' is not a number from 0 to 255"};
      auto& legend = keyword == "char" ? charLegend : attrLegend;
      if (!legend.emplace(symbol, *byte).second) {
        throw Fault{where + ": '" + symbol + "' is listed twice in the " + keyword + " legend"};
      }
    } else if (keyword == "chars" || keyword == "colours") {
      auto& target = keyword == "chars" ? chars : colours;
      if (!target.empty() || grid == &target) throw Fault{where + ": a second '" + keyword + "'"};
      if (grid != nullptr && static_cast<int>(grid->size()) != kRows) {
        throw Fault{where + ": the grid before has " + std::to_string(grid->size()) +
                    " rows, not " + std::to_string(kRows)};
      }
      grid = &target;
      gridLines = keyword == "chars" ? &charLines : &colourLines;
    } else {
      throw Fault{where + ": unknown line '" + line + "'"};
    }
  }

  if (name.empty()) throw Fault{path + ": no 'name' line"};
  for (const auto& [kind, g] : {std::pair{"chars", &chars}, std::pair{"colours", &colours}}) {
    if (static_cast<int>(g->size()) != kRows) {
      throw Fault{path + ": the '" + kind + "' grid has " + std::to_string(g->size()) +
                  " rows, not " + std::to_string(kRows)};
    }
  }

  Picture picture{name, {}};
  picture.cells.reserve(kCellBytes);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const std::string at = " row " + std::to_string(r + 1) + " column " + std::to_string(c + 1);
      const std::string& ch = chars[r][c];
      int code;
      if (auto it = charLegend.find(ch); it != charLegend.end()) {
        code = it->second;
      } else if (ch.size() == 1 && ch[0] >= 32 && ch[0] < 127) {
        code = static_cast<unsigned char>(ch[0]);
      } else {
        throw Fault{path + ":" + std::to_string(charLines[r]) + ":" + at + ": '" + ch +
                    "' has no entry in the char legend"};
      }
      const std::string& colour = colours[r][c];
      auto it = attrLegend.find(colour);
      if (it == attrLegend.end()) {
        throw Fault{path + ":" + std::to_string(colourLines[r]) + ":" + at + ": '" + colour +
                    "' has no entry in the attr legend"};
      }
      picture.cells.push_back(static_cast<uint8_t>(code));
      picture.cells.push_back(static_cast<uint8_t>(it->second));
    }
  }
  return picture;
}

std::string Generate(const std::vector<Picture>& pictures) {
  std::ostringstream out;
  out << "// Generated by artgen from art/*.txt: change the pictures there, not this file.\n"
      << "#include \"screens/art.h\"\n\nnamespace zorbik {\n";
  for (const Picture& p : pictures) {
    out << "\nextern const TextImage " << p.name << ";\nconst TextImage " << p.name << " = {\n";
    // Header: columns, rows and bytes of cell data, little-endian.
    const int header[] = {kColumns, kRows, kCellBytes};
    out << "   ";
    for (int v : header) out << ' ' << (v & 0xFF) << ", " << (v >> 8) << ',';
    out << '\n';
    for (std::size_t i = 0; i < p.cells.size(); ++i) {
      if (i % 20 == 0) out << "   ";
      out << ' ' << static_cast<int>(p.cells[i]) << ',';
      if (i % 20 == 19) out << '\n';
    }
    out << "};\n";
  }
  out << "\n}  // namespace zorbik\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: artgen OUT.cpp PICTURE.txt...\n";
    return 2;
  }
  try {
    std::vector<Picture> pictures;
    std::set<std::string> names;
    for (int i = 2; i < argc; ++i) {
      pictures.push_back(ReadPicture(argv[i]));
      if (!names.insert(pictures.back().name).second) {
        throw Fault{std::string(argv[i]) + ": the name '" + pictures.back().name +
                    "' is used by another picture"};
      }
    }
    const std::string text = Generate(pictures);
    const std::string temp = std::string(argv[1]) + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary);
      out << text;
      if (!out.flush()) throw Fault{std::string(argv[1]) + ": cannot write"};
    }
    if (std::rename(temp.c_str(), argv[1]) != 0)
      throw Fault{std::string(argv[1]) + ": cannot write"};
  } catch (const Fault& fault) {
    std::cerr << "artgen: error: " << fault.message << '\n';
    return 1;
  }
  return 0;
}

// A set of board pictures for measuring the Code One reader: symbols of every version and kind of
// message, from the kit's writer and from Debian's zint when it is installed, drawn onto grey and
// colour pictures of circuit boards the way a camera sees them (light and dark ink, light falling
// across the board, blur, noise, small tilts, quarter turns, modules of a few pixels), then read
// through Ny7ReadDIB and scored symbol by symbol: read, missed, or wrong.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "nyvorn/common.h"

namespace ny::bench {

// A symbol as modules, quiet zone included: one byte per module, 1 dark.
struct ModuleGrid {
    int width = 0, height = 0;
    std::vector<uint8_t> cells;
    bool dark(int col, int row) const { return cells[size_t(row) * size_t(width) + size_t(col)] != 0; }
};

// The kinds of message measured: digits, capitals, mixed text, bytes 128-255.
enum class DataKind { Digits, Capitals, MixedText, HighBytes };
inline constexpr DataKind kDataKinds[] = {DataKind::Digits, DataKind::Capitals, DataKind::MixedText,
                                          DataKind::HighBytes};
const char* dataKindName(DataKind kind);
// The first n bytes of a fixed long message of the kind, shifted by `offset` so that messages of
// the same length differ.
std::vector<uint8_t> kindMessage(DataKind kind, size_t n, size_t offset = 0);

// The path of zint, or "" when it is not installed.
const char* zintProgram();

// zint's symbol of `data` in version `code` (3-10 for A-H), its quiet zone added; an empty grid
// when zint refuses the message (too long for the version).
ModuleGrid zintGrid(const std::vector<uint8_t>& data, int code);

// The kit's writer's symbol (Ny5w32) of `data` in version `code`; empty when it is refused.
ModuleGrid writerGrid(const std::vector<uint8_t>& data, int code);

enum class Source { Writer, Zint };
enum class Ink {
    Dark,  // dark ink on a light board
    Faint, // ink at about 60 % of the board's level: light ink on a grey board
    Light, // light ink on a dark board (light-on-dark symbols)
};
const char* inkName(Ink ink);

// What a board set holds.
struct BoardSetOptions {
    uint32_t seed = 1;
    int boards = 200;
    bool zint = true;    // zint's symbols as well as the writer's, when zint is installed
    int maxVersion = 10; // the largest version drawn (H)
};

struct PlacedSymbol {
    Source source = Source::Writer;
    int version = 0;
    DataKind kind = DataKind::Digits;
    bool nearCapacity = false;
    std::vector<uint8_t> message;
    double centreX = 0, centreY = 0, module = 0, degrees = 0;
};

// One board: its picture as a device-independent bitmap (8 bits with a grey colour table, or 24)
// and the symbols drawn on it.
struct Board {
    int bits = 8;
    Ink ink = Ink::Dark;
    double blur = 0, noise = 0; // blur's standard deviation in pixels; noise's in grey levels
    HeaderBuffer header{};
    std::vector<uint8_t> pixels; // rows top-down, padded to 4 bytes
    std::vector<PlacedSymbol> symbols;
};

// The boards of a set are made one at a time from the set's seed and the board's index, so that
// any board can be made again alone.
class BoardSet {
  public:
    explicit BoardSet(const BoardSetOptions& options);
    Board make(int index);
    int size() const { return options_.boards; }

  private:
    // The longest message of a kind that a source holds in a version (bisection, once each).
    size_t capacity(Source source, DataKind kind, int version);
    ModuleGrid grid(Source source, const std::vector<uint8_t>& message, int version);

    BoardSetOptions options_;
    bool zint_;
    std::vector<long> capacities_; // -1 until measured
};

// The outcome of reading one board or a whole set.
struct BoardScore {
    int symbols = 0; // drawn
    int read = 0;    // found with their message exactly
    int wrong = 0;   // found with another message, or reported where no symbol was drawn
    double milliseconds = 0;
    void add(const BoardScore& other);
};

// Reads the board with Ny7ReadDIB and the flags given and scores every symbol: an entry whose
// centre lies within a few modules of a drawn symbol's centre stands for that symbol. `missed`,
// when given, receives the symbols not read.
BoardScore readBoard(const Board& board, uint32_t flags, std::vector<PlacedSymbol>* missed = nullptr);

// The board as a BMP file (rows top-down), for a look or for `nyvorn read`.
bool saveBoard(const Board& board, const std::string& path);

std::string describe(const PlacedSymbol& symbol, const Board& board);

} // namespace ny::bench

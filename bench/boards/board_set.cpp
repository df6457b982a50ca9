// Board pictures drawn from module grids.
//
// A board holds one to three symbols side by side, each in a cell wide enough for any tilt, and
// board clutter outside the cells: copper traces, pads and rows of silkscreen text, which the
// reader must pass over. Every picture is drawn as two coverage maps, the share of each pixel
// that ink covers (each pixel sampled 4 x 4 times through the symbol's turn, tilt and scale) and
// the share that clutter covers; both are blurred (a Gaussian, as a camera's lens and focus do),
// mixed into the board's, the clutter's and the ink's colours, dimmed by the light falling across
// the board (from full to 45 %, along a line or away from a spot) and given Gaussian noise per
// channel before they are rounded to 8 or 24 bits.
#include "bench/boards/board_set.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "codeone_symbol/version_table.h"
#include "nyvorn/codeone.h"
#include "nyvorn/symbol_reader.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ny::bench {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The darkest the light falls to on a board: 45 % of full light.
constexpr double kDarkestLight = 0.45;

// Faint ink reflects this share of the board's light.
constexpr double kFaintInk = 0.6;

// Room around a symbol's quiet zone inside its cell, in pixels.
constexpr int kCellMargin = 16;

// Tilts beyond the quarter turns, in degrees either way: as far as the reader promises.
constexpr double kLargestTilt = 10;

// Module sides drawn, in pixels, and the widest symbol drawn (quiet zone included).
constexpr double kSmallestModule = 3.0, kLargestModule = 7.0, kWidestSymbol = 720;

const codeone::VersionInfo& version(int code) {
    return codeone::versionInfo(code);
}

// The distribution is built for one draw and keeps nothing between calls, so the result depends on
// the generator's state alone. lo must not exceed hi.
double uniform(std::mt19937& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Gives 0 to n - 1; n must be positive, as it is the divisor.
int pick(std::mt19937& rng, int n) {
    return int(rng() % uint32_t(n));
}

// A separable Gaussian blur of a float map in place.
void gaussianBlur(std::vector<float>& map, int width, int height, double sigma) {
    // Below this the kernel is practically a single 1: at sigma 0.2 a direct neighbour weighs
    // about exp(-12.5), or 0.000004.
    if (sigma < 0.2) return;
    // Three sigmas to either side hold nearly the whole bell: sigma 0.9 gives a radius of 3 and a
    // kernel of 7 weights.
    const int radius = int(std::ceil(3 * sigma));
    std::vector<float> kernel(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[size_t(i + radius)] = float(std::exp(-i * i / (2 * sigma * sigma)));
    // The weights must sum to 1, or flat areas would change their level and coverage could leave
    // the range 0 to 1.
    for (float& k : kernel) k = float(k / sum);
    // Holds one finished row or column. Writing straight into the map would feed blurred values to
    // the pixels still to come.
    std::vector<float> line(size_t(std::max(width, height)));
    for (int y = 0; y < height; ++y) {
        float* row = map.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            float v = 0;
            // Clamping the position repeats the edge pixel outwards, so the picture's borders do
            // not fade towards 0.
            for (int i = -radius; i <= radius; ++i)
                v += kernel[size_t(i + radius)] * row[std::clamp(x + i, 0, width - 1)];
            line[size_t(x)] = v;
        }
        std::copy(line.begin(), line.begin() + width, row);
    }
    // The second pass works on the rows' results; the two together equal a blur with the full
    // square kernel at far less work.
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            float v = 0;
            for (int i = -radius; i <= radius; ++i)
                v += kernel[size_t(i + radius)] *
                     map[size_t(std::clamp(y + i, 0, height - 1)) * size_t(width) + size_t(x)];
            line[size_t(y)] = v;
        }
        for (int y = 0; y < height; ++y) map[size_t(y) * size_t(width) + size_t(x)] = line[size_t(y)];
    }
}

struct Colour {
    double r, g, b;
};

// Goes from a at t = 0 to b at t = 1, channel by channel; t is not clamped, so callers pass a
// share between 0 and 1.
Colour mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Board, clutter and ink colours of each kind of ink; grey boards take the colours' luminance.
struct Palette {
    Colour board, clutter, ink;
};

Palette palette(Ink ink, std::mt19937& rng) {
    switch (ink) {
    case Ink::Dark: {
        const Colour boards[] = {{232, 230, 222}, {205, 212, 200}, {190, 190, 186}, {225, 215, 180}};
        const Colour board = boards[pick(rng, 4)];
        return {board,
                mix(board, {120, 110, 90}, 0.5),
                {uniform(rng, 15, 55), uniform(rng, 15, 55), uniform(rng, 20, 60)}};
    }
    case Ink::Faint: {
        // One level for the three channels keeps the board near grey. The ink is a share of it, so
        // contrast follows the board: 150 gives ink at 90, 235 gives ink at 141.
        const double level = uniform(rng, 150, 235);
        const Colour board{level, level * uniform(rng, 0.95, 1.02), level * uniform(rng, 0.9, 1.0)};
        return {board,
                mix(board, {90, 90, 90}, 0.3),
                {board.r * kFaintInk, board.g * kFaintInk, board.b * kFaintInk}};
    }
    case Ink::Light:
    default: {
        const Colour boards[] = {{30, 90, 45}, {25, 45, 95}, {40, 40, 40}, {70, 35, 30}};
        const Colour board = boards[pick(rng, 4)];
        return {board,
                mix(board, {200, 170, 90}, 0.35),
                {uniform(rng, 215, 245), uniform(rng, 215, 245), uniform(rng, 205, 240)}};
    }
    }
}

// Where a symbol lies on the board and how its modules map onto pixels.
struct Frame {
    // Centre and module side are in board pixels; cols and rows count the quiet zone, because they
    // come from the whole grid.
    double cx, cy, module, cosA, sinA;
    int cols, rows;
    // Module coordinates (from the grid's top-left corner) of a point of the board.
    void toModules(double x, double y, double& u, double& v) const {
        // Undoes the placing step by step: move the centre to the origin, turn back by the angle,
        // divide by the module side, then count from the corner. With 20 columns, a module of 5
        // and no turn, a point 10 pixels right of the centre has u = 10 / 5 + 10 = 12.
        const double dx = x - cx, dy = y - cy;
        u = (cosA * dx + sinA * dy) / module + cols / 2.0;
        v = (-sinA * dx + cosA * dy) / module + rows / 2.0;
    }
    // Half the grid's diagonal in pixels, the radius of a circle that holds the symbol at any
    // turn: 30 x 40 modules of 4 pixels reach 100.
    double reach() const { return 0.5 * std::hypot(cols, rows) * module; }
};

// Ink coverage of one symbol, 4 x 4 samples a pixel; clutter is cleared from its quiet zone.
void drawSymbol(const ModuleGrid& g, const Frame& f, int width, int height, std::vector<float>& ink,
                std::vector<float>& clutter) {
    // Two pixels more than the circle, so that cutting the bounds to whole pixels loses no edge
    // pixel.
    const double reach = f.reach() + 2;
    const int x0 = std::max(0, int(f.cx - reach)), x1 = std::min(width - 1, int(f.cx + reach));
    const int y0 = std::max(0, int(f.cy - reach)), y1 = std::min(height - 1, int(f.cy + reach));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int dark = 0, inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    double u, v;
                    // Samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel, evenly around its centre.
                    f.toModules(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4, u, v);
                    // Must come before the lookup: the casts below cut towards zero, so u = -0.5
                    // would otherwise pass for column 0.
                    if (u < 0 || v < 0 || u >= g.width || v >= g.height) continue;
                    ++inside;
                    dark += g.dark(int(u), int(v));
                }
            // A pixel wholly outside the grid keeps what it had. The box around a turned symbol
            // has such corners, and clutter there has to stay.
            if (!inside) continue;
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            // Divides by the 16 samples taken and not by those inside, so samples beyond the grid
            // count as light: 4 dark ones give 0.25.
            ink[at] = float(dark) / 16;
            clutter[at] = 0;
        }
}

// The right and bottom bounds are exclusive, and the rectangle is clipped to the map, so callers
// may start near an edge and run over it. The value replaces what was there, so 0 erases.
void fillRect(std::vector<float>& map, int width, int height, int x0, int y0, int x1, int y1, float value) {
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
            map[size_t(y) * size_t(width) + size_t(x)] = value;
}

// Traces, pads and silkscreen text anywhere on the board; the symbols' quiet zones are cleared
// of them afterwards, and the cells keep most of them away.
void drawClutter(std::mt19937& rng, int width, int height, std::vector<float>& clutter) {
    for (int i = 0, n = 4 + pick(rng, 8); i < n; ++i) { // traces
        const int w = 3 + pick(rng, 6);
        const int x = pick(rng, width), y = pick(rng, height), len = 60 + pick(rng, 400);
        if (rng() & 1)
            fillRect(clutter, width, height, x, y, x + len, y + w, 1);
        else
            fillRect(clutter, width, height, x, y, x + w, y + len, 1);
    }
    for (int i = 0, n = 3 + pick(rng, 10); i < n; ++i) { // pads
        const int x = pick(rng, width), y = pick(rng, height), s = 8 + pick(rng, 24);
        fillRect(clutter, width, height, x, y, x + s, y + s * (1 + pick(rng, 2)), 1);
    }
    for (int i = 0, n = 1 + pick(rng, 4); i < n; ++i) { // a row of silkscreen text
        // The cell is glyph wide and twice as high. The stroke grows with it: 2 pixels for a glyph
        // of 6 to 11, 3 for 12 or 13.
        const int glyph = 6 + pick(rng, 8), stroke = 1 + glyph / 6;
        int x = pick(rng, width);
        const int y = pick(rng, height);
        // Each letter has its left upright, and coin throws add the other bars, which gives
        // letter-like shapes without a font. A third of a glyph separates neighbours.
        for (int c = 0, letters = 4 + pick(rng, 12); c < letters; ++c, x += glyph + glyph / 3) {
            fillRect(clutter, width, height, x, y, x + stroke, y + 2 * glyph, 1);
            if (rng() & 1) fillRect(clutter, width, height, x, y, x + glyph, y + stroke, 1);
            if (rng() & 1) fillRect(clutter, width, height, x, y + glyph, x + glyph, y + glyph + stroke, 1);
            if (rng() & 1)
                fillRect(clutter, width, height, x + glyph - stroke, y, x + glyph, y + 2 * glyph, 1);
            fillRect(clutter, width, height, x, y + 2 * glyph - stroke, x + glyph, y + 2 * glyph,
                     float(rng() & 1));
        }
    }
}

// The light on the board: 1 at its brightest, kDarkestLight at its darkest, falling along a line
// or away from a spot.
std::vector<float> lighting(std::mt19937& rng, int width, int height) {
    std::vector<float> light(size_t(width) * size_t(height));
    const bool spot = rng() & 1;
    // The direction and the spot are both drawn whichever is used, so the choice does not shift
    // the random numbers that follow.
    const double a = uniform(rng, 0, 2 * kPi), dx = std::cos(a), dy = std::sin(a);
    const double sx = uniform(rng, 0, width), sy = uniform(rng, 0, height);
    std::vector<double> fall(light.size());
    // Starts beyond any distance on a board, so the first pixel sets both ends.
    double lo = 1e18, hi = -1e18;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = spot ? std::hypot(x - sx, y - sy) : x * dx + y * dy;
            fall[size_t(y) * size_t(width) + size_t(x)] = d;
            lo = std::min(lo, d), hi = std::max(hi, d);
        }
    // The extremes are known only after the first pass. The nearest pixel gets 1, the farthest
    // 0.45 and one halfway 1 - 0.55 * 0.5 = 0.725. The lower bound on the divisor covers a map
    // whose distances are all equal.
    for (size_t i = 0; i < light.size(); ++i)
        light[i] = float(1 - (1 - kDarkestLight) * (fall[i] - lo) / std::max(1e-9, hi - lo));
    return light;
}

uint8_t toLevel(double v) {
    // Noise can push a value past either end, and a bare cast would wrap it: 260 would become 4
    // instead of 255. The bounds are long because lround returns long and clamp needs one type.
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

const char* dataKindName(DataKind kind) {
    switch (kind) {
    case DataKind::Digits:
        return "digits";
    case DataKind::Capitals:
        return "capitals";
    case DataKind::MixedText:
        return "mixed text";
    default:
        return "bytes 128-255";
    }
}

// Cuts n bytes from a fixed endless sequence, starting at offset. With the same offset a shorter
// message is the start of a longer one, and nothing random is involved, so lengths can be compared
// fairly.
std::vector<uint8_t> kindMessage(DataKind kind, size_t n, size_t offset) {
    static const std::string text = "Board 4711, lot B-17: passed at 08:15 by Ann. ";
    std::vector<uint8_t> m(n);
    for (size_t k = 0; k < n; ++k) {
        const size_t i = k + offset;
        switch (kind) {
        case DataKind::Digits:
            // Steps of 7 visit all ten digits (0, 7, 4, 1, 8, 5, 2, 9, 6, 3), and i / 10 shifts
            // every further ten by one, so the sequence does not simply repeat after ten.
            m[k] = uint8_t('0' + (i * 7 + i / 10) % 10);
            break;
        case DataKind::Capitals:
            m[k] = uint8_t(i % 9 == 8 ? ' ' : 'A' + (i * 5) % 26);
            break;
        case DataKind::MixedText:
            m[k] = uint8_t(text[i % text.size()]);
            break;
        default:
            // 37 is odd, so the 128 values are all visited before one returns: 128, 165, 202 and
            // so on.
            m[k] = uint8_t(128 + (i * 37) % 128);
            break;
        }
    }
    return m;
}

const char* inkName(Ink ink) {
    switch (ink) {
    case Ink::Dark:
        return "dark ink";
    case Ink::Faint:
        return "faint ink";
    default:
        return "light ink on dark";
    }
}

const char* zintProgram() {
#ifdef NY_ZINT
    return NY_ZINT;
#else
    return "";
#endif
}

// Passes the message to the zint program in a file, reads its dump of the modules as hexadecimal
// text and sets them inside a light quiet zone. Any failure gives an empty grid, which capacity()
// and make() take as a message that does not fit.
ModuleGrid zintGrid(const std::vector<uint8_t>& data, int code) {
    ModuleGrid out;
#ifndef _WIN32
    if (!*zintProgram()) return out;
    // The process number keeps benchmarks running side by side apart. Calls within one process
    // share the name, so they must not overlap.
    const std::filesystem::path input =
        std::filesystem::temp_directory_path() / ("ny-zint-" + std::to_string(getpid()) + ".bin");
    if (FILE* f = std::fopen(input.string().c_str(), "wb")) {
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    } else {
        return out;
    }
    // The program counts versions from 1, so kMinVersion becomes 1. The message goes by file
    // because its bytes may be of any value, which a command line cannot carry.
    const std::string command = std::string(zintProgram()) + " -b CODEONE --binary --vers=" +
                                std::to_string(code - codeone::kMinVersion + 1) + " -i '" + input.string() +
                                "' --dump 2>/dev/null";
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    // Reads to the end of the output before closing, since the program could not finish writing
    // into a pipe closed early.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
    const int status = pclose(pipe);
    std::filesystem::remove(input);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return out;
    // From here v.width and v.height count the symbol alone, while g also holds q light modules on
    // every side.
    const codeone::VersionInfo& v = version(code);
    const int q = codeone::kQuietZone;
    ModuleGrid g;
    g.width = v.quietWidth(), g.height = v.quietHeight();
    g.cells.assign(size_t(g.width) * size_t(g.height), 0);
    std::istringstream lines(text);
    int row = 0;
    for (std::string line; std::getline(lines, line) && row < v.height; ++row) {
        int col = 0;
        for (char c : line) {
            if (c == ' ') continue;
            // Setting bit 0x20 turns a capital into a small letter, so both cases of hexadecimal
            // digits are read alike.
            const int nibble = c >= 'A' ? (c | 0x20) - 'a' + 10 : c - '0';
            // The highest bit is the leftmost module: B is 1011, so dark, light, dark, dark. Bits
            // past the width only fill up the last digit; a row of 18 modules takes 5 digits and
            // drops 2 bits.
            for (int b = 3; b >= 0; --b, ++col)
                if (col < v.width && (nibble >> b & 1))
                    g.cells[size_t(row + q) * size_t(g.width) + size_t(col + q)] = 1;
        }
        // A row too short means that the text is not the expected dump; out is still empty here,
        // so no half-filled grid gets away.
        if (col < v.width) return out;
    }
    if (row == v.height) out = std::move(g);
#else
    (void)data, (void)code;
#endif
    return out;
}

ModuleGrid writerGrid(const std::vector<uint8_t>& data, int code) {
    // Painted at 5 pixels a module (a module of 5 thousandths of an inch at 1000 dpi), then
    // sampled at each module's centre.
    constexpr int kPixels = 5;
    const codeone::VersionInfo& v = version(code);
    ModuleGrid g;
    g.width = v.quietWidth(), g.height = v.quietHeight();
    // Rows are rounded up to whole 32-bit words: 100 pixels take 131 / 32 = 4 words, or 16 bytes.
    const int width = g.width * kPixels, height = g.height * kPixels, stride = (width + 31) / 32 * 4;
    std::vector<uint8_t> bits(size_t(stride) * size_t(height), 0);
    ImageDescriptor d{};
    d.Width = width, d.Height = height, d.BytesPerRow = stride;
    d.Planes = 1, d.BitsPerPixel = 1, d.Pixels = bits.data(), d.Rows = uint32_t(height);
    d.XResolution = 1000 | NY_QUIET, d.Size = sizeof d;
    CodeOneWriteParams record;
    NyCodeOneWriteInit(&record, sizeof record);
    record.Data = data.data();
    record.DataLength = uint32_t(data.size());
    record.Version = uint32_t(code);
    record.ModuleSize = kPixels;
    // An empty grid stands for an empty message as well as for one the writer refuses, such as one
    // too long for the version.
    if (data.empty() || NyCodeOneWrite(&d, &record) != 0) return {};
    g.cells.resize(size_t(g.width) * size_t(g.height));
    for (int r = 0; r < g.height; ++r)
        for (int c = 0; c < g.width; ++c) {
            // The middle of 5 pixels is at offset 2, away from the module's edges. Module 3 is
            // read at pixel 17, which is bit 6 of byte 2, as the highest bit is the leftmost
            // pixel.
            const int x = c * kPixels + kPixels / 2, y = r * kPixels + kPixels / 2;
            g.cells[size_t(r) * size_t(g.width) + size_t(c)] =
                bits[size_t(y) * size_t(stride) + size_t(x / 8)] >> (7 - x % 8) & 1;
        }
    return g;
}

// zint is used only if it is both asked for and known to the build. The table has a place for 2
// sources, 4 kinds and 8 versions, with -1 for those not measured yet.
BoardSet::BoardSet(const BoardSetOptions& options)
    : options_(options), zint_(options.zint && *zintProgram()), capacities_(2 * 4 * 8, -1) {}

ModuleGrid BoardSet::grid(Source source, const std::vector<uint8_t>& message, int code) {
    return source == Source::Zint ? zintGrid(message, code) : writerGrid(message, code);
}

// Finds the longest message that can be drawn by trying lengths, and remembers it, because each
// try draws a whole symbol and may start a program. A source of value 1, kind 2 and the third
// version use slot 32 + 16 + 2 = 50.
size_t BoardSet::capacity(Source source, DataKind kind, int code) {
    long& slot = capacities_[size_t(int(source) * 32 + int(kind) * 8 + code - codeone::kMinVersion)];
    if (slot < 0) {
        size_t lo = 0, hi = size_t(version(code).dataCodewords) * 4 + 1; // fits(lo), !fits(hi)
        // Halves the gap until the bounds are neighbours. This relies on every length below one
        // that fits fitting too; the two starting bounds are taken as given and not tried.
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            (grid(source, kindMessage(kind, mid), code).cells.empty() ? hi : lo) = mid;
        }
        slot = long(lo);
    }
    return size_t(slot);
}

Board BoardSet::make(int index) {
    // Seeded from the set's seed and the index, so one board can be made again without those
    // before it. The factor keeps the boards of neighbouring seeds apart.
    std::mt19937 rng(options_.seed * 1000003u + uint32_t(index));
    Board board;
    board.bits = rng() & 1 ? 24 : 8;
    board.ink = Ink(pick(rng, 3));
    const Palette colours = palette(board.ink, rng);

    // Kept until the board's size is known, as drawing needs the full width and height.
    struct Drawn {
        ModuleGrid grid;
        Frame frame;
    };
    std::vector<Drawn> drawn;
    const int count = 1 + pick(rng, 3);
    int width = 0, height = 0;
    for (int i = 0; i < count; ++i) {
        PlacedSymbol s;
        // Without zint the coin is not thrown, so the same seed gives other boards than a set that
        // uses zint.
        s.source = zint_ && (rng() & 1) ? Source::Zint : Source::Writer;
        s.version = codeone::kMinVersion + pick(rng, options_.maxVersion - codeone::kMinVersion + 1);
        s.kind = kDataKinds[pick(rng, 4)];
        const size_t most = capacity(s.source, s.kind, s.version);
        s.nearCapacity = pick(rng, 4) == 0;
        size_t length = s.nearCapacity ? most : 1 + rng() % most;
        const size_t offset = rng() % 64;
        ModuleGrid g;
        // A shifted message may take a codeword more than the one measured: shorten it until it fits.
        for (; length > 0 && g.cells.empty(); --length) {
            s.message = kindMessage(s.kind, length, offset);
            g = grid(s.source, s.message, s.version);
        }
        // A symbol that could not be drawn at any length is left out, so a board may hold fewer
        // than count.
        if (g.cells.empty()) continue;
        // The longer side sets the limit: 144 modules allow 720 / 144 = 5 pixels each. The inner
        // maximum below keeps the upper bound from falling under the smallest module.
        const double widest = kWidestSymbol / std::max(g.width, g.height);
        s.module = uniform(rng, kSmallestModule, std::max(kSmallestModule, std::min(kLargestModule, widest)));
        s.degrees = 90 * pick(rng, 4) + uniform(rng, -kLargestTilt, kLargestTilt);
        const double a = s.degrees * kPi / 180;
        Frame f{0, 0, s.module, std::cos(a), std::sin(a), g.width, g.height};
        // Twice the reach makes a square that holds the symbol at any angle, with the margin on
        // both sides.
        const int cell = int(2 * f.reach()) + 2 * kCellMargin;
        // The shift is at most 8 pixels, half the margin, so the symbol stays in its own cell and
        // clear of its neighbours.
        f.cx = width + cell / 2.0 + uniform(rng, -kCellMargin / 2.0, kCellMargin / 2.0);
        width += cell;
        height = std::max(height, cell);
        // The frame has already taken the grid's size, so the grid can be moved away. drawn and
        // board.symbols grow together, and the loop below pairs them by index.
        drawn.push_back({std::move(g), f});
        board.symbols.push_back(std::move(s));
    }
    width += 120 + pick(rng, 200); // room for components beside the symbols
    height += 80 + pick(rng, 120);
    for (size_t i = 0; i < drawn.size(); ++i) {
        Frame& f = drawn[i].frame;
        // Waits until here because the height depends on the tallest cell. At least 80 spare rows,
        // 40 on each side, leave room for a shift of 20.
        f.cy = height / 2.0 + uniform(rng, -20, 20);
        board.symbols[i].centreX = f.cx, board.symbols[i].centreY = f.cy;
    }

    const size_t pixels = size_t(width) * size_t(height);
    std::vector<float> ink(pixels, 0), clutter(pixels, 0);
    // Clutter has to be drawn first, because drawSymbol wipes it from the symbol's area; the other
    // way round it would cover the symbols.
    drawClutter(rng, width, height, clutter);
    for (const Drawn& d : drawn) drawSymbol(d.grid, d.frame, width, height, ink, clutter);
    // The smallest module limits the blur to 0.3 of its side, so fine symbols are not smeared
    // away: a module of 3 allows up to 0.9, one of 5 the full 1.4.
    const double smallest =
        board.symbols.empty()
            ? 3
            : std::min_element(board.symbols.begin(), board.symbols.end(), [](auto& a, auto& b) {
                  return a.module < b.module;
              })->module;
    board.blur = uniform(rng, 0.3, std::min(1.4, 0.3 * smallest));
    board.noise = uniform(rng, 2, 10);
    gaussianBlur(ink, width, height, board.blur);
    gaussianBlur(clutter, width, height, board.blur);
    const std::vector<float> light = lighting(rng, width, height);
    std::normal_distribution<double> noise(0, board.noise);

    NyBitmapInfoHeader& h = board.header.Header;
    h.biSize = sizeof h;
    h.biWidth = width;
    // A negative height marks the rows as stored top first, which matches the order in which they
    // are filled below.
    h.biHeight = -height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(board.bits);
    for (int i = 0; i < 256; ++i)
        board.header.ColourTable[i] = NyRgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    // Rows of a DIB end on a multiple of 4 bytes: 101 pixels of 24 bits take 303 bytes and are
    // stored in 304.
    const size_t stride = (size_t(board.bits) * size_t(width) + 31) / 32 * 4;
    board.pixels.assign(stride * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = board.pixels.data() + size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            // Ink goes on last and so covers clutter where both are present, as they can be along
            // a blurred quiet zone.
            const Colour c = mix(mix(colours.board, colours.clutter, clutter[at]), colours.ink, ink[at]);
            const double l = light[at];
            if (board.bits == 8) {
                // Light scales the colour before the noise is added, so noise is as strong in dark
                // corners as in bright ones and weighs more there.
                row[x] = toLevel(l * (0.30 * c.r + 0.59 * c.g + 0.11 * c.b) + noise(rng));
            } else {
                // 24-bit DIB pixels are stored blue, green, red; each channel gets its own noise.
                row[3 * x] = toLevel(l * c.b + noise(rng));
                row[3 * x + 1] = toLevel(l * c.g + noise(rng));
                row[3 * x + 2] = toLevel(l * c.r + noise(rng));
            }
        }
    }
    return board;
}

void BoardScore::add(const BoardScore& o) {
    symbols += o.symbols, read += o.read, wrong += o.wrong, milliseconds += o.milliseconds;
}

// Reads the board once, timing only the reader's call, and matches the results with the placed
// symbols by centre and content. Every result counts as either read or wrong; symbols left without
// a match are appended to missed, if given.
BoardScore readBoard(const Board& board, uint32_t flags, std::vector<PlacedSymbol>* missed) {
    ImageDescriptor d{};
    d.Size = sizeof d;
    d.Pixels = const_cast<uint8_t*>(board.pixels.data());
    // The board is const and the reader takes a changeable header, so it gets a copy.
    HeaderBuffer header = board.header;
    SymbolReadParams record{};
    record.Length = sizeof record;
    record.Flags = flags;
    const auto start = std::chrono::steady_clock::now();
    const uint32_t status = Ny7ReadDIB(&d, &record, &header);
    BoardScore score;
    score.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    score.symbols = int(board.symbols.size());
    std::vector<bool> found(board.symbols.size(), false);
    const auto* at = static_cast<const uint8_t*>(record.Results);
    // With a failed status no entry is looked at, so the symbols all count as missed and none as
    // wrong.
    for (uint32_t i = 0; status == 0 && i < record.SymbolCount; ++i) {
        SymbolResult r;
        // Entries lie back to back as a SymbolResult followed by its data. Copying the fixed part
        // avoids relying on its alignment, and EntrySize, not the data's length, leads to the next
        // entry.
        std::memcpy(&r, at, sizeof r);
        const std::vector<uint8_t> data(at + sizeof r, at + sizeof r + r.DataLength);
        at += r.EntrySize;
        bool right = false;
        for (size_t s = 0; s < board.symbols.size(); ++s) {
            const PlacedSymbol& p = board.symbols[s];
            // A centre may be off by 4 modules, 20 pixels at a module of 5, before the result is
            // taken to belong elsewhere.
            if (std::hypot(r.CentreX - p.centreX, r.CentreY - p.centreY) > 4 * p.module) continue;
            // A second report of a symbol already found is not right again, so read cannot exceed
            // the number of symbols.
            right = data == p.message && !found[s];
            if (right) found[s] = true;
        }
        (right ? score.read : score.wrong) += 1;
    }
    // Comes after the loop because at points into this memory; the data compared above was copied.
    Ny7ReadFreeMemory(&record.ResultsHandle, &record.Results);
    if (missed)
        for (size_t s = 0; s < board.symbols.size(); ++s)
            if (!found[s]) missed->push_back(board.symbols[s]);
    return score;
}

bool saveBoard(const Board& board, const std::string& path) {
    const NyBitmapInfoHeader& h = board.header.Header;
    // Only 8-bit pictures carry a colour table: their pixels start at 14 + 40 + 1024 = 1078, those
    // of 24-bit ones at 54.
    const uint32_t table = board.bits == 8 ? 256 * 4 : 0, offset = 14 + 40 + table;
    const uint32_t size = offset + uint32_t(board.pixels.size());
    uint8_t file[14] = {'B', 'M'};
    // The size and the pixel offset are written lowest byte first, at bytes 2 and 10; the reserved
    // bytes between them stay 0.
    for (int i = 0; i < 4; ++i) {
        file[2 + i] = uint8_t(size >> (8 * i));
        file[10 + i] = uint8_t(offset >> (8 * i));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Stops at the first short write. For 24 bits the table has 0 bytes, and fwrite returning 0
    // then counts as success.
    bool ok = std::fwrite(file, 1, sizeof file, f) == sizeof file && std::fwrite(&h, 1, 40, f) == 40 &&
              std::fwrite(board.header.ColourTable, 1, table, f) == table &&
              std::fwrite(board.pixels.data(), 1, board.pixels.size(), f) == board.pixels.size();
    // fclose stands first so that it runs even after a failed write; it also reports errors that
    // appear only when buffered bytes go out.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

std::string describe(const PlacedSymbol& s, const Board& board) {
    char buf[256];
    std::snprintf(
        buf, sizeof buf,
        "%s version %c, %s%s, %zu bytes, module %.2f, %.1f degrees; %d bits, %s, blur %.2f, noise %.1f",
        s.source == Source::Zint ? "zint" : "writer", version(s.version).letter, dataKindName(s.kind),
        s.nearCapacity ? " near capacity" : "", s.message.size(), s.module, s.degrees, board.bits,
        inkName(board.ink), board.blur, board.noise);
    return buf;
}

} // namespace ny::bench

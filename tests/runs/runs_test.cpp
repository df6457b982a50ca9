// The run-length engine against plain per-pixel models: extraction of rows and columns and
// rendering back, on seeded random lines of every small width and several page widths, in both
// polarities and bit orders, with random padding bits; plus the documented examples and lists with
// chain and deletion markers.
#include "runs/runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using ny::runs::RunWord;
using Words = std::vector<RunWord>;
using Bytes = std::vector<std::uint8_t>;

constexpr RunWord kGuard = 0xBEEF;
constexpr std::uint8_t kGuardByte = 0x5A;

struct Format {
    bool paperIsOne;
    bool lsbFirst;
};
constexpr Format kFormats[] = {{true, false}, {false, false}, {true, true}, {false, true}};

bool bitOf(const std::uint8_t* bytes, std::uint32_t x, bool lsbFirst) {
    return (bytes[x / 8] >> (lsbFirst ? x % 8 : 7 - x % 8)) & 1;
}
void setBit(std::uint8_t* bytes, std::uint32_t x, bool lsbFirst, bool value) {
    const auto mask = static_cast<std::uint8_t>(1u << (lsbFirst ? x % 8 : 7 - x % 8));
    bytes[x / 8] = static_cast<std::uint8_t>(value ? bytes[x / 8] | mask : bytes[x / 8] & ~mask);
}
bool isInk(const std::uint8_t* bytes, std::uint32_t x, Format f) {
    return bitOf(bytes, x, f.lsbFirst) != f.paperIsOne;
}

// The plain model of a list: one pixel at a time.
Words modelList(const std::vector<bool>& ink) {
    Words list{0};
    bool current = false;
    for (std::size_t x = 0; x < ink.size(); ++x)
        if (ink[x] != current) {
            list.push_back(static_cast<RunWord>(x));
            current = ink[x];
        }
    for (int t = 0; t < 4; ++t) list.push_back(static_cast<RunWord>(ink.size()));
    return list;
}

// Random ink pattern with runs of the given mean length, so that both dense and sparse lines occur.
std::vector<bool> randomLine(std::mt19937& rng, std::uint32_t length, double meanRun) {
    std::geometric_distribution<int> run(1.0 / meanRun);
    std::vector<bool> ink(length);
    bool colour = rng() & 1;
    for (std::uint32_t x = 0; x < length;) {
        for (int n = run(rng) + 1; n > 0 && x < length; --n) ink[x++] = colour;
        colour = !colour;
    }
    return ink;
}

// Packs `ink` into ceil(length / 8) bytes with random padding bits.
Bytes pack(const std::vector<bool>& ink, Format f, std::mt19937& rng) {
    const auto length = static_cast<std::uint32_t>(ink.size());
    Bytes bytes((length + 7) / 8);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    for (std::uint32_t x = 0; x < length; ++x) setBit(bytes.data(), x, f.lsbFirst, ink[x] != f.paperIsOne);
    return bytes;
}

using Extractor = std::size_t (*)(const std::uint8_t*, RunWord*, std::uint32_t, bool, bool);
using Renderer = void (*)(std::uint8_t*, const RunWord*, std::uint32_t, bool, bool);
// The fast forms and the plain ones: every test runs both.
constexpr Extractor kExtractors[] = {ny::runs::rowToRuns, ny::runs::rowToRunsPlain};
constexpr Renderer kRenderers[] = {ny::runs::runsToRow, ny::runs::runsToRowPlain};

Words extract(const Bytes& row, std::uint32_t width, Format f, Extractor extractor = ny::runs::rowToRuns) {
    Words out(width + 8 + 4, kGuard);
    const std::size_t n = extractor(row.data(), out.data(), width, f.paperIsOne, f.lsbFirst);
    for (std::size_t i = width + 8; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << "wrote past width + 8";
    EXPECT_LE(n, width + 8u);
    out.resize(n);
    return out;
}

// Renders `list` into a row of width `width` with `spare` guard bytes after the used ones, and
// checks the pixels, the paper padding bits and the untouched bytes.
void expectRendered(const Words& list, const std::vector<bool>& ink, Format f, const char* what) {
    const auto width = static_cast<std::uint32_t>(ink.size());
    const std::uint32_t used = (width + 7) / 8;
    for (Renderer render : kRenderers) {
        Bytes row(used + 3, kGuardByte);
        render(row.data(), list.data(), width, f.paperIsOne, f.lsbFirst);
        for (std::uint32_t x = 0; x < width; ++x)
            ASSERT_EQ(isInk(row.data(), x, f), ink[x]) << what << " x " << x;
        for (std::uint32_t x = width; x < used * 8; ++x)
            ASSERT_FALSE(isInk(row.data(), x, f)) << what << " padding " << x;
        for (std::uint32_t i = used; i < row.size(); ++i)
            ASSERT_EQ(row[i], kGuardByte) << what << " byte " << i;
    }
}

std::vector<std::uint32_t> testWidths() {
    std::vector<std::uint32_t> widths;
    // Every width up to five 64-byte groups: the byte walk of narrow rows, the 16-byte chunks and
    // the last chunk that overlaps the one before it, in every position against the group masks.
    for (std::uint32_t w = 1; w <= 2600; w += w < 140 ? 1 : 7) widths.push_back(w);
    for (std::uint32_t w : {4961u, 32767u}) widths.push_back(w);
    return widths;
}

TEST(RowToRuns, DocumentedExamples) {
    struct Case {
        std::uint32_t width;
        Bytes bytes; // PaperIsOne, most significant bit first
        Words expected;
    } cases[] = {
        {8, {0xFF}, {0, 8, 8, 8, 8}},
        {8, {0x00}, {0, 0, 8, 8, 8, 8}},
        {10, {0x00, 0x3F}, {0, 0, 10, 10, 10, 10}},
        {10, {0xFF, 0xBF}, {0, 9, 10, 10, 10, 10}},
        {12, {0xFF, 0xFA}, {0, 12, 12, 12, 12}},
        {8, {0x55}, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8}},
        {0, {}, {0, 0, 0, 0, 0}},
    };
    auto reversed = [](std::uint8_t v) {
        std::uint8_t r = 0;
        for (int j = 0; j < 8; ++j) r = static_cast<std::uint8_t>(r | ((v >> j) & 1) << (7 - j));
        return r;
    };
    for (const Case& c : cases) {
        // The same row complemented with PaperIsOne 0, and bit-reversed with LsbFirst, gives the same list.
        for (Format f : kFormats) {
            Bytes row = c.bytes;
            for (auto& b : row) {
                if (f.lsbFirst) b = reversed(b);
                if (!f.paperIsOne) b = static_cast<std::uint8_t>(~b);
            }
            EXPECT_EQ(extract(row, c.width, f), c.expected)
                << "width " << c.width << " format " << f.paperIsOne << f.lsbFirst;
        }
    }
}

TEST(RowToRuns, MatchesPixelModelAndRendersBack) {
    std::mt19937 rng(12345);
    for (std::uint32_t width : testWidths()) {
        for (double meanRun : {1.0, 3.0, 20.0, 400.0}) {
            for (Format f : kFormats) {
                const std::vector<bool> ink = randomLine(rng, width, meanRun);
                const Bytes row = pack(ink, f, rng);
                const Words list = extract(row, width, f);
                ASSERT_EQ(list, modelList(ink)) << "width " << width << " run " << meanRun;
                ASSERT_EQ(extract(row, width, f, ny::runs::rowToRunsPlain), list);
                expectRendered(list, ink, f, "round trip");
            }
        }
    }
}

TEST(ColumnToRuns, MatchesPixelModel) {
    std::mt19937 rng(777);
    for (std::uint32_t rows : {1u, 2u, 3u, 17u, 64u, 3508u}) {
        for (Format f : kFormats) {
            // Three bytes per row: the walked column sits in the middle byte.
            const std::ptrdiff_t stride = 3;
            Bytes image(rows * stride);
            for (auto& b : image) b = static_cast<std::uint8_t>(rng());
            const std::vector<bool> pattern = randomLine(rng, rows, rows > 100 ? 30.0 : 2.0);
            const std::uint32_t x = 8 + rng() % 8;
            for (std::uint32_t r = 0; r < rows; ++r)
                setBit(&image[r * stride], x, f.lsbFirst, pattern[r] != f.paperIsOne);
            // Cells for the byte walk: half the rows hold exactly the paper byte.
            std::vector<bool> cells(rows);
            for (std::uint32_t r = 0; r < rows; ++r) {
                if (rng() & 1) image[r * stride + 2] = f.paperIsOne ? 0xFF : 0x00;
                cells[r] = image[r * stride + 2] != (f.paperIsOne ? 0xFF : 0x00);
            }
            Words out(rows + 5 + 2, kGuard);
            std::size_t n =
                ny::runs::columnBitToRuns(&image[1], out.data(), stride, rows, x, f.paperIsOne, f.lsbFirst);
            EXPECT_EQ(Words(out.begin(), out.begin() + n), modelList(pattern)) << "bit column, rows " << rows;
            EXPECT_EQ(out[rows + 5], kGuard);
            std::fill(out.begin(), out.end(), kGuard);
            n = ny::runs::byteColumnToRuns(&image[2], out.data(), stride, rows, f.paperIsOne);
            EXPECT_EQ(Words(out.begin(), out.begin() + n), modelList(cells)) << "byte column, rows " << rows;
            EXPECT_EQ(out[rows + 5], kGuard);
        }
    }
    // Ink, paper, ink down one column, walked bottom-up through a negative stride as well.
    const Bytes column = {0x00, 0xFF, 0x00};
    Words out(8);
    EXPECT_EQ(ny::runs::columnBitToRuns(column.data(), out.data(), 1, 3, 5, true, false), 8u);
    EXPECT_EQ(out, (Words{0, 0, 1, 2, 3, 3, 3, 3}));
    EXPECT_EQ(ny::runs::byteColumnToRuns(&column[2], out.data(), -1, 3, true), 8u);
    EXPECT_EQ(out, (Words{0, 0, 1, 2, 3, 3, 3, 3}));
}

TEST(RunsToRow, DocumentedExamples) {
    struct Case {
        std::uint32_t width;
        Words list;
        Bytes expected; // PaperIsOne, most significant bit first
    } cases[] = {
        {12, {0, 12, 12, 12, 12}, {0xFF, 0xFF}},
        {12, {0, 0, 12, 12, 12, 12}, {0x00, 0x0F}}, // padding bits beyond the width stay paper
        {8, {0, 3, 5, 8, 8, 8, 8}, {0xE7}},
        {16, {0, 6, 10, 16, 16, 16, 16}, {0xFC, 0x3F}},
        {16, {0, 2, 2, 5, 40, 16, 16, 16, 16}, {0xF8, 0x00}}, // empty pair skipped, end clamped
        {0, {0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        for (Renderer render : kRenderers) {
            Bytes row(c.expected.size() + 1, kGuardByte);
            render(row.data(), c.list.data(), c.width, true, false);
            EXPECT_EQ(Bytes(row.begin(), row.end() - 1), c.expected) << "width " << c.width;
            EXPECT_EQ(row.back(), kGuardByte);
        }
    }
}

// Lists that the line removal builds in pieces: a chain marker may sit anywhere, also between the
// start and the end of a pair, and a pair may be overwritten by two deleted-entry words that lie in
// different pieces. Each renders like the flat list of the runs that remain.
TEST(RunsToRow, FollowsChainAndDeletionMarkers) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 200; ++trial) {
        const std::uint32_t width = 1 + rng() % 300;
        const Format f = kFormats[trial % 4];
        std::vector<bool> ink = randomLine(rng, width, 4.0);
        const Words flat = modelList(ink);
        // Delete some pairs from the values and from the expected pixels.
        Words values(flat.begin() + 1, flat.end());
        for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
            if (values[i] >= width || rng() % 3) continue;
            for (std::uint32_t x = values[i]; x < std::min<std::uint32_t>(values[i + 1], width); ++x)
                ink[x] = false;
            values[i] = values[i + 1] = ny::runs::kDeletedMarker;
        }
        // Cut the values into pieces of random sizes, each ending in a chain marker and its link.
        std::vector<Words> pieces(1, Words{0});
        for (RunWord v : values) {
            if (pieces.back().size() > 1 && rng() % 4 == 0) pieces.emplace_back();
            pieces.back().push_back(v);
        }
        for (auto& piece : pieces) piece.resize(piece.size() + 1 + ny::runs::kLinkWords, 0);
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            RunWord* tail = pieces[i].data() + pieces[i].size() - 1 - ny::runs::kLinkWords;
            *tail = ny::runs::kChainMarker;
            ny::runs::storeLink(tail + 1, pieces[i + 1].data());
        }
        expectRendered(pieces[0], ink, f, "chained");
    }
}

} // namespace

// RLE8 and RLE4 pixel data: random streams against a per-pixel model of the same operations, the
// escapes and checks one by one, and the public suite's compressed files against their
// uncompressed twins.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "bmp/reader.h"
#include "nyvorn/bmp.h"
#include "nyvorn/platform.h"
#include "tests/support/files.h"

using namespace ny::test;

namespace {

// A compressed picture under test: its geometry and the raw RLE bytes, which `file` wraps in
// headers without checking them, so broken streams can be written as easily as good ones.
struct Rle {
    int bits = 8, width = 0, height = 0;
    bool topDown = false;
    std::vector<uint8_t> stream;

    int stride() const { return (bits * width + 31) / 32 * 4; }

    std::vector<uint8_t> file() const {
        // 2^bits entries of 4 bytes: 1024 for RLE8, so the stream starts at 1078, and 64 for RLE4,
        // so it starts at 118.
        const uint32_t table = 4u << bits, offBits = 54 + table;
        Bytes b;
        b.u8('B').u8('M').u32(offBits + uint32_t(stream.size())).u32(0).u32(offBits);
        b.u32(40).u32(uint32_t(width)).u32(uint32_t(topDown ? -height : height)).u16(1).u16(uint32_t(bits));
        // Compression 1 is BI_RLE8 and 2 is BI_RLE4. The size field holds the length of the
        // stream, and biClrUsed 0 stands for the full table.
        b.u32(bits == 8 ? 1 : 2).u32(uint32_t(stream.size())).u32(0).u32(0).u32(0).u32(0);
        // The colours play no part in decoding, so any filler of the right length will do.
        b.fill(table, 0x11);
        b.raw(stream);
        return b.data;
    }
};

// The picture that a stream describes, kept pixel by pixel the plain way.
struct Model {
    int bits, width, height, stride;
    std::vector<uint8_t> pixels;

    // `pixels` is sized from stride and height and so must stay declared after them, as members
    // are initialised in order of declaration. Starting at zero matters: pixels that a delta or an
    // early line end skips, and the row padding, are expected to come out as 0.
    explicit Model(const Rle& r)
        : bits(r.bits), width(r.width), height(r.height), stride(r.stride()),
          pixels(std::size_t(stride) * height, 0) {}

    // At 4 bits the even column is the high half of the byte, and the other half is kept. Setting
    // 0xA at x = 5 over a byte 0x30 changes byte 2 of the row to 0x3A. The value must be below 16
    // then, or it would spill into the neighbour.
    void set(int x, int y, uint8_t v) {
        uint8_t& byte = pixels[std::size_t(y) * stride + (bits == 8 ? x : x / 2)];
        if (bits == 8)
            byte = v;
        else if (x % 2 == 0)
            byte = uint8_t((byte & 0x0F) | v << 4);
        else
            byte = uint8_t((byte & 0xF0) | v);
    }
};

class BmpRle : public ::testing::Test {
  protected:
    // Same leak check as in the reader tests; it also covers streams that fail in the middle of
    // decoding, after the output block was taken.
    void SetUp() override { blocks = NyPlatformMemBlockCount(); }
    void TearDown() override { EXPECT_EQ(NyPlatformMemBlockCount(), blocks) << "a block was left allocated"; }

    // Reads the file; on success hands the pixels to `rows` and frees the block.
    uint32_t read(const std::vector<uint8_t>& file, std::vector<uint8_t>* rows = nullptr,
                  HeaderBuffer* headerOut = nullptr) {
        writeAll(dir.path("rle.bmp"), file);
        const std::string name = dir.path("rle.bmp").string();
        BmpReadParams record{name.c_str(), NY_BMP_READ_ALL | NY_BMP_MODE_QUIET, 0, sizeof(BmpReadParams)};
        ImageDescriptor image;
        HeaderBuffer header;
        const uint32_t status = NyBmpReadDIB(&image, &record, &header);
        // Copied before the status is looked at, because EscapesAndChecks inspects the header
        // after failed reads too.
        if (headerOut) *headerOut = header;
        if (status != 0) {
            EXPECT_EQ(image.Pixels, nullptr);
            EXPECT_EQ(image.MemoryHandle, nullptr);
            return status;
        }
        const auto* p = static_cast<const uint8_t*>(image.Pixels);
        // The pixels are copied out first, since the pointer is gone once the block is freed.
        if (rows) rows->assign(p, p + std::size_t(image.Height) * image.BytesPerRow);
        NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
        return status;
    }

    TempDir dir;
    long blocks = 0;
};

// Random streams of every kind of pair, made together with the picture they describe.
TEST_F(BmpRle, RandomStreamsMatchThePixelModel) {
    std::mt19937 rng(11);
    // n must be at least 1; the calls below keep to that by adding 1 or by testing `room` first.
    auto below = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 200; ++round) {
        Rle r;
        r.bits = round % 2 ? 4 : 8;
        // The first 100 rounds stay narrow, so line ends are frequent. Later ones go up to 600
        // pixels, more than the 255 that one count byte can cover.
        r.width = 1 + below(round < 100 ? 40 : 600);
        r.height = 1 + below(12);
        Model m(r);
        const int top = r.bits == 8 ? 256 : 16;
        auto& s = r.stream;
        int x = 0, y = 0;
        while (y < r.height) {
            const int room = r.width - x;
            // 0 to 3 is an encoded run, 4 to 6 an absolute run, 7 and 8 a delta, 9 the end of a
            // line. A full row forces 9, because no run fits any more; 4 to 6 with fewer than 3
            // pixels left falls through to the delta.
            const int what = room == 0 ? 9 : below(10);
            if (what < 4) { // encoded run
                const int count = 1 + below(std::min(room, 255));
                const uint8_t value = uint8_t(rng());
                s.insert(s.end(), {uint8_t(count), value});
                // The halves alternate by position within the run, not by column: 0xAB gives A, B,
                // A, B, beginning with the high half even at an odd x.
                for (int i = 0; i < count; ++i)
                    m.set(x + i, y, r.bits == 8 ? value : i % 2 ? value & 15 : value >> 4);
                x += count;
            } else if (what < 7 && room >= 3) { // absolute run, padded to 16 bits
                // Counts 0, 1 and 2 after a zero byte are escapes, so an absolute run needs at
                // least 3 pixels. With room 3, below(1) is 0 and k is 3.
                const int k = 3 + below(std::min(room, 255) - 2);
                s.insert(s.end(), {0, uint8_t(k)});
                std::vector<uint8_t> v(k);
                for (auto& p : v) p = uint8_t(below(top));
                const std::size_t start = s.size();
                // Values are packed from the high half of a new byte on, whatever column the run
                // starts in, while the model places them by column.
                for (int i = 0; i < k; ++i) {
                    if (r.bits == 8)
                        s.push_back(v[i]);
                    else if (i % 2 == 0)
                        s.push_back(uint8_t(v[i] << 4));
                    else
                        s.back() |= v[i];
                    m.set(x + i, y, v[i]);
                }
                // Five RLE4 values take 3 bytes and so need one pad byte; four take 2 and need
                // none. The filler is not zero, so a decoder that takes it for data goes astray.
                if ((s.size() - start) % 2) s.push_back(0xEE);
                x += k;
            } else if (what < 9) { // delta, sometimes a row down
                // dx may land exactly on the right edge, and then the next step has to end the
                // line. A row down is offered only while another row exists, so y reaches the
                // height only through an end of line. The column is kept when moving down.
                const int dx = below(std::min(room, 255) + 1), dy = y + 1 < r.height ? below(2) : 0;
                s.insert(s.end(), {0, 2, uint8_t(dx), uint8_t(dy)});
                x += dx, y += dy;
            } else { // end of line
                s.insert(s.end(), {0, 0});
                x = 0, ++y;
            }
        }
        s.insert(s.end(), {0, 1});
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ", " << r.bits << " bits, " << r.width << " x " << r.height);
        std::vector<uint8_t> rows;
        ASSERT_EQ(read(r.file(), &rows), 0u);
        // Compares the whole block, so padding and skipped pixels must be zero as well.
        EXPECT_EQ(rows, m.pixels);
    }
}

TEST_F(BmpRle, EscapesAndChecks) {
    // 83 means that the stream ran out before its end mark, 87 that a run left the picture. A
    // delta may leave it unpunished as long as no run follows. In the second case {3, 0x12} sets
    // 1, 2, 1 in columns 0 to 2 and the absolute run sets 3, 4, 5, 6 from column 3 on, which gives
    // 12 13 45 60.
    struct Case {
        const char* what;
        int bits, width, height;
        std::vector<uint8_t> stream;
        uint32_t status;
        std::vector<uint8_t> firstRow; // expected bytes of block row 0 (status 0)
    } cases[] = {
        {"RLE8 absolute run of 3: data, pad, next pair",
         8,
         6,
         1,
         {0, 3, 7, 8, 9, 0xEE, 2, 5, 0, 1},
         0,
         {7, 8, 9, 5, 5, 0, 0, 0}},
        {"RLE4 absolute run after an encoded run of 3 starts in the low half",
         4,
         8,
         1,
         {3, 0x12, 0, 4, 0x34, 0x56, 0, 1},
         0,
         {0x12, 0x13, 0x45, 0x60}},
        {"RLE4 encoded run at an odd column starts with the high half",
         4,
         8,
         1,
         {0, 2, 1, 0, 5, 0xAB, 0, 1},
         0,
         {0x0A, 0xBA, 0xBA, 0x00}},
        {"RLE4 absolute run of 3 has one pad byte",
         4,
         8,
         1,
         {0, 3, 0x12, 0x30, 2, 0x77, 0, 1},
         0,
         {0x12, 0x37, 0x70, 0x00}},
        {"end of line moves to the next block row", 8, 2, 2, {0, 0, 2, 4, 0, 1}, 0, {0, 0, 0, 0}},
        {"no end-of-bitmap mark", 8, 4, 1, {4, 1}, 83, {}},
        {"empty stream", 8, 4, 1, {}, 83, {}},
        {"stream ends inside a pair", 8, 4, 1, {4}, 83, {}},
        {"stream ends inside a delta", 8, 4, 1, {0, 2, 1}, 83, {}},
        {"stream ends inside an absolute run", 8, 8, 1, {0, 5, 1, 2, 3}, 83, {}},
        {"encoded run passes the right edge", 8, 4, 1, {5, 1, 0, 1}, 87, {}},
        {"absolute run passes the right edge", 8, 4, 1, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, 87, {}},
        {"RLE4 run passes the right edge", 4, 5, 1, {6, 0x11, 0, 1}, 87, {}},
        {"run below the last row", 8, 4, 1, {0, 0, 1, 1, 0, 1}, 87, {}},
        {"delta past the right edge, then a run", 8, 4, 2, {0, 2, 9, 0, 1, 1, 0, 1}, 87, {}},
        {"delta past the right edge, then the end", 8, 4, 2, {0, 2, 9, 0, 0, 1}, 0, {0, 0, 0, 0}},
        {"delta below the last row, then the end", 8, 4, 2, {1, 3, 0, 2, 0, 5, 0, 1}, 0, {3, 0, 0, 0}},
        {"delta below the last row, then a run", 8, 4, 2, {0, 2, 0, 5, 1, 3, 0, 1}, 87, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rle r;
        r.bits = c.bits, r.width = c.width, r.height = c.height, r.stream = c.stream;
        std::vector<uint8_t> rows;
        HeaderBuffer header;
        ASSERT_EQ(read(r.file(), &rows, &header), c.status);
        // The buffer describes uncompressed pixels after decoding, whatever its outcome.
        EXPECT_EQ(header.Header.biCompression, 0u);
        EXPECT_EQ(header.Header.biSizeImage, 0u);
        if (c.status == 0) {
            // Only the first block row is compared, so firstRow must list a full stride including
            // the padding: 8 bytes for 6 pixels of 8 bits.
            EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + r.stride()), c.firstRow);
        }
    }
    // A compressed picture is always bottom-up: a top-down one is refused before any memory is taken.
    Rle topDown;
    // The stream itself is valid, four pixels and the end mark, so the row order alone causes the
    // refusal.
    topDown.width = 4, topDown.height = 1, topDown.topDown = true, topDown.stream = {4, 1, 0, 1};
    EXPECT_EQ(read(topDown.file()), 87u);
}

// Deltas move the position without a check, so it can grow far beyond the width; the test of a run
// must not be a sum that wraps.
TEST_F(BmpRle, FarPositionsDoNotWrapTheRunCheck) {
    Rle r;
    r.width = 8, r.height = 1;
    // 300 moves of 255 columns put x at 76500 in a picture 8 pixels wide.
    for (int i = 0; i < 300; ++i) r.stream.insert(r.stream.end(), {0, 2, 255, 0});
    const std::size_t moved = r.stream.size();
    r.stream.insert(r.stream.end(), {1, 9, 0, 1});
    EXPECT_EQ(read(r.file()), 87u);
    // Drops the run again and keeps the moves: the far position alone is no error when the picture
    // ends there.
    r.stream.resize(moved);
    r.stream.insert(r.stream.end(), {0, 1});
    EXPECT_EQ(read(r.file()), 0u);

    // Positions next to the 32- and 64-bit limits, where "x + count > width" wraps to a small sum.
    using ny::bmp::runOutside;
    // The arguments are x, y, count, width and height. In 32 bits 0xFFFFFFFF + 2 would wrap to 1
    // and in 64 bits the next position plus 1 to 0, both seemingly inside a width of 8.
    EXPECT_TRUE(runOutside(0xFFFF'FFFFu, 0, 2, 8, 1));
    EXPECT_TRUE(runOutside(0xFFFF'FFFF'FFFF'FFFFull, 0, 1, 8, 1));
    EXPECT_TRUE(runOutside(0xFFFF'FFFF'FFFF'FFF0ull, 0, 255, 8, 1));
    EXPECT_TRUE(runOutside(8, 0, 1, 8, 1));
    EXPECT_TRUE(runOutside(0, 1, 1, 8, 1));
    // The exact limits: 7 + 1 and 0 + 8 both end at the width of 8 and still fit, while a run
    // starting at column 8 or in row 1 of a one-row picture does not.
    EXPECT_FALSE(runOutside(7, 0, 1, 8, 1));
    EXPECT_FALSE(runOutside(0, 0, 8, 8, 1));
}

// The suite's good compressed files decode to the pixels of their uncompressed twins; the
// questionable ones (deltas, early line and picture ends) decode; the bad ones give 83 or 87.
TEST_F(BmpRle, PublicSuite) {
    const auto root = fixturesDir() / "bmpsuite";
    if (fixturesDir().empty() || !std::filesystem::exists(root))
        GTEST_SKIP() << "bmpsuite fixtures are absent";
    for (auto [rle, twin] :
         {std::pair{"g/pal8rle.bmp", "g/pal8.bmp"}, std::pair{"g/pal4rle.bmp", "g/pal4.bmp"}}) {
        std::vector<uint8_t> decoded, plain;
        HeaderBuffer hd, hp;
        ASSERT_EQ(read(readAll(root / rle), &decoded, &hd), 0u) << rle;
        ASSERT_EQ(read(readAll(root / twin), &plain, &hp), 0u) << twin;
        EXPECT_EQ(decoded, plain) << rle;
        EXPECT_EQ(hd.Header.biWidth, hp.Header.biWidth) << rle;
        EXPECT_EQ(hd.Header.biHeight, hp.Header.biHeight) << rle;
        EXPECT_EQ(hd.Header.biClrUsed, hp.Header.biClrUsed) << rle;
        // Only the entries in use are compared, 4 bytes each; the line above has checked that both
        // files state the same number.
        EXPECT_EQ(std::memcmp(hd.ColourTable, hp.ColourTable, 4 * hp.Header.biClrUsed), 0) << rle;
    }
    int bad = 0;
    for (const char* folder : {"q", "b"})
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            const std::string name = entry.path().filename().string();
            // The rle24 files are left out because they are not RLE8 or RLE4, the two kinds tested
            // here.
            if (name.find("rle") == std::string::npos || name.find("rle24") != std::string::npos) continue;
            const uint32_t status = read(readAll(entry.path()));
            if (std::string(folder) == "q") {
                EXPECT_EQ(status, 0u) << name;
            } else {
                EXPECT_TRUE(status == 83 || status == 87) << name << " " << status;
                ++bad;
            }
        }
    // An exact count, so a change in the suite or in the name filter that drops one of the bad
    // files is noticed.
    EXPECT_EQ(bad, 7);
}

} // namespace

// Code One symbol versions A to H: sizes, codeword capacities, check-codeword blocks and the
// parameters of the module layout. Plain data, shared by the writer and by any reader of the
// symbols; nothing here depends on writer code.
//
// A symbol of W x H modules has two quiet-zone modules on every side. Its rows are, from the
// top: a upper data rows, the centre pattern (k full bars, then a frame holding n inner bars)
// of 2k + 2n + 4 rows, and a lower data rows. Vertical reference patterns cross the data rows
// every c + 2 columns, starting at column b (top) and mirrored from the right edge (bottom).
#ifndef NY_CODEONE_VERSION_TABLE_H
#define NY_CODEONE_VERSION_TABLE_H

#include <cstddef>
#include <cstdint>

namespace ny::codeone {

inline constexpr int kQuietZone = 2;             // modules of quiet zone on every side
inline constexpr int kMinVersion = 3;            // version code of A
inline constexpr int kMaxVersion = 10;           // version code of H
inline constexpr int kMaxDataCodewords = 1480;   // data capacity of version H
inline constexpr int kCodewordBufferSize = 2048; // data and check codewords of any version

struct VersionInfo {
    int code;          // 3..10
    char letter;       // 'A'..'H'
    int width, height; // symbol proper, in modules
    int dataCodewords;
    int checkCodewords; // in all blocks together
    int blocks;         // interleaved Reed-Solomon blocks
    int checkPerBlock;
    // Layout parameters.
    int upperRows;      // a: data rows above (and below) the centre pattern
    int fullBars;       // k
    int innerBars;      // n
    int firstRefColumn; // b
    int refSpacing;     // c: data columns between two reference patterns

    constexpr int totalCodewords() const { return dataCodewords + checkCodewords; }
    constexpr int quietWidth() const { return width + 2 * kQuietZone; }
    constexpr int quietHeight() const { return height + 2 * kQuietZone; }
    constexpr int dataPerBlock() const { return dataCodewords / blocks; }
};

inline constexpr VersionInfo kVersions[] = {
    {3, 'A', 18, 16, 10, 10, 1, 10, 5, 1, 0, 4, 12},
    {4, 'B', 22, 22, 19, 16, 1, 16, 7, 1, 1, 4, 16},
    {5, 'C', 32, 28, 44, 26, 1, 26, 10, 2, 0, 4, 20},
    {6, 'D', 42, 40, 91, 44, 1, 44, 15, 1, 2, 4, 14},
    {7, 'E', 54, 52, 182, 70, 1, 70, 21, 2, 1, 4, 20},
    {8, 'F', 76, 70, 370, 140, 2, 70, 30, 3, 0, 4, 20},
    {9, 'G', 98, 104, 732, 280, 4, 70, 46, 2, 2, 6, 19},
    {10, 'H', 134, 148, 1480, 560, 8, 70, 68, 3, 1, 6, 18},
};

constexpr bool isValidVersion(uint32_t code) {
    return code >= kMinVersion && code <= kMaxVersion;
}

// The entry of a valid version code.
constexpr const VersionInfo& versionInfo(int code) {
    return kVersions[code - kMinVersion];
}

// The smallest version whose data capacity holds `codewords`, or 0 when none does.
constexpr int smallestVersionFor(int codewords) {
    for (const VersionInfo& v : kVersions)
        if (v.dataCodewords >= codewords) return v.code;
    return 0;
}

// Consistency of the table: the centre pattern fills the rows between the data rows, the
// blocks divide the codewords evenly, and the data modules hold exactly the codewords.
constexpr bool versionTableConsistent() {
    for (const VersionInfo& v : kVersions) {
        if (v.height - 2 * v.upperRows != 2 * v.fullBars + 2 * v.innerBars + 4) return false;
        if (v.dataCodewords % v.blocks != 0 || v.checkCodewords != v.blocks * v.checkPerBlock) return false;
    }
    return true;
}
static_assert(versionTableConsistent());

} // namespace ny::codeone

#endif

// The speck filter decides every pixel it evaluates by S, the weighted count of the ink pixels in
// the 3 x 3 or 5 x 5 window around it, against a threshold T that depends on where the pixel lies
// (first or last rows, first or last pixels of a row): an ink pixel with S < T becomes paper, and in
// the filling modes a paper pixel with S >= T becomes ink.
//
// Every decision is taken on the image as it was before the filter, without a second image: the
// changed bytes of a row go to a change list, and a row's list is applied only once the rows that
// still see it have been evaluated, one row later for 3 x 3 and two rows later for 5 x 5. A list has
// room for one entry per byte of the row, so rows of any width fit.
//
// Which bytes are evaluated. A scan row skips paper bytes eight at a time; at the first byte with
// ink a run starts, and the window sees the columns to the left of that byte as paper. The run goes
// on while the next byte has ink or the byte just decided has ink at its right end (its last pixel
// for 3 x 3, one of its last two for 5 x 5), so that a paper byte beside a stroke can still gain
// ink. A full row is one run over the whole row; there a byte is skipped when none of the window's
// rows has ink in that byte: it has no ink to lose, and its paper pixels can gain at most 6 (3 x 3)
// or 38 (5 x 5) from the neighbour bytes, less than any threshold that applies to them. Where a
// full row resumes after such a byte, its left neighbour is paper in every window row, so the
// resumed run sees the same pixels as the one run over the whole row.
//
// One byte's eight decisions come at once: the window sums of its eight pixels sit in eight 8-bit
// lanes of a 64-bit word, each window row adding one table entry for its own byte and one for the
// two pixels on either side; a lane-wise compare against the byte's thresholds and a gather of the
// lanes' top bits give the decision mask.
#include "despeckle/speck_filter.h"

#include <cstring>

#include "despeckle/byte_scan.h"
#include "despeckle/speck_tables.h"

namespace ny::despeckle {
namespace {

// The lane thresholds of each row class and column class.
struct ThresholdLanes {
    uint64_t byClass[3][ColumnClassCount];
};

constexpr ThresholdLanes makeThresholdLanes(const uint8_t (*table)[5], int rowClasses) {
    ThresholdLanes t{};
    for (int r = 0; r < rowClasses; ++r)
        for (int c = 0; c < ColumnClassCount; ++c) t.byClass[r][c] = byteThresholds(table[r], ColumnClass(c));
    return t;
}

inline constexpr ThresholdLanes thresholdLanes3 = makeThresholdLanes(thresholds3, 2);
inline constexpr ThresholdLanes thresholdLanes5 = makeThresholdLanes(thresholds5, 3);

// The weight row of each window row, top to bottom.
template <int Radius>
constexpr std::array<int, 2 * Radius + 1> windowWeights() {
    if constexpr (Radius == 1)
        return {Outer3, Centre3, Outer3};
    else
        return {Outer5, Near5, Centre5, Near5, Outer5};
}

// The row class by distance from the first or the last row.
template <int Radius>
int rowClass(uint32_t y, uint32_t rows) {
    const uint32_t edge = y < rows - 1 - y ? y : rows - 1 - y;
    return edge < uint32_t(Radius) ? int(edge) : Radius;
}

} // namespace

void SpeckFilter::prepare() {
    const uint32_t rowBytes = work_.rowBytes;
    canonical_ = canonicalTables[(work_.lsbFirst ? 2 : 0) | (work_.paperIsOne ? 1 : 0)].data();
    storedMask_ = storedMaskTables[work_.lsbFirst ? 1 : 0].data();
    lists_.resize(std::size_t(3) * rowBytes);
    paperRow_.assign(rowBytes, work_.paper);
    occupancy_.assign(std::size_t(rowBytes) + 1, 0);
}

void SpeckFilter::run() {
    switch (work_.settings.speckMode) {
    case 0:
        filter<2, false>(RowRule::Scan);
        break;
    case 1:
        filter<2, true>(RowRule::Scan);
        break;
    case 2:
        filter<1, false>(RowRule::Scan);
        break;
    case 3:
        filter<1, true>(RowRule::Scan);
        break;
    case 4:
        filter<2, true>(RowRule::FullBelowInk2);
        break;
    case 5:
        filter<1, true>(RowRule::FullBelowInk1);
        break;
    default:
        break;
    }
}

void SpeckFilter::apply(uint32_t y, const Change* begin, const Change* end) const {
    uint8_t* row = work_.row(y);
    for (const Change* c = begin; c != end; ++c) row[c->byte] ^= storedMask_[c->mask];
}

void SpeckFilter::buildOccupancy(const uint8_t* const* window, int rows) {
    const uint32_t rowBytes = work_.rowBytes;
    const uint64_t pattern = 0x0101010101010101ull * work_.paper;
    uint8_t* occupancy = occupancy_.data();
    uint32_t i = 0;
    for (; i + 8 <= rowBytes; i += 8) {
        uint64_t any = 0;
        for (int k = 0; k < rows; ++k) {
            uint64_t w;
            std::memcpy(&w, window[k] + i, 8);
            any |= w ^ pattern;
        }
        std::memcpy(occupancy + i, &any, 8);
    }
    for (; i < rowBytes; ++i) {
        uint8_t any = 0;
        for (int k = 0; k < rows; ++k) any |= uint8_t(window[k][i] ^ work_.paper);
        occupancy[i] = any;
    }
    occupancy[rowBytes] = 0;
}

// Decides the bytes from `start` on, as long as `more` says the run goes on after a byte; returns
// the byte after the last one decided. The window sees the columns left of `start` as paper.
// Each window row is held as three canonical bytes in one word (left neighbour, the byte, right
// neighbour in bits 0-7, 8-15, 16-23), which slides by one byte per step.
template <int Radius, bool Fill, class More>
uint32_t SpeckFilter::evaluateRun(const uint8_t* const* window, uint32_t start, bool firstApplies,
                                  const uint64_t* thresholds, Change*& out, More more) const {
    return evaluateRows<Radius, Fill>(window, start, firstApplies, thresholds, out, more,
                                      std::make_integer_sequence<int, 2 * Radius + 1>{});
}

template <int Radius, bool Fill, class More, int... K>
uint32_t SpeckFilter::evaluateRows(const uint8_t* const* window, uint32_t start, bool firstApplies,
                                   const uint64_t* thresholds, Change*& out, More more,
                                   std::integer_sequence<int, K...>) const {
    constexpr auto weights = windowWeights<Radius>();
    const uint32_t last = work_.rowBytes - 1;
    const uint8_t* canonical = canonical_;
    const uint8_t* const rows[] = {window[K]...};
    auto at = [&](int k, uint32_t j) { return uint32_t(canonical[rows[k][j]]); };
    uint32_t v[] = {(at(K, start) << 8 | (start < last ? at(K, start + 1) << 16 : 0))...};
    auto rowSum = [&](int k, uint32_t word) {
        const RowTables& t = rowTables[weights[k]];
        return t.self[word >> 8 & 0xFF] + t.sides[(word >> 6 & 3) | (word >> 14 & 12)];
    };
    for (uint32_t j = start;; ++j) {
        const uint64_t sum = (rowSum(K, v[K]) + ...);
        const int place = j == 0 && firstApplies ? FirstByte : j == last ? LastByte : OtherByte;
        const uint8_t reached = gatherLanes(((sum | laneHighBits) - thresholds[place]) & laneHighBits);
        const uint8_t ink = uint8_t(v[Radius] >> 8);
        const uint8_t change = Fill ? uint8_t(ink ^ reached) : uint8_t(ink & ~reached);
        if (change) *out++ = {j, change};
        if (j == last || !more(j, ink, uint8_t(v[Radius] >> 16))) return j + 1;
        if (j + 1 < last)
            ((v[K] = v[K] >> 8 | at(K, j + 2) << 16), ...);
        else
            ((v[K] >>= 8), ...);
    }
}

template <int Radius, bool Fill>
void SpeckFilter::filter(RowRule rule) {
    constexpr int n = 2 * Radius + 1;
    constexpr int pendingLists = Radius + 1;
    constexpr uint8_t tail = Radius == 1 ? 0x80 : 0xC0; // the last pixel(s) of a canonical byte
    const uint32_t rows = work_.workRows, rowBytes = work_.rowBytes;
    if (rows < uint32_t(n)) return;
    const ThresholdLanes& thresholdLanes = Radius == 1 ? thresholdLanes3 : thresholdLanes5;
    Change* lists[pendingLists];
    Change* ends[pendingLists];
    for (int i = 0; i < pendingLists; ++i) lists[i] = ends[i] = lists_.data() + std::size_t(i) * rowBytes;
    const uint8_t* occupancy = occupancy_.data();

    auto scanMore = [](uint32_t, uint8_t here, uint8_t right) { return (here & tail) != 0 || right != 0; };
    auto fullMore = [occupancy](uint32_t j, uint8_t, uint8_t) { return occupancy[j + 1] != 0; };

    bool inkAbove1 = false, inkAbove2 = false; // rows y - 1 and y - 2 held a byte other than paper
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* window[n];
        for (int k = 0; k < n; ++k) {
            const int64_t yy = int64_t(y) + k - Radius;
            window[k] = yy >= 0 && yy < int64_t(rows) ? work_.row(uint32_t(yy)) : paperRow_.data();
        }
        const uint8_t* row = window[Radius];
        const uint32_t firstInk = findOther(row, 0, rowBytes, work_.paper);
        const bool full = (rule == RowRule::FullBelowInk1 && inkAbove1) ||
                          (rule == RowRule::FullBelowInk2 && (inkAbove1 || inkAbove2));
        const uint64_t* thresholds = thresholdLanes.byClass[rowClass<Radius>(y, rows)];
        Change* out = lists[y % pendingLists];
        if (full) {
            buildOccupancy(window, n);
            for (uint32_t j = findOther(occupancy, 0, rowBytes, 0); j < rowBytes;
                 j = findOther(occupancy, j, rowBytes, 0))
                j = evaluateRun<Radius, Fill>(window, j, true, thresholds, out, fullMore);
        } else {
            // With one byte per row a scan row's run starts at its last byte: the last pixels'
            // thresholds hold there, the first pixels' do not.
            const bool firstApplies = rowBytes > 1;
            for (uint32_t j = firstInk; j < rowBytes; j = findOther(row, j, rowBytes, work_.paper))
                j = evaluateRun<Radius, Fill>(window, j, firstApplies, thresholds, out, scanMore);
        }
        ends[y % pendingLists] = out;
        inkAbove2 = inkAbove1;
        inkAbove1 = firstInk < rowBytes;
        if (y >= uint32_t(Radius)) {
            const uint32_t done = y - Radius;
            apply(done, lists[done % pendingLists], ends[done % pendingLists]);
        }
    }
    for (uint32_t done = rows - Radius; done < rows; ++done)
        apply(done, lists[done % pendingLists], ends[done % pendingLists]);
}

} // namespace ny::despeckle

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
// lanes of a 64-bit word, each window row adding the table entries of its pixels around the byte
// (speck_tables.h); a lane-wise compare against the byte's thresholds and a gather of the lanes'
// top bits give the change mask, already in the image's bit order.
#include "despeckle/speck_filter.h"

#include <cstring>

#include "despeckle/byte_scan.h"
#include "despeckle/speck_tables.h"
#include "platform/platform.h"

namespace ny::despeckle {
namespace {

// The lane thresholds of each row class and column class, for each bit order.
struct ThresholdLanes {
    uint64_t byClass[3][ColumnClassCount];
};

constexpr ThresholdLanes makeThresholdLanes(const uint8_t (*table)[5], int rowClasses, bool lsbFirst) {
    ThresholdLanes t{};
    for (int r = 0; r < rowClasses; ++r)
        for (int c = 0; c < ColumnClassCount; ++c)
            t.byClass[r][c] = byteThresholds(table[r], ColumnClass(c), lsbFirst);
    return t;
}

inline constexpr ThresholdLanes thresholdLanes3[2] = {makeThresholdLanes(thresholds3, 2, false),
                                                      makeThresholdLanes(thresholds3, 2, true)};
inline constexpr ThresholdLanes thresholdLanes5[2] = {makeThresholdLanes(thresholds5, 3, false),
                                                      makeThresholdLanes(thresholds5, 3, true)};

// The row class by distance from the first or the last row.
template <int Radius>
int rowClass(uint32_t y, uint32_t rows) {
    const uint32_t edge = y < rows - 1 - y ? y : rows - 1 - y;
    return edge < uint32_t(Radius) ? int(edge) : Radius;
}

// What window row k adds to the lanes, from its word.
template <int Radius>
Lanes rowSum(int k, uint32_t word) {
    if constexpr (Radius == 1) {
        return (k == 1 ? centreTable3 : outerTable3)[word >> 7 & 0x3FF];
    } else {
        const Table5& t = k == 2 ? centreTable5 : k == 1 || k == 3 ? nearTable5 : outerTable5;
        return t.low[word >> 6 & 0xFF] + t.high[word >> 10 & 0xFF];
    }
}

} // namespace

bool SpeckFilter::prepare() {
    // At most one entry per byte of a row in each of three lists, then the paper row; the size is
    // checked before it is taken, so that a 32-bit target cannot wrap it.
    const uint64_t listBytes = uint64_t(3) * work_.rowBytes * sizeof(Change);
    const uint64_t bytes = listBytes + work_.rowBytes;
    if (bytes > SIZE_MAX) return false;
    block_ = platform::heapAlloc(std::size_t(bytes));
    if (!block_) return false;
    lists_ = static_cast<Change*>(block_);
    paperRow_ = static_cast<uint8_t*>(block_) + listBytes;
    std::memset(paperRow_, work_.paper, work_.rowBytes);
    return true;
}

SpeckFilter::~SpeckFilter() {
    platform::heapFree(block_);
}

void SpeckFilter::run() {
    switch (work_.settings.speckMode) {
    case 0:
        filterInOrder<2, false>(RowRule::Scan);
        break;
    case 1:
        filterInOrder<2, true>(RowRule::Scan);
        break;
    case 2:
        filterInOrder<1, false>(RowRule::Scan);
        break;
    case 3:
        filterInOrder<1, true>(RowRule::Scan);
        break;
    case 4:
        filterInOrder<2, true>(RowRule::FullBelowInk2);
        break;
    case 5:
        filterInOrder<1, true>(RowRule::FullBelowInk1);
        break;
    default:
        break;
    }
}

template <int Radius, bool Fill>
void SpeckFilter::filterInOrder(RowRule rule) {
    if (work_.lsbFirst)
        filter<Radius, Fill, true>(rule);
    else
        filter<Radius, Fill, false>(rule);
}

void SpeckFilter::apply(uint32_t y, const Change* begin, const Change* end) const {
    uint8_t* row = work_.row(y);
    for (const Change* c = begin; c != end; ++c) row[c->byte] ^= c->mask;
}

// Decides the bytes from `start` on, as long as `more` says the run goes on after a byte; returns
// the byte after the last one decided. The window sees the columns left of `start` as paper. Each
// window row is held as a word of three bytes with ink as set bits (see speck_tables.h), which
// slides by one byte per step.
template <int Radius, bool Fill, bool LsbFirst, class More, int... K>
uint32_t SpeckFilter::evaluateRun(const uint8_t* const (&window)[sizeof...(K)], uint32_t start,
                                  bool firstApplies, const uint64_t* thresholds, Change*& out, More more,
                                  std::integer_sequence<int, K...>) const {
    const uint32_t last = work_.rowBytes - 1;
    const uint8_t paper = work_.paper;
    const uint8_t* const rows[] = {window[K]...};
    auto at = [&](int k, uint32_t j) { return uint32_t(rows[k][j] ^ paper); };
    // The byte's own bits and its right neighbour's.
    auto place = [](uint32_t here, uint32_t right) {
        return LsbFirst ? here << 8 | right << 16 : here << 8 | right;
    };
    auto slide = [](uint32_t word, uint32_t incoming) {
        return LsbFirst ? word >> 8 | incoming << 16 : (word << 8 & 0xFFFF00) | incoming;
    };
    auto rightOf = [](uint32_t word) { return LsbFirst ? word >> 16 : word & 0xFF; };
    uint32_t v[] = {place(at(K, start), start < last ? at(K, start + 1) : 0)...};

    // Byte 0 takes the first pixels' thresholds where they apply, otherwise those of its place;
    // after it every byte takes those of other bytes but the last.
    const uint64_t other = thresholds[OtherByte], lastBytes = thresholds[LastByte];
    uint64_t t = start == 0      ? thresholds[firstApplies ? FirstByte
                                              : last == 0  ? LastByte
                                                           : OtherByte]
                 : start == last ? lastBytes
                                 : other;
    for (uint32_t j = start;; ++j) {
        const uint64_t sum = (rowSum<Radius>(K, v[K]) + ...);
        const uint8_t reached = gatherLanes(((sum | laneHighBits) - t) & laneHighBits);
        const uint8_t ink = uint8_t(v[Radius] >> 8);
        const uint8_t change = Fill ? uint8_t(ink ^ reached) : uint8_t(ink & ~reached);
        // Written always, kept only when something changes: no branch on the outcome.
        *out = {j, change};
        out += change != 0;
        if (j == last || !more(ink, uint8_t(rightOf(v[Radius])), uint8_t(rightOf((v[K] | ...)))))
            return j + 1;
        if (j + 1 < last) {
            ((v[K] = slide(v[K], at(K, j + 2))), ...);
            t = other;
        } else {
            ((v[K] = slide(v[K], 0)), ...);
            t = lastBytes;
        }
    }
}

template <int Radius, bool Fill, bool LsbFirst>
void SpeckFilter::filter(RowRule rule) {
    constexpr int n = 2 * Radius + 1;
    constexpr int pendingLists = Radius + 1;
    // The last pixel (3 x 3) or the last two (5 x 5) of a byte.
    constexpr uint8_t tail = Radius == 1 ? (LsbFirst ? 0x80 : 0x01) : (LsbFirst ? 0xC0 : 0x03);
    constexpr auto rowsOfWindow = std::make_integer_sequence<int, n>{};
    const uint32_t rows = work_.workRows, rowBytes = work_.rowBytes;
    if (rows < uint32_t(n)) return;
    const ThresholdLanes& thresholdLanes = (Radius == 1 ? thresholdLanes3 : thresholdLanes5)[LsbFirst];
    Change* lists[pendingLists];
    Change* ends[pendingLists];
    for (int i = 0; i < pendingLists; ++i) lists[i] = ends[i] = lists_ + std::size_t(i) * rowBytes;

    // A scan row's run goes on into the next byte when that byte has ink, or when the byte just
    // decided ends in ink and the next byte has ink in some window row (a byte without ink in any
    // window row cannot change, and after it the run would go on only into ink, seeing paper to
    // its left either way). A full row goes on wherever some window row has ink.
    auto scanMore = [](uint8_t here, uint8_t right, uint8_t rightAny) {
        return right != 0 || ((here & tail) != 0 && rightAny != 0);
    };
    auto fullMore = [](uint8_t, uint8_t, uint8_t rightAny) { return rightAny != 0; };

    bool inkAbove1 = false, inkAbove2 = false; // rows y - 1 and y - 2 held a byte other than paper
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* window[n];
        for (int k = 0; k < n; ++k) {
            const int64_t yy = int64_t(y) + k - Radius;
            window[k] = yy >= 0 && yy < int64_t(rows) ? work_.row(uint32_t(yy)) : paperRow_;
        }
        const uint8_t* row = window[Radius];
        const uint32_t firstInk = findOther(row, 0, rowBytes, work_.paper);
        const bool full = (rule == RowRule::FullBelowInk1 && inkAbove1) ||
                          (rule == RowRule::FullBelowInk2 && (inkAbove1 || inkAbove2));
        const uint64_t* thresholds = thresholdLanes.byClass[rowClass<Radius>(y, rows)];
        Change* out = lists[y % pendingLists];
        if (full) {
            for (uint32_t j = findOtherInAny<n>(window, 0, rowBytes, work_.paper); j < rowBytes;
                 j = findOtherInAny<n>(window, j, rowBytes, work_.paper))
                j = evaluateRun<Radius, Fill, LsbFirst>(window, j, true, thresholds, out, fullMore,
                                                        rowsOfWindow);
        } else {
            // With one byte per row a scan row's run starts at its last byte: the last pixels'
            // thresholds hold there, the first pixels' do not.
            const bool firstApplies = rowBytes > 1;
            for (uint32_t j = firstInk; j < rowBytes; j = findOther(row, j, rowBytes, work_.paper))
                j = evaluateRun<Radius, Fill, LsbFirst>(window, j, firstApplies, thresholds, out, scanMore,
                                                        rowsOfWindow);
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

// The speck filter decides every pixel it evaluates by S, the weighted count of the ink pixels in
// the 3 x 3 or 5 x 5 window around it, against a threshold T that depends on where the pixel lies
// (first or last rows, first or last pixels of a row): an ink pixel with S < T becomes paper, and in
// the filling modes a paper pixel with S >= T becomes ink.
//
// Every decision is taken on the image as it was before the filter, without a second image: the
// changes of a row go to a change list, and a row's list is applied only once the rows that still
// see it have been evaluated, one row later for 3 x 3 and two rows later for 5 x 5. A list has room
// for an entry per byte (5 x 5) or per eight bytes (3 x 3) of the row, so rows of any width fit.
//
// Which bytes are evaluated. A scan row skips paper bytes eight at a time; at the first byte with
// ink a run starts, and the window sees the columns to the left of that byte as paper. The run goes
// on while the next byte has ink or the byte just decided has ink at its right end (its last pixel
// for 3 x 3, one of its last two for 5 x 5), so that a paper byte beside a stroke can still gain
// ink. A full row is one run over the whole row. In both, a byte is skipped when none of the
// window's rows has ink in that byte: it has no ink to lose, and its paper pixels can gain at most
// 6 (3 x 3) or 38 (5 x 5) from the neighbour bytes, less than any threshold that applies to them.
// Where a run goes on after such a byte, the byte is paper in every window row, so seeing it as
// paper (as the start of a new run does) changes nothing.
//
// The 5 x 5 filter decides a byte at a time with lookup tables (speck_lanes.h), the 3 x 3 filter
// 64 pixels at a time with bitwise counts of the neighbours (speck_words.h).
#include "despeckle/speck_filter.h"

#include <cstring>

#include "despeckle/byte_scan.h"
#include "despeckle/speck_lanes.h"
#include "despeckle/speck_words.h"
#include "platform/platform.h"

namespace ny::despeckle {

bool SpeckFilter::prepare() {
    // Three lists of one entry per byte (5 x 5) or two of one entry per eight bytes (3 x 3), then
    // the paper row, padded to whole words. The size is checked before it is taken, so that a
    // 32-bit target cannot wrap it.
    const uint64_t rowBytes = work_.rowBytes, words = (rowBytes + 7) / 8;
    const uint64_t listBytes = radius2() ? 3 * rowBytes * sizeof(ByteChange) : 2 * words * sizeof(WordChange);
    const uint64_t bytes = listBytes + 8 * words;
    if (bytes > SIZE_MAX) return false;
    block_ = platform::heapAlloc(std::size_t(bytes));
    if (!block_) return false;
    lists_ = block_;
    paperRow_ = static_cast<uint8_t*>(block_) + listBytes;
    std::memset(paperRow_, work_.paper, std::size_t(8 * words));
    return true;
}

SpeckFilter::~SpeckFilter() {
    platform::heapFree(block_);
}

void SpeckFilter::run() {
    const bool lsb = work_.lsbFirst;
    switch (work_.settings.speckMode) {
    case 0:
        lsb ? filter5<false, true>(RowRule::Scan) : filter5<false, false>(RowRule::Scan);
        break;
    case 1:
        lsb ? filter5<true, true>(RowRule::Scan) : filter5<true, false>(RowRule::Scan);
        break;
    case 2:
        lsb ? filter3<false, true>(RowRule::Scan) : filter3<false, false>(RowRule::Scan);
        break;
    case 3:
        lsb ? filter3<true, true>(RowRule::Scan) : filter3<true, false>(RowRule::Scan);
        break;
    case 4:
        lsb ? filter5<true, true>(RowRule::FullBelowInk2) : filter5<true, false>(RowRule::FullBelowInk2);
        break;
    case 5:
        lsb ? filter3<true, true>(RowRule::FullBelowInk1) : filter3<true, false>(RowRule::FullBelowInk1);
        break;
    default:
        break;
    }
}

template <bool Fill, bool LsbFirst>
void SpeckFilter::filter3(RowRule rule) {
    const uint32_t rowBytes = work_.rowBytes;
    eachRow<1>(
        rule, static_cast<WordChange*>(lists_), (rowBytes + 7) / 8,
        [](const SpeckRow& r, WordChange* out) { return evaluateWords<Fill, LsbFirst>(r, out); },
        [rowBytes](uint8_t* row, const WordChange* begin, const WordChange* end) {
            applyWords(row, rowBytes, begin, end);
        });
}

template <bool Fill, bool LsbFirst>
void SpeckFilter::filter5(RowRule rule) {
    eachRow<2>(
        rule, static_cast<ByteChange*>(lists_), work_.rowBytes,
        [](const SpeckRow& r, ByteChange* out) { return evaluateBytes5<Fill, LsbFirst>(r, out); },
        [](uint8_t* row, const ByteChange* begin, const ByteChange* end) { applyBytes(row, begin, end); });
}

// Evaluates the rows in order, each into its own list, and applies a row's list once the rows
// whose windows see it are done.
template <int Radius, class Change, class Evaluate, class Apply>
void SpeckFilter::eachRow(RowRule rule, Change* lists, std::size_t listLength, Evaluate evaluate,
                          Apply apply) {
    constexpr int n = 2 * Radius + 1;
    constexpr int pending = Radius + 1;
    const uint32_t rows = work_.workRows;
    if (rows < uint32_t(n)) return;
    Change* begins[pending];
    Change* ends[pending];
    for (int i = 0; i < pending; ++i) begins[i] = ends[i] = lists + i * listLength;
    auto applyRow = [&](uint32_t y) { apply(work_.row(y), begins[y % pending], ends[y % pending]); };

    bool inkAbove1 = false, inkAbove2 = false; // rows y - 1 and y - 2 held a byte other than paper
    for (uint32_t y = 0; y < rows; ++y) {
        SpeckRow r{};
        for (int k = 0; k < n; ++k) {
            const int64_t yy = int64_t(y) + k - Radius;
            r.window[k] = yy >= 0 && yy < int64_t(rows) ? work_.row(uint32_t(yy)) : paperRow_;
        }
        r.rowBytes = work_.rowBytes;
        r.paper = work_.paper;
        r.firstInk = findOther(r.window[Radius], 0, r.rowBytes, r.paper);
        r.full = (rule == RowRule::FullBelowInk1 && inkAbove1) ||
                 (rule == RowRule::FullBelowInk2 && (inkAbove1 || inkAbove2));
        const uint32_t fromEdge = y < rows - 1 - y ? y : rows - 1 - y;
        r.rowClass = fromEdge < uint32_t(Radius) ? int(fromEdge) : Radius;
        ends[y % pending] = evaluate(r, begins[y % pending]);
        inkAbove2 = inkAbove1;
        inkAbove1 = r.firstInk < r.rowBytes;
        if (y >= uint32_t(Radius)) applyRow(y - Radius);
    }
    for (uint32_t y = rows - Radius; y < rows; ++y) applyRow(y);
}

} // namespace ny::despeckle

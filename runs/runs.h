// Run-length row engine: conversion between rows or columns of 1-bit pixels and run lists.
//
// A run list (RunList) describes one line of L pixels (a row, or a column) as unsigned 16-bit words:
//
//   word 0        header, 0 in a finished list
//   words 1 ... k the transitions t1 < t2 < ... < tk: t1 is the first ink pixel, t2 the first paper
//                 pixel after it, and so on; the ink runs are [t1, t2), [t3, t4), ...; all below L
//   4 words       L, four times
//
// A reader takes the words after the header two at a time as (start, end) and stops at the first
// pair whose start is >= L; when k is odd the first terminator closes the last run. Positions are
// below 32 768, so lines are at most 32 767 pixels long: the words 0xFFFF (chain marker) and 0xFFFE
// (deleted entry) may be interleaved by the users that build lists in pieces. A chain marker is
// followed by the native address where the list continues, stored in the next kLinkWords words
// (two words on 32-bit targets, four on 64-bit ones); a deleted entry is skipped. The routines here
// write lists without markers; runsToRow and nextValue understand both.
//
// Pixels: paperIsOne nonzero means a set bit is paper, and lsbFirst nonzero means the first pixel of
// a byte is its least significant bit. The paper byte is 0xFF when paperIsOne is set, else 0x00.
//
// Every routine is stateless and writes only into the buffer or row that the caller names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ny::runs {

using RunWord = std::uint16_t;

inline constexpr RunWord kChainMarker = 0xFFFF;
inline constexpr RunWord kDeletedMarker = 0xFFFE;
// Longest line a list can describe: positions must stay clear of the marker values.
inline constexpr std::uint32_t kMaxLineLength = 32767;
// Words that hold the continuation address after a chain marker.
inline constexpr std::size_t kLinkWords = sizeof(void*) / sizeof(RunWord);

// The address stored in the kLinkWords words at p (lowest word first).
inline RunWord* loadLink(const RunWord* p) {
    RunWord* next;
    std::memcpy(&next, p, sizeof next);
    return next;
}

inline void storeLink(RunWord* p, const RunWord* next) {
    std::memcpy(p, &next, sizeof next);
}

// Reads the value at p, following chain markers and skipping deleted entries, and leaves p after it.
inline RunWord nextValue(const RunWord*& p) {
    for (;;) {
        const RunWord v = *p;
        if (v < kDeletedMarker) [[likely]] {
            ++p;
            return v;
        }
        p = v == kChainMarker ? loadLink(p + 1) : p + 1;
    }
}

// Extracts the row of `width` pixels at `row` into `out`, which must hold width + 8 words. Returns
// the number of words written, header and terminators included. Padding bits beyond `width` in the
// last byte do not affect the result.
std::size_t rowToRuns(const std::uint8_t* row, RunWord* out, std::uint32_t width, bool paperIsOne,
                      bool lsbFirst);

// Extracts the pixel column x (only x mod 8 is used, to pick the bit) of `rows` rows, starting at the
// byte `first` of the first row, rows `stride` bytes apart. `out` must hold rows + 5 words; rows >= 1.
std::size_t columnBitToRuns(const std::uint8_t* first, RunWord* out, std::ptrdiff_t stride,
                            std::uint32_t rows, std::uint32_t x, bool paperIsOne, bool lsbFirst);

// Extracts a column of whole bytes: a row is paper only if its byte is exactly the paper byte.
// `out` must hold rows + 5 words; rows >= 1.
std::size_t byteColumnToRuns(const std::uint8_t* first, RunWord* out, std::ptrdiff_t stride,
                             std::uint32_t rows, bool paperIsOne);

// Rewrites the first ceil(width / 8) bytes of `row` from `list` (markers understood): paper
// everywhere, ink on the list's runs clamped to `width`. Bytes beyond them are not touched.
void runsToRow(std::uint8_t* row, const RunWord* list, std::uint32_t width, bool paperIsOne, bool lsbFirst);

// The plain forms of the two row routines: a byte at a time, with the byte decoders and their
// colour state, and with the byte mask tables. Same results; the fast forms above work on 64-bit
// words on little-endian hosts (and are the plain ones elsewhere). Kept as the tests' second
// opinion and the benchmarks' baseline.
std::size_t rowToRunsPlain(const std::uint8_t* row, RunWord* out, std::uint32_t width, bool paperIsOne,
                           bool lsbFirst);
void runsToRowPlain(std::uint8_t* row, const RunWord* list, std::uint32_t width, bool paperIsOne,
                    bool lsbFirst);

} // namespace ny::runs

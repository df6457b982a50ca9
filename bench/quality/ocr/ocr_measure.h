// The OCR measure: pages of real text (text_page.h) of every chosen kind and resolution, read by
// Tesseract raw and after each cleaner (nyvorn clean through the program, unpaper through its
// program, Leptonica's despeckle-deskew-rules pipeline), scored against the text that was set:
// character and word error rates and the headline words found.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bench/quality/ocr/text_page.h"

namespace ny::quality {

// How a reading compares with the truth. Both are taken as words with single spaces between
// (line breaks are layout, not text); the error rates are edit distances over the truth's length.
struct OcrScore {
    std::size_t charErrors = 0, chars = 0;
    std::size_t wordErrors = 0, words = 0;
    int headlineFound = 0, headlineWords = 0;
    double charRate() const { return chars ? double(charErrors) / double(chars) : 0; }
    double wordRate() const { return words ? double(wordErrors) / double(words) : 0; }
    void add(const OcrScore& other);
};

OcrScore scoreReading(const TextPage& page, const std::string& read);

struct OcrOptions {
    std::vector<TextKind> kinds; // empty: all
    std::vector<int> dpis = {300, 150};
    // "nyvorn" may be followed by options for its clean ("nyvorn --preset ocr"): a row of its own.
    std::vector<std::string> tools = {"raw", "nyvorn", "nyvorn --preset ocr", "unpaper", "Leptonica"};
    int seeds = 1;
    int jobs = 4;
    double widthInches = 8.27, heightInches = 11.69;
    std::string nyvorn;         // the program; empty: its rows are left out
    std::string cleanArguments; // given to nyvorn clean (--preset ocr)
    std::string work = "/tmp";
    bool progress = false;
};

struct OcrResult {
    TextKind kind = TextKind::Plain;
    int dpi = 0;
    uint32_t seed = 0;
    std::string tool;
    OcrScore score;
    double cleanMs = 0, readMs = 0;
    std::string error;
};

std::vector<OcrResult> runOcrMeasure(const OcrOptions& options);

// Sums per kind, resolution and tool, in the order of the options.
void printOcrTables(const std::vector<OcrResult>& results, std::FILE* out);

} // namespace ny::quality

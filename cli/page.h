// One page as the tool holds it between reading a file and writing one.
#pragma once

#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "decode/picture.h"
#include "nyvorn/common.h"

namespace nyvorn::cli {

// A page as decode::Picture holds it: rows top-down, each padded to 32 bits; a 1-bit page stores ink
// as a set bit, the leftmost pixel in the most significant bit; 8-bit pages are grey levels (0
// black), 24-bit pages blue-green-red.
struct Page : decode::Picture {
    bool ink(int x, int y) const { return row(y)[x / 8] >> (7 - x % 8) & 1; }

    // What a step leaves for the sink that writes the page, beside its pixels: the text the OCR
    // stage read, for the sink that writes searchable PDF, text or hOCR files.
    std::shared_ptr<void> sinkData;

    // A descriptor for the modules' plain entry forms (1-bit pages), with the report box off.
    ImageDescriptor descriptor();
};

// What changed between two 1-bit pages of one size, counting only the pixels of each row.
struct PixelChange {
    uint64_t removed = 0; // ink that became paper
    uint64_t added = 0;   // paper that became ink
    uint64_t changed() const { return removed + added; }
};
// With `removedPicture`, the removed pixels are also drawn into it as ink (a page of the same size).
PixelChange comparePages(const Page& before, const Page& after, Page* removedPicture = nullptr);
// What a step does to a 1-bit page, counted by what the step can do. A step that only clears ink
// (ink becomes paper, never the other way) is counted by the page's ink before and after it, with no
// copy of the page; any other step, or one whose removed pixels are wanted as a picture, against a
// copy of the page as it was. `ink` carries the page's ink count from step to step (empty when no
// step knows it).
class PageChangeCount {
  public:
    PageChangeCount(const Page& page, bool clearsOnly, bool keepPicture, std::optional<uint64_t>& ink);
    // After the step; with `removedPicture` (when keepPicture was asked), the removed pixels as ink.
    PixelChange finish(const Page& page, Page* removedPicture = nullptr);

  private:
    std::optional<uint64_t>& ink_;
    bool compare_;
    Page before_;
};

// Ink pixels of a 1-bit page. Counting stops at the end of the row where the count reaches
// `enough`, for callers that only need to know whether a page holds that much ink.
uint64_t inkPixels(const Page& page, uint64_t enough = UINT64_MAX);

// A 1-bit page from an 8- or 24-bit one: pixels darker than `threshold` (0-256, by their grey
// level) become ink. A 1-bit page comes back as it is.
Page threshold(const Page& page, int threshold);

} // namespace nyvorn::cli

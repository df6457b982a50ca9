// The line removal driver.
//
// The image is read once, turning every row into a flat run list (imageToRows); the passes that
// the record asks for find and cut the lines in those lists, working on column lists for the
// vertical ones; the lists are then rendered back into the rows (rowsToImage). All working memory
// comes from the call's own pool. When the pool fails to deliver (it has reported the failure by
// then), the call stops before any pixel is written, releases the pool and returns
// StatusNoMemory.
#include "line/driver.h"

#include <algorithm>

#include "line/detect.h"
#include "nyvorn/line.h"

namespace ny::line {
namespace {

std::uint8_t* rowAt(const ImageDescriptor& image, std::uint32_t r) {
    return static_cast<std::uint8_t*>(image.Pixels) + static_cast<std::ptrdiff_t>(r) * image.BytesPerRow;
}

ListArray imageToRows(Context& cx, const ImageDescriptor& image) {
    const auto width = static_cast<std::uint32_t>(image.Width);
    const auto height = static_cast<std::uint32_t>(image.Height);
    ListArray rows{cx.allocArray<ListHead>(height), height, width};
    // rowToRuns writes up to width + 8 words before it trims the padding positions.
    RunWord* scratch = cx.allocArray<RunWord>(width + 8);
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::size_t words =
            runs::rowToRuns(rowAt(image, r), scratch, width, image.PaperIsOne != 0, image.LsbFirst != 0);
        rows.lists[r] = makeFlatList(cx, scratch, static_cast<std::uint32_t>(words));
    }
    return rows;
}

// Draws the lists into the rows: every row, or only those in `cut` when it is given. A row left
// as it is still gets the padding bits of its last used byte made paper, as a drawn row does.
void rowsToImage(const ListArray& rows, const ImageDescriptor& image, const std::uint8_t* cut) {
    const bool paperIsOne = image.PaperIsOne != 0, lsbFirst = image.LsbFirst != 0;
    const std::uint32_t used = rows.length % 8;
    const auto padding = static_cast<std::uint8_t>(used == 0 ? 0 : lsbFirst ? 0xFFu << used : 0xFFu >> used);
    for (std::uint32_t r = 0; r < rows.count; ++r) {
        if (!cut || cut[r]) {
            runs::runsToRow(rowAt(image, r), rows.lists[r], rows.length, paperIsOne, lsbFirst);
        } else if (padding) {
            std::uint8_t& last = rowAt(image, r)[rows.length / 8];
            last = static_cast<std::uint8_t>(paperIsOne ? last | padding : last & ~padding);
        }
    }
}

} // namespace

void clearLaterObjects(const ImageLists& lists, const ImageDescriptor& image) {
    const auto width = static_cast<std::uint32_t>(image.Width);
    const auto height = static_cast<std::uint32_t>(image.Height);
    const bool paperIsOne = image.PaperIsOne != 0, lsbFirst = image.LsbFirst != 0;
    for (const LineObject* o = lists.clearLater; o; o = o->next) {
        if (!erasedByTest(*o, lists.clearLaterMinLength, lists.clearLaterRatio)) continue;
        for (const Segment* s = o->segments; s; s = s->next) {
            const std::uint32_t x = s->row;
            if (x >= width || s->start >= height) continue;
            const auto bit = static_cast<std::uint8_t>(lsbFirst ? 1u << (x % 8) : 0x80u >> (x % 8));
            for (std::uint32_t y = s->start; y <= std::min<std::uint32_t>(s->end, height - 1); ++y) {
                std::uint8_t& byte = rowAt(image, y)[x / 8];
                byte = static_cast<std::uint8_t>(paperIsOne ? byte | bit : byte & ~bit);
            }
        }
    }
}

ListArray takeColumns(Context& cx, ImageLists& lists) {
    if (lists.columns.count) {
        const ListArray columns = lists.columns;
        lists.columns = {};
        return columns;
    }
    return transpose(cx, lists.rows);
}

void rowsFromColumns(Context& cx, ImageLists& lists, const ListArray& columns) {
    const ListArray rows = transpose(cx, columns);
    releaseLists(cx, lists.rows);
    lists.rows = rows;
}

frame::Status removeLines(const ImageDescriptor& image, const void* record, PassReport* report) {
    // Nothing to process: no list is built, and the image stays as it is.
    if (image.Width <= 0 || image.Height <= 0) return StatusOk;
    if (image.Width > NY_LINE_MAX_SIDE || image.Height > NY_LINE_MAX_SIDE) return StatusLineTooLarge;
    if (image.BytesPerRow < (image.Width + 7) / 8) return StatusLineBadBytesPerRow;
    if (!image.Pixels) return StatusNoImage;
    const Settings settings = readSettings(record);
    PassReport local;
    PassReport& done = report ? *report : local;
    Context cx;
    if (!cx.pool.startPool()) return StatusNoMemory;
    try {
        ImageLists lists{imageToRows(cx, image), {}};
        if (settings.passes == NY_LINE_LONG_LINE_PASS && settings.keepTouching) {
            lists.rowsCut = cx.allocArray<std::uint8_t>(lists.rows.count);
            std::fill(lists.rowsCut, lists.rowsCut + lists.rows.count, std::uint8_t{0});
        }
        if (settings.passes & NY_LINE_FRAGMENT_PASS) fragmentPass(cx, lists, settings, done);
        if (settings.passes & NY_LINE_LONG_LINE_PASS) longLinePass(cx, lists, settings, done);
        rowsToImage(lists.rows, image, lists.rowsCut);
        clearLaterObjects(lists, image);
        releaseLists(cx, lists.rows);
        releaseLists(cx, lists.columns);
    } catch (const OutOfMemory&) {
        cx.pool.releasePool();
        return StatusNoMemory;
    }
    cx.pool.releasePool();
    return StatusOk;
}

} // namespace ny::line

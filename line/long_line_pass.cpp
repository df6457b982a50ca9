// The long-line pass: strongly elongated objects made of runs longer than 40 pixels and shorter
// than the whole line (a run across the full width is a border, not a rule).
//
// No object is marked here: an object is erased when it is longer than the minimum length of its
// direction and its length / thickness exceeds LongLineRatio. With MaxThickness, the places where
// it is thicker than that are kept first. Before that, its edge rows join it,
// the bumps beside it are deleted, and with KeepStrokes the strokes that cross it are kept.
// KeepTouching keeps every list as it is read until the cut, which lets the pass work without
// transposing the image (directPass).
#include "line/detect.h"
#include "line/passes.h"
#include "nyvorn/line.h"

namespace ny::line {

namespace {

// As documented: the vertical lines first, found and cut in the transposed image (column lists
// that a pass before handed on, or a transpose of the rows), the rows made again from the columns,
// then the horizontal lines, grouped before the vertical ones were cut.
void transposingPass(Context& cx, ImageLists& lists, const Settings& s, PassReport& report) {
    LineObject* horizontal = nullptr;
    if (s.directions & NY_LINE_HORIZONTAL)
        horizontal = keepThickParts(cx, groupRuns(cx, lists.rows, kLongLineMinRun, lists.rows.length),
                                    lists.rows.length, s.maxThickness);
    if (s.directions & NY_LINE_VERTICAL) {
        ListArray columns = takeColumns(cx, lists);
        LineObject* vertical = keepThickParts(cx, groupRuns(cx, columns, kLongLineMinRun, columns.length),
                                              columns.length, s.maxThickness);
        buildRectangles(cx, vertical, RectanglesFor::Erased, s.minVerticalLength, s.longLineRatio);
        // Bumps are deleted only beside objects that are then erased, so a column array that
        // lost no object is unchanged.
        keepStrokesAndEdges(cx, columns, vertical, s.minVerticalLength, s, s.minHorizontalLength);
        const std::uint32_t erased =
            removeObjects(cx, columns, vertical, s.minVerticalLength, s.longLineRatio);
        if (erased) rowsFromColumns(cx, lists, columns);
        report.longLineErased += erased;
        if (erased || (s.directions & NY_LINE_HORIZONTAL))
            releaseLists(cx, columns);
        else
            lists.columns = columns;
    }
    if (s.directions & NY_LINE_HORIZONTAL) {
        if (lists.columns.count) releaseLists(cx, lists.columns), lists.columns = {};
        buildRectangles(cx, horizontal, RectanglesFor::Erased, s.minHorizontalLength, s.longLineRatio);
        keepStrokesAndEdges(cx, lists.rows, horizontal, s.minHorizontalLength, s, s.minVerticalLength);
        report.longLineErased +=
            removeObjects(cx, lists.rows, horizontal, s.minHorizontalLength, s.longLineRatio);
    }
}

// With KeepTouching no bump is deleted, so no pass has to make lists again from others: the
// horizontal lines are found and cut in the rows first; the vertical ones are then found in the
// columns near long column runs of what is left (where a vertical line crossed a horizontal one,
// the crossing was kept as a stroke), and their pixels are cleared in the image once the rows are
// drawn. Nothing is transposed.
void directPass(Context& cx, ImageLists& lists, const Settings& s, PassReport& report) {
    if (s.directions & NY_LINE_HORIZONTAL) {
        LineObject* horizontal =
            keepThickParts(cx, groupRuns(cx, lists.rows, kLongLineMinRun, lists.rows.length),
                           lists.rows.length, s.maxThickness, ThickParts::BeyondRule);
        addEndSteps(cx, lists.rows, horizontal, s.minHorizontalLength, s.longLineRatio);
        buildRectangles(cx, horizontal, RectanglesFor::Erased, s.minHorizontalLength, s.longLineRatio);
        keepStrokesAndEdges(cx, lists.rows, horizontal, s.minHorizontalLength, s, s.minVerticalLength);
        report.longLineErased +=
            removeObjects(cx, lists.rows, horizontal, s.minHorizontalLength, s.longLineRatio, lists.rowsCut);
    }
    if (lists.columns.count) releaseLists(cx, lists.columns), lists.columns = {};
    if (s.directions & NY_LINE_VERTICAL) {
        ListArray columns = nearColumns(cx, lists.rows, kBesideLine + (s.keepBeams ? kMaxStemSkip : 0));
        LineObject* vertical = keepThickParts(cx, groupRuns(cx, columns, kLongLineMinRun, columns.length),
                                              columns.length, s.maxThickness, ThickParts::BeyondRule);
        addEndSteps(cx, columns, vertical, s.minVerticalLength, s.longLineRatio);
        buildRectangles(cx, vertical, RectanglesFor::Erased, s.minVerticalLength, s.longLineRatio);
        keepStrokesAndEdges(cx, columns, vertical, s.minVerticalLength, s, s.minHorizontalLength);
        for (const LineObject* o = vertical; o; o = o->next)
            report.longLineErased += erasedByTest(*o, s.minVerticalLength, s.longLineRatio);
        lists.clearLater = vertical;
        lists.clearLaterMinLength = s.minVerticalLength;
        lists.clearLaterRatio = s.longLineRatio;
        releaseLists(cx, columns);
    }
}

} // namespace

void longLinePass(Context& cx, ImageLists& lists, const Settings& s, PassReport& report) {
    report.longLineRan = true;
    if (s.keepTouching)
        directPass(cx, lists, s, report);
    else
        transposingPass(cx, lists, s, report);
}

} // namespace ny::line

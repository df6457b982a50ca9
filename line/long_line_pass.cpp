// The long-line pass: strongly elongated objects made of runs longer than 40 pixels and shorter
// than the whole line (a run across the full width is a border, not a rule).
//
// No object is marked here: an object is erased when it is longer than the minimum length of its
// direction and its length / thickness exceeds LongLineRatio. With MaxThickness, the places where
// it is thicker than that are kept first. Before that, its edge rows join it,
// the bumps beside it are deleted, and with KeepStrokes the strokes that cross it are kept.
#include "line/detect.h"
#include "line/passes.h"
#include "nyvorn/line.h"

namespace ny::line {

void longLinePass(Context& cx, ImageLists& lists, const Settings& s, PassReport& report) {
    report.longLineRan = true;
    LineObject* horizontal = nullptr;
    if (s.directions & NY_LINE_HORIZONTAL)
        horizontal = keepThickParts(cx, groupRuns(cx, lists.rows, kLongLineMinRun, lists.rows.length),
                                    lists.rows.length, s.maxThickness);
    if (s.directions & NY_LINE_VERTICAL) {
        // With KeepTouching the column lists lose nothing (no bump is deleted) and the objects are
        // cut out of the rows directly, without making the rows again from the columns; then only
        // the columns near vertical runs are needed, as far as the pass reads beside a line.
        const bool direct = s.keepTouching;
        const bool near = direct && !lists.columns.count;
        ListArray columns = near ? nearColumns(cx, lists.rows, kBesideLine + (s.keepBeams ? kMaxStemSkip : 0))
                                 : takeColumns(cx, lists);
        LineObject* vertical = keepThickParts(cx, groupRuns(cx, columns, kLongLineMinRun, columns.length),
                                              columns.length, s.maxThickness);
        buildRectangles(cx, vertical, RectanglesFor::Erased, s.minVerticalLength, s.longLineRatio);
        // Bumps are deleted only beside objects that are then erased, so a column array that
        // lost no object is unchanged.
        keepStrokesAndEdges(cx, columns, vertical, s.minVerticalLength, s);
        std::uint32_t erased;
        if (direct) {
            erased = removeObjectsAcross(cx, lists.rows, columns.count, vertical, s.minVerticalLength,
                                         s.longLineRatio);
        } else {
            erased = removeObjects(cx, columns, vertical, s.minVerticalLength, s.longLineRatio);
            if (erased) rowsFromColumns(cx, lists, columns);
        }
        report.longLineErased += erased;
        if (erased || near || (s.directions & NY_LINE_HORIZONTAL))
            releaseLists(cx, columns);
        else
            lists.columns = columns;
    }
    if (s.directions & NY_LINE_HORIZONTAL) {
        if (lists.columns.count) releaseLists(cx, lists.columns), lists.columns = {};
        buildRectangles(cx, horizontal, RectanglesFor::Erased, s.minHorizontalLength, s.longLineRatio);
        keepStrokesAndEdges(cx, lists.rows, horizontal, s.minHorizontalLength, s);
        report.longLineErased +=
            removeObjects(cx, lists.rows, horizontal, s.minHorizontalLength, s.longLineRatio);
    }
}

} // namespace ny::line

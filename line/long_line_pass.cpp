// The long-line pass: strongly elongated objects made of runs longer than 40 pixels and shorter
// than the whole line (a run across the full width is a border, not a rule).
//
// No object is marked here: an object is erased when it is longer than the minimum length of its
// direction and its length / thickness exceeds LongLineRatio. Before that, its edge rows join it,
// the bumps beside it are deleted, and with KeepStrokes the strokes that cross it are kept.
#include "line/detect.h"
#include "line/passes.h"
#include "nyvorn/line.h"

namespace ny::line {

ListArray longLinePass(Context& cx, ListArray rows, const Settings& s, PassReport& report) {
    report.longLineRan = true;
    LineObject* horizontal = nullptr;
    if (s.directions & NY_LINE_HORIZONTAL) horizontal = groupRuns(cx, rows, kLongLineMinRun, rows.length);
    if (s.directions & NY_LINE_VERTICAL) {
        ListArray columns = transpose(cx, rows);
        releaseLists(cx, rows);
        LineObject* vertical = groupRuns(cx, columns, kLongLineMinRun, columns.length);
        buildRectangles(cx, vertical);
        keepStrokesAndEdges(cx, columns, vertical, s.minVerticalLength, s.longLineRatio, s.keepStrokes);
        report.longLineErased += removeObjects(cx, columns, vertical, s.minVerticalLength, s.longLineRatio);
        rows = transpose(cx, columns);
        releaseLists(cx, columns);
    }
    if (s.directions & NY_LINE_HORIZONTAL) {
        buildRectangles(cx, horizontal);
        keepStrokesAndEdges(cx, rows, horizontal, s.minHorizontalLength, s.longLineRatio, s.keepStrokes);
        report.longLineErased += removeObjects(cx, rows, horizontal, s.minHorizontalLength, s.longLineRatio);
    }
    return rows;
}

} // namespace ny::line

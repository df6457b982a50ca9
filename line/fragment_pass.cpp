// The fragment pass: broken, dashed, slanted and short rulings and form grids, found piece by
// piece among runs of moderate length (longer than MinRunLength, shorter than 300 pixels).
//
// Horizontal objects are grouped on the rows as they come in, vertical ones on the columns. An
// object is erased when it is long and at least slightly elongated, or when it crosses an
// elongated object of the other direction (then both go). With MaxThickness, the places where an
// object is thicker than that are kept first. Vertical objects are cut from the
// columns first; the horizontal ones are cut from the rows made back from those columns.
#include "line/detect.h"
#include "line/passes.h"

namespace ny::line {

void fragmentPass(Context& cx, ImageLists& lists, const Settings& s, PassReport& report) {
    report.fragmentRan = true;
    LineObject* horizontal = keepThickParts(cx, groupRuns(cx, lists.rows, s.minRunLength, kFragmentMaxRun),
                                            lists.rows.length, s.maxThickness);
    ListArray columns = takeColumns(cx, lists);
    LineObject* vertical = keepThickParts(cx, groupRuns(cx, columns, s.minRunLength, kFragmentMaxRun),
                                          columns.length, s.maxThickness);
    markCrossings(cx, horizontal, vertical, s.minHorizontalLength, s.fragmentRatio);

    addEdgeRows(cx, vertical);
    const std::uint32_t erasedColumns =
        removeObjects(cx, columns, vertical, s.minVerticalLength, s.fragmentRatio);
    if (erasedColumns) rowsFromColumns(cx, lists, columns);

    addEdgeRows(cx, horizontal);
    const std::uint32_t erasedRows =
        removeObjects(cx, lists.rows, horizontal, s.minHorizontalLength, s.fragmentRatio);
    // The columns still describe the image when nothing was cut from the rows.
    if (erasedRows)
        releaseLists(cx, columns);
    else
        lists.columns = columns;
    report.fragmentErased += erasedColumns + erasedRows;
}

} // namespace ny::line

// The stages that find line objects in run lists and erase them. They work on one direction at a
// time: on row lists for horizontal lines and on column lists for vertical ones, with the same
// code; below, a "row" is one list of the array and a position a pixel along it.
#pragma once

#include <cstdint>

#include "line/context.h"
#include "line/lists.h"
#include "line/settings.h"

namespace ny::line {

// LineObject::mark
inline constexpr std::uint16_t kNoMark = 0;
inline constexpr std::uint16_t kCrossing = 1; // crosses an elongated object of the other direction
inline constexpr std::uint16_t kLong = 2;     // at least the long length (fragment pass)

// The longest run (exclusive) and the shortest (exclusive) that the passes take as candidates.
inline constexpr std::uint32_t kFragmentMaxRun = 300;
inline constexpr std::uint32_t kLongLineMinRun = 40;
// Strokes as wide as this are not kept across a line.
inline constexpr int kMaxStrokeWidth = 40;
// How far beside a line's pixels the long-line pass reads: its edge rows and the three rows beyond
// them that strokes, touching ink and pictures are looked for in, and one more.
inline constexpr std::uint32_t kBesideLine = 5;
// The most rows of wider ink that the search for a beam's stems passes over (isBeam).
inline constexpr int kMaxStemSkip = 16;

// length / thickness > ratio, in floating point.
inline bool ratioAbove(const LineObject& o, float ratio) {
    return static_cast<float>(o.length) / static_cast<float>(o.thickness) > ratio;
}

// The column lists of the image of `rows` in which only the columns within `margin` of a column run
// longer than kLongLineMinRun hold their runs: all that the long-line pass reads for vertical lines
// when it clears them in the image afterwards (with KeepTouching). The others are empty.
ListArray nearColumns(Context& cx, const ListArray& rows, std::uint32_t margin);

// Connected groups (8-connectivity between consecutive lists) of the runs whose length lies
// strictly between minRun and maxRun; the object list, newest object first.
LineObject* groupRuns(Context& cx, const ListArray& lists, std::uint32_t minRun, std::uint32_t maxRun);

// MaxThickness: at each position along an object (a column of a horizontal one) where its candidate
// pixels are more than maxThickness, or more than the object's median thickness t (over its
// positions within the bound) plus max(2, t / 2), the object's pixels are not erased: they belong
// to what touches or overlaps the line (a beam across a staff line, a reversed box, bold type or
// the foot of a digit on a rule), not to the line. Objects left with no pixel are taken out of the
// list and given back; such an object is neither erased nor marked. 0 changes nothing.
// `positions` is the length of the lists the objects were grouped in. With BeyondRule, where the
// rows of a thick stretch beyond the line's own rows beside it lie on one side of them only (a
// letter, a digit or a box standing on the rule), the line's rows there stay in the segments and
// only the rows beyond them are kept.
enum class ThickParts { Whole, BeyondRule };
LineObject* keepThickParts(Context& cx, LineObject* objects, std::uint32_t positions, std::uint8_t maxThickness,
                           ThickParts parts = ThickParts::Whole);

// The end steps of each object that removeObjects erases (see erasedByTest), read in `lists`: a
// run of at most kLongLineMinRun pixels in the list beside one of its segments that start or end
// within a pixel of the object's ends, holding the position just before or after the segment and
// going on beyond it, with no other ink beside it in either list next to it, joins the object's
// segments, before its rectangles are built. With KeepTouching only.
void addEndSteps(Context& cx, ListArray& lists, LineObject* objects, std::uint16_t minLength, float ratio);

// Fragment pass: marks objects that are long (kLong) or that cross an elongated object of the
// other direction (kCrossing, both of them). `horizontal` were found in the rows, `vertical` in
// the columns.
void markCrossings(Context& cx, LineObject* horizontal, LineObject* vertical, std::uint16_t longLength,
                   float ratio);

// Which objects buildRectangles gives rectangles: every one, or those that erasedByTest accepts
// (the long-line pass reads rectangles only for the objects it erases).
enum class RectanglesFor { All, Erased };

// Rebuilds the rectangles of the chosen objects from their segments; the others keep none.
void buildRectangles(Context& cx, LineObject* objects, RectanglesFor which = RectanglesFor::All,
                     std::uint16_t minLength = 0, float ratio = 0.0f);
// Merges `r` into the object's rectangles so that no two of them are vertically adjacent and
// overlapping horizontally. With an index (built by buildRectangles for rows first ... first +
// count - 1) the neighbour is looked up in two rows instead of the whole list; the result is the
// same.
struct RectangleIndex;
void addRectangle(Context& cx, LineObject& object, Rectangle* r, RectangleIndex* index = nullptr);

// Puts a segment at the head of the object's segments.
void addSegment(Context& cx, LineObject& object, std::uint16_t start, std::uint16_t end, std::uint16_t row);

// Fragment pass: the rows just above and below the pixels of each marked object join its
// segments (each segment again on the row before and the row after its own). Row numbers before
// row 0 wrap to 65 535, which no list array has.
void addEdgeRows(Context& cx, LineObject* objects);

// Whether removeObjects erases the object.
inline bool erasedByTest(const LineObject& o, std::uint16_t minLength, float ratio) {
    return o.mark == kCrossing || (ratioAbove(o, ratio) && o.length > minLength);
}

// Cuts the segments of every object that erasedByTest accepts out of the lists (rows beyond the
// array ignored), and marks each list it cut in `cut` when that is given. Returns the number of
// objects erased.
std::uint32_t removeObjects(Context& cx, ListArray& lists, LineObject* objects, std::uint16_t minLength,
                            float ratio, std::uint8_t* cut = nullptr);

// Long-line pass, for each object that the erase test (with minLength and the record's
// LongLineRatio) will remove: edge rows for each rectangle, and beside it the bumps deleted and, with
// KeepStrokes, the crossing strokes taken out of the segments. With KeepTouching, no bump is
// deleted, and the edge-row pixels of the ink that reaches two rows beyond the rectangle are taken
// out of the segments too. With KeepPictures a rectangle insidePicture or an object edgeOfPicture,
// and with KeepBeams an object isBeam (its stems shorter than `otherMinLength`, the least length of
// a line of the other direction), is taken out of the segments whole, without edge rows.
void keepStrokesAndEdges(Context& cx, ListArray& lists, LineObject* objects, std::uint16_t minLength,
                         const Settings& s, std::uint16_t otherMinLength);

// Whether the rectangle's second or third row beyond each edge holds ink along half of its columns,
// a quarter of each half at least: it is a row of a dark halftone or of hatching, not a rule on
// paper beside a note head or a letter that fills one end of it.
// `seek` reads the `lists` lists of the array.
bool insidePicture(ListSeeker& seek, std::uint32_t lists, const Rectangle& r);
// insidePicture for the whole object, its rows summed over its length, where a tilted halftone's
// rows may miss single rectangles; or whether the second and third rows beyond one side of the
// object hold ink along three quarters of its length, as no row of text does, and the rows beyond
// them along half of it: the object is the edge row of a dark halftone or a black area, with paper
// on its other side.
bool edgeOfPicture(ListSeeker& seek, std::uint32_t lists, const LineObject& o);
// Whether each end of the object meets a stem (read through `seek`, over the `lists` lists): a
// stroke reaching three rows or more beyond the object's first or last row, but fewer than
// `longestStem`, within the object's thickness t (its tallest rectangle) of the end and at most
// (t - 1) / 2 wide. A beam joins the stems of its notes;
// a rule's ends are free, or meet strokes as thick as itself, or lines of the other direction.
bool isBeam(ListSeeker& seek, std::uint32_t lists, const LineObject& o, int longestStem);

// Pixels a ... b of the row are no longer erased with the object.
void keepRange(Context& cx, LineObject& object, std::uint16_t row, std::uint16_t a, std::uint16_t b);

} // namespace ny::line

// Grouping runs into line objects: connected components of the candidate runs, row by row.
//
// Only runs whose length lies strictly between the two bounds take part; the others neither join
// nor separate objects. The rows are taken in order. Each candidate run of the current row is
// compared with the candidate runs of the row before (kept in order with a cursor that only moves
// forward), and it touches a run there when the two overlap or meet at a corner (8-connectivity).
// A run that touches nothing starts a new object; one that touches runs of several objects merges
// them into one. Every candidate becomes a segment of its object, so that the object can later be
// cut out of the lists exactly. A merged object points to the one it went into, and runs find
// their object through those pointers; each row's runs are pointed at their objects once, when the
// row is done, and the merged objects are given back then. So a merge costs the same however many
// runs the two rows hold (relabelling them on every merge made a page of noise quadratic).
#include "line/detect.h"

namespace ny::line {
namespace {

// One grouping: the object list and the candidate runs of the current and the previous row.
class Grouping {
  public:
    explicit Grouping(Context& cx) : cx_(cx) {}

    void row(RunWord* values, std::uint32_t len, std::uint16_t index, std::uint32_t minRun,
             std::uint32_t maxRun) {
        current_ = currentTail_ = nullptr;
        cursor_ = previous_;
        for (;;) {
            const std::uint32_t start = readNext(values);
            std::uint32_t end = readNext(values);
            if (start >= len) break;
            if (end > len) end = len;
            const std::uint32_t length = end > start ? end - start : 0;
            if (length <= minRun || length >= maxRun) continue;
            RunRecord* run = cx_.take(cx_.runs);
            *run = {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end - 1), nullptr, nullptr};
            if (currentTail_)
                currentTail_->next = run;
            else
                current_ = run;
            currentTail_ = run;
            if (!attachRun(*run, index)) newObject(*run, index);
        }
        for (RunRecord* r = current_; r; r = r->next) r->object = find(r->object);
        while (LineObject* o = merged_) {
            merged_ = o->next;
            cx_.objects.give(o);
        }
        releaseRuns(previous_);
        previous_ = current_;
    }

    LineObject* finish() {
        releaseRuns(previous_);
        previous_ = nullptr;
        return objects_;
    }

  private:
    void releaseRuns(RunRecord* run) {
        while (run) {
            RunRecord* next = run->next;
            cx_.runs.give(run);
            run = next;
        }
    }

    static LineObject* find(LineObject* o) {
        while (o->mergedInto) o = o->mergedInto;
        return o;
    }

    static void extend(LineObject& o) {
        o.length = static_cast<std::uint16_t>(o.x1 - o.x0 + 1);
        o.thickness = static_cast<std::uint16_t>(o.y1 - o.y0 + 1);
    }

    void newObject(RunRecord& run, std::uint16_t row) {
        LineObject* o = cx_.take(cx_.objects);
        *o = LineObject{run.start, run.end, row,     row,     0,       0,
                        kNoMark,   nullptr, nullptr, nullptr, nullptr, objects_};
        extend(*o);
        addSegment(cx_, *o, run.start, run.end, row);
        if (objects_) objects_->prev = o;
        objects_ = o;
        run.object = o;
    }

    // Joins the run to the object of the first run of the previous row that it touches, and merges
    // the objects of the further ones it touches. False when it touches none.
    bool attachRun(RunRecord& run, std::uint16_t row) {
        while (cursor_ && cursor_->end + 1 < run.start) cursor_ = cursor_->next;
        if (!cursor_ || cursor_->start > run.end + 1) return false;
        LineObject* o = find(cursor_->object);
        addSegment(cx_, *o, run.start, run.end, row);
        if (run.start < o->x0) o->x0 = run.start;
        if (run.end > o->x1) o->x1 = run.end;
        o->y1 = row;
        extend(*o);
        run.object = o;
        for (RunRecord* p = cursor_->next; p && p->start <= run.end + 1; p = p->next) {
            LineObject* other = find(p->object);
            if (other != o) {
                mergeObjects(*o, *other);
                o = other;
            }
            cursor_ = p;
        }
        return true;
    }

    // a is absorbed into b. a holds the current row.
    void mergeObjects(LineObject& a, LineObject& b) {
        if (a.x0 < b.x0) b.x0 = a.x0;
        if (a.x1 > b.x1) b.x1 = a.x1;
        if (a.y0 < b.y0) b.y0 = a.y0;
        b.y1 = a.y1;
        extend(b);
        // b's segments become a's followed by b's.
        if (a.segments) {
            a.lastSegment->next = b.segments;
            if (b.segments)
                b.segments->prev = a.lastSegment;
            else
                b.lastSegment = a.lastSegment;
            b.segments = a.segments;
        }
        if (a.prev)
            a.prev->next = a.next;
        else
            objects_ = a.next;
        if (a.next) a.next->prev = a.prev;
        // Runs still name a; it is given back when the row is done.
        a.mergedInto = &b;
        a.next = merged_;
        merged_ = &a;
    }

    Context& cx_;
    LineObject* objects_ = nullptr;
    RunRecord* previous_ = nullptr; // candidate runs of the row before, in order
    RunRecord* current_ = nullptr;  // those of the row being grouped
    RunRecord* currentTail_ = nullptr;
    RunRecord* cursor_ = nullptr;  // into previous_
    LineObject* merged_ = nullptr; // objects merged into others during this row
};

} // namespace

void addSegment(Context& cx, LineObject& object, std::uint16_t start, std::uint16_t end, std::uint16_t row) {
    Segment* s = cx.take(cx.segments);
    *s = Segment{start, end, row, nullptr, object.segments};
    if (object.segments)
        object.segments->prev = s;
    else
        object.lastSegment = s;
    object.segments = s;
}

LineObject* groupRuns(Context& cx, const ListArray& lists, std::uint32_t minRun, std::uint32_t maxRun) {
    Grouping grouping(cx);
    for (std::uint32_t i = 0; i < lists.count; ++i)
        grouping.row(valuesOf(lists.lists[i]), lists.length, static_cast<std::uint16_t>(i), minRun, maxRun);
    return grouping.finish();
}

} // namespace ny::line

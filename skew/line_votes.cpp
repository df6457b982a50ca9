// The verdict over the measured lines.
//
// The lines vote by length: the direction (falling, rising or level) with the largest total
// length wins and the others are set aside; a tie means no measurable rotation. Among the
// winners, a line is dropped only when its slope is further from the median than the average
// deviation and it is also shorter than the average line. The skew is then the sum of the
// remaining lines: their total fall over their total length.
#include <algorithm>
#include <numeric>

#include "skew/detect_lines.h"

namespace ny::skew {

void chooseDirection(std::vector<Line>& lines, int64_t& skewDx, int64_t& skewDy) {
    int64_t xNeg = 0, yNeg = 0, xPos = 0, yPos = 0, xZero = 0;
    for (const Line& l : lines) {
        if (l.dy < 0)
            xNeg += l.dx, yNeg += l.dy;
        else if (l.dy > 0)
            xPos += l.dx, yPos += l.dy;
        else
            xZero += l.dx;
    }
    auto keepOnly = [&](int sign) {
        for (Line& l : lines)
            if ((l.dy > 0) - (l.dy < 0) != sign) l = {0, 0};
    };
    if (xNeg > xPos && xNeg > xZero) {
        skewDx = -yNeg, skewDy = xNeg;
        keepOnly(-1);
    } else if (xPos > xNeg && xPos > xZero) {
        skewDx = -yPos, skewDy = xPos;
        keepOnly(+1);
    } else if (xZero > xNeg && xZero > xPos) {
        skewDx = 0, skewDy = 2200;
    } else {
        skewDx = 0, skewDy = 3300;
    }
}

void dropOutliers(std::vector<Line>& lines) {
    const std::size_t count = lines.size();
    std::vector<int64_t> q(count);
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Line& l = lines[i];
        q[i] = l.dy ? std::abs(16 * l.dx / l.dy) : 0;
        n += l.dy != 0;
    }
    if (n == 0) return;
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return q[a] > q[b]; });
    int64_t m = q[order[n / 2]];
    if (n % 2 == 0) m = (q[order[n / 2 - 1]] + m) / 2;
    int64_t devSum = 0, dxSum = 0;
    for (std::size_t i = 0; i < n; ++i) devSum += std::abs(m - q[order[i]]), dxSum += lines[order[i]].dx;
    const int64_t meanDev = devSum / int64_t(n), meanDx = dxSum / int64_t(n);
    for (std::size_t i = 0; i < n; ++i) {
        Line& l = lines[order[i]];
        if (std::abs(m - q[order[i]]) > meanDev && l.dx < meanDx) l = {0, 0};
    }
}

void sumLines(const std::vector<Line>& lines, int64_t& skewDx, int64_t& skewDy) {
    int64_t dx = 0, dy = 0;
    for (const Line& l : lines) dx += l.dx, dy += l.dy;
    skewDx = -dy, skewDy = dx;
}

} // namespace ny::skew

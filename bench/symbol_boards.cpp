// bench-libs: ny_board_set
// The Code One reader on a board set: many board pictures (bench/boards/), each read with the
// local threshold and with one threshold for the whole picture, both polarities; the share of
// symbols read and of wrong reports, overall and by kind of board and of symbol, and the time per
// board of each side, measured in one run.
//
//   bench_symbol_boards [--boards N] [--seed S] [--no-zint] [--max-version 3-10] [--missed]
//                       [--save DIR]   (every board as DIR/board-N.bmp)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/boards/board_set.h"
#include "nyvorn/symbol_reader.h"

using namespace ny::bench;

namespace {

// The two settings differ in the local threshold flag alone, so any difference between the columns
// of the table comes from the threshold.
constexpr uint32_t kLocal = NY_SYMBOL_READ_BOTH_POLARITIES | NY_SYMBOL_READ_LOCAL_THRESHOLD;
constexpr uint32_t kGlobal = NY_SYMBOL_READ_BOTH_POLARITIES;

// Rows for kinds of board fill both scores; rows for kinds of symbol fill only the local one.
struct Tally {
    BoardScore local, global;
};

// The drawn count is taken from the local score, which holds for both since each board is read
// both ways. A row without symbols shows 0 % instead of dividing by zero; 45 read of 60 shows
// 75.00 %.
void printRow(const std::string& name, const Tally& t) {
    auto share = [](const BoardScore& s) { return s.symbols ? 100.0 * s.read / s.symbols : 0.0; };
    std::printf("%-34s %6d   %7.2f %% %5d   %7.2f %% %5d\n", name.c_str(), t.local.symbols, share(t.local),
                t.local.wrong, share(t.global), t.global.wrong);
}

} // namespace

int main(int argc, char** argv) {
    BoardSetOptions options;
    bool showMissed = false;
    std::string saveTo;
    for (int i = 1; i < argc; ++i) {
        // An option with a value matches only if another argument follows, so a trailing --boards
        // ends in the usage text and exit code 2.
        const std::string a = argv[i];
        if (a == "--boards" && i + 1 < argc)
            options.boards = std::atoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            options.seed = uint32_t(std::atoi(argv[++i]));
        else if (a == "--max-version" && i + 1 < argc)
            options.maxVersion = std::atoi(argv[++i]);
        else if (a == "--no-zint")
            options.zint = false;
        else if (a == "--missed")
            showMissed = true;
        else if (a == "--save" && i + 1 < argc)
            saveTo = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: %s [--boards N] [--seed S] [--no-zint] [--max-version 3-10] [--missed] "
                         "[--save DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    if (options.zint && !*zintProgram()) std::printf("zint is not installed: the writer's symbols only\n");

    BoardSet set(options);
    std::map<std::string, Tally> rows;
    Tally all;
    std::vector<double> localTimes, globalTimes;
    for (int b = 0; b < set.size(); ++b) {
        const Board board = set.make(b);
        // A board that cannot be saved is reported, and the run goes on to read it all the same.
        if (!saveTo.empty() && !saveBoard(board, saveTo + "/board-" + std::to_string(b) + ".bmp"))
            std::fprintf(stderr, "cannot write board %d into %s\n", b, saveTo.c_str());
        std::vector<PlacedSymbol> missed;
        // Only the local reading collects its missed symbols, so the rows by symbol and the
        // --missed lines describe the local threshold.
        const BoardScore local = readBoard(board, kLocal, &missed);
        const BoardScore global = readBoard(board, kGlobal);
        localTimes.push_back(local.milliseconds);
        globalTimes.push_back(global.milliseconds);
        all.local.add(local), all.global.add(global);
        const std::string boardKind = std::to_string(board.bits) + " bits, " + inkName(board.ink);
        rows[boardKind].local.add(local), rows[boardKind].global.add(global);
        // Per symbol: one board's score split by each symbol's own kind.
        for (const PlacedSymbol& s : board.symbols) {
            // A missed symbol is matched by exactly equal centre coordinates, which relies on no
            // two symbols of a board sharing a centre.
            const bool isMissed = std::any_of(missed.begin(), missed.end(), [&](const PlacedSymbol& m) {
                return m.centreX == s.centreX && m.centreY == s.centreY;
            });
            // Wrong reports are not split by symbol; they count only in the rows by board and in
            // the total.
            BoardScore one;
            one.symbols = 1, one.read = isMissed ? 0 : 1;
            // Each symbol counts in four rows, one per property, so these rows overlap and do not
            // add up to a total. Versions are numbered from 3: 3 gives 'A', 5 gives 'C' and 10
            // gives 'H'.
            for (const std::string& key :
                 {std::string(s.source == Source::Zint ? "zint" : "writer"),
                  std::string("version ") + char('A' + s.version - 3), std::string(dataKindName(s.kind)),
                  std::string(s.nearCapacity ? "near capacity" : "shorter")}) {
                // The leading space marks a row by symbol. Keys for boards start with the bit
                // count, so both kinds share one map and the first character tells them apart when
                // printing.
                rows[" " + key].local.add(one);
            }
        }
        if (showMissed)
            for (const PlacedSymbol& m : missed)
                std::printf("board %d: missed %s\n", b, describe(m, board).c_str());
        if (local.wrong) std::printf("board %d: %d wrong\n", b, local.wrong);
    }

    std::printf("\n%-34s %6s   %-17s %-17s\n", "", "", "local threshold", "one threshold");
    std::printf("%-34s %6s   %9s %5s   %9s %5s\n", "", "drawn", "read", "wrong", "read", "wrong");
    // Rows come in the map's text order, not by number: a key starting with 24 sorts before one
    // starting with 8.
    for (const auto& [name, t] : rows)
        if (name[0] != ' ') printRow(name, t);
    printRow("all boards", all);
    std::printf("\nby symbol (local threshold):\n");
    // The marking space is skipped when the name is printed.
    for (const auto& [name, t] : rows)
        if (name[0] == ' ')
            std::printf("%-34s %6d   %7.2f %%\n", name.c_str() + 1, t.local.symbols,
                        100.0 * t.local.read / std::max(1, t.local.symbols));
    // Takes a copy, so sorting leaves the caller's times in board order. For an even count it
    // returns the upper of the two middle values: 1, 2, 3, 4 gives 3.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    // A ratio above 1 means the local threshold is slower. The tiny lower bound keeps the division
    // defined when no board was read.
    std::printf("\nmilliseconds per board, median: local %.2f, one threshold %.2f (ratio %.2f)\n",
                median(localTimes), median(globalTimes),
                median(localTimes) / std::max(1e-9, median(globalTimes)));
    return 0;
}

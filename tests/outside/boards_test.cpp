// A small board set (bench/boards/, the set bench_symbol_boards measures in full) read against
// bounds: symbols of the writer and of zint on 8- and 24-bit boards, dark, faint and light ink,
// light falling to 45 %, blur, noise, tilts and quarter turns. The local threshold reads at least
// 99 % of them and never reports a wrong message; one threshold for the whole picture loses many,
// which shows the boards are as hard as the bounds mean.
#include <gtest/gtest.h>

#include <vector>

#include "bench/boards/board_set.h"
#include "nyvorn/symbol_reader.h"

using namespace ny::bench;

TEST(SymbolBoards, LocalThresholdReadsBoards) {
    BoardSetOptions options;
    options.seed = 7;
    options.boards = 40;
    BoardSet set(options);
    BoardScore local, global;
    for (int b = 0; b < set.size(); ++b) {
        const Board board = set.make(b);
        std::vector<PlacedSymbol> missed;
        const BoardScore score =
            readBoard(board, NY_SYMBOL_READ_BOTH_POLARITIES | NY_SYMBOL_READ_LOCAL_THRESHOLD, &missed);
        EXPECT_EQ(score.wrong, 0) << "board " << b;
        for (const PlacedSymbol& m : missed)
            std::printf("board %d: missed %s\n", b, describe(m, board).c_str());
        local.add(score);
        global.add(readBoard(board, NY_SYMBOL_READ_BOTH_POLARITIES));
    }
    std::printf("%d of %d symbols read with the local threshold, %d with one threshold\n", local.read,
                local.symbols, global.read);
    EXPECT_GE(local.read * 100, local.symbols * 99);
    EXPECT_EQ(global.wrong, 0);
    EXPECT_LT(global.read * 100, local.symbols * 80) << "one threshold reads these boards: they are too easy";
}

// Boards of the full set that were once not read whole: faint ink on noisy 8-bit pictures
// (before the smoothing ahead of the local threshold), zint's digits filling version G whose
// last codeword equals the pad (rejected), and zint's run to the end of bytes 128-255, its last
// byte the pad's value, before pads (read one byte short).
TEST(SymbolBoards, BoardsOnceMissed) {
    const struct {
        uint32_t seed;
        std::vector<int> boards;
    } sets[] = {{102, {290, 472, 806, 884, 993}}, {103, {454, 625, 809, 895}}, {203, {275}}};
    for (const auto& s : sets) {
        BoardSetOptions options;
        options.seed = s.seed;
        options.boards = 1000;
        BoardSet set(options);
        for (int b : s.boards) {
            const Board board = set.make(b);
            std::vector<PlacedSymbol> missed;
            const BoardScore score =
                readBoard(board, NY_SYMBOL_READ_BOTH_POLARITIES | NY_SYMBOL_READ_LOCAL_THRESHOLD, &missed);
            EXPECT_EQ(score.wrong, 0) << "seed " << s.seed << ", board " << b;
            for (const PlacedSymbol& m : missed)
                ADD_FAILURE() << "seed " << s.seed << ", board " << b << ": missed " << describe(m, board);
        }
    }
}

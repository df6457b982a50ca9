// The symbol search of one call: scan, locate, sample, correct, decode.
#pragma once

#include <cstdint>
#include <vector>

#include "outside/symbol_reader/locate.h"
#include "outside/symbol_reader/picture.h"

namespace ny::symbol_reader {

struct ReadOptions {
    double minModule = 3;
    double maxModule = 0; // 0: no limit
    bool bothPolarities = false;
    uint32_t timeLimit = 0;  // milliseconds; 0: none
    uint32_t maxSymbols = 0; // 0: no limit
    uint32_t start = 0;      // tick count at the start of the call
};

struct Symbol {
    Placement placement;
    int corrected = 0;
    double centreX = 0, centreY = 0;
    double rotation = 0;   // degrees clockwise, 0 to 360
    double moduleSize = 0; // pixels
    std::vector<uint8_t> data;
    bool append = false, header234 = false;
    int position = 0, count = 0;
};

struct ReadReport {
    std::vector<Symbol> symbols; // in reading order
    uint32_t rejected = 0;
    bool timedOut = false, full = false;
};

ReadReport readSymbols(const Picture& picture, const ReadOptions& options);

} // namespace ny::symbol_reader

// The working state of one stamp call: the caller's record as read, the text box and validation
// area in pixels, the composed line, the font request and the two colours.
#pragma once

#include <cstdint>

#include "frame/call.h"
#include "nyvorn/stamp.h"

namespace ny::stamp {

using frame::Status;

struct Box {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct Context {
    StampParams record{}; // the caller's fields, defaults where Length does not reach
    uint32_t length = 0;  // bytes of the caller's record that may be read and written
    uint32_t flags = 0, style = 0, units = 0;
    int32_t xResolution = 0, yResolution = 0;
    int32_t fontSize = 0;
    Box box;                 // the text box in pixels
    Box area;                // the validation area in pixels
    int32_t imageWidth = 0;  // pixels of a row that the image holds
    int32_t imageHeight = 0; // rows
    char line[128] = {};     // the composed line
    int lineLength = 0;
    char faceName[32] = {};
    uint32_t textColour = 0x000000, backColour = 0xFFFFFF;
    bool lsbFirst = false;

    bool draw() const { return flags & NY_STAMP_DRAW; }
    bool measure() const { return flags & NY_STAMP_MEASURE; }
    bool atOrigin() const { return flags & NY_STAMP_AT_ORIGIN; }
    bool transparent() const { return style & NY_STAMP_TRANSPARENT; }
};

// Validation and preparation: checks the image and the record, converts units, checks the
// validation area, composes the line and picks the colours. Locks the image's memory handle when
// the form addresses pixels (the entry unlocks it).
Status prepare(frame::Call& call, Context& c);

// Writes the text box back into the caller's record (StampAtOrigin: left and top; StampMeasure:
// width and height), converted into the record's Units, only inside Length.
void writeBack(const Context& c, StampParams& caller);

// The line of a text mode: "%s", "%08ld" or "%s  %08ld" of Text (at most 63 characters) and Counter.
int composeLine(const StampParams& record, char (&line)[128]);

} // namespace ny::stamp

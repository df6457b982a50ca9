// Fonts their callers deleted, kept for the next request of the same face, weight, style and size:
// a batch stamps every page in the same font, and making one (opening and sizing the face,
// running its hinting programs, rendering its glyphs) costs far more than drawing a line with it.
// The most recently deleted are kept, at most MaxFonts of them and none whose glyphs take more
// than MaxGlyphBytes; a font is handed to one caller at a time. Underline and strike-out are
// set afresh for each caller: they change no glyph.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/font.h"

namespace ny::platform::posix {

class IdleFonts {
  public:
    static IdleFonts& instance();

    // The idle font made under `key`, taken out of the idle ones; null when there is none.
    std::unique_ptr<Font> take(const std::string& key);
    // A deleted font, kept unless its glyphs are too many.
    void give(std::unique_ptr<Font> font);

  private:
    // Made after the shared fonts and so closed before them.
    IdleFonts() { Fonts::instance(); }

    static constexpr std::size_t MaxFonts = 16, MaxGlyphBytes = std::size_t(1) << 20;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Font>> fonts_; // the most recently deleted first
};

} // namespace ny::platform::posix

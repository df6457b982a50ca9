/*
 * Keeps deleted fonts for reuse: give puts a font at the front of the list, and take moves the
 * first one with a matching key out to its new owner.
 */
#include "platform/posix/idle_fonts.h"

namespace ny::platform::posix {

IdleFonts& IdleFonts::instance() {
    static IdleFonts idle;
    return idle;
}

std::unique_ptr<Font> IdleFonts::take(const std::string& key) {
    std::lock_guard lock(mutex_);
    for (auto i = fonts_.begin(); i != fonts_.end(); ++i)
        if ((*i)->key == key) {
            std::unique_ptr<Font> font = std::move(*i);
            fonts_.erase(i);
            return font;
        }
    return nullptr;
}

void IdleFonts::give(std::unique_ptr<Font> font) {
    if (font->glyphBytes > MaxGlyphBytes) return;
    // Declared before the lock, so the dropped font is destroyed after the mutex is released.
    std::unique_ptr<Font> oldest;
    std::lock_guard lock(mutex_);
    fonts_.insert(fonts_.begin(), std::move(font));
    if (fonts_.size() > MaxFonts) {
        oldest = std::move(fonts_.back());
        fonts_.pop_back();
    }
}

} // namespace ny::platform::posix

/*
 * Turns a face name, weight and slant into an open FreeType face. A request is looked up in
 * matches_ first; on a miss fontconfig picks a file, whose bytes come from files_ or, the first
 * time, from disk. open and close take the mutex, while match and readFile rely on open already
 * holding it.
 */
#include "platform/posix/font_files.h"

#include <algorithm>
#include <cstdio>

namespace ny::platform::posix {

Fonts& Fonts::instance() {
    static Fonts fonts;
    return fonts;
}

Fonts::~Fonts() {
    if (config_) FcConfigDestroy(config_);
    if (library_) FT_Done_FreeType(library_);
}

FT_Face Fonts::open(const char* family, int32_t weight, bool italic, std::shared_ptr<const FontFile>& file) {
    std::lock_guard lock(mutex_);
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        return nullptr;
    }
    const std::string key = std::string(family) + '\n' + std::to_string(weight) + (italic ? "i" : "r");
    auto found = matches_.find(key);
    if (found == matches_.end()) {
        // Every face name a caller ever asked for stays known; beyond a few hundred (a host
        // passing names from its users) the answers are forgotten and looked up again. Open
        // fonts keep their own file alive.
        if (matches_.size() >= MaxMatches) matches_.clear();
        // A failed match is stored as null too, so the same request fails at once until the map is
        // cleared.
        found = matches_.emplace(key, match(family, weight, italic)).first;
    }
    file = found->second;
    if (!file) return nullptr;
    FT_Face face = nullptr;
    // FreeType reads these bytes in place, so the caller must hold `file` until the face is
    // closed.
    if (FT_New_Memory_Face(library_, file->bytes->data(), FT_Long(file->bytes->size()), file->index, &face) !=
        0)
        return nullptr;
    return face;
}

void Fonts::close(FT_Face face) {
    // Faces are registered in the shared library, so closing one needs the same lock as opening.
    std::lock_guard lock(mutex_);
    FT_Done_Face(face);
}

std::shared_ptr<const FontFile> Fonts::match(const char* family, int32_t weight, bool italic) {
    if (!config_) config_ = FcInitLoadConfigAndFonts();
    if (!config_) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    if (*family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // Fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200.
    const int fcWeight = FcWeightFromOpenType(std::clamp(weight, 1, 1000));
    FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* best = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    if (!best) return nullptr;
    std::shared_ptr<const FontFile> answer;
    FcChar8* path = nullptr;
    int index = 0, bestWeight = FC_WEIGHT_REGULAR, bestSlant = FC_SLANT_ROMAN;
    // path points into best, so best must outlive the readFile call.
    if (FcPatternGetString(best, FC_FILE, 0, &path) == FcResultMatch) {
        FcPatternGetInteger(best, FC_INDEX, 0, &index);
        FcPatternGetInteger(best, FC_WEIGHT, 0, &bestWeight);
        FcPatternGetInteger(best, FC_SLANT, 0, &bestSlant);
        auto file = std::make_shared<FontFile>();
        file->index = index;
        // Weight 700 answered by a regular face (80, below demibold's 180) is emboldened; a
        // request for 500 never is.
        file->embolden = weight >= 600 && bestWeight < FC_WEIGHT_DEMIBOLD;
        file->oblique = italic && bestSlant == FC_SLANT_ROMAN;
        if (readFile(reinterpret_cast<const char*>(path), file->bytes)) answer = std::move(file);
    }
    FcPatternDestroy(best);
    return answer;
}

bool Fonts::readFile(const char* path, std::shared_ptr<const std::vector<uint8_t>>& out) {
    auto found = files_.find(path);
    if (found == files_.end()) {
        std::vector<uint8_t> bytes;
        if (std::FILE* f = std::fopen(path, "rb")) {
            uint8_t buffer[65536];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
        // A file that cannot be opened is stored as empty bytes, so later calls return false
        // without trying the disk again.
        found = files_.emplace(path, std::make_shared<const std::vector<uint8_t>>(std::move(bytes))).first;
    }
    out = found->second;
    return !out->empty();
}

} // namespace ny::platform::posix

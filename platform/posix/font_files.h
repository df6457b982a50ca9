// Finding and reading font files: fontconfig turns a face name, weight and slant into a file, the
// file's bytes are read once, and FreeType opens faces from them.
//
// The FreeType library, fontconfig's answers and the font files' bytes are process-wide and guarded
// by one mutex: a fontconfig match costs about a millisecond and reading a file more, while a face
// opened from bytes already in memory costs microseconds.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ny::platform::posix {

struct FontFile {
    std::shared_ptr<const std::vector<uint8_t>> bytes; // shared with every match of the same file
    int index = 0;
    bool embolden = false; // the request was bold and the face is not
    bool oblique = false;  // the request was italic and the face is upright
};

// What every font shares: the FreeType library, fontconfig's answers, the files' bytes.
class Fonts {
  public:
    static Fonts& instance();

    // A face for the request, its file kept alive by `file`; null when nothing can be opened.
    FT_Face open(const char* family, int32_t weight, bool italic, std::shared_ptr<const FontFile>& file);
    void close(FT_Face face);

    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

  private:
    Fonts() = default;
    ~Fonts();

    std::shared_ptr<const FontFile> match(const char* family, int32_t weight, bool italic);
    // A file's bytes, read once and shared by every match that names it.
    bool readFile(const char* path, std::shared_ptr<const std::vector<uint8_t>>& out);

    std::mutex mutex_;
    FT_Library library_ = nullptr;
    FcConfig* config_ = nullptr;
    std::map<std::string, std::shared_ptr<const FontFile>> matches_;
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files_;
    static constexpr std::size_t MaxMatches = 512;
};

} // namespace ny::platform::posix

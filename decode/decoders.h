// The decoders behind openPictureFile, and libtiff's error handling, which the tool's TIFF writer
// shares.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "decode/picture.h"

typedef struct tiff TIFF;

namespace nyvorn::decode {

// What the one-picture decoders (PNG, JPEG, PNM) share: the open file, closed with the source, and
// the one call of next() that reads.
class OnePictureFile : public PictureSource {
  public:
    OnePictureFile(std::FILE* file, std::string path, const DecodeOptions& options)
        : file_(file), path_(std::move(path)), options_(options) {}
    ~OnePictureFile() override { std::fclose(file_); }

    template <class Source>
    static std::unique_ptr<PictureSource> open(const std::string& path, const DecodeOptions& options,
                                               std::string& error) {
        std::FILE* file = openRegularFile(path, error);
        if (!file) return nullptr;
        return std::make_unique<Source>(file, path, options);
    }

  protected:
    // True the first time only.
    bool firstCall() { return !std::exchange(done_, true); }

    std::FILE* file_;
    std::string path_;
    DecodeOptions options_;

  private:
    bool done_ = false;
};

std::unique_ptr<PictureSource> openTiffFile(const std::string& path, const DecodeOptions& options,
                                            std::string& error);
std::unique_ptr<PictureSource> openPngFile(const std::string& path, const DecodeOptions& options,
                                           std::string& error);
std::unique_ptr<PictureSource> openJpegFile(const std::string& path, const DecodeOptions& options,
                                            std::string& error);
std::unique_ptr<PictureSource> openPnmFile(const std::string& path, const DecodeOptions& options,
                                           std::string& error);
int countTiffPictures(const std::string& path);

// What libtiff said about one open file, kept with that file rather than in a global, so that a
// message belongs to the call and the page that caused it and never turns up in another's.
struct TiffMessages {
    std::vector<std::string> errors, warnings;
    void clear() { errors.clear(), warnings.clear(); }
    // "what (libtiff's first error)", or `what` alone.
    std::string failure(const std::string& what) const;
};
// `path` opened through libtiff in `mode` with its messages going to `messages` (which must outlive
// the handle) and no single allocation of libtiff's above `maxBytes`; null when it cannot be opened.
TIFF* openTiff(const std::string& path, const char* mode, TiffMessages& messages, uint64_t maxBytes);

// libtiff's messages for handles opened without their own handlers (TIFFClientOpen), kept per thread
// instead of printed.
void installTiffHandlers();
// "path: what (libtiff's last message on this thread)", and the message forgotten.
std::string tiffFailure(const std::string& path, const std::string& what);

} // namespace nyvorn::decode

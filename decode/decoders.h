// The decoders behind openPictureFile, and libtiff's error handling, which the tool's TIFF writer
// shares.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "decode/picture.h"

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
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            error = path + ": the file could not be opened";
            return nullptr;
        }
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

// libtiff's messages, kept per thread instead of printed.
void installTiffHandlers();
// "path: what (libtiff's last message)", and the message forgotten.
std::string tiffFailure(const std::string& path, const std::string& what);

} // namespace nyvorn::decode

// The Windows build writes BMP only.
#include "cli/page_files.h"

namespace nyvorn::cli {
namespace {
template <class T>
std::unique_ptr<T> unavailable(const std::string& path, std::string& error) {
    error = path + ": TIFF, PNG and PDF files are written by the Linux build of nyvorn";
    return nullptr;
}
} // namespace
std::unique_ptr<PageSink> createTiffSink(const std::string& p, std::string& e, const SinkOptions&) {
    return unavailable<PageSink>(p, e);
}
std::unique_ptr<PageSink> createPngSink(const std::string& p, std::string& e) {
    return unavailable<PageSink>(p, e);
}
std::unique_ptr<PageSink> createPdfSink(const std::string& p, std::string& e) {
    return unavailable<PageSink>(p, e);
}
bool group4Data(const Page&, std::vector<uint8_t>&) {
    return false;
}
bool wantsGroup4(FileFormat, const SinkOptions&, const Page&) {
    return false;
}
} // namespace nyvorn::cli

// Page files through the tool's page layer: BMP by the BMP module, TIFF and PNG by libtiff and
// libpng. A reader hands out one page at a time, so a long multi-page TIFF file never sits in
// memory whole; the page read moves into its buffer without a copy.
#include <memory>
#include <optional>
#include <tiffio.h>

#include "cli/page_files.h"
#include "python/src/binding.h"

namespace nyvorn::python {
namespace {

// How each page of a TIFF file stores a 1-bit page: min-is-black pages store paper as a set bit.
// The page layer turns every page into ink-is-one; this second look at the file's directories
// keeps the fact, so that a page written back is stored as it was read.
class TiffPolarity {
  public:
    explicit TiffPolarity(const std::string& path) : tif_(TIFFOpen(path.c_str(), "r")) {}
    ~TiffPolarity() {
        if (tif_) TIFFClose(tif_);
    }
    // The current directory's polarity, then on to the next directory.
    const char* next() {
        if (!tif_ || done_) return "ink-is-one";
        uint16_t bits = 1, photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric);
        done_ = !TIFFReadDirectory(tif_);
        return bits == 1 && photometric == PHOTOMETRIC_MINISBLACK ? "paper-is-one" : "ink-is-one";
    }

  private:
    TIFF* tif_;
    bool done_ = false;
};

class PageReader {
  public:
    explicit PageReader(const std::string& path) : path_(path) {
        std::string error;
        {
            py::gil_scoped_release free;
            source_ = cli::PageSource::open(path, error);
            // Opened after the page layer, which has installed libtiff's quiet error handlers.
            if (source_ && cli::formatOfPath(path) == cli::FileFormat::Tiff)
                polarity_ = std::make_unique<TiffPolarity>(path);
        }
        if (!source_) raiseFailure<FileFailure>(error);
    }

    // The next page and the polarity its file stores it with, or None at the end of the file.
    py::object next() {
        if (!source_) return py::none();
        PageBuffer b;
        std::string error;
        bool more;
        {
            py::gil_scoped_release free;
            more = source_->next(b.page, error);
        }
        if (!more) {
            source_.reset();
            if (!error.empty()) raiseFailure<FileFailure>(error);
            return py::none();
        }
        const char* polarity = polarity_ ? polarity_->next() : "ink-is-one";
        return py::make_tuple(std::move(b), polarity);
    }

    void close() {
        source_.reset();
        polarity_.reset();
    }

  private:
    std::string path_;
    std::unique_ptr<cli::PageSource> source_;
    std::unique_ptr<TiffPolarity> polarity_;
};

std::optional<cli::FileFormat> formatNamed(const std::string& name) {
    if (name == "bmp") return cli::FileFormat::Bmp;
    if (name == "tif" || name == "tiff") return cli::FileFormat::Tiff;
    if (name == "png") return cli::FileFormat::Png;
    return std::nullopt;
}

// Writes every buffer of `pages` into one file: several pages only into TIFF.
void writePages(const std::string& path, const py::list& pages, const std::string& format, bool uncompressed,
                bool minIsBlack) {
    const auto chosen = format.empty() ? cli::formatOfPath(path) : formatNamed(format);
    if (!chosen)
        throw std::invalid_argument(format.empty() ? path + ": not a .bmp, .tif or .png name; give format="
                                                   : "format " + format + " is none of bmp, tif, png");
    if (pages.empty()) throw std::invalid_argument("no page to write");
    if (pages.size() > 1 && *chosen != cli::FileFormat::Tiff)
        throw std::invalid_argument(std::string("a ") + cli::formatName(*chosen) +
                                    " file holds one page; write several pages as TIFF");
    std::vector<const cli::Page*> buffers;
    for (py::handle page : pages) buffers.push_back(&bufferOf(page).page);
    cli::SinkOptions options;
    options.tiffUncompressed = uncompressed;
    options.tiffMinIsBlack = minIsBlack;
    std::string error;
    bool ok;
    {
        py::gil_scoped_release free;
        auto sink = cli::PageSink::create(path, *chosen, error, options);
        ok = sink != nullptr;
        for (const cli::Page* page : buffers) ok = ok && sink->write(*page, error);
        ok = ok && sink->close(error);
    }
    if (!ok) raiseFailure<FileFailure>(error);
}

} // namespace

void registerFiles(py::module_& m) {
    py::class_<PageReader>(m, "PageReader", "The pages of one file, one at a time.")
        .def(py::init<const std::string&>(), py::arg("path"))
        .def("next", &PageReader::next)
        .def("close", &PageReader::close);
    m.def("write_pages", &writePages, py::arg("path"), py::arg("pages"), py::arg("format") = "",
          py::arg("tiff_uncompressed") = false, py::arg("tiff_min_is_black") = false);
    m.def(
        "count_pages", [](const std::string& path) { return cli::countPages(path); }, py::arg("path"));
}

} // namespace nyvorn::python

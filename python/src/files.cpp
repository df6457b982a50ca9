// Page files through the tool's page layer: BMP by the BMP module, TIFF and PNG by libtiff and
// libpng. A reader hands out one page at a time, so a long multi-page TIFF file never sits in
// memory whole; the page read moves into its buffer without a copy.
#include <memory>
#include <optional>

#include "cli/page_files.h"
#include "python/src/binding.h"

namespace nyvorn::python {
namespace {

class PageReader {
  public:
    explicit PageReader(const std::string& path) : path_(path) {
        std::string error;
        {
            py::gil_scoped_release free;
            source_ = cli::PageSource::open(path, error);
        }
        if (!source_) raiseFailure<FileFailure>(error);
    }

    // The next page, or None at the end of the file.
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
        return py::cast(std::move(b));
    }

    void close() { source_.reset(); }

  private:
    std::string path_;
    std::unique_ptr<cli::PageSource> source_;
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

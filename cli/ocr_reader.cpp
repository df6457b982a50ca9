// Pages go to Tesseract as Leptonica pictures at their resolution; a 1-bit page keeps its pixels
// exactly (both layouts hold ink as a set bit, leftmost pixel first; a PIX row is native 32-bit
// words, so the bytes are regrouped). Tesseract's renderers then write the output from the engine
// that read the page: its PDF renderer stores a 1-bit picture as CCITT group 4 data and lays the
// words it found over it in an invisible font, the page as large as its pixels at their
// resolution. Pages are read on every worker thread at once, each with its own engine; the sink
// writes them one after the other in page order, as runPages hands them over.
#include "cli/ocr_reader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <vector>

#include <unistd.h>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/renderer.h>

namespace nyvorn::cli {
namespace {
namespace fs = std::filesystem;

// A page without a resolution is read as one of 300 dpi, as the PDF writer sizes it.
constexpr int kAssumedDpi = 300;

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

PixPtr pixOfPage(const Page& page) {
    const int depth = page.bitsPerPixel == 1 ? 1 : 8;
    PixPtr pix(pixCreate(page.width, page.height, depth));
    if (!pix) return nullptr;
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* row = page.row(y);
        l_uint32* to = data + std::size_t(y) * wpl;
        if (page.bitsPerPixel == 24) {
            for (int x = 0; x < page.width; ++x) // blue-green-red to grey, as the binarizer weighs them
                SET_DATA_BYTE(to, x, // the weights sum to 256: a byte again
                              static_cast<l_uint8>((29 * row[3 * x] + 150 * row[3 * x + 1] + 77 * row[3 * x + 2]) >> 8));
            continue;
        }
        // 1-bit rows and 8-bit rows are both whole words in our layout: big-endian bytes to words.
        for (int w = 0; w < wpl; ++w) {
            const uint8_t* b = row + 4 * w;
            to[w] = l_uint32(b[0]) << 24 | l_uint32(b[1]) << 16 | l_uint32(b[2]) << 8 | b[3];
        }
    }
    const int yDpi = page.yDpi ? int(page.yDpi) : page.xDpi ? int(page.xDpi) : kAssumedDpi;
    pixSetResolution(pix.get(), page.xDpi ? int(page.xDpi) : yDpi, yDpi);
    return pix;
}

// One Tesseract engine with its languages loaded. After recognisePage it holds that page's results
// until the sink has written them.
struct Engine {
    tesseract::TessBaseAPI api;
    std::string key; // languages, data folder, segmentation
};

std::string engineKey(const OcrSettings& s) {
    return s.languages + "\n" + s.dataDir + "\n" + std::to_string(s.pageSegmentation);
}

// This thread's engine for `settings`: loaded once per thread, and again only when another page
// still holds the previous one's results.
std::shared_ptr<Engine> threadEngine(const OcrSettings& s, std::string& error) {
    thread_local std::shared_ptr<Engine> engine;
    const std::string key = engineKey(s);
    if (engine && engine->key == key && engine.use_count() == 1) return engine;
    auto fresh = std::make_shared<Engine>();
    // Tesseract's notes (estimated resolutions, empty pages) are not the tool's messages.
    fresh->api.SetVariable("debug_file", "/dev/null");
    if (fresh->api.Init(s.dataDir.empty() ? nullptr : s.dataDir.c_str(), s.languages.c_str(),
                        tesseract::OEM_DEFAULT) != 0) {
        error = "Tesseract could not load the language data for " + s.languages +
                (s.dataDir.empty() ? "" : " from " + s.dataDir) + " (--lang, --tessdata)";
        return nullptr;
    }
    fresh->api.SetPageSegMode(tesseract::PageSegMode(s.pageSegmentation));
    fresh->key = key;
    engine = fresh;
    return engine;
}

// Reads `page` into `engine`.
bool recognise(Engine& engine, const Page& page, std::string& error) {
    PixPtr pix = pixOfPage(page);
    if (!pix) {
        error = "no memory for the page's picture";
        return false;
    }
    engine.api.SetImage(pix.get());
    engine.api.SetSourceResolution(pixGetYRes(pix.get()));
    // The PDF renderer asks the engine for its input's name; an empty name makes it encode the
    // picture itself rather than copy a file.
    engine.api.SetInputName(nullptr);
    if (engine.api.Recognize(nullptr) != 0) {
        error = "Tesseract could not read the page";
        return false;
    }
    return true;
}

class OcrSink : public PageSink {
  public:
    OcrSink(std::string path, FileFormat format) : path_(std::move(path)), format_(format) {}

    bool write(const Page& page, std::string& error) override {
        auto engine = std::static_pointer_cast<Engine>(page.sinkData);
        if (!engine) {
            error = path_ + ": the page was not read (no text to write)";
            return false;
        }
        if (!renderer_ && !begin(*engine, error)) return false;
        if (!renderer_->AddImage(&engine->api) || !renderer_->happy()) {
            error = path_ + ": the page could not be written";
            return false;
        }
        return true;
    }

    bool close(std::string& error) override {
        if (!renderer_) return true;
        const bool ended = renderer_->EndDocument() && renderer_->happy();
        renderer_.reset(); // closes the file
        std::error_code ec;
        if (ended && written_ != path_) fs::rename(written_, path_, ec);
        if (!ended || ec) error = path_ + ": the file could not be written";
        return ended && !ec;
    }

  private:
    // The renderer writes "<base>.<its extension>": the output's name without its extension, and
    // the file renamed when the given extension is spelt otherwise (OUT.PDF).
    bool begin(Engine& engine, std::string& error) {
        const fs::path p(path_);
        const std::string base = (p.parent_path() / p.stem()).string();
        if (format_ == FileFormat::Pdf)
            renderer_ = std::make_unique<tesseract::TessPDFRenderer>(base.c_str(), engine.api.GetDatapath());
        else if (format_ == FileFormat::Hocr)
            renderer_ = std::make_unique<tesseract::TessHOcrRenderer>(base.c_str());
        else
            renderer_ = std::make_unique<tesseract::TessTextRenderer>(base.c_str());
        written_ = base + "." + renderer_->file_extension();
        // The document's title is the output's name, not the temporary one it is written under.
        static const std::regex pending(R"(^\.nyvorn-[0-9]+-[0-9]+-)");
        const std::string title = std::regex_replace(p.stem().string(), pending, "");
        if (!renderer_->happy() || !renderer_->BeginDocument(title.c_str())) {
            renderer_.reset();
            error = path_ + ": the file could not be created";
            return false;
        }
        return true;
    }

    std::string path_, written_;
    FileFormat format_;
    std::unique_ptr<tesseract::TessResultRenderer> renderer_;
};

} // namespace

void limitReaderThreads() {
    if (std::getenv("OMP_THREAD_LIMIT")) return;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string a; std::getline(in, a, '\0');) arguments.push_back(a);
    if (arguments.empty()) return;
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv.data());
}

void addOcrOptions(CLI::App& app, OcrSettings& s) {
    app.add_option("--lang", s.languages,
                   "Languages to read, Tesseract's names joined by + (eng+deu); each needs its "
                   ".traineddata file")
        ->capture_default_str();
    app.add_option("--tessdata", s.dataDir, "Folder of the .traineddata files (default: Tesseract's own)");
    app.add_option("--psm", s.pageSegmentation,
                   "Tesseract's page segmentation mode: 3 finds the layout, 4 one column, 6 one block, "
                   "11 sparse text")
        ->check(CLI::Range(0, 13))
        ->capture_default_str();
}

bool recognisePage(Page& page, const OcrSettings& settings, OcrSummary& summary, std::string& error) {
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<Engine> engine = threadEngine(settings, error);
    if (!engine || !recognise(*engine, page, error)) return false;
    summary.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    summary.confidence = engine->api.MeanTextConf();
    summary.words = 0;
    std::unique_ptr<int[]> confidences(engine->api.AllWordConfidences());
    for (const int* c = confidences.get(); c && *c != -1; ++c) ++summary.words;
    page.sinkData = std::move(engine);
    return true;
}

std::string readPageText(const Page& page, const OcrSettings& settings, std::string& error) {
    std::shared_ptr<Engine> engine = threadEngine(settings, error);
    if (!engine || !recognise(*engine, page, error)) return "";
    std::unique_ptr<char[]> text(engine->api.GetUTF8Text());
    return text ? std::string(text.get()) : std::string();
}

bool ocrWrites(FileFormat format) {
    return format == FileFormat::Pdf || format == FileFormat::Text || format == FileFormat::Hocr;
}

std::unique_ptr<PageSink> createOcrSink(const std::string& path, FileFormat format, std::string& error) {
    if (!ocrWrites(format)) {
        error = path + ": read pages are written as .pdf, .txt or .hocr files";
        return nullptr;
    }
    return std::make_unique<OcrSink>(path, format);
}

} // namespace nyvorn::cli

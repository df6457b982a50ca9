// Every page is made once and then read once per tool, the readings spread over the worker threads
// (each thread keeps its own Tesseract engine). Tesseract reads each page with its defaults: the
// layout found (segmentation mode 3) and, for grey pages, its own binarization. Before scoring,
// the typographic characters Tesseract writes (curly quotes, long dashes, ligatures) become the
// plain ones the page was set with.
#include "bench/quality/ocr/ocr_measure.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "bench/pix.h"
#include "bench/quality/stages.h"
#include "cli/ocr_reader.h"
#include "cli/page_files.h"

namespace ny::quality {
namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Typographic UTF-8 sequences and the plain text they stand for.
const std::pair<const char*, const char*> kPlainForms[] = {
    {"\xE2\x80\x98", "'"},  {"\xE2\x80\x99", "'"},   {"\xE2\x80\x9C", "\""},  {"\xE2\x80\x9D", "\""},
    {"\xE2\x80\x94", "-"},  {"\xE2\x80\x93", "-"},   {"\xEF\xAC\x81", "fi"},  {"\xEF\xAC\x82", "fl"},
    {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"},
};

std::vector<std::string> wordsOf(std::string text) {
    for (const auto& [from, to] : kPlainForms)
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += std::strlen(to))
            text.replace(at, std::strlen(from), to);
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// Levenshtein distance over two sequences, in two rows.
template <class Seq>
std::size_t editDistance(const Seq& a, const Seq& b) {
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min(
                {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::string lettersLower(const std::string& w) {
    std::string out;
    for (unsigned char c : w)
        if (std::isalpha(c)) out += char(std::tolower(c));
    return out;
}

bool writePnm(const nyvorn::cli::Page& page, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const bool bilevel = page.bitsPerPixel == 1;
    out << (bilevel ? "P4\n" : "P5\n") << page.width << " " << page.height << "\n"
        << (bilevel ? "" : "255\n");
    const std::size_t rowBytes = bilevel ? std::size_t(page.width + 7) / 8 : std::size_t(page.width);
    for (int y = 0; y < page.height; ++y)
        out.write(reinterpret_cast<const char*>(page.row(y)), long(rowBytes));
    return bool(out);
}

// unpaper with its defaults on a PBM or PGM file; its output read back.
bool runUnpaper(const nyvorn::cli::Page& page, const std::string& work, nyvorn::cli::Page& out, double& ms,
                std::string& error) {
    const std::string ext = page.bitsPerPixel == 1 ? ".pbm" : ".pgm";
    const std::string in = work + ".in" + ext, result = work + ".out" + ext;
    if (!writePnm(page, in)) return error = "cannot write " + in, false;
    const auto start = Clock::now();
    const int status =
        std::system(("unpaper -q --overwrite '" + in + "' '" + result + "' >/dev/null 2>&1").c_str());
    ms = msSince(start);
    std::remove(in.c_str());
    if (status != 0) return error = "unpaper failed", false;
    auto source = nyvorn::cli::PageSource::open(result, error);
    const bool ok = source && source->next(out, error);
    std::remove(result.c_str());
    out.xDpi = out.yDpi = page.xDpi;
    return ok;
}

// Leptonica's whole clean (stages.h) on the page; a grey page is made 1-bit at half level first.
bool runLeptonica(const nyvorn::cli::Page& page, nyvorn::cli::Page& out, double& ms, std::string& error) {
    const nyvorn::cli::Page bilevel = nyvorn::cli::threshold(page, 128);
    TruthPage t;
    t.options.xDpi = int(page.xDpi), t.options.yDpi = int(page.yDpi);
    t.page.width = bilevel.width, t.page.height = bilevel.height, t.page.stride = bilevel.stride;
    t.page.bits = bilevel.pixels;
    StageRun run = leptonicaClean(t);
    ms = run.ms;
    error = run.error;
    out = bilevel;
    out.pixels = std::move(run.bits);
    return error.empty();
}

bool available(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

void OcrScore::add(const OcrScore& o) {
    charErrors += o.charErrors, chars += o.chars, wordErrors += o.wordErrors, words += o.words;
    headlineFound += o.headlineFound, headlineWords += o.headlineWords;
}

OcrScore scoreReading(const TextPage& page, const std::string& read) {
    OcrScore s;
    const std::vector<std::string> truthWords = wordsOf(page.text), readWords = wordsOf(read);
    const std::string truth = joined(truthWords), got = joined(readWords);
    s.chars = truth.size(), s.charErrors = editDistance(truth, got);
    s.words = truthWords.size(), s.wordErrors = editDistance(truthWords, readWords);
    std::multiset<std::string> seen;
    for (const std::string& w : readWords) seen.insert(lettersLower(w));
    for (const std::string& h : page.headline) {
        ++s.headlineWords;
        const auto it = seen.find(lettersLower(h));
        if (it != seen.end()) ++s.headlineFound, seen.erase(it);
    }
    return s;
}

std::vector<OcrResult> runOcrMeasure(const OcrOptions& o) {
    std::vector<TextKind> kinds = o.kinds;
    if (kinds.empty())
        for (int k = 0; k < textKindCount; ++k) kinds.push_back(TextKind(k));
    std::vector<TextPageOptions> pageOptions;
    for (TextKind kind : kinds)
        for (int dpi : o.dpis)
            for (int seed = 1; seed <= o.seeds; ++seed) {
                TextPageOptions p;
                p.kind = kind, p.dpi = dpi, p.seed = uint32_t(seed);
                p.widthInches = o.widthInches, p.heightInches = o.heightInches;
                pageOptions.push_back(p);
            }
    std::vector<std::string> tools;
    for (const std::string& tool : o.tools)
        if ((tool.rfind("nyvorn", 0) != 0 || !o.nyvorn.empty()) &&
            (tool != "unpaper" || available("unpaper")))
            tools.push_back(tool);

    std::vector<TextPage> pages(pageOptions.size());
    std::vector<OcrResult> results(pageOptions.size() * tools.size());
    std::atomic<std::size_t> nextPage{0}, nextRead{0}, done{0};
    std::mutex progressLock;
    const nyvorn::cli::OcrSettings reading;
    auto makePages = [&] {
        for (std::size_t i; (i = nextPage++) < pages.size();) pages[i] = makeTextPage(pageOptions[i]);
    };
    auto readPages = [&] {
        for (std::size_t i; (i = nextRead++) < results.size();) {
            const TextPage& page = pages[i / tools.size()];
            OcrResult& r = results[i];
            r.kind = page.options.kind, r.dpi = page.options.dpi, r.seed = page.options.seed;
            r.tool = tools[i % tools.size()];
            r.error = page.error;
            nyvorn::cli::Page cleaned = page.page;
            const std::string work =
                o.work + "/nyvorn-ocr-" + std::to_string(getpid()) + "-" + std::to_string(i);
            if (r.error.empty() && r.tool.rfind("nyvorn", 0) == 0) {
                StageRun run =
                    cleanWithProgram(page.page, o.nyvorn, work, o.cleanArguments + r.tool.substr(6));
                r.cleanMs = run.ms, r.error = run.error;
                cleaned.allocate(page.page.width, page.page.height, 1);
                cleaned.pixels = std::move(run.bits);
            } else if (r.error.empty() && r.tool == "unpaper") {
                runUnpaper(page.page, work, cleaned, r.cleanMs, r.error);
            } else if (r.error.empty() && r.tool == "Leptonica") {
                runLeptonica(page.page, cleaned, r.cleanMs, r.error);
            }
            if (r.error.empty()) {
                const auto start = Clock::now();
                const std::string read = nyvorn::cli::readPageText(cleaned, reading, r.error);
                r.readMs = msSince(start);
                r.score = scoreReading(page, read);
            }
            if (o.progress) {
                std::lock_guard lock(progressLock);
                std::fprintf(stderr, "\r%zu/%zu readings", ++done, results.size());
            }
        }
    };
    for (auto step : {std::function<void()>(makePages), std::function<void()>(readPages)}) {
        std::vector<std::thread> threads;
        for (int t = 1; t < std::max(1, o.jobs); ++t) threads.emplace_back(step);
        step();
        for (auto& t : threads) t.join();
    }
    if (o.progress) std::fprintf(stderr, "\n");
    return results;
}

void printOcrTables(const std::vector<OcrResult>& results, std::FILE* out) {
    struct Row {
        OcrScore score;
        double cleanMs = 0, readMs = 0;
        int pages = 0, failed = 0;
    };
    std::vector<std::string> keys;
    std::map<std::string, Row> rows;
    for (const OcrResult& r : results) {
        const std::string key =
            std::string(textKindName(r.kind)) + " | " + std::to_string(r.dpi) + " | " + r.tool;
        if (!rows.count(key)) keys.push_back(key);
        Row& row = rows[key];
        if (!r.error.empty()) {
            ++row.failed;
            std::fprintf(stderr, "%s: %s\n", key.c_str(), r.error.c_str());
            continue;
        }
        row.score.add(r.score), row.cleanMs += r.cleanMs, row.readMs += r.readMs, ++row.pages;
    }
    std::fprintf(
        out, "OCR after cleaning (Tesseract, its defaults): character and word error, headline words "
             "found, times per page\n"
             "| kind | dpi | tool | pages | char error %% | word error %% | headline | clean ms | read ms | "
             "clean / read %% |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string& key : keys) {
        const Row& r = rows[key];
        const double n = std::max(1, r.pages);
        std::fprintf(out, "| %s | %d%s | %.2f | %.2f | %d/%d | %.0f | %.0f | %.1f |\n", key.c_str(), r.pages,
                     r.failed ? " (failed some)" : "", 100 * r.score.charRate(), 100 * r.score.wordRate(),
                     r.score.headlineFound, r.score.headlineWords, r.cleanMs / n, r.readMs / n,
                     r.readMs > 0 ? 100 * r.cleanMs / r.readMs : 0.0);
    }
}

} // namespace ny::quality

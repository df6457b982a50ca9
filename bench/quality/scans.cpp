// Each page is read with the tool's own page reader (as `nyvorn deskew` reads it), given to
// Leptonica as a PIX, and measured before and after by the independent check at the resolutions
// its file states (only their ratio matters).
#include "bench/quality/scans.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

#include "bench/pix.h"
#include "bench/quality/skew_check.h"
#include "cli/page_files.h"

namespace ny::quality {
namespace {

constexpr double kNoMeasure = std::numeric_limits<double>::quiet_NaN();

double check(const nyvorn::cli::Page& p, const std::vector<uint8_t>& bits) {
    const int x = p.xDpi ? int(p.xDpi) : 300, y = p.yDpi ? int(p.yDpi) : x;
    return checkSkew(bits.data(), p.width, p.height, p.stride, x, y);
}

// The value after `"key":` in a line of JSON, as text.
std::string field(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return "";
    std::size_t start = at + key.size() + 3, end = start;
    if (json[start] == '"') return json.substr(start + 1, json.find('"', start + 1) - start - 1);
    while (end < json.size() && json[end] != ',' && json[end] != '}') ++end;
    return json.substr(start, end - start);
}

} // namespace

std::vector<ScanResult> runScans(const std::string& folder, const std::string& nyvorn,
                                 const std::string& work) {
    setMsgSeverity(L_SEVERITY_NONE);
    std::vector<ScanResult> results;
    std::ifstream index(folder + "/INDEX.tsv");
    std::string line;
    std::getline(index, line); // the header
    while (std::getline(index, line)) {
        std::istringstream fields(line);
        std::string file, format;
        std::getline(fields, file, '\t'), std::getline(fields, format, '\t');
        if (format.rfind("1-bit TIFF", 0) != 0) continue;
        ScanResult r;
        r.file = file;
        const std::string path = folder + "/" + file;
        auto source = nyvorn::cli::PageSource::open(path, r.error);
        nyvorn::cli::Page page;
        if (!source || !source->next(page, r.error) || page.bitsPerPixel != 1) {
            if (r.error.empty()) r.error = "not a 1-bit page";
            results.push_back(r);
            continue;
        }
        r.before = check(page, page.pixels);

        const std::string out = work + "/nyvorn-quality-scan-" + std::to_string(getpid()) + ".tif";
        const std::string command = "'" + nyvorn + "' deskew --json '" + path + "' '" + out + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string json;
        char buffer[4096];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) json += buffer;
        if (!pipe || pclose(pipe) != 0) {
            r.error = "nyvorn deskew failed: " + json;
        } else {
            const std::string measured = field(json, "skew_degrees"), note = field(json, "note");
            r.nyvornMeasured =
                measured.empty() || measured == "null" ? kNoMeasure : std::atof(measured.c_str());
            r.nyvornNote = note == "null" ? "" : note;
            const std::string ms =
                json.substr(json.find("\"deskew\":") == std::string::npos ? 0 : json.find("\"deskew\":"));
            r.nyvornMs = std::atof(field(ms, "ms").c_str());
            auto straightened = nyvorn::cli::PageSource::open(out, r.error);
            nyvorn::cli::Page after;
            if (straightened && straightened->next(after, r.error))
                r.nyvornResidual = check(after, after.pixels);
        }
        std::remove(out.c_str());

        PIX* pix = bench::pixOf(page.pixels.data(), page.width, page.height, page.stride);
        l_float32 angle = 0, conf = 0;
        pixFindSkew(pix, &angle, &conf);
        r.leptonicaMeasured = conf >= 3.0f ? -angle : kNoMeasure; // in pixels; the pages have square pixels
        const auto start = std::chrono::steady_clock::now();
        PIX* level = pixDeskew(pix, 0);
        r.leptonicaMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        r.leptonicaResidual = check(page, bench::bitsOf(level, page.stride));
        pixDestroy(&level), pixDestroy(&pix);
        results.push_back(r);
    }
    return results;
}

void printScans(const std::vector<ScanResult>& results, std::FILE* f) {
    std::fprintf(
        f, "\nReal scans: skew before (independent check), measured, residual after straightening (degrees)\n"
           "| page | before | nyvorn deskew measured | nyvorn residual | nyvorn ms | pixFindSkew | "
           "pixDeskew residual | pixDeskew ms | note |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const ScanResult& r : results) {
        if (!r.error.empty()) {
            std::fprintf(f, "| %s | | | | | | | | %s |\n", r.file.c_str(), r.error.c_str());
            continue;
        }
        std::fprintf(f, "| %s | %+.3f | %+.3f | %+.3f | %.1f | %+.3f | %+.3f | %.1f | %s |\n", r.file.c_str(),
                     r.before, r.nyvornMeasured, r.nyvornResidual, r.nyvornMs, r.leptonicaMeasured,
                     r.leptonicaResidual, r.leptonicaMs, r.nyvornNote.c_str());
    }
}

} // namespace ny::quality

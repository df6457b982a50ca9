// Pages are independent jobs taken by `jobs` threads (the modules and Leptonica keep no shared
// state); every result is a row, and the tables are sums over rows.
#include "bench/quality/harness.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <leptonica/allheaders.h>

#include "bench/quality/skew_check.h"
#include "bench/quality/stages.h"
#include "cli/page_files.h"

namespace ny::quality {
namespace {

struct Job {
    Kind kind;
    Resolution resolution;
    double degrees;
    uint32_t seed;
};

bool has(const HarnessOptions& o, const char* stage) {
    return std::find(o.stages.begin(), o.stages.end(), stage) != o.stages.end();
}

double residualOf(const TruthPage& t, const StageRun& run) {
    return checkSkew(run.bits.data(), t.page.width, t.page.height, t.page.stride, t.options.xDpi,
                     t.options.yDpi);
}

// A page of the truth page's size holding `bits`, as a BMP file to look at.
void writePicture(const TruthPage& t, const std::vector<uint8_t>& bits, const std::string& path) {
    std::string error;
    auto sink = nyvorn::cli::PageSink::create(path, nyvorn::cli::FileFormat::Bmp, error);
    if (!sink || !sink->write(cliPage(t, bits), error) || !sink->close(error))
        std::fprintf(stderr, "bench_quality: %s: %s\n", path.c_str(), error.c_str());
}

std::string fileWord(std::string text) {
    for (char& c : text)
        if (c == ' ' || c == '/') c = '_';
    return text;
}

void runPage(const Job& job, const HarnessOptions& o, std::size_t index, std::vector<PageResult>& out) {
    TruthOptions to;
    to.kind = job.kind, to.xDpi = job.resolution.x, to.yDpi = job.resolution.y;
    to.degrees = job.degrees, to.seed = job.seed;
    to.widthInches = o.widthInches, to.heightInches = o.heightInches;
    const TruthPage t = makeTruthPage(to);
    const bool level = job.degrees == 0;
    ScoreOptions scoring;
    scoring.speckLimit = defaultSpeckPixels(t);
    auto row = [&](const char* stage, const std::string& tool) {
        PageResult r;
        r.stage = stage, r.tool = tool, r.kind = kindName(job.kind), r.resolution = job.resolution.name;
        r.degrees = job.degrees, r.seed = job.seed;
        return r;
    };
    // A stage's output: its time, its angle, its residual skew when it straightens, its pixel
    // damage where the truth is in its frame (every page for the stages that move no pixel).
    char name[96];
    std::snprintf(name, sizeof name, "%s-%s-%+.2f-%u", kindName(job.kind), job.resolution.name, job.degrees,
                  job.seed);
    if (!o.pictures.empty()) {
        writePicture(t, t.page.bits, o.pictures + "/" + name + ".bmp");
        writePicture(t, t.page.rules, o.pictures + "/" + name + "-rules.bmp");
    }
    auto add = [&](const char* stage, const char* tool, const StageRun& run, bool straightens) {
        if (!o.pictures.empty())
            writePicture(t, run.bits, o.pictures + "/" + name + "-" + stage + "-" + fileWord(tool) + ".bmp");
        PageResult r = row(stage, tool);
        r.ms = run.ms, r.measured = run.degrees, r.error = run.error;
        if (straightens) r.residual = residualOf(t, run);
        if (level || !straightens) r.scored = true, r.pixels = scorePixels(t, run.bits.data(), scoring);
        out.push_back(std::move(r));
    };
    if (has(o, "skew"))
        for (const SkewMeasure& m : skewMeasures()) {
            PageResult r = row("skew", m.name);
            r.measured = m.measure(t, m.method, r.ms);
            out.push_back(std::move(r));
        }
    if (has(o, "despeckle")) {
        add("despeckle", "nyvorn", oursStage(t, "despeckle"), false);
        for (const char* mode : {"components", "components-all"})
            for (double mm : o.speckSizes) {
                char name[64];
                std::snprintf(name, sizeof name, "nyvorn %s %.2fmm", mode, mm);
                add("despeckle", name, oursComponents(t, mode, mm), false);
            }
        add("despeckle", "Leptonica", leptonicaDespeckle(t), false);
    }
    if (has(o, "deskew")) {
        add("deskew", "nyvorn", oursStage(t, "deskew"), true);
        add("deskew", "Leptonica", leptonicaDeskew(t), true);
    }
    if (has(o, "lines")) {
        add("lines", "nyvorn", oursStage(t, "lines"), false);
        add("lines", "Leptonica", leptonicaLines(t), false);
    }
    if (has(o, "clean") && !o.nyvorn.empty()) {
        const std::string work =
            o.work + "/nyvorn-quality-" + std::to_string(getpid()) + "-" + std::to_string(index);
        add("clean", "nyvorn", oursClean(t, o.nyvorn, work), true);
        add("clean", "Leptonica", leptonicaClean(t), true);
    }
}

double percent(uint64_t part, uint64_t whole) {
    return whole ? 100.0 * double(part) / double(whole) : 0.0;
}

} // namespace

std::vector<PageResult> runHarness(const HarnessOptions& o) {
    setMsgSeverity(L_SEVERITY_NONE);
    std::vector<Job> jobs;
    std::vector<Kind> kinds = o.kinds;
    if (kinds.empty())
        for (int k = 0; k < kindCount; ++k) kinds.push_back(Kind(k));
    std::vector<Resolution> res = o.resolutions;
    if (res.empty()) res.assign(std::begin(resolutions), std::end(resolutions));
    for (Kind k : kinds)
        for (const Resolution& r : res)
            for (double a : o.angles)
                for (int s = 1; s <= o.seeds; ++s) jobs.push_back({k, r, a, uint32_t(s)});
    std::vector<std::vector<PageResult>> perJob(jobs.size());
    std::atomic<std::size_t> next{0}, done{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            runPage(jobs[i], o, i, perJob[i]);
            const std::size_t n = ++done;
            if (o.progress) std::fprintf(stderr, "\r%zu/%zu pages", n, jobs.size());
        }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < std::max(1, o.jobs); ++i) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    if (o.progress) std::fprintf(stderr, "\n");
    std::vector<PageResult> results;
    for (auto& rows : perJob)
        for (auto& r : rows) results.push_back(std::move(r));
    return results;
}

void Summary::add(const PageResult& r) {
    ++pages;
    ms += r.ms;
    if (!r.error.empty()) ++failed;
    if (r.stage == "skew") {
        if (std::isnan(r.measured)) {
            ++missed;
        } else {
            const double e = std::fabs(r.measured - r.degrees);
            worstError = std::max(worstError, e), sumError += e, ++errors;
            if (r.degrees == 0) worstLevel = std::max(worstLevel, std::fabs(r.measured));
        }
    }
    if (!std::isnan(r.residual)) {
        const double e = std::fabs(r.residual);
        worstResidual = std::max(worstResidual, e), sumResidual += e, ++residuals;
    }
    if (r.scored) pixels.add(r.pixels), ++scored;
}

namespace {

using Key = std::pair<std::string, std::string>; // stage, tool

// Summaries of `stage` by tool (in order of first appearance) and by a field of the rows.
struct Grouped {
    std::vector<std::string> tools;
    std::map<std::string, Summary> all;
    std::map<std::pair<std::string, std::string>, Summary> by; // (tool, group)
    std::vector<std::string> groups;
};

template <class Field>
Grouped group(const std::vector<PageResult>& results, const std::string& stage, Field field) {
    Grouped g;
    for (const PageResult& r : results) {
        if (r.stage != stage) continue;
        if (std::find(g.tools.begin(), g.tools.end(), r.tool) == g.tools.end()) g.tools.push_back(r.tool);
        const std::string k = field(r);
        if (std::find(g.groups.begin(), g.groups.end(), k) == g.groups.end()) g.groups.push_back(k);
        g.all[r.tool].add(r);
        g.by[{r.tool, k}].add(r);
    }
    return g;
}

std::string kindOf(const PageResult& r) {
    return r.kind;
}
std::string resolutionOf(const PageResult& r) {
    return r.resolution;
}

std::string number(double v, const char* format = "%.4f") {
    if (std::isnan(v)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void skewTables(const std::vector<PageResult>& results, std::FILE* f) {
    using Field = std::string (*)(const PageResult&);
    for (auto [title, field] : {std::pair<const char*, Field>{"content", kindOf},
                                std::pair<const char*, Field>{"resolution", resolutionOf}}) {
        const Grouped g = group(results, "skew", field);
        if (g.tools.empty()) return;
        std::fprintf(f, "\nSkew measured: worst |error| in degrees (physical) by %s\n| measure |", title);
        for (const auto& k : g.groups) std::fprintf(f, " %s |", k.c_str());
        std::fprintf(f, " worst | mean | level pages | none found | ms/page | pixFindSkew ms / ms |\n|---|");
        for (std::size_t i = 0; i < g.groups.size() + 6; ++i) std::fprintf(f, "---|");
        std::fprintf(f, "\n");
        const double peer = g.all.count("pixFindSkew") ? g.all.at("pixFindSkew").ms : 0;
        for (const auto& tool : g.tools) {
            std::fprintf(f, "| %s |", tool.c_str());
            for (const auto& k : g.groups) std::fprintf(f, " %.3f |", g.by.at({tool, k}).worstError);
            const Summary& s = g.all.at(tool);
            std::fprintf(f, " %.3f | %.4f | %.3f | %d/%d | %.1f | %.2f |\n", s.worstError,
                         s.errors ? s.sumError / s.errors : 0.0, s.worstLevel, s.missed, s.pages,
                         s.ms / s.pages, s.ms > 0 ? peer / s.ms : 0.0);
        }
    }
}

void residualTable(const std::vector<PageResult>& results, std::FILE* f) {
    bool header = false;
    for (const char* stage : {"deskew", "clean"}) {
        const Grouped g = group(results, stage, kindOf);
        if (g.tools.empty()) continue;
        if (!header) {
            std::fprintf(
                f, "\nResidual skew after straightening (independent check): worst |residual| in degrees\n"
                   "| stage | tool |");
            for (const auto& k : g.groups) std::fprintf(f, " %s |", k.c_str());
            std::fprintf(f, " worst | mean | ms/page | Leptonica ms / ms |\n|---|---|");
            for (std::size_t i = 0; i < g.groups.size() + 4; ++i) std::fprintf(f, "---|");
            std::fprintf(f, "\n");
            header = true;
        }
        const double peer = g.all.count("Leptonica") ? g.all.at("Leptonica").ms : 0;
        for (const auto& tool : g.tools) {
            std::fprintf(f, "| %s | %s |", stage, tool.c_str());
            for (const auto& k : g.groups) std::fprintf(f, " %.3f |", g.by.at({tool, k}).worstResidual);
            const Summary& s = g.all.at(tool);
            std::fprintf(f, " %.3f | %.4f | %.1f | %.2f |\n", s.worstResidual,
                         s.residuals ? s.sumResidual / s.residuals : 0.0, s.ms / s.pages,
                         s.ms > 0 ? peer / s.ms : 0.0);
        }
    }
}

// A share in per cent, or "-" when there is nothing to share.
std::string share(uint64_t part, uint64_t whole, const char* format) {
    return whole ? number(percent(part, whole), format) : "-";
}

void damageRow(std::FILE* f, const std::string& a, const std::string& b, const Summary& s, double ratio) {
    const PixelScore& p = s.pixels;
    std::fprintf(f, "| %s | %s | %s | %s | %s | %llu/%llu | %s | %llu/%llu | %.0f | %.1f | %s |\n", a.c_str(),
                 b.c_str(), share(p.textLost, p.textPixels, "%.3f").c_str(),
                 share(p.awayLost, p.awayPixels, "%.3f").c_str(),
                 share(p.underPixels - p.underLost, p.underPixels, "%.2f").c_str(),
                 (unsigned long long)p.destroyed(), (unsigned long long)p.components(),
                 share(p.ruleLeft, p.rulePixels, "%.2f").c_str(), (unsigned long long)p.specksLeft,
                 (unsigned long long)p.specks, s.scored ? double(p.added) / s.scored : 0.0,
                 s.ms / std::max(1, s.pages), ratio > 0 ? (std::to_string(ratio).substr(0, 4)).c_str() : "");
}

void damageTables(const std::vector<PageResult>& results, std::FILE* f) {
    const char* head =
        "| text lost % | away from rules % | under rules kept % | components destroyed | rules left % | "
        "specks left | "
        "px added/page | ms/page | Leptonica ms / ms |\n";
    std::fprintf(f,
                 "\nPixel damage, whole run (deskew and clean: level pages only)\n| stage | tool "
                 "%s|---|---|---|---|---|---|---|---|---|---|---|\n",
                 head);
    for (const char* stage : {"despeckle", "deskew", "lines", "clean"}) {
        const Grouped g = group(results, stage, kindOf);
        const double peer = g.all.count("Leptonica") ? g.all.at("Leptonica").ms : 0;
        for (const auto& tool : g.tools)
            if (g.all.at(tool).scored)
                damageRow(f, stage, tool, g.all.at(tool),
                          tool == "nyvorn" && g.all.at(tool).ms > 0 ? peer / g.all.at(tool).ms : 0);
    }
    for (const char* stage : {"despeckle", "lines", "clean"}) {
        const Grouped g = group(results, stage, kindOf);
        if (g.tools.empty()) continue;
        std::fprintf(f,
                     "\nPixel damage by content, %s\n| content | tool "
                     "%s|---|---|---|---|---|---|---|---|---|---|---|\n",
                     stage, head);
        for (const auto& k : g.groups)
            for (const auto& tool : g.tools)
                if (g.by.count({tool, k}) && g.by.at({tool, k}).scored)
                    damageRow(f, k, tool, g.by.at({tool, k}), 0);
    }
    for (const char* stage : {"despeckle", "lines", "clean"}) {
        const Grouped g = group(results, stage, kindOf);
        if (g.tools.empty()) continue;
        std::fprintf(f, "\nText components by class, %s: destroyed/total (pixels lost %%)\n| class |", stage);
        for (const auto& tool : g.tools) std::fprintf(f, " %s |", tool.c_str());
        std::fprintf(f, "\n|---|");
        for (std::size_t i = 0; i < g.tools.size(); ++i) std::fprintf(f, "---|");
        std::fprintf(f, "\n");
        for (int c = 0; c < classCount; ++c) {
            std::fprintf(f, "| %s |", className(c));
            for (const auto& tool : g.tools) {
                const ClassScore& s = g.all.at(tool).pixels.perClass[c];
                if (s.components)
                    std::fprintf(f, " %llu/%llu (%.2f) |", (unsigned long long)s.destroyed,
                                 (unsigned long long)s.components, percent(s.lost, s.pixels));
                else
                    std::fprintf(f, " - |");
            }
            std::fprintf(f, "\n");
        }
    }
}

std::string jsonScore(const PixelScore& p) {
    std::string j =
        "{\"text_pixels\":" + std::to_string(p.textPixels) + ",\"text_lost\":" + std::to_string(p.textLost) +
        ",\"away_pixels\":" + std::to_string(p.awayPixels) + ",\"away_lost\":" + std::to_string(p.awayLost) +
        ",\"under_pixels\":" + std::to_string(p.underPixels) +
        ",\"under_lost\":" + std::to_string(p.underLost) +
        ",\"rule_pixels\":" + std::to_string(p.rulePixels) + ",\"rule_left\":" + std::to_string(p.ruleLeft) +
        ",\"specks\":" + std::to_string(p.specks) + ",\"specks_left\":" + std::to_string(p.specksLeft) +
        ",\"speck_pixels\":" + std::to_string(p.speckPixels) +
        ",\"speck_pixels_left\":" + std::to_string(p.speckPixelsLeft) +
        ",\"added\":" + std::to_string(p.added) + ",\"components\":" + std::to_string(p.components()) +
        ",\"destroyed\":" + std::to_string(p.destroyed()) + ",\"classes\":{";
    for (int c = 0; c < classCount; ++c) {
        const ClassScore& s = p.perClass[c];
        j += std::string(c ? "," : "") + "\"" + className(c) +
             "\":{\"components\":" + std::to_string(s.components) +
             ",\"destroyed\":" + std::to_string(s.destroyed) + ",\"pixels\":" + std::to_string(s.pixels) +
             ",\"lost\":" + std::to_string(s.lost) + "}";
    }
    return j + "}}";
}

std::string jsonSummary(const Summary& s) {
    std::string j = "{\"pages\":" + std::to_string(s.pages) + ",\"failed\":" + std::to_string(s.failed) +
                    ",\"ms_per_page\":" + number(s.pages ? s.ms / s.pages : 0, "%.3f");
    if (s.errors || s.missed)
        j += ",\"worst_error\":" + number(s.worstError) +
             ",\"mean_error\":" + number(s.sumError / std::max(1, s.errors)) +
             ",\"worst_level\":" + number(s.worstLevel) + ",\"none_found\":" + std::to_string(s.missed);
    if (s.residuals)
        j += ",\"worst_residual\":" + number(s.worstResidual) +
             ",\"mean_residual\":" + number(s.sumResidual / s.residuals);
    if (s.scored) j += ",\"pixels\":" + jsonScore(s.pixels);
    return j + "}";
}

} // namespace

void printTables(const std::vector<PageResult>& results, std::FILE* f) {
    skewTables(results, f);
    residualTable(results, f);
    damageTables(results, f);
}

bool writeJson(const std::vector<PageResult>& results, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "{\"summary\":{");
    bool firstStage = true;
    for (const char* stage : {"skew", "despeckle", "deskew", "lines", "clean"}) {
        const Grouped byKind = group(results, stage, kindOf), byRes = group(results, stage, resolutionOf);
        if (byKind.tools.empty()) continue;
        std::fprintf(f, "%s\"%s\":{", firstStage ? "" : ",", stage);
        firstStage = false;
        for (std::size_t i = 0; i < byKind.tools.size(); ++i) {
            const std::string& tool = byKind.tools[i];
            std::fprintf(f, "%s\"%s\":{\"all\":%s,\"content\":{", i ? "," : "", tool.c_str(),
                         jsonSummary(byKind.all.at(tool)).c_str());
            for (std::size_t k = 0; k < byKind.groups.size(); ++k)
                std::fprintf(f, "%s\"%s\":%s", k ? "," : "", byKind.groups[k].c_str(),
                             jsonSummary(byKind.by.at({tool, byKind.groups[k]})).c_str());
            std::fprintf(f, "},\"resolution\":{");
            for (std::size_t k = 0; k < byRes.groups.size(); ++k)
                std::fprintf(f, "%s\"%s\":%s", k ? "," : "", byRes.groups[k].c_str(),
                             jsonSummary(byRes.by.at({tool, byRes.groups[k]})).c_str());
            std::fprintf(f, "}}");
        }
        std::fprintf(f, "}");
    }
    std::fprintf(f, "},\"pages\":[");
    for (std::size_t i = 0; i < results.size(); ++i) {
        const PageResult& r = results[i];
        std::fprintf(
            f,
            "%s\n{\"stage\":\"%s\",\"tool\":\"%s\",\"content\":\"%s\",\"resolution\":\"%s\",\"degrees\":%s,"
            "\"seed\":%u,\"ms\":%s,\"measured\":%s,\"residual\":%s",
            i ? "," : "", r.stage.c_str(), r.tool.c_str(), r.kind.c_str(), r.resolution.c_str(),
            number(r.degrees).c_str(), r.seed, number(r.ms, "%.3f").c_str(), number(r.measured).c_str(),
            number(r.residual).c_str());
        if (r.scored) std::fprintf(f, ",\"pixels\":%s", jsonScore(r.pixels).c_str());
        if (!r.error.empty()) {
            std::string e;
            for (char c : r.error) e += c == '"' || c == '\\' ? ' ' : c < 0x20 ? ' ' : c;
            std::fprintf(f, ",\"error\":\"%s\"", e.c_str());
        }
        std::fprintf(f, "}");
    }
    std::fprintf(f, "\n]}\n");
    return std::fclose(f) == 0;
}

} // namespace ny::quality

// nyvorn clean IN... OUT: the whole clean-up of scanned pages in one command, one page or a whole
// batch. Each page is read, made 1-bit (grey and colour pages by --binarize), passed through
// the stages of the pipeline (cli/pipeline.h) and written in the format its output name says; the
// summary line of each page tells what every stage found and did and how long it took.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "cli/clean_command.h"
#include "cli/command.h"
#include "cli/page_command.h"
#include "cli/page_files.h"
#include "cli/page_input.h"
#include "cli/pipeline.h"
#if NYVORN_HAS_OCR
#include "cli/ocr_reader.h"
#endif

namespace nyvorn::cli {
namespace {
namespace fs = std::filesystem;

struct CleanOptions {
    PageRunSettings run;
    InputSettings input;
    std::string debugDir;
    std::optional<std::string> stageList;
    std::string preset = "form";
    CleanSettings stages;
    bool ocr = false; // read each cleaned page and write what was read (PDF, text, hOCR)
#if NYVORN_HAS_OCR
    OcrSettings reading;
#endif
};

// Where the debug pictures of one page go: the output's name below the debug folder (with its
// place below a batch's output folder), with the page's number and the stage's name. A batch's
// outputs are named below the folder whether or not it exists yet, so their pictures are too; the
// inputs of a joined output or a pattern are named beside it, and their pictures by the name alone.
std::string debugPath(const CleanOptions& o, const Job& job, int page, const std::string& stage) {
    std::error_code ec;
    const std::string output = o.run.files.back();
    fs::path rel = fs::path(job.output).filename();
    if (job.output != output) {
        const fs::path r = fs::relative(job.output, output, ec);
        if (!ec && !r.empty() && *r.begin() != "..") rel = r;
    }
    const std::string name = rel.stem().string() + (page > 0 ? "-p" + std::to_string(page + 1) : "");
    return (fs::path(o.debugDir) / rel.parent_path() / (name + "-" + stage + ".png")).string();
}

bool writeDebugPicture(const std::string& path, const Page& picture, std::string& error) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    auto sink = PageSink::create(path, FileFormat::Png, error);
    return sink && sink->write(picture, error) && sink->close(error);
}

bool cleanOnePage(const CleanOptions& o, Page& page, const PageContext& where, PageOutcome& outcome,
                  std::string& error) {
    const Binarization binarized = makeBilevel(page, o.input);
    const int32_t counter = o.stages.counterOn ? o.stages.counterStart + where.ordinal : 0;
    PageReport report;
    report.binarized = binarized.text, report.binarizedJson = binarized.json;
    if (!cleanPage(page, o.stages, counter, !o.debugDir.empty(), report, error)) return false;
    for (const StageReport& s : report.stages)
        if (s.removedPicture.width &&
            !writeDebugPicture(debugPath(o, *where.job, where.page, s.name), s.removedPicture, error))
            return false;
    outcome.text = describe(report);
    outcome.json = describeJsonFields(report);
#if NYVORN_HAS_OCR
    if (o.ocr) {
        OcrSummary read;
        if (!recognisePage(page, o.reading, read, error)) return false;
        char text[160];
        std::snprintf(text, sizeof text, "; read %d words, confidence %d%% (%.0f ms)", read.words,
                      read.confidence, read.ms);
        outcome.text += text;
        std::snprintf(text, sizeof text, ",\"ocr\":{\"words\":%d,\"confidence\":%d,\"ms\":%.3f}", read.words,
                      read.confidence, read.ms);
        outcome.json += text;
    }
#endif
    return true;
}

// The page kinds --preset names, and what each sets. Options given on the command line win.
const char* const presetHelp =
    "The settings for a kind of page; options given as well win. form: every stage with its defaults "
    "(rules longer than an inch and no thicker than a millimetre go, what stands on them stays). "
    "table: also rules down to half an inch (12.7 mm), a table's short cell rules. book: no line "
    "removal (a book's rules and tables are its content). music: no line removal (staff lines are the "
    "music). fax: specks up to 0.35 mm (the noise of 200 dpi fax lines) and skew corrections up to 3 "
    "degrees. ocr (the default of nyvorn ocr): what Tesseract reads best afterwards, on pages of real "
    "text: every mark up to the speck size goes, also beside words (components-all: Tesseract reads "
    "specks beside words as punctuation and misses a tiny period less), and no line removal "
    "(Tesseract sets rules aside itself).";

void applyPreset(const std::string& preset, CleanOptions& o, const CLI::App& app) {
    auto unset = [&app](const char* option) { return app.count(option) == 0; };
    if ((preset == "book" || preset == "music" || preset == "ocr") && unset("--no-lines"))
        o.stages.lines = false;
    if (preset == "table" && unset("--lines-min-length")) o.stages.line.minLengthMm = 12.7;
    if (preset == "fax" && unset("--despeckle-speck-size")) o.stages.speck.speckSizeMm = 0.35;
    // Specks near words are what Tesseract misreads most (as periods, colons, dashes, accents), and
    // they lie as close to a letter as a period does: every mark up to the speck size goes, wherever
    // it stands (components-all). The small dots this takes too (the periods and i-dots of type
    // below 8 points) cost Tesseract less than the specks it would read: on speckled pages the
    // character error falls from 0.18 % (keeping marks within 0.3 mm of ink) to 0.03 % at 300 dpi
    // and from 0.15 % to 0.07 % at 150 dpi, and rises by 0.01 % on clean 150-dpi pages.
    if (preset == "ocr" && unset("--despeckle-mode") && unset("--despeckle-speck-space"))
        o.stages.speck.mode = "components-all";
    if (preset == "fax" && unset("--max-angle")) o.stages.skew.maxAngle = 3.0;
}

int runClean(const char* command, CleanOptions& o) {
    if (!o.stages.detectOnly && o.run.files.size() < 2) {
        std::fprintf(stderr, "nyvorn: %s: an output is needed after the inputs%s\n", command,
                     o.ocr ? "" : " (or --detect-only)");
        return ExitUsage;
    }
    o.run.writes = o.run.hasOutput = !o.stages.detectOnly;
    o.run.ordinals = o.stages.counterOn;
    o.run.reading = o.input.decoding();
    if (o.stages.counterOn) o.stages.stampOn = true;
#if NYVORN_HAS_OCR
    if (o.ocr) {
        const std::string& output = o.run.files.back();
        const auto format = formatOfPath(o.run.format.empty() ? output : "x." + o.run.format);
        if (o.stages.detectOnly || !format || !ocrWrites(*format)) {
            std::fprintf(stderr,
                         "nyvorn: %s: what is read goes into a .pdf, .txt or .hocr output "
                         "(or --format pdf, txt or hocr for a folder)\n",
                         command);
            return ExitUsage;
        }
        o.run.makeSink = createOcrSink;
    }
#endif
    return runPages(command, o.run,
                    [&o](Page& page, const PageContext& where, PageOutcome& outcome, std::string& e) {
                        return cleanOnePage(o, page, where, outcome, e);
                    });
}

} // namespace

Run setupClean(CLI::App& app, bool ocrCommand) {
    auto o = std::make_shared<CleanOptions>();
    const char* command = ocrCommand ? "ocr" : "clean";
    addPageRunOptions(app, o->run, ocrCommand ? 2 : 1);
    addInputOptions(app, o->input);
    auto* dry = app.get_option("--dry-run");
    if (ocrCommand) {
        o->preset = "ocr";
        app.get_option("files")->description(
            "Page files (BMP, TIFF, PNG, JPEG, PNM; - for standard input) or, with --recursive, folders; "
            "last the output, which holds every page read: a searchable PDF (.pdf), the text (.txt) or "
            "hOCR (.hocr); a folder for one output per input (with --format pdf, txt or hocr), or a "
            "pattern such as page-%03d.pdf (one file a page)");
    } else {
        auto* detect = app.add_flag("--detect-only", o->stages.detectOnly,
                                    "Only measure (the skew); change nothing and write no file");
        dry->excludes(detect);
    }
    app.add_option("--preset", o->preset, presetHelp)
        ->check(CLI::IsMember({"form", "table", "book", "music", "fax", "ocr"}))
        ->capture_default_str();
    app.add_option("--debug-dir", o->debugDir,
                   "Write, per page, a PNG picture of what each stage removed (specks, borders, lines)");
    app.add_option("--stages", o->stageList,
                   "The stages to run, with commas between (default: all; none only converts the file)");
#if NYVORN_HAS_OCR
    if (ocrCommand)
        o->ocr = true;
    else
        app.add_flag("--ocr", o->ocr,
                     "Read each cleaned page with Tesseract and write what was read: a searchable PDF "
                     "(.pdf output), plain text (.txt) or hOCR (.hocr)");
    addOcrOptions(app, o->reading);
#endif
    addCleanStageOptions(app, o->stages);
    app.footer("Stages in this build: " + availableStages() +
               ". Angles are positive when the page is turned clockwise.");
    return [o, &app, command, ocrCommand] {
#if !NYVORN_HAS_OCR
        if (ocrCommand) {
            std::fprintf(stderr, "nyvorn: ocr: this build of nyvorn has no OCR (it was configured without "
                                 "Tesseract)\n");
            return ExitFailed;
        }
#endif
        applyPreset(o->preset, *o, app);
        std::string error;
        if (o->stageList && !selectStages(*o->stageList, o->stages, error)) {
            std::fprintf(stderr, "nyvorn: %s: %s\n", command, error.c_str());
            return ExitUsage;
        }
        o->stages.stampOn = !o->stages.stamp.text.empty() || o->stages.counterOn;
        if (o->stages.detectOnly && !o->stages.deskew) {
            std::fprintf(stderr,
                         "nyvorn: clean: --detect-only with --no-deskew measures nothing; drop one\n");
            return ExitUsage;
        }
        if (o->stages.skew.angle && o->stages.detectOnly) {
            std::fprintf(stderr,
                         "nyvorn: clean: --angle gives the skew, --detect-only measures it; drop one\n");
            return ExitUsage;
        }
        if (o->stages.skew.minAngle > o->stages.skew.maxAngle) {
            std::fprintf(stderr,
                         "nyvorn: %s: --min-angle is above --max-angle; no page would be straightened\n",
                         command);
            return ExitUsage;
        }
        return runClean(command, *o);
    };
}

namespace {
const bool registered =
    registerCommand("clean", "Clean pages in one step: margins, specks, skew, ruled lines, stamp",
                    [](CLI::App& app) { return setupClean(app, false); });
} // namespace

} // namespace nyvorn::cli

// What Tesseract reads after cleaning, on a few pages of real text, against the figures measured
// when the bounds were set; and `nyvorn ocr` end to end: its searchable PDF (pages, sizes, group 4
// images, the text under them), its text and hOCR outputs, the same text with any number of jobs,
// and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/quality/ocr/ocr_measure.h"
#include "cli/ocr_reader.h"
#include "cli/page_files.h"
#include "tests/support/files.h"

namespace q = ny::quality;
namespace fs = std::filesystem;

namespace {

// Tesseract's own threads would compete with the measure's; started again without them.
const bool singleThreadedReader = (nyvorn::cli::limitReaderThreads(), true);

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command; its exit code and what it printed on both outputs.
int shell(const std::string& command, std::string& output) {
    const fs::path out = fs::temp_directory_path() / ("nyvorn-ocr-test-" + std::to_string(getpid()));
    const int status = std::system((command + " >'" + out.string() + "' 2>&1").c_str());
    output = slurp(out);
    fs::remove(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

q::TextPage smallPage(q::TextKind kind, int dpi, uint32_t seed = 1) {
    q::TextPageOptions o;
    o.kind = kind, o.dpi = dpi, o.seed = seed;
    o.widthInches = 6.5, o.heightInches = 4.0;
    return q::makeTextPage(o);
}

void save(const std::vector<nyvorn::cli::Page>& pages, const fs::path& file) {
    std::string error;
    auto sink = nyvorn::cli::PageSink::create(file.string(), nyvorn::cli::FileFormat::Tiff, error);
    ASSERT_TRUE(sink) << error;
    for (const auto& page : pages) ASSERT_TRUE(sink->write(page, error)) << error;
    ASSERT_TRUE(sink->close(error)) << error;
}

} // namespace

TEST(OcrScore, EditDistancesOverTheWordsAndHeadlineWordsFoundOnce) {
    q::TextPage page;
    page.text = "Free Software\nthe quick brown fox\n";
    page.headline = {"Free", "Software"};
    struct Case {
        const char* read;
        std::size_t charErrors, wordErrors;
        int headline;
    } cases[] = {
        {"Free  Software the quick\nbrown fox", 0, 0, 2}, // spacing and line breaks are layout
        {"Free Software the quick brown fax", 1, 1, 2},
        {"Software the quick brown fox", 5, 1, 1},
        {"Free Free the quick brown fox", 7, 1, 1}, // a word found twice counts once
        {"Free Software the \xE2\x80\x9Cquick\xE2\x80\x9D brown fox", 2, 1, 2}, // curly quotes are quotes
        {"", 33, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        const q::OcrScore s = q::scoreReading(page, c.read);
        EXPECT_EQ(s.chars, 33u);
        EXPECT_EQ(s.words, 6u);
        EXPECT_EQ(s.charErrors, c.charErrors);
        EXPECT_EQ(s.wordErrors, c.wordErrors);
        EXPECT_EQ(s.headlineFound, c.headline);
    }
}

TEST(OcrPage, TruthIsTheTextSetAndKindsDifferOnlyInWhatTheyAdd) {
    const q::TextPage plain = smallPage(q::TextKind::Plain, 300), grey = smallPage(q::TextKind::Grey, 300);
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(plain.page.width, 1950);
    EXPECT_EQ(plain.page.height, 1200);
    EXPECT_EQ(plain.page.bitsPerPixel, 1);
    EXPECT_EQ(grey.page.bitsPerPixel, 8);
    EXPECT_EQ(plain.headline.size(), 4u);
    EXPECT_EQ(plain.text, grey.text);
    EXPECT_EQ(plain.text, smallPage(q::TextKind::Ruled, 300).text);
    EXPECT_NE(plain.text, smallPage(q::TextKind::Plain, 300, 2).text);
    // What Tesseract reads on the plain page is the text set.
    std::string error;
    const q::OcrScore s = q::scoreReading(plain, nyvorn::cli::readPageText(plain.page, {}, error));
    EXPECT_EQ(error, "");
    EXPECT_LT(s.charRate(), 0.01);
    EXPECT_EQ(s.headlineFound, 4);
}

// The measure's pages, read raw, after nyvorn clean with its defaults and after --preset ocr.
// The defaults stay within the figures measured when the bounds were set; the ocr preset reads no
// worse than the raw page, finds every headline word, and on turned pages errs at least ten times
// less than the raw page.
TEST(OcrMeasure, CleanPagesReadWithinBoundsAndThePresetNoWorseThanRaw) {
    q::OcrOptions o;
    o.kinds = {q::TextKind::Turned, q::TextKind::Ruled, q::TextKind::Speckled, q::TextKind::Grey};
    o.dpis = {300, 150};
    o.tools = {"raw", "nyvorn", "nyvorn --preset ocr"};
    o.widthInches = 6.5, o.heightInches = 4.0;
    o.jobs = 4;
    o.nyvorn = NYVORN_EXE;
    o.work = fs::temp_directory_path().string();
    const auto results = q::runOcrMeasure(o);
    // Character error after the default clean, in percent, at most: measured, plus a margin for
    // Tesseract's choices on a word at the edge.
    struct Bound {
        q::TextKind kind;
        int dpi;
        double charErrorPercent;
    } bounds[] = {
        {q::TextKind::Turned, 300, 0.3}, {q::TextKind::Turned, 150, 0.7},   {q::TextKind::Ruled, 300, 0.3},
        {q::TextKind::Ruled, 150, 0.3},  {q::TextKind::Speckled, 300, 2.9}, {q::TextKind::Speckled, 150, 1.4},
        {q::TextKind::Grey, 300, 0.3},   {q::TextKind::Grey, 150, 0.3},
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(std::string(q::textKindName(b.kind)) + " at " + std::to_string(b.dpi));
        const q::OcrResult *raw = nullptr, *defaults = nullptr, *preset = nullptr;
        for (const q::OcrResult& r : results)
            if (r.kind == b.kind && r.dpi == b.dpi)
                (r.tool == "raw" ? raw : r.tool == "nyvorn" ? defaults : preset) = &r;
        ASSERT_TRUE(raw && defaults && preset);
        ASSERT_EQ(defaults->error + preset->error, "");
        std::printf("%s %d: raw %.2f %%, defaults %.2f %%, --preset ocr %.2f %%\n", q::textKindName(b.kind),
                    b.dpi, 100 * raw->score.charRate(), 100 * defaults->score.charRate(),
                    100 * preset->score.charRate());
        EXPECT_LE(100 * defaults->score.charRate(), b.charErrorPercent);
        EXPECT_LE(preset->score.charRate(), raw->score.charRate());
        EXPECT_EQ(preset->score.headlineFound, preset->score.headlineWords);
        if (b.kind == q::TextKind::Turned) {
            EXPECT_GE(raw->score.charRate(), 10 * preset->score.charRate());
        }
    }
}

TEST(OcrCommand, SearchablePdfKeepsEachPageSizeItsPixelsAsGroup4AndTheText) {
    ny::test::TempDir dir;
    const q::TextPage first = smallPage(q::TextKind::Plain, 300),
                      second = smallPage(q::TextKind::Speckled, 150, 2);
    save({first.page, second.page}, dir.path("in.tif"));
    std::string said;
    ASSERT_EQ(shell(std::string(NYVORN_EXE) + " ocr -q '" + dir.path("in.tif").string() + "' '" +
                        dir.path("out.pdf").string() + "'",
                    said),
              0)
        << said;
    const std::string pdf = slurp(dir.path("out.pdf"));
    EXPECT_EQ(count(pdf, "/CCITTFaxDecode"), 2u);
    if (shell("command -v pdftotext pdfinfo", said) != 0) GTEST_SKIP() << "no pdftotext (poppler-utils)";
    // 6.5 x 4 inches at either resolution.
    ASSERT_EQ(shell("pdfinfo -f 1 -l 2 '" + dir.path("out.pdf").string() + "'", said), 0);
    EXPECT_EQ(count(said, "468 x 288 pts"), 2u) << said;
    ASSERT_EQ(shell("pdftotext '" + dir.path("out.pdf").string() + "' -", said), 0);
    for (const q::TextPage* page : {&first, &second})
        for (const std::string& word : page->headline) EXPECT_NE(said.find(word), std::string::npos) << word;
}

TEST(OcrCommand, TextAndHocrHoldEveryPageInOrderWithAnyJobs) {
    ny::test::TempDir dir;
    std::vector<q::TextPage> pages;
    for (uint32_t seed : {1u, 2u, 3u}) pages.push_back(smallPage(q::TextKind::Plain, 150, seed));
    save({pages[0].page, pages[1].page, pages[2].page}, dir.path("in.tif"));
    const std::string in = " '" + dir.path("in.tif").string() + "' '";
    std::string said;
    const std::pair<const char*, const char*> runs[] = {
        {"ocr -q -j 1", "one.txt"}, {"ocr -q -j 3", "three.txt"}, {"clean --ocr -q -j 3", "clean.txt"}};
    for (const auto& [run, output] : runs)
        ASSERT_EQ(shell(std::string(NYVORN_EXE) + " " + run + in + dir.path(output).string() + "'", said), 0)
            << said;
    const std::string text = slurp(dir.path("one.txt"));
    EXPECT_EQ(text, slurp(dir.path("three.txt")));
    EXPECT_EQ(text, slurp(dir.path("clean.txt")));
    std::size_t at = 0;
    for (const q::TextPage& page : pages) {
        const std::size_t found = text.find(page.headline[0], at);
        EXPECT_NE(found, std::string::npos) << page.headline[0];
        at = found == std::string::npos ? at : found;
    }
    ASSERT_EQ(shell(std::string(NYVORN_EXE) + " ocr -q" + in + dir.path("out.hocr").string() + "'", said), 0);
    EXPECT_EQ(count(slurp(dir.path("out.hocr")), "class='ocr_page' id='page_"), 3u);
    EXPECT_EQ(count(slurp(dir.path("out.hocr")), "bbox 0 0 975 600"), 3u);
}

TEST(OcrCommand, RefusalsLeaveNoOutput) {
    ny::test::TempDir dir;
    save({smallPage(q::TextKind::Plain, 150).page}, dir.path("in.tif"));
    const std::string in = " '" + dir.path("in.tif").string() + "' ";
    struct Case {
        std::string arguments;
        int code;
        const char* says;
    } cases[] = {
        {"clean --ocr" + in + "'" + dir.path("out.tif").string() + "'", 2, ".pdf, .txt or .hocr"},
        {"ocr --lang zzz" + in + "'" + dir.path("out.pdf").string() + "'", 1, "language data for zzz"},
        {"ocr" + in, 2, "required"},
        {"clean" + in + "'" + dir.path("out.txt").string() + "'", 1, "what nyvorn ocr read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string said;
        EXPECT_EQ(shell(std::string(NYVORN_EXE) + " " + c.arguments, said), c.code);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir.path("."))) files += entry.is_regular_file();
        EXPECT_EQ(files, 1u); // in.tif alone
    }
}

// Reading cleaned pages with Tesseract, and writing what it read through Tesseract's own
// renderers: a searchable PDF (the 1-bit page as a CCITT group 4 image, the recognised text laid
// invisibly over it), plain text, or hOCR. Only in builds configured with Tesseract
// (NYVORN_HAS_OCR); `nyvorn ocr` says so in the others.
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/page.h"
#include "cli/page_files.h"

namespace nyvorn::cli {

struct OcrSettings {
    std::string languages = "eng"; // Tesseract's language names, joined by '+' (eng+deu)
    std::string dataDir;           // the folder of the .traineddata files; empty: Tesseract's own
    int pageSegmentation = 3;      // Tesseract's page segmentation mode; 3: the whole layout, found
};

// Tesseract's recogniser splits each page over OpenMP threads that spin while they wait; with
// pages read on several threads at once they starve each other (an A4 page took 95 s instead of
// 4 s with two pages at once on a busy 15-core machine). The runtime reads its thread limit when
// it is loaded, before main, so this starts the program again with OMP_THREAD_LIMIT=1 unless the
// environment sets a limit already (the program's arguments as the system holds them, so that
// it can be called before main). Returns only when it did not (or could not) start again.
void limitReaderThreads();

// --lang, --tessdata and --psm.
void addOcrOptions(CLI::App& app, OcrSettings& settings);

// What reading one page found.
struct OcrSummary {
    int words = 0;
    int confidence = 0; // Tesseract's mean word confidence, 0 to 100
    double ms = 0;      // layout analysis and recognition
};

// Reads `page` (1-bit or grey) with this thread's engine for `settings` (made on first use: loading
// a language takes longer than cleaning a page). What was read rides with the page (its sinkData)
// to the sink that createOcrSink makes. False with `error` set when the languages cannot be loaded
// or recognition failed.
bool recognisePage(Page& page, const OcrSettings& settings, OcrSummary& summary, std::string& error);

// The text Tesseract reads on `page`, in reading order; for measuring.
std::string readPageText(const Page& page, const OcrSettings& settings, std::string& error);

// Whether an output of `format` is written by createOcrSink (PDF, text, hOCR).
bool ocrWrites(FileFormat format);

// A sink that writes recognised pages (recognisePage) into one PDF, text or hOCR file, in the
// order they come.
std::unique_ptr<PageSink> createOcrSink(const std::string& path, FileFormat format, std::string& error);

} // namespace nyvorn::cli

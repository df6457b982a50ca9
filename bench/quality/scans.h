// The real scans beside the project (fixtures/scans/, described by its INDEX.tsv): every 1-bit page
// straightened by `nyvorn deskew` and by Leptonica's pixDeskew, each result's residual skew
// measured by the independent check. The pages are read where they are and nothing of them is kept.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ny::quality {

struct ScanResult {
    std::string file;
    double before = 0;         // the page's skew by the independent check
    double nyvornMeasured = 0; // what `nyvorn deskew` measured (NaN: nothing)
    std::string nyvornNote;    // why it left the page, when it did
    double nyvornResidual = 0; // residual skew of its output
    double nyvornMs = 0;
    double leptonicaMeasured = 0; // pixFindSkew
    double leptonicaResidual = 0; // of pixDeskew's output
    double leptonicaMs = 0;       // pixDeskew
    std::string error;
};

std::vector<ScanResult> runScans(const std::string& folder, const std::string& nyvorn,
                                 const std::string& work);
void printScans(const std::vector<ScanResult>& results, std::FILE* out);

} // namespace ny::quality

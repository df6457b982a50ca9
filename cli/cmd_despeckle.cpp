// nyvorn despeckle IN... OUT: specks removed, pinholes filled and border margins cleared with
// NyDspk32, page by page; each page is made 1-bit first (grey and colour pages by --binarize).
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/command.h"
#include "cli/despeckle_settings.h"
#include "cli/page_command.h"
#include "cli/page_input.h"
#include "nyvorn/despeckle.h"

namespace nyvorn::cli {
namespace {

struct DespeckleOptions {
    PageRunSettings run;
    DespeckleSettings speck; // mode and margins: the options `nyvorn clean` shares
    InputSettings input;
};

bool despecklePage(const DespeckleOptions& o, Page& page, PageOutcome& outcome, std::string& error) {
    const std::string binarized = makeBilevel(page, o.input).text;
    DespeckleParams records[2];
    int count;
    despeckleRecordsFor(o.speck, page.xDpi, page.yDpi, records, count);
    std::optional<uint64_t> ink;
    PageChangeCount changes(page, !fillsPinholes(records[0]) && (count < 2 || !fillsPinholes(records[1])),
                            false, ink);
    for (int i = 0; i < count; ++i) {
        ImageDescriptor image = page.descriptor();
        const uint16_t status = NyDspk32(&image, &records[i]);
        if (status != 0) {
            error =
                "NyDspk32 status " + std::to_string(status) + " (" + statusMeaning("NyDspk32", status) + ")";
            return false;
        }
    }
    const PixelChange change = changes.finish(page);
    outcome.text = (binarized.empty() ? "" : "binarized " + binarized + "; ") +
                   std::to_string(change.changed()) + " pixel" + (change.changed() == 1 ? "" : "s") +
                   " changed";
    outcome.json =
        "\"removed\":" + std::to_string(change.removed) + ",\"added\":" + std::to_string(change.added);
    return true;
}

const bool registered =
    registerCommand("despeckle", "Remove specks, fill pinholes and clear border margins", [](CLI::App& app) {
        auto o = std::make_shared<DespeckleOptions>();
        addPageRunOptions(app, o->run);
        addDespeckleOptions(app, o->speck);
        addInputOptions(app, o->input);
        return [o] {
            o->run.reading = o->input.decoding();
            return runPages("despeckle", o->run,
                            [o](Page& page, const PageContext&, PageOutcome& outcome, std::string& error) {
                                return despecklePage(*o, page, outcome, error);
                            });
        };
    });

} // namespace
} // namespace nyvorn::cli

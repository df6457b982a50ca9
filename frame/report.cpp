#include "frame/report.h"

#include <cstdio>

#include "platform/platform.h"

namespace ny::frame {

const char* const reportBanner = "Nyvorn document imaging kit\n"
                                 "Image modules for scanned pages";

std::string reportText(const ModuleInfo& module, Status status, uint32_t elapsed) {
    const unsigned ms = elapsed % 1000;
    const unsigned seconds = elapsed / 1000 % 60;
    const unsigned minutes = elapsed / 60000 % 60;
    const unsigned hours = elapsed / 3600000 % 24;
    const unsigned days = elapsed / 86400000;
    char text[512];
    const char* b = reportBanner;
    const char* n = module.nameText;
    const int major = module.major, minor = module.minor;
    if (days)
        std::snprintf(text, sizeof text,
                      "%s\n\n%s Version %d.%02d\nStatus\t%u\nTime\t%2d : %02d : %02d : %02d.%03d", b, n,
                      major, minor, status, int(days), int(hours), int(minutes), int(seconds), int(ms));
    else if (hours)
        std::snprintf(text, sizeof text, "%s\n\n%s Version %d.%02d\nStatus\t%u\nTime\t%2d : %02d : %02d.%03d",
                      b, n, major, minor, status, int(hours), int(minutes), int(seconds), int(ms));
    else if (minutes)
        std::snprintf(text, sizeof text, "%s\n\n%s Version %d.%02d\nStatus\t%u\nTime\t%2d : %02d.%03d", b, n,
                      major, minor, status, int(minutes), int(seconds), int(ms));
    else
        std::snprintf(text, sizeof text, "%s\n\n%s Version %d.%02d\nStatus\t%u\nTime\t%2d.%03d", b, n, major,
                      minor, status, int(seconds), int(ms));
    return text;
}

void report(const ModuleInfo& module, Status status, uint32_t startTick, bool on) {
    if (!on) return;
    const uint32_t elapsed = platform::tickCount() - startTick;
    const std::string text = reportText(module, status, elapsed);
    platform::messageBeep(platform::BoxIconStop);
    platform::messageBox(platform::activeWindow(), text.c_str(), "Nyvorn",
                         platform::BoxOk | platform::BoxIconStop);
}

} // namespace ny::frame

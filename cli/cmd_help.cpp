// nyvorn help [TOPIC]: a command's options, or one of the topics every page-file command shares
// (outputs, batches, json, exit, presets), in a few lines; the manual says it all.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/command.h"

namespace nyvorn::cli {
namespace {

struct Topic {
    const char* name;
    const char* text;
};

const Topic topics[] = {
    {"outputs",
     "The last name is the output, every name before it an input (a file, - for standard input, or a\n"
     "folder with -r). The output is a file (.bmp .tif .png .pdf), a folder whose names mirror the\n"
     "inputs', one .tif or .pdf file that joins every page of every input, a pattern such as\n"
     "page-%03d.png with one file a page, or - for standard output (in --format, default tif). Every\n"
     "output is written under a temporary name and renamed when whole; an existing one is kept unless\n"
     "--force.\n"},
    {"batches",
     "--jobs N works on N pages at once, the pages of one multi-page file too, and writes them in\n"
     "their order. --pages FIRST-LAST (or FIRST-, or N) takes only those pages of each file, with\n"
     "their own page numbers. --dry-run works on every page and writes nothing. --quiet leaves out\n"
     "progress and the line per page. SIGINT or SIGTERM: no new page starts, an output that would\n"
     "miss pages is discarded; a second one ends the tool at once. info and read take the inputs, -r,\n"
     "--jobs, --pages, --quiet and --json too, and print their results on standard output in page\n"
     "order.\n"},
    {"json",
     "--json: one record per input page on standard output, {\"type\":\"page\", \"command\", \"input\",\n"
     "\"output\", \"page\", \"status\": done|failed|skipped, \"reason\", \"written\", the command's fields,\n"
     "\"read_ms\", \"write_ms\"}, and a last {\"type\":\"summary\", \"inputs\", \"done\", \"failed\",\n"
     "\"skipped\", \"files_written\", \"dry_run\", \"interrupted\", \"seconds\", \"exit\"}. Names that are "
     "no\n"
     "UTF-8 keep their bytes as lone surrogates U+DC80 to U+DCFF.\n"},
    {"exit",
     "0 every page done; 1 a page failed or was skipped, or the run was interrupted; 2 bad arguments\n"
     "(said before any page is read). nyvorn read: 0 a symbol read, 3 every page read and none held\n"
     "one, 1 a page unreadable, 2 bad arguments.\n"},
    {"presets",
     "nyvorn clean --preset form|table|book|music|fax|ocr: form, every stage with its defaults;\n"
     "table, rules down to 12.7 mm too; book and music, no line removal; fax, specks up to 0.35 mm\n"
     "and corrections up to 3 degrees; ocr (nyvorn ocr's default), every speck goes, also beside\n"
     "words, and no line removal. Options given as well win.\n"},
};

int runHelp(CLI::App& self, const std::string& topic) {
    CLI::App& app = *self.get_parent();
    if (topic.empty()) {
        std::printf("%s\nTopics: nyvorn help COMMAND, or one of:", app.help().c_str());
        for (const Topic& t : topics) std::printf(" %s", t.name);
        std::printf("\n");
        return ExitOk;
    }
    for (const Topic& t : topics)
        if (topic == t.name) return std::fputs(t.text, stdout), ExitOk;
    for (CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == topic) return std::fputs(sub->help().c_str(), stdout), ExitOk;
    std::fprintf(stderr, "nyvorn: help: %s is no command or topic; nyvorn help lists them\n", topic.c_str());
    return ExitUsage;
}

const bool registered = registerCommand(
    "help", "Describe a command or a topic: outputs, batches, json, exit, presets", [](CLI::App& app) {
        auto topic = std::make_shared<std::string>();
        app.add_option("topic", *topic, "A command or a topic");
        return [&app, topic] { return runHelp(app, *topic); };
    });

} // namespace
} // namespace nyvorn::cli

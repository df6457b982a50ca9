// The tests' way of running the nyvorn program and of making and reading its page files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/page_generator.h"
#include "cli/page_files.h"
#include "tests/support/files.h"

namespace nyvorn::cli::test {

struct Outcome {
    int code;
    std::string err, out;
};

inline std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// How many times `what` stands in `text`.
inline std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

// Runs the tool with `args` (quoted by the caller where needed), through /bin/sh; `before` is shell
// text put in front of the command (limits, pipes).
inline Outcome nyvorn(const ny::test::TempDir& dir, const std::string& args, const std::string& before = "") {
    const std::string err = dir.path("stderr.txt").string(), out = dir.path("stdout.txt").string();
    const int status =
        std::system((before + std::string(NYVORN_EXE) + " " + args + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(err), slurp(out)};
}

inline Page toPage(const ny::bench::Page& g, uint32_t xDpi = 300, uint32_t yDpi = 300) {
    Page p;
    p.allocate(g.width, g.height, 1);
    p.xDpi = xDpi, p.yDpi = yDpi;
    p.pixels = g.bits;
    return p;
}

// Writes `pages` into one file, in the format its name says.
inline void save(const std::vector<Page>& pages, const std::filesystem::path& file) {
    std::string error;
    auto sink = PageSink::create(file.string(), *formatOfPath(file.string()), error);
    ASSERT_TRUE(sink) << error;
    for (const Page& page : pages) ASSERT_TRUE(sink->write(page, error)) << error;
    ASSERT_TRUE(sink->close(error)) << error;
}
inline void save(const Page& page, const std::filesystem::path& file) {
    save(std::vector<Page>{page}, file);
}

inline std::vector<Page> load(const std::filesystem::path& file) {
    std::string error;
    std::vector<Page> pages;
    auto source = PageSource::open(file.string(), error);
    EXPECT_TRUE(source) << error;
    Page page;
    while (source && source->next(page, error)) pages.push_back(page);
    EXPECT_EQ(error, "");
    return pages;
}

// A small form: text, grid and specks, turned by `degrees`.
inline ny::bench::Page smallForm(double degrees, uint32_t seed = 1) {
    ny::bench::PageOptions o;
    o.width = 800, o.height = 600, o.specks = 200, o.skewDegrees = degrees, o.seed = seed;
    return ny::bench::makePage(o);
}

} // namespace nyvorn::cli::test

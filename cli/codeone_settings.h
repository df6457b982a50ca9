// The Code One stage's options, shared by `nyvorn codeone` and `nyvorn clean`: the symbol's version,
// module size and header, as Ny5w32's record.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "nyvorn/codeone.h"

namespace nyvorn::cli {

struct CodeOneSettings {
    std::string version = "auto";
    uint32_t moduleSize = 0;
    std::string append;
    bool header234 = false, byteOnly = false;
};

inline void addCodeOneOptions(CLI::App& app, CodeOneSettings& s, const std::string& prefix = "") {
    const std::string p = "--" + prefix;
    app.add_option(p + "version", s.version,
                   "Symbol version: auto (the smallest that holds the data) or A to H")
        ->capture_default_str();
    app.add_option(p + "module", s.moduleSize, "Module side in thousandths of an inch (at least 5 pixels)")
        ->capture_default_str();
    app.add_option(p + "append", s.append, "Structured append: COUNT/POSITION, or 0 for the header alone");
    app.add_flag(p + "header234", s.header234, "End the header with codeword 234");
    app.add_flag(p + "byte-only", s.byteOnly, "Code the whole message as one byte run");
}

// "auto", a letter A-H or a version code.
inline bool parseCodeOneVersion(const std::string& s, uint32_t& version) {
    if (s == "auto") return version = NY_C1_VERSION_AUTO, true;
    const int letter = s.size() == 1 ? std::toupper(static_cast<unsigned char>(s[0])) : 0;
    if (letter >= 'A' && letter <= 'H') return version = NY_C1_VERSION_A + uint32_t(letter - 'A'), true;
    try {
        size_t used = 0;
        version = uint32_t(std::stoul(s, &used));
        return used == s.size();
    } catch (const std::exception&) {
        return false;
    }
}

// Fills the record's version, module size, header flags and append field; false with `error` set
// (a message for the user, naming the option with `prefix`) when an option cannot be read.
inline bool codeOneRecord(const CodeOneSettings& s, CodeOneWriteParams& r, std::string& error,
                          const std::string& prefix = "") {
    r.ModuleSize = s.moduleSize;
    if (!parseCodeOneVersion(s.version, r.Version)) {
        error = "--" + prefix + "version takes auto, A to H or a version code";
        return false;
    }
    if (!s.append.empty()) {
        r.Flags |= NY_C1_STRUCTURED_APPEND;
        unsigned count = 0, position = 0;
        char slash = 0;
        if (s.append != "0" && (std::sscanf(s.append.c_str(), "%u%c%u", &count, &slash, &position) != 3 ||
                                slash != '/' || count > 255 || position > 255)) {
            error = "--" + prefix + "append takes COUNT/POSITION, or 0 for the header alone";
            return false;
        }
        r.Append = count << 8 | position;
    }
    if (s.header234) r.Flags |= NY_C1_HEADER234;
    if (s.byteOnly) r.Flags |= NY_C1_BYTE_ONLY;
    return true;
}

} // namespace nyvorn::cli

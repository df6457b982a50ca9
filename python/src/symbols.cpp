// Code One symbols: the size a symbol takes (Ny5w32's size query, for painting into a page of its
// own) and every symbol of a page, read by Ny7r32.
#include <cstring>

#include "cli/codeone_settings.h"
#include "nyvorn/codeone.h"
#include "nyvorn/symbol_reader.h"
#include "python/src/binding.h"

namespace nyvorn::python {
namespace {

// Width and height in pixels of the symbol that `data` makes, quiet zone included.
py::tuple symbolSize(const std::string& data, const std::string& version, uint32_t moduleSize,
                     const std::string& append, bool header234, bool byteOnly, uint32_t xDpi, uint32_t yDpi) {
    if (data.empty()) throw std::invalid_argument("a symbol needs at least one byte of data");
    cli::CodeOneSettings s;
    s.version = version, s.moduleSize = moduleSize, s.append = append;
    s.header234 = header234, s.byteOnly = byteOnly;
    CodeOneWriteParams record;
    NyCodeOneWriteInit(&record, sizeof record);
    std::string error;
    if (!cli::codeOneRecord(s, record, error, "")) raiseFailure<std::invalid_argument>(error);
    record.Data = data.data();
    record.DataLength = uint32_t(data.size());
    record.Units = NY_C1_UNITS_PIXELS;
    ImageDescriptor d{};
    d.Size = sizeof d;
    d.XResolution = xDpi | NY_QUIET;
    d.YResolution = yDpi;
    const uint32_t status = NyCodeOneWriteGetSize(&d, &record);
    if (status != 0) throw ModuleFailure("Ny5w32", status, "");
    return py::make_tuple(record.AreaWidth, record.AreaHeight);
}

char letter(uint32_t version) {
    return version >= NY_C1_VERSION_A && version <= NY_C1_VERSION_H ? char('A' + version - NY_C1_VERSION_A)
                                                                    : '?';
}

py::tuple readSymbols(py::object pageObject, bool darkOnly, uint32_t maxSymbols, uint32_t minModule,
                      uint32_t maxModule, uint32_t timeLimitMs) {
    PageBuffer& b = bufferOf(pageObject);
    cli::Page& page = b.page;
    ImageDescriptor d = page.descriptor(); // 1-bit: a set bit is ink; 8 bits grey; 24 bits blue first
    SymbolReadParams record{};
    record.Length = sizeof record;
    record.MinModule = minModule;
    record.MaxModule = maxModule;
    record.MaxSymbols = maxSymbols;
    record.Flags =
        (darkOnly ? 0 : NY_SYMBOL_READ_BOTH_POLARITIES) | (timeLimitMs ? NY_SYMBOL_READ_TIME_LIMIT : 0);
    record.Option = timeLimitMs;
    uint32_t status;
    {
        py::gil_scoped_release free;
        status = Ny7ReadDIB(&d, &record, nullptr);
    }
    if (status != 0) throw ModuleFailure("Ny7r32", status, "");
    py::list symbols;
    const auto* at = static_cast<const uint8_t*>(record.Results);
    for (uint32_t i = 0; i < record.SymbolCount; ++i) {
        SymbolResult r;
        std::memcpy(&r, at, sizeof r);
        py::dict s;
        s["data"] = py::bytes(reinterpret_cast<const char*>(at + sizeof r), r.DataLength);
        s["version"] = std::string(1, letter(r.Version));
        s["centre"] = py::make_tuple(r.CentreX, r.CentreY);
        s["rotation"] = r.Rotation;
        s["corrected"] = r.Corrected;
        s["module_size"] = r.ModuleSize / 100.0;
        s["light_on_dark"] = bool(r.Properties & NY_SYMBOL_LIGHT_ON_DARK);
        s["append"] = r.Properties & NY_SYMBOL_APPEND
                          ? py::object(py::make_tuple(r.AppendPosition, r.AppendCount))
                          : py::none();
        symbols.append(s);
        at += r.EntrySize;
    }
    const bool timedOut = record.Outcome & NY_SYMBOL_OUTCOME_TIME_LIMIT;
    const uint32_t rejected = record.Rejected;
    Ny7ReadFreeMemory(&record.ResultsHandle, &record.Results);
    return py::make_tuple(symbols, rejected, timedOut);
}

} // namespace

void registerSymbols(py::module_& m) {
    m.def("symbol_size", &symbolSize, py::arg("data"), py::arg("version") = "auto",
          py::arg("module_size") = 0, py::arg("append") = "", py::arg("header234") = false,
          py::arg("byte_only") = false, py::arg("xdpi") = 0, py::arg("ydpi") = 0);
    m.def("read_symbols", &readSymbols, py::arg("page"), py::arg("dark_only") = false,
          py::arg("max_symbols") = 0, py::arg("min_module") = 0, py::arg("max_module") = 0,
          py::arg("time_limit_ms") = 0);
}

} // namespace nyvorn::python

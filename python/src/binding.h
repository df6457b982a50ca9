// What the parts of the extension module share: the page buffer that Python pages hold, the
// failure that becomes nyvorn.NyvornError, and one registration function per part.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "cli/page.h"

namespace nyvorn::python {

namespace py = pybind11;

// A page's pixels in the layout the modules and the page files use (cli::Page: rows top-down,
// padded to 32 bits; 1-bit rows with ink as a set bit, most significant bit leftmost; grey rows of
// levels; colour rows blue-green-red). Python sees them through numpy views that keep the buffer
// alive; the buffer never reallocates once made, so the views stay valid.
struct PageBuffer {
    cli::Page page;
};

// A module refused a call: raised in Python as nyvorn.NyvornError(module, status, meaning).
struct ModuleFailure : std::runtime_error {
    // `context` says what the call was about (a file name), or is empty.
    ModuleFailure(std::string module, uint32_t status, const std::string& context);
    std::string module;
    uint32_t status;
};

// A file could not be read or written: raised in Python as OSError.
struct FileFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raises the failure an error text of the page layer or the pipeline stands for: a module's
// status ("NySkew32 status 71 (...)") as ModuleFailure, anything else as `Other`.
template <class Other>
[[noreturn]] void raiseFailure(const std::string& error);

void registerErrors(py::module_& m);
void registerPages(py::module_& m);
void registerFiles(py::module_& m);
void registerStages(py::module_& m);
void registerSymbols(py::module_& m);
void registerCommands(py::module_& m);

// The buffer behind a Python page, checked to be one: a TypeError otherwise.
PageBuffer& bufferOf(py::handle object);

} // namespace nyvorn::python

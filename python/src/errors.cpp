// Failures as Python exceptions. The page layer and the pipeline report a refused call as text
// ("NyLine32 status 41 (...)"); the module and the status are taken back out of it, and the
// meaning comes from the kit's status library, so that the exception carries all three.
#include <regex>

#include "nyvorn/status.h"
#include "python/src/binding.h"

namespace nyvorn::python {

ModuleFailure::ModuleFailure(std::string moduleName, uint32_t code, const std::string& message)
    : std::runtime_error(message), module(std::move(moduleName)), status(code) {}

template <class Other>
void raiseFailure(const std::string& error) {
    static const std::regex statusText(R"((Ny\w+) status (\d+))");
    std::smatch match;
    if (std::regex_search(error, match, statusText))
        throw ModuleFailure(match[1], uint32_t(std::stoul(match[2])), error);
    throw Other(error);
}
template void raiseFailure<FileFailure>(const std::string&);
template void raiseFailure<std::invalid_argument>(const std::string&);

void registerErrors(py::module_& m) {
    m.def(
        "status_text",
        [](const std::string& module, uint32_t status) { return NyStatusText(module.c_str(), status); },
        py::arg("module"), py::arg("status"), "What a module's status means, in a few words.");
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const ModuleFailure& f) {
            // The exception class lives in Python (nyvorn/errors.py), so that it is a plain class
            // with documented attributes; it is looked up when the first failure happens.
            py::object type = py::module_::import("nyvorn.errors").attr("NyvornError");
            py::object error = type(f.module, f.status, NyStatusText(f.module.c_str(), f.status), f.what());
            PyErr_SetObject(type.ptr(), error.ptr());
        } catch (const FileFailure& f) {
            PyErr_SetString(PyExc_OSError, f.what());
        }
    });
}

} // namespace nyvorn::python

// Failures as Python exceptions. The page layer and the pipeline report a refused call as text
// ("NyLine32 status 41 (...)"); the module and the status are taken back out of it, and the
// meaning comes from the kit's status library, so that the exception carries all three.
#include <algorithm>
#include <regex>

#include "nyvorn/status.h"
#include "python/src/binding.h"

namespace nyvorn::python {

ModuleFailure::ModuleFailure(std::string moduleName, uint32_t code, const std::string& context)
    : std::runtime_error(context), module(std::move(moduleName)), status(code) {}

// The pipeline's texts name the tool's options; Python callers have keywords and page.dpi instead.
std::string inPythonTerms(std::string text) {
    text = std::regex_replace(text, std::regex("add --dpi N"), "set the page's dpi");
    std::smatch option;
    std::string out;
    while (std::regex_search(text, option, std::regex("--([a-z0-9-]+)"))) {
        std::string name = option[1];
        std::replace(name.begin(), name.end(), '-', '_');
        out += option.prefix().str() + name;
        text = option.suffix();
    }
    return out + text;
}

template <class Other>
void raiseFailure(const std::string& error) {
    static const std::regex statusText(R"((Ny\w+) status (\d+))");
    std::smatch match;
    if (std::regex_search(error, match, statusText)) {
        // What the text says before the status (a file's name) stays as the exception's context.
        std::string context = match.prefix();
        while (!context.empty() && (context.back() == ' ' || context.back() == ':')) context.pop_back();
        throw ModuleFailure(match[1], uint32_t(std::stoul(match[2])), context);
    }
    throw Other(inPythonTerms(error));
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

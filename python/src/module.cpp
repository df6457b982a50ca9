// nyvorn._nyvorn: the kit's modules for Python. The public package (nyvorn/__init__.py) names
// everything in the user's terms; this extension holds the pieces that must be fast or that call
// the modules, each of which lets go of the interpreter lock while it works.
#include "python/src/binding.h"

PYBIND11_MODULE(_nyvorn, m) {
    m.doc() = "The Nyvorn kit's modules on page buffers; use the nyvorn package.";
    nyvorn::python::registerErrors(m);
    nyvorn::python::registerPages(m);
    nyvorn::python::registerFiles(m);
    nyvorn::python::registerStages(m);
    nyvorn::python::registerSymbols(m);
    nyvorn::python::registerCommands(m);
}

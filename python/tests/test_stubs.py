"""The type stubs say what the package has: every public function with the same parameters."""

import ast
import inspect
import os

import pytest

import nyvorn
import nyvorn.codeone


def stub_functions(module):
    path = os.path.splitext(module.__file__)[0] + ".pyi"
    tree = ast.parse(open(path, encoding="utf-8").read())
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            a = node.args
            found[node.name] = [p.arg for p in a.posonlyargs + a.args + a.kwonlyargs] + \
                               ([a.kwarg.arg] if a.kwarg else [])
    return found


@pytest.mark.parametrize("module", [nyvorn, nyvorn.codeone], ids=["nyvorn", "nyvorn.codeone"])
def test_stubs_match_the_functions(module):
    stubs = stub_functions(module)
    public = [n for n in getattr(module, "__all__", dir(module))
              if inspect.isfunction(getattr(module, n)) and not n.startswith("_")]
    for name in public:
        assert name in stubs, f"{name} has no stub"
        assert list(inspect.signature(getattr(module, name)).parameters) == stubs[name], name

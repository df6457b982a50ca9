"""The README's Python example, run as it stands."""

import os
import re

from conftest import ROOT


def test_the_readme_example_runs(tmp_path, monkeypatch, capsys):
    readme = open(os.environ.get("NYVORN_README", os.path.join(ROOT, "README.md")), encoding="utf-8").read()
    section = readme[readme.index("## Using the kit from Python"):]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    os.symlink(os.path.join(ROOT, "samples"), tmp_path / "samples")
    monkeypatch.chdir(tmp_path)
    exec(compile(example, "README.md", "exec"), {})
    assert (tmp_path / "clean.tif").stat().st_size > 0
    assert "straightened: True" in capsys.readouterr().out

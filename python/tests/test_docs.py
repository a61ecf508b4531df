"""The documentation as a user runs it: the docstrings' examples, every code block of
docs/python.md in order, the example notebook, and the stub against the module."""

import ast
import doctest
import importlib
import inspect
import os
import pathlib
import re
import subprocess
import sys

import pytest

import ortax

ROOT = pathlib.Path(__file__).resolve().parents[2]
MODULES = ["ortax", "ortax._batch", "ortax._draw", "ortax._images", "ortax._lines"]


@pytest.mark.parametrize("name", MODULES)
def test_docstring_examples(name):
    if name == "ortax._draw":
        pytest.importorskip("matplotlib")
    module = importlib.import_module(name)
    result = doctest.testmod(module, optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    assert result.failed == 0


def test_every_public_function_has_a_numpydoc_docstring():
    for name in ortax.__all__:
        obj = getattr(ortax, name)
        if not inspect.isfunction(obj):
            continue
        doc = inspect.getdoc(obj) or ""
        returns = inspect.signature(obj).return_annotation not in ("None", None)
        for section in ("Parameters", "Returns", "Examples") if returns else ("Parameters",
                                                                              "Examples"):
            assert f"{section}\n---" in doc, (name, section)


def python_blocks(text):
    return re.findall(r"```python\n(.*?)```", text, flags=re.S)


def test_every_code_block_of_the_python_docs_runs_as_written(monkeypatch):
    for module in ("pandas", "matplotlib", "distributed"):
        pytest.importorskip(module)
    monkeypatch.chdir(ROOT)
    blocks = python_blocks((ROOT / "docs/python.md").read_text())
    assert len(blocks) >= 10
    namespace = {"__name__": "__docs__"}
    for k, block in enumerate(blocks):
        try:
            exec(compile(block, f"docs/python.md block {k + 1}", "exec"), namespace)
        except Exception as exc:
            pytest.fail(f"block {k + 1} raised {exc!r}:\n{block}")


def test_the_notebook_runs(monkeypatch):
    # The kernel runs in the notebook's folder and must find this ortax.
    monkeypatch.setenv("PYTHONPATH", str(pathlib.Path(ortax.__file__).parents[1]))
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    pytest.importorskip("ipykernel")
    nb = nbformat.read(ROOT / "examples/lines.ipynb", as_version=4)
    assert "__file__" not in "".join(c.source for c in nb.cells)
    client = nbclient.NotebookClient(nb, timeout=300, kernel_name="python3",
                                     resources={"metadata": {"path": str(ROOT / "examples")}})
    client.execute()
    outputs = [o for c in nb.cells if c.cell_type == "code" for o in c.get("outputs", [])]
    assert not [o for o in outputs if o.output_type == "error"]
    assert any("deg" in o.get("text", "") for o in outputs)


def stub_functions():
    tree = ast.parse((pathlib.Path(ortax.__file__).with_suffix(".pyi")).read_text())
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


def test_the_stub_has_every_function_with_its_parameters():
    stubs = stub_functions()
    functions = {n for n in ortax.__all__ if inspect.isfunction(getattr(ortax, n))}
    assert functions - {"draw_lines", "plot_lines"} == set(stubs)
    for name, node in stubs.items():
        a = node.args
        stub = ([(p.arg, "POSITIONAL_OR_KEYWORD") for p in a.args]
                + ([(a.vararg.arg, "VAR_POSITIONAL")] if a.vararg else [])
                + [(p.arg, "KEYWORD_ONLY") for p in a.kwonlyargs]
                + ([(a.kwarg.arg, "VAR_KEYWORD")] if a.kwarg else []))
        runtime = [(p.name, p.kind.name)
                   for p in inspect.signature(getattr(ortax, name)).parameters.values()]
        assert stub == runtime, name


def test_stubtest():
    pytest.importorskip("mypy")
    env = dict(os.environ)
    env["PYTHONPATH"] = str(pathlib.Path(ortax.__file__).parents[1])
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "ortax"], capture_output=True,
                          text=True, env=env, timeout=300,
                          cwd=pathlib.Path(ortax.__file__).parents[1])
    assert done.returncode == 0, done.stdout + done.stderr


def test_keywords_and_defaults_are_the_rows():
    # The settings' keywords are the rows' Python names, their defaults the rows' (read from the
    # engine's structs), not copies written in Python.
    from ortax import _ortax
    rows = _ortax.defaults()
    transform = inspect.signature(ortax.transform).parameters
    finder = inspect.signature(ortax.find_lines).parameters
    own = {"image", "origin", "axis", "threads", "raw", "levels"}
    assert [n for n in transform if n not in own] == list(rows["transform"])
    # (The finder's keywords keep their old order, for positional callers.)
    assert sorted(n for n in finder if n not in own) == sorted([*rows["transform"],
                                                                *rows["finder"]])
    for name, default in [*rows["transform"].items(), *rows["finder"].items()]:
        assert finder[name].default == default, name
    assert transform["threads"].default == finder["threads"].default == rows["threads"]
    source = inspect.getsource(ortax)
    assert "= 20," not in source and "= 2.5," not in source

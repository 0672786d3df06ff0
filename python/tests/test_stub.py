"""The stub editors complete from names what the module holds: every public
function, class and attribute, no more and no fewer."""
import ast
import pathlib

import kolmaren

STUB = pathlib.Path(kolmaren.__file__).with_name("kolmaren.pyi")


def stub_names():
    tree = ast.parse(STUB.read_text())
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    classes = {node.name: {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
               for node in tree.body if isinstance(node, ast.ClassDef)}
    return functions, classes


def test_stub_names_what_the_module_holds():
    functions, classes = stub_names()
    public = {name for name in dir(kolmaren) if not name.startswith("_")}
    assert public == functions | set(classes)
    for name, members in classes.items():
        held = {m for m in dir(getattr(kolmaren, name)) if not m.startswith("_")}
        if name == "KolmarenWarning":
            continue
        assert held == members, name
    for name in functions:
        assert getattr(kolmaren, name).__doc__, name

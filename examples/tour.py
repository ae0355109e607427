"""A short tour of yelmo_core._native: its submodules and what each one holds.

Run with: tools/dev run examples/tour.py
"""

import types

from yelmo_core import _native


def kind_of(value):
    if isinstance(value, type):
        return "exception" if issubclass(value, BaseException) else "class"
    if isinstance(value, types.BuiltinFunctionType):
        return "function"
    return type(value).__name__


def describe(value):
    if isinstance(value, (frozenset, types.MappingProxyType)):
        return f"{len(value)} entries"
    signature = getattr(value, "__text_signature__", None)
    return signature or ""


def main():
    print(f"yelmo_core._native: {len(_native.__all__)} submodules")
    for name in _native.__all__:
        submodule = getattr(_native, name)
        print(f"\n{name}")
        for item in submodule.__all__:
            value = getattr(submodule, item)
            print(f"  {kind_of(value):<10} {item}{describe(value)}")

    tp = _native.template_parser
    print("\nvoid elements:", ", ".join(sorted(tp.HTML_VOID_ELEMENTS)))
    print("structural tags:", ", ".join(tp.STRUCTURAL_TAG_ATTRIBUTE_NAMES))


if __name__ == "__main__":
    main()

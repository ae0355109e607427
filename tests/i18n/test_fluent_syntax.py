"""The catalog's Fluent parser against the published Fluent fixtures and a reference parser.

`fluent_dump` (built beside the module) prints our tree in the fixtures' JSON shape. Every fixture
pair is compared in full: entries, Junk contents, comments. The fixtures carry no annotations, so
there we only check that each Junk carries exactly one error. The reference parser from npm, run
with spans, is the oracle for spans and error codes and positions, over the fixtures and over
generated sources.
"""

import json
import os
import pathlib
import random
import re
import subprocess

import pytest

ORACLE_PACKAGE = "@fluent/syntax@0.19.0"


def dump_path():
    path = pathlib.Path(os.environ.get("YELMO_BUILD_DIR", "build")) / "fluent_dump"
    if not path.exists():
        pytest.skip("fluent_dump is not built")
    return path


def dump(source, spans=False):
    args = [str(dump_path()), "-"] + (["--spans"] if spans else [])
    done = subprocess.run(args, input=source.encode(), capture_output=True, check=True, timeout=60)
    return json.loads(done.stdout)


def fixture_dir():
    base = pathlib.Path(os.environ.get("YELMO_FIXTURES", pathlib.Path(__file__).parents[2] / ".." / "shared" / "fixtures"))
    return base / "fluent-syntax"


FIXTURE_NAMES = sorted(p.stem for p in fixture_dir().glob("*.ftl")) if fixture_dir().is_dir() else ["(none)"]


def fixture_source(directory, name):
    source = (directory / f"{name}.ftl").read_bytes().decode()
    # crlf.ftl is written with CR LF line ends (its expected Junk holds them); a checkout that
    # normalised line ends lost them, so they are restored here.
    if name == "crlf" and "\r" not in source:
        source = source.replace("\n", "\r\n")
    return source


def without_annotations(node):
    if isinstance(node, list):
        return [without_annotations(item) for item in node]
    if isinstance(node, dict):
        return {key: [] if key == "annotations" else without_annotations(value) for key, value in node.items()}
    return node


@pytest.mark.parametrize("name", FIXTURE_NAMES)
def test_reference_fixture(fixtures_dir, name):
    directory = fixtures_dir / "fluent-syntax"
    if not (directory / f"{name}.ftl").exists():
        pytest.skip("no Fluent fixtures")
    ours = dump(fixture_source(directory, name))
    expected = json.loads((directory / f"{name}.json").read_text())
    for entry in ours["body"]:
        if entry["type"] == "Junk":
            assert len(entry["annotations"]) == 1, entry
    assert without_annotations(ours) == without_annotations(expected)


# ---- the reference parser as an oracle ----

ORACLE_SCRIPT = """
import {FluentParser} from %s;
let data = '';
process.stdin.on('data', chunk => data += chunk);
process.stdin.on('end', () => {
  const parser = new FluentParser({withSpans: true});
  const trees = JSON.parse(data).map(source => parser.parse(source));
  process.stdout.write(JSON.stringify(trees));
});
"""


@pytest.fixture(scope="session")
def oracle(tmp_path_factory, npm_entry):
    """Parses a list of sources with the reference parser; skips when it cannot be installed."""
    node, entry = npm_entry(ORACLE_PACKAGE, "esm/index.js")
    script = tmp_path_factory.mktemp("oracle") / "parse.mjs"
    script.write_text(ORACLE_SCRIPT % json.dumps(entry.as_uri()))

    def parse(sources):
        done = subprocess.run([node, str(script)], input=json.dumps(sources), capture_output=True, text=True, timeout=120, check=True)
        return json.loads(done.stdout)

    return parse


def utf16_offsets(source):
    """Byte offset -> UTF-16 index, the reference parser's positions."""
    table, byte, unit = {}, 0, 0
    for char in source:
        table[byte] = unit
        byte += len(char.encode())
        unit += 2 if ord(char) > 0xFFFF else 1
    table[byte] = unit
    return table


def comparable(node, offsets=None):
    """The tree without what differs by design: text element spans (ours are exact source
    slices, the reference's include removed indents) and annotation details (compared apart)."""
    if isinstance(node, list):
        return [comparable(item, offsets) for item in node]
    if isinstance(node, dict):
        if node.get("type") == "TextElement":
            return {"type": "TextElement", "value": node["value"]}
        if node.get("type") == "Annotation":
            return {"type": "Annotation"}
        result = {}
        for key, value in node.items():
            if key == "span" and offsets is not None:
                value = {"type": "Span", "start": offsets[value["start"]], "end": offsets[value["end"]]}
            result[key] = comparable(value, offsets)
        return result
    return node


# Where our error kinds are the reference parser's under another code: an entry that starts with
# no letter, "-" or "#" fails on its identifier; a non-identifier before ":" in arguments ends
# the argument list; a missing variant key is a missing identifier.
# A positional argument after a named one is refused as such even when a ":" follows it.
EQUIVALENT_CODES = {("E0004", "E0002"), ("E0003", "E0009"), ("E0004", "E0013"), ("E0021", "E0009")}


def annotation_mismatches(ours, theirs, offsets):
    problems = []
    our_junk = [entry for entry in ours["body"] if entry["type"] == "Junk"]
    their_junk = [entry for entry in theirs["body"] if entry["type"] == "Junk"]
    for mine, other in zip(our_junk, their_junk):
        a, b = mine["annotations"][0], other["annotations"][0]
        if a["code"] != b["code"] and (a["code"], b["code"]) not in EQUIVALENT_CODES:
            problems.append((a, b))
        elif a["code"] not in ("E0021", "E0022"):  # ours point at the argument, theirs after it
            # The reference reports a position; our range holds it (the character there, or the
            # construct at fault).
            # The reference clamps a position past the Junk to the Junk's end; ours stays where
            # the error was found (a broken placeable whose later lines begin new entries).
            start, end, position = offsets[a["span"]["start"]], offsets[a["span"]["end"]], b["span"]["start"]
            clamped = position == other["span"]["end"] and start >= position
            if not (start <= position <= end or clamped):
                problems.append((a, b))
    return problems


def check_against_oracle(sources, trees):
    failures = []
    for source, theirs in zip(sources, trees):
        offsets = utf16_offsets(source)
        ours = dump(source, spans=True)
        if comparable(ours, offsets) != comparable(theirs) or annotation_mismatches(ours, theirs, offsets):
            failures.append(source)
    return failures


# Fixtures where the reference fixtures themselves differ from the npm parser: a broken
# attribute line ends its message before it (the npm parser drops the whole message).
ORACLE_DIFFERENT = {"leading_dots", "special_chars"}


def test_oracle_on_fixtures(fixtures_dir, oracle):
    directory = fixtures_dir / "fluent-syntax"
    names = [name for name in FIXTURE_NAMES if name not in ORACLE_DIFFERENT and (directory / f"{name}.ftl").exists()]
    # CR-only files: the fixtures keep a lone CR as text, the npm parser trims it at the end.
    names = [name for name in names if not name.startswith("cr_")]
    sources = [fixture_source(directory, name) for name in names]
    assert check_against_oracle(sources, oracle(sources)) == []


# ---- generated sources ----

IDS = ["a", "key", "b-c", "x_1", "Zed9"]
TEXTS = ["Hello", "two words", "a.b", "é ü", "😂", "tab\there", "x*y", "[not]", "  lead", "trail  "]
STRINGS = ['"plain"', '"q\\"uote"', '"back\\\\"', '"\\u00e9"', '"\\U01F602"', '"{brace}"', '"bad\\x"', '"bad\\u12"', '"open']
NUMBERS = ["1", "-2", "3.14", "007", "1.", "-", "-x"]


def gen_inline(rng, depth=0):
    choice = rng.randrange(11 if depth < 3 else 8)
    if choice == 0:
        return rng.choice(STRINGS)
    if choice == 1:
        return rng.choice(NUMBERS)
    if choice == 2:
        return "$" + rng.choice(IDS + ["", "1"])
    if choice == 3:
        return rng.choice(IDS) + rng.choice(["", ".attr", "."])
    if choice == 4:
        return "-" + rng.choice(IDS) + rng.choice(["", ".attr"])
    if choice == 5:
        return rng.choice(["", ")", "}", "*", "Fun()"])
    if choice == 6:
        return rng.choice(["msg()", "$v()", "-t.a()"])
    if choice == 7:
        return rng.choice(["{}", "{ 1 }}"])
    if choice in (8, 9):
        callee = rng.choice(["NUMBER", "FN", "-term"])
        args = [gen_argument(rng, depth + 1) for _ in range(rng.randrange(4))]
        sep = rng.choice([", ", ",", " ,\n  "])
        return callee + rng.choice(["", " "]) + "(" + sep.join(args) + rng.choice([")", "", ",)"])
    return "{ " + gen_expression(rng, depth + 1) + " }"


def gen_argument(rng, depth):
    if rng.random() < 0.4:
        return rng.choice(IDS + ["1", "x.y"]) + rng.choice([": ", " : ", ":"]) + rng.choice(STRINGS[:4] + NUMBERS[:4] + ["$v", "x"])
    return gen_inline(rng, depth)


def gen_variants(rng, depth):
    count = rng.randrange(0, 4)
    default = rng.randrange(-1, count) if count else -1
    lines = []
    for i in range(count):
        star = "*" if i == default or rng.random() < 0.05 else ""
        key = rng.choice(IDS + ["one", "0", "1.5", "-1", " other ", "", "1x"])
        lines.append(rng.choice(["   ", "    ", "", "\t"]) + star + "[" + key + "]" + rng.choice([" ", "", "\n        "]) + gen_pattern(rng, depth, inline=True))
    return "\n".join(lines)


def gen_expression(rng, depth):
    selector = gen_inline(rng, depth)
    if depth < 3 and rng.random() < 0.3:
        return selector + rng.choice([" ->", "->", " -> x"]) + "\n" + gen_variants(rng, depth + 1) + rng.choice(["\n", "\n   ", ""])
    return selector


def gen_pattern(rng, depth=0, inline=False):
    parts = []
    for _ in range(rng.randrange(1, 4)):
        roll = rng.random()
        if roll < 0.45:
            parts.append(rng.choice(TEXTS))
        elif roll < 0.8:
            parts.append("{" + rng.choice(["", " ", "\n "]) + gen_expression(rng, depth) + rng.choice(["", " ", "\n"]) + "}")
        elif roll < 0.85:
            parts.append("}")
        elif not inline:
            parts.append(rng.choice(["\n    ", "\n  ", "\n\n    ", "\n        ", "\n    \n   ", "\n{", "\n    [x]", "\n    *"]))
    return "".join(parts)


def gen_entry(rng):
    roll = rng.random()
    if roll < 0.12:
        return rng.choice(["#", "##", "###", "####", "#x"]) + rng.choice(["", " a comment", " @param {str} $x - X"])
    if roll < 0.16:
        return rng.choice(["junk line", "  indented", "=", "ą = x", "}", "[x]"])
    head = rng.choice(["", "-"]) + rng.choice(IDS + ["9", "a b"]) + rng.choice([" = ", "=", " =", " =\n    ", " =\n"])
    value = gen_pattern(rng) if rng.random() < 0.9 else ""
    attributes = "".join("\n    ." + rng.choice(["attr", "title"]) + " = " + rng.choice(TEXTS[:4] + ["{ $v }", "{ -t }"]) for _ in range(rng.randrange(0, 2)))
    return head + value + attributes


def generated_sources(count, seed):
    rng = random.Random(seed)
    sources = []
    for _ in range(count):
        entries = [gen_entry(rng) for _ in range(rng.randrange(1, 5))]
        separators = [rng.choice(["\n", "\n\n", "\n  \n"]) for _ in entries]
        source = "".join(entry + sep for entry, sep in zip(entries, separators))
        if rng.random() < 0.2:
            source = source.replace("\n", "\r\n")
        if rng.random() < 0.1:
            source = source.rstrip("\n")
        sources.append(source)
    return sources


def known_difference(source):
    """Sources where the reference fixtures and the npm parser disagree, and we follow the
    fixtures: a lone "#" line at the very end is a comment (the npm parser makes it Junk), and a
    lone CR is text to both, but the npm parser trims it at a pattern's end. (The generator
    writes attributes whole, so the other such case, a broken attribute line, does not arise.)"""
    return re.search(r"(^|\n)#+$", source) is not None or "\r" in source.replace("\r\n", "")


def test_oracle_on_generated_sources(oracle):
    sources = [source for source in generated_sources(800, seed=20261221) if not known_difference(source)]
    failures = check_against_oracle(sources, oracle(sources))
    assert failures == [], f"{len(failures)} of {len(sources)} differ; first: {failures[0]!r}"

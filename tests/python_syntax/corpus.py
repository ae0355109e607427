"""The differential corpus of the Python expression parser.

Walks the standard library of the running interpreter with its own ``ast`` module, takes the source
text of every expression that stands in a statement (expression statements, assigned and returned
values, conditions, ...) and of every call argument, keeps the texts that parse on their own in
eval mode, and writes each with a neutral dump of the interpreter's tree (kinds, fields, byte
ranges). ``python_syntax_corpus_check`` parses the same texts with our parser and compares dumps.
"""

import ast
import hashlib
import os
import pathlib
import struct
import sys
import sysconfig
import warnings

_SKIPPED_FIELDS = {("Interpolation", "str")}


def _quoted(tag, data):
    out = [tag, "'"]
    for byte in data:
        if 0x20 <= byte < 0x7F and byte not in (0x5C, 0x27):
            out.append(chr(byte))
        else:
            out.append("\\x%02x" % byte)
    out.append("'")
    return "".join(out)


def _float_bits(value):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", value))[0]


class _Dumper:
    def __init__(self, source, with_positions=True):
        self.with_positions = with_positions
        self.line_starts = [0]
        for index, byte in enumerate(source):
            if byte == 0x0A:
                self.line_starts.append(index + 1)

    def offset(self, line, column):
        return self.line_starts[line - 1] + column

    def range(self, node):
        start = self.offset(node.lineno, node.col_offset)
        end = self.offset(node.end_lineno, node.end_col_offset)
        return "@%d:%d" % (start, end)

    def constant(self, value):
        if value is None:
            return "None"
        if value is Ellipsis:
            return "Ellipsis"
        if isinstance(value, bool):
            return "True" if value else "False"
        if isinstance(value, int):
            return "I%d" % value
        if isinstance(value, float):
            return "F" + _float_bits(value)
        if isinstance(value, complex):
            return "J" + _float_bits(value.imag)
        if isinstance(value, str):
            return _quoted("S", value.encode("utf-8", "surrogatepass"))
        if isinstance(value, bytes):
            return _quoted("B", value)
        raise TypeError(type(value))

    def value(self, value, positions=True):
        if value is None:
            return "_"
        if isinstance(value, list):
            return "[" + ",".join(self.value(item, positions) for item in value) + "]"
        if isinstance(value, ast.AST):
            return self.node(value, positions)
        if isinstance(value, int):
            return str(value)
        return str(value)

    def node(self, node, positions=True):
        name = type(node).__name__
        if isinstance(node, (ast.Load, ast.Store, ast.Del)) or isinstance(
            node, (ast.operator, ast.unaryop, ast.cmpop, ast.boolop)
        ):
            return name
        has_range = self.with_positions and positions and hasattr(node, "lineno") and not isinstance(node, (ast.arguments, ast.comprehension))
        head = name + (self.range(node) if has_range else "")
        if isinstance(node, ast.Constant):
            kind = node.kind if node.kind else "_"
            return head + "(" + self.constant(node.value) + "," + kind + ")"
        if isinstance(node, (ast.JoinedStr, ast.TemplateStr)):
            parts = []
            for item in node.values:
                if isinstance(item, ast.Constant):
                    parts.append("Constant(" + self.constant(item.value) + ",_)")
                else:
                    parts.append(self.node(item))
            return head + "([" + ",".join(parts) + "])"
        fields = []
        for field in node._fields:
            if (name, field) in _SKIPPED_FIELDS:
                continue
            child = getattr(node, field, None)
            if field == "format_spec" and child is not None:
                fields.append(self.node(child, positions=False))
                continue
            if field == "ctx":
                fields.append(type(child).__name__)
                continue
            fields.append(self.value(child))
        return head + "(" + ",".join(fields) + ")"


def dump(source_bytes, tree, with_positions=True):
    """The neutral dump of an eval-mode tree parsed from ``source_bytes``; without positions it is
    the comparable form of our parser."""
    return _Dumper(source_bytes, with_positions).node(tree.body)


def _segments(data, tree):
    line_starts = [0]
    for index, byte in enumerate(data):
        if byte == 0x0A:
            line_starts.append(index + 1)

    def cut(node):
        start = line_starts[node.lineno - 1] + node.col_offset
        end = line_starts[node.end_lineno - 1] + node.end_col_offset
        return data[start:end]

    for node in ast.walk(tree):
        if isinstance(node, ast.stmt):
            for field in node._fields:
                value = getattr(node, field, None)
                values = value if isinstance(value, list) else [value]
                for item in values:
                    if isinstance(item, ast.expr):
                        yield cut(item)
        elif isinstance(node, ast.Call):
            for item in node.args:
                yield cut(item)
            for keyword in node.keywords:
                yield cut(keyword.value)


def stdlib_files():
    root = pathlib.Path(sysconfig.get_paths()["stdlib"])
    return sorted(root.rglob("*.py"))


def collect():
    """The (source, dump) pairs of the corpus, deduplicated, in a stable order."""
    seen = set()
    entries = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for path in stdlib_files():
            try:
                data = path.read_bytes()
            except OSError:
                continue
            if b"\r" in data or b"\x0c" in data:
                continue
            try:
                tree = ast.parse(data, str(path))
            except (SyntaxError, ValueError):
                continue
            for segment in _segments(data, tree):
                if segment in seen or not segment:
                    continue
                seen.add(segment)
                try:
                    text = segment.decode("utf-8")
                    parsed = ast.parse(text, mode="eval")
                except (SyntaxError, ValueError, UnicodeDecodeError, MemoryError, RecursionError):
                    continue
                entries.append((segment, dump(segment, parsed)))
    return entries


def write_entries(path, entries):
    with open(path, "wb") as out:
        for source, expected in entries:
            out.write(b"%d\n" % len(source))
            out.write(source)
            out.write(b"\n")
            out.write(expected.encode("utf-8"))
            out.write(b"\n")


def _cached(directory, stem, make):
    """A file of entries under ``directory``, written by ``make()`` when this generator and this
    interpreter have not written it yet."""
    key = hashlib.sha256(pathlib.Path(__file__).read_bytes() + sys.version.encode()).hexdigest()[:16]
    path = pathlib.Path(directory) / ("%s-%s.txt" % (stem, key))
    if not path.exists():
        for stale in pathlib.Path(directory).glob(stem + "-*.txt"):
            stale.unlink(missing_ok=True)  # written by an older generator or interpreter
        tmp = path.with_suffix(".tmp%d" % os.getpid())
        write_entries(tmp, make())
        os.replace(tmp, path)
    return path


def corpus_path(directory):
    """The cached corpus file for this interpreter and this generator, written when missing."""
    sys.set_int_max_str_digits(0)
    return _cached(directory, "python-syntax-corpus", collect)


def read_entries(path):
    """The (source, dump) pairs of a corpus file."""
    data = pathlib.Path(path).read_bytes()
    entries = []
    p = 0
    while p < len(data):
        newline = data.index(b"\n", p)
        length = int(data[p:newline])
        p = newline + 1
        source = data[p : p + length]
        p += length + 1
        newline = data.index(b"\n", p)
        entries.append((source, data[p:newline].decode("utf-8")))
        p = newline + 1
    return entries


def read_sources(path):
    """The source texts of a corpus file."""
    return [source for source, _ in read_entries(path)]


_MUTATION_CHARACTERS = "()[]{}:;,.=*!~+-/%@<>|&^'\"\\#\n xy1_fbrtj"


def mutations(entries, count, seed):
    """``count`` texts made by small edits of corpus sources, each with the interpreter's verdict:
    the neutral dump when it accepts the text in eval mode, "REFUSED" when it does not."""
    import random

    rng = random.Random(seed)
    out = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        while len(out) < count:
            source = rng.choice(entries)[0].decode("utf-8")
            if len(source) > 400:
                continue
            for _ in range(rng.randint(1, 2)):
                at = rng.randrange(len(source) + 1)
                action = rng.randrange(3)
                if action == 0 and source:
                    source = source[:at] + source[at + 1 :]
                elif action == 1:
                    source = source[:at] + rng.choice(_MUTATION_CHARACTERS) + source[at:]
                else:
                    end = min(len(source), at + rng.randint(1, 6))
                    source = source[:at] + source[at:end] + source[at:]
            # Leading indentation is accepted on purpose by our parser and refused by eval mode.
            source = source.lstrip(" \t\f")
            if "\r" in source or "\x0c" in source:
                continue
            data = source.encode("utf-8", "surrogatepass")
            try:
                tree = ast.parse(source, mode="eval")
                verdict = dump(data, tree)
            except (SyntaxError, ValueError):
                verdict = "REFUSED"
            except (MemoryError, RecursionError):
                continue
            out.append((data, verdict))
    return out


# Generated shapes the edits of corpus texts rarely reach: assignment expressions as subscripts,
# slice bounds, call arguments and display items (bare, parenthesized, inside other primaries), and
# replacement fields whose format specifiers nest fields 0 to 4 deep.
_WALRUS_FORMS = ["v := {e}", "(v := {e})", "((v := {e}))", "(v := {e}).b", "-(v := {e})", "(v := {e})(1)",
                 "(v := {e})[0]", "(v) := {e}", "(v := {e})"]
_WALRUS_PLACES = [
    "x[{w}]", "x[{w}:{u}]", "x[{u}:{w}]", "x[::{w}]", "x[{w}::]", "x[{w}:{u}:{w}]", "x[{w}, {u}]", "x[{u}, {w}:{u}]",
    "x[{w},]", "x[*{w}]", "x[{w}:=b]", "x[{w} for q in y]", "x[lambda: {w}:{u}]", "x[{w} if {u} else {u}:]",
    "x[{u}][{w}:]", "f({w})", "f({u}, {w})", "f(k={w})", "f(*{w})", "f(**{w})", "f({w} for q in y)",
    "f({u}, {w} for q in y)", "f({w}, k=1)", "f(k=1, {w})", "f(**k, {w})", "f({w}={u})", "f({w})[{w}:]",
    "{{{w}: 1}}", "{{1: {w}}}", "{{{w}}}", "{{{w}, **b}}", "[{w}]", "[{w} for q in y]", "({w})",
]
_FIELD_EXPRESSIONS = ["x", "x.y", "x[0]", "(v := a)", "a + 1", "f(x)", "{a}", "'s'"]


def _shaped_walrus(rng, depth):
    def operand(level):
        return rng.choice("abyz") if level > 2 or rng.random() < 0.5 else _shaped_walrus(rng, level)

    form = rng.choice(_WALRUS_FORMS).format(e=operand(depth + 1))
    return rng.choice(_WALRUS_PLACES).format(w=form, u=operand(depth + 1))


def _shaped_field(rng, depth, outermost=True):
    # A self-documenting field only outermost: inside a format specifier the interpreter's own text
    # for it is garbled or its compiler fails ("field 'value' is required for Constant").
    text = "{" + rng.choice(_FIELD_EXPRESSIONS) + rng.choice(["", "", "!r", "!s"] + (["=", "=!r"] if outermost else []))
    if depth > 0:
        parts = [rng.choice(["", "", "<", ">5", "0", "a b", "{{"]) + _shaped_field(rng, depth - 1, False)]
        if rng.random() < 0.4:
            parts.append(rng.choice(["", "x", "{{", "}}"]) + _shaped_field(rng, depth - 1, False))
        text += ":" + "".join(parts)
    elif rng.random() < 0.3:
        text += ":" + rng.choice([">10", "", "x", "0.2f", "{{"])
    return text + "}"


def _shaped_string(rng):
    quote = rng.choice(['"', "'", '"""', "'''"])
    body = rng.choice(["", "s ", "{{l}} "]) + _shaped_field(rng, rng.randint(0, 4)) + rng.choice(["", " e", "{z}", "}}"])
    return rng.choice(["f", "t", "rf", "F", "tr"]) + quote + body + quote


def shaped(count, seed):
    """``count`` generated texts of the shapes above with the interpreter's verdicts (as mutations)."""
    import random

    rng = random.Random(seed)
    out = []
    seen = set()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        while len(out) < count:
            source = _shaped_walrus(rng, 0) if len(out) % 2 == 0 else _shaped_string(rng)
            if source in seen:
                continue
            seen.add(source)
            data = source.encode("utf-8")
            try:
                verdict = dump(data, ast.parse(source, mode="eval"))
            except SyntaxError:
                verdict = "REFUSED"
            except ValueError:
                continue
            out.append((data, verdict))
    return out


def token_dump(text):
    """The interpreter's token stream of ``text`` as "KIND@start:end" items with byte offsets,
    leaving out the literal pieces of f-strings and t-strings (their split is the tokenizer's own
    business) and the implicit end-of-text tokens."""
    import io
    import tokenize

    data = text.encode("utf-8")
    lines = text.split("\n")
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line.encode("utf-8")) + 1)

    def offset(row, col):
        if row > len(lines):
            return len(data)
        line = lines[row - 1]
        # A line break token ends one past the line's last character.
        return starts[row - 1] + len(line[:col].encode("utf-8")) + max(0, col - len(line))

    items = []
    for token in tokenize.generate_tokens(io.StringIO(text).readline):
        name = tokenize.tok_name[token.exact_type]
        if name in ("FSTRING_MIDDLE", "TSTRING_MIDDLE", "ENDMARKER"):
            continue
        start = offset(*token.start)
        if name in ("NEWLINE", "NL", "DEDENT") and start >= len(data):
            continue
        items.append("%s@%d:%d" % (name, start, offset(*token.end)))
    return " ".join(items)


def token_streams(entries, step=5):
    """Every ``step``-th corpus text with the interpreter's token stream (see token_dump)."""
    out = []
    for source, _ in entries[::step]:
        try:
            out.append((source, token_dump(source.decode("utf-8"))))
        except (SyntaxError, ValueError):
            continue
    return out


def token_path(directory, entries):
    """The cached file of token streams, written when missing."""
    return _cached(directory, "python-syntax-tokens", lambda: token_streams(entries))


def surroundings(entries, step=7):
    """Every ``step``-th corpus text with CR LF line breaks, a leading comment line, a blank line
    and a trailing comment, with the interpreter's position-free dump (its positions no longer
    count bytes of the text once line breaks are translated)."""
    out = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for source, _ in entries[::step]:
            text = b"# lead\r\n\r\n" + source.replace(b"\n", b"\r\n") + b"  # tail\r\n"
            try:
                verdict = dump(text, ast.parse(text.decode("utf-8"), mode="eval"), with_positions=False)
            except (SyntaxError, ValueError):
                verdict = "REFUSED"
            out.append((text, verdict))
    return out


def surroundings_path(directory, entries):
    """The cached file of surrounded texts, written when missing."""
    return _cached(directory, "python-syntax-surroundings", lambda: surroundings(entries))


def mutation_path(directory, entries, count=60000, seed=4):
    """The cached file of edited texts and generated shapes with the interpreter's verdicts, written
    when missing."""
    return _cached(directory, "python-syntax-mutations",
                   lambda: mutations(entries, count, seed) + shaped(count // 10, seed))

"""The player's command rows as the generator sees them: every command with
its library, its argument forms and its option keys, and every constant.

The rows come from the player itself (`vc_reference --rows`), so a command
added to a library's table is drawn by the generator without anyone
listing it. An argument's kind is read from its name in the row's
reference line ("id, width, height[, colour = 0[, options]]"); where a name
says nothing, the argument is a number (the argument readers take a number
for a string too, while a string where a number is read ends the program).
"""
import re
import subprocess
from dataclasses import dataclass, field


@dataclass
class Arg:
    name: str            # as the row writes it, default and brackets removed
    kind: str            # see KINDS
    optional: bool = False
    hint: str = ""       # the "(...)" text and default of the row, for values
    choices: list = field(default_factory=list)  # kinds of an "A or B" argument
    count: int = 1       # most values a repeated argument takes
    group: tuple = ()    # the brackets an optional argument stands in, outermost first
    keys: list = field(default_factory=list)     # the fields a table argument names


# id: an object id from the pool; number, string, table (an options
# table), function, handlers (a table of event functions), const (the
# constant the row names), values (any number of numbers and strings),
# pairs (pairs of an id and an options table), either (a number or a
# string).
KINDS = ("id", "number", "string", "table", "function", "handlers", "const", "values", "pairs", "either")


@dataclass
class Command:
    library: str
    name: str
    arguments: str
    results: str
    errors: str
    options: list        # option keys, phrases resolved
    forms: list          # lists of Arg, one list per form of the row
    kind: str = ""       # the kind of object its ids name ("brush"), or ""
    looks_up: bool = False  # it finds its object by id (a "Could not find" error): takes automatic ids

    @property
    def automatic_id(self):
        return "automatic id" in self.results


@dataclass
class Table:
    commands: list
    constants: dict      # library -> {NAME: value}

    def command(self, name):
        for c in self.commands:
            if c.name == name:
                return c
        return None


def load(reference_tool):
    """Runs vc_reference --rows and reads its lines."""
    text = subprocess.run([reference_tool, "--rows", "/dev/stdout"], check=True, capture_output=True,
                          text=True).stdout
    return parse_rows(text)


# Rows whose reference line does not say what a call needs, in the form
# the generator reads: SendUDPData's host and port may be left out only for
# an object in client mode.
ARGUMENTS = {"SendUDPData": "id, data, host, port"}


def parse_rows(text):
    raw, constants, phrases, error_names, error_messages = [], {}, {}, {}, {}
    for line in text.splitlines():
        cells = line.split("\t")
        if cells[0] == "command" and len(cells) == 7:
            raw.append(cells[1:])
        elif cells[0] == "constant" and len(cells) == 4:
            constants.setdefault(cells[1], {})[cells[2]] = constant_value(cells[3])
        elif cells[0] == "keys" and len(cells) == 3:
            phrases[cells[1]] = split_top(cells[2], ",")
        elif cells[0] == "error" and len(cells) == 4:
            error_names[cells[1]] = cells[2]
            error_messages[cells[2]] = cells[3]
    options_by_name = {r[1]: r[5] for r in raw}
    commands = []
    for library, name, arguments, results, errors, options in raw:
        arguments = ARGUMENTS.get(name, arguments)
        keys = option_keys(options, phrases, options_by_name)
        names = [error_names.get(code.strip(), "") for code in errors.split(",")]
        context = Context(library, {error_messages.get(n, "") for n in names if n}, keys, name)
        forms = mode_forms(name, continue_forms([parse_form(f, context) for f in split_forms(arguments)]), constants)
        kind, looks_up = object_kind(name, names, error_messages)
        commands.append(Command(library, name, arguments, results, errors, keys, forms, kind, looks_up))
    return Table(commands, constants)


def object_kind(command, errors, messages):
    """The kind of object a command's ids name, and whether the command
    looks it up by id: the one its "Could not find X %d" error names, else
    the longest such X made of whole words of the command's name
    ("CreateBrush": brush; "RemoveLayerFX" names no "move"); "" for none."""
    nouns = {}
    for name, message in messages.items():
        m = re.match(r"Could not find ([\w ]+?) %d", message)
        if name.startswith("ERR_FIND") and m:
            noun = re.sub(r" (?:handle|function|image|connection|queue)$", "", m.group(1)).replace(" ", "").lower()
            nouns[name] = {"memoryblock": "mem"}.get(noun, noun)
    for name in errors:
        if name in nouns:
            return nouns[name], True
    words = [w.lower() for w in re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|\d+", command)]
    runs = {"".join(words[i:j]) for i in range(len(words)) for j in range(i + 1, len(words) + 1)}
    found = [n for n in nouns.values() if n in runs]
    return (max(found, key=len) if found else ""), False


def constant_value(text):
    if text.startswith('"'):
        return text.strip('"')
    value = text.split(" ")[0]  # "65536 ($10000)"
    return float(value) if "." in value or "e" in value else int(value)


def split_top(text, separator):
    """Splits at separators outside parentheses; pieces stripped."""
    pieces, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c == "(":
            depth += 1
        elif c == ")":
            depth = max(0, depth - 1)
        elif c == separator and depth == 0:
            pieces.append(text[start:i])
            start = i + 1
    pieces.append(text[start:])
    return [p.strip() for p in pieces if p.strip()]


def option_keys(options, phrases, options_by_name, seen=()):
    """The keys an options cell names: plain keys, "the X keys" (command X's),
    "display options", "the gradient keys: a, b"."""
    if not options:
        return []
    if ":" in options:
        options = options.split(":", 1)[1]
    keys = []
    for piece in re.split(r",|\band\b", options):
        piece = piece.strip()
        if not piece:
            continue
        if piece in phrases or piece.removeprefix("the ") in phrases:
            keys += phrases.get(piece) or phrases[piece.removeprefix("the ")]
            continue
        other = re.fullmatch(r"(?:the )?(\w+) keys", piece)
        if other and other.group(1) in options_by_name and other.group(1) not in seen:
            keys += option_keys(options_by_name[other.group(1)], phrases, options_by_name,
                                seen + (other.group(1),))
            continue
        if re.fullmatch(r"[A-Za-z_]\w*", piece):
            keys.append(piece)
    return list(dict.fromkeys(keys))


def split_forms(arguments):
    """A row may give whole alternative forms: "x, y, text[, options] or x, y,
    text[, align]". An " or " between two lists is such a split; one inside
    an argument ("colour or options") is not."""
    parts = re.split(r" or (?=[^,()\[\]]*,)", arguments)
    forms, current = [], ""
    for part in parts:
        if current and "," in current and "," in part:
            forms.append(current)
            current = part
        else:
            current = current + " or " + part if current else part
    forms.append(current)
    return forms


@dataclass
class Context:
    """What an argument's kind may also depend on: a "path" is an id in the
    vector library and a name elsewhere; a "file" is an id where the
    command fails with "Could not find file handle"."""
    library: str = ""
    errors: set = field(default_factory=set)   # the messages of the row's error codes
    keys: list = field(default_factory=list)
    name: str = ""                             # the command's


def parse_form(text, context=None):
    """The arguments of one form. Brackets mark optional ones: each optional
    argument records the brackets it stands in (an argument is passed only
    with the whole of its bracket: "id[, x, y], name")."""
    context = context or Context()
    # "table with the fields a, b, c" is one table with those fields.
    text = re.sub(r"table with the fields ([\w, ]+?)(?=$|\[|\])", lambda m: "table (fields: %s)" % m.group(1),
                  text)
    names = []
    depth_paren, start, stack, opened, started = 0, 0, [], 0, None

    def close(end):
        piece = text[start:end].replace("[", "").replace("]", "").strip()
        if piece:
            names.append((piece, tuple(started if started is not None else stack)))

    for i, c in enumerate(text):
        if c == "(":
            depth_paren += 1
        elif c == ")":
            depth_paren = max(0, depth_paren - 1)
        elif depth_paren:
            continue
        elif c == "[":
            opened += 1
            stack.append(opened)
        elif c == "]":
            if stack:
                stack.pop()
        elif c == ",":
            close(i)
            start, started = i + 1, None
        elif started is None and not c.isspace():
            started = list(stack)
    close(len(text))
    args = [classify(piece, bool(group), context) for piece, group in names]
    for arg, (_, group) in zip(args, names):
        arg.group = group
    # "mode [, id]": a mode other than 0 names the object, so the id comes.
    for before, arg in zip(args, args[1:]):
        if before.name in ("mode", "type") and not before.optional and arg.kind == "id" and arg.optional:
            arg.optional, arg.group = False, ()
    # "source file, patch file, destination file (open files)": each names
    # an open file's id.
    if any("open files" in a.hint for a in args):
        for a in args:
            if re.search(r"\bfile$", a.name):
                a.kind, a.choices = "id", []
    return args


def mode_forms(command_name, forms, constants):
    """A row whose arguments depend on a mode ("mode, ... (#BOX: x1, y1, w1,
    h1; #LAYER: layer1, layer2; ...)") gets one form per mode."""
    out = []
    for form in forms:
        rest = [a for a in form if a.name == "..." and re.search(r"#\w+:", a.hint)]
        if not rest:
            out.append(form)
            continue
        head = form[:form.index(rest[0])]
        for mode, arguments in re.findall(r"#(\w+): ([^;#]+)", rest[0].hint):
            arguments = re.sub(r"\([^)]*\)|\.\.\.|\)$", "", arguments).strip(" ,")
            tail = parse_form(arguments)
            out.append([Arg("#" + mode, "const", False, mode)] + tail if head and head[0].name == "mode" else
                       head + tail)
        if not out:
            out.append(form)
    return out


def continue_forms(forms):
    """A form that starts with "..." ("..., options") repeats the required
    arguments of the form before it."""
    for i in range(1, len(forms)):
        if forms[i] and forms[i][0].name == "...":
            forms[i] = [a for a in forms[i - 1] if not a.optional] + forms[i][1:]
    return forms


NUMBER_WORDS = re.compile(r"^(?:x|y|width|height|size|level|mode|type|frame|count|n|pos|position|speed|"
                          r"colour|color|angle|radius|ms|rate|volume|delay|offset|length|frames)\b")
FUNCTION_WORDS = re.compile(r"\b(?:function|callback|func)\b")
TABLE_WORDS = re.compile(r"\b(?:table|options|vertices|colours|choices|metatable|data table|"
                         r"entry table)\b|^t$|^list of")
STRING_WORDS = re.compile(r"\b(?:file|files|filename|name|text|title|path|url|pattern|prompt|message|body|"
                          r"directory|host|expression|command line|search|replacement|replace|separator|"
                          r"trimchar|date string|password|string|sub|ins|sep|date|default|data|device|filter|"
                          r"arg|command|key|any)\b|^(?:s|key\$)$|"
                          r"^URL$")
# Words that name a string in the string library ("a, b" of CompareStr) and
# a string or a number elsewhere ("value" of SetEnv, of ToNumber).
STRING_LIBRARY_WORDS = re.compile(r"^(?:a|b|format)$")
EITHER_WORDS = re.compile(r"^(?:value|key)$")
ID_WORDS = re.compile(r"\bid\b|^(?:source|dest|destination|brush|layer|layer\d|sprite|sprite\d|anim|block|"
                      r"list|object|handle|second|id\d|button|video|sample|music|module|font|"
                      r"texture brush|bgpic|display|channel|port)$")


def classify(piece, optional, context):
    """An argument of a row from its text, e.g. "colour = 0", "id or Nil",
    "level (-1 to 255, or a percentage)", "#SIMPLEBUTTON", "values...",
    "up to 4 parameters"."""
    text = piece
    hint = ""
    paren = re.search(r"\((.*)\)", text)
    if paren:
        hint = paren.group(1)
        text = text[:paren.start()] + text[paren.end():]
    default = ""
    # "count >= 1" is a bound, not a default.
    bound = re.search(r"\s*[<>]=?\s*-?\d.*$", text)
    if bound:
        hint = (bound.group(0).strip() + " " + hint).strip()
        text = text[:bound.start()]
    if "=" in text:
        text, default = text.split("=", 1)
        default = default.strip()
        hint = (default + " " + hint).strip()
        optional = True
    name = " ".join(text.split())
    lower = name.lower()
    if hint.startswith("fields:"):
        return Arg(name, "table", optional, hint, keys=[k.strip() for k in hint[7:].split(",") if k.strip()])
    repeated = re.fullmatch(r"(\w[\w ]*?) \.\.\.", name)
    if repeated:
        # "layer, table ...": more of the same kind.
        return Arg(repeated.group(1), kind_of(repeated.group(1).lower(), context), optional, hint)
    if name.startswith("#"):
        return Arg(name, "const", optional, name[1:])
    up_to = re.match(r"up to (\d+) parameters", lower)
    if up_to:
        return Arg(name, "number", optional, hint, count=int(up_to.group(1)))
    if lower.startswith("then pairs of"):
        return Arg(name, "pairs", True, hint, count=2)
    if "..." in name or lower.startswith("values"):
        # A bare "..." continues the arguments before it (more of the same
        # kind of parameter): numbers.
        return Arg(name, "values", optional, hint, count=(0 if optional else 8) if name == "..." else 4)
    if " or " in lower:
        choices = [kind_of(part.strip(), context) for part in lower.split(" or ")]
        return Arg(name, choices[0], optional, hint, choices=choices)
    if "(string, table or function)" in piece:
        return Arg(name, "string", optional, hint, choices=["string", "table", "function"])
    if re.match(r"-?\d|#|true|false", default, re.I):
        return Arg(name, "number", optional, hint)
    return Arg(name, kind_of(lower, context), optional, hint)


def kind_of(lower, context):
    keys = context.keys
    if lower in ("nil", "#none"):
        return "nil"
    if lower == "path":
        return "id" if context.library == "vectorgraphics" else "string"
    if re.search(r"encoding", lower):
        return "number"
    if lower in ("file", "directory", "font", "display", "icon", "port") and any(
            re.match(r"Could not find %s\b.*%%d" % lower, m) for m in context.errors):
        return "id"
    if lower in ("file", "directory") or (context.library == "dos" and lower in ("source", "destination", "dest")):
        return "string"
    if lower == "handlers" or (lower in ("table", "options") and keys and all(is_event_key(k) for k in keys)):
        return "handlers"
    if FUNCTION_WORDS.search(lower):
        return "function"
    # "volume name", "font name": the last word says what it is; menu items
    # are named.
    if re.search(r"\b(?:name|filename|text|title|url)$", lower) or lower == "item id":
        return "string"
    if TABLE_WORDS.search(lower):
        return "table"
    if ID_WORDS.search(lower):
        return "id"
    if NUMBER_WORDS.search(lower):
        return "number"
    if (context.library == "string" or "Date" in context.name) and STRING_LIBRARY_WORDS.match(lower):
        return "string"
    if EITHER_WORDS.match(lower) and context.library == "system":
        return "either"
    if STRING_WORDS.search(lower):
        return "string"
    return "number"


def is_event_key(key):
    """Keys of a table of event functions (onmousedown, closewindow, ...)."""
    return key.startswith("on") or key.endswith("window") or key in ("callback", "function")

"""Which commands the generator draws, and in which families.

A command belongs to every family whose rule it matches (by library and
name), and to "other" when it matches none, so a new row always lands
somewhere. The commands left out are left out by a rule with its reason;
`left_out` gives the reason of a command, or None.
"""
import re

# name, libraries (None: any), name pattern (None: any)
FAMILY_RULES = [
    ("displays", {"display"}, None),
    ("bgpics", {"bgpic"}, None),
    ("brushes", {"brush"}, r"^(?!Select|BeginDoubleBuffer|EndDoubleBuffer|Flip$)"),
    ("drawing", {"draw"}, None),
    ("selection", None, r"^Select|^EndSelect$"),
    ("doublebuffer", None, r"DoubleBuffer|^Flip$"),
    ("clipregions", None, r"ClipRegion"),
    ("layers", {"layers"}, None),
    ("transitions", {"transitionfx"}, None),
    ("movers", {"moveobject"}, None),
    ("sprites", {"sprite"}, None),
    ("anims", {"anim"}, None),
    ("videos", {"video"}, None),
    ("textobjects", {"text"}, r"TextObject|^Print$|^NPrint$|^TextOut$|^Locate$|Tab|Margins"),
    ("fonts", {"text"}, r"Font|^Text(?:Width|Height|Extent)$|Glyph|Kerning|Encoding"),
    ("paths", {"vectorgraphics"}, None),
    ("samples", {"sound"}, r"Sample|Channel|^SetVolume$|^SetPitch$|^SetPanning$|Sound|Audio|MasterVolume"),
    ("musics", {"sound"}, r"Music|Song|Subsong|Pattern"),
    ("modules", {"sound"}, r"Module"),
    ("intervals", None, r"Interval"),
    ("timeouts", None, r"Timeout$"),
    ("eventhandlers", {"event"}, r"^(?!.*(?:Button|Interval|Timeout$))"),
    ("buttons", None, r"Button"),
    ("pointers", {"graphics"}, r"Pointer"),
    ("files", {"dos"}, r"^(?!.*VirtualFile)"),
    ("virtualfiles", None, r"VirtualFile|^GetAsset$|^AllocMemFromVirtualFile$"),
    ("memblocks", {"memblock"}, None),
    ("waits", None, r"^(?:Wait(?!Event$)|While)|^InKeyStr$"),
    ("programs", {"dos", "system"}, r"^(?:Execute|Run)$"),
    ("network", {"network"}, None),
    ("serial", {"serial"}, None),
    ("errors", {"system"}, r"^(?:RaiseOnError|ExitOnError|End|Error)$"),
]
OTHER = "other"
FAMILIES = [rule[0] for rule in FAMILY_RULES] + [OTHER]

# Commands the generator never calls: (library, name pattern, reason).
LEAVE_OUT = [
    ("network", r"^IsOnline$", "reaches a public web host, which a run may not have"),
    ("arexx", None, "talks to ARexx ports of other programs"),
    (None, r"Request$", "opens a modal requester that waits for a user"),
    (None, r"^OpenURL$", "starts the desktop's opener of addresses"),
    (None, r"^ShowNotification$", "reaches the desktop's notification service over D-Bus"),
    (None, r"^AllocMemFromPointer$", "reads memory at any address the script names"),
]


def left_out(command):
    for library, pattern, reason in LEAVE_OUT:
        if library and command.library != library:
            continue
        if pattern and not re.search(pattern, command.name):
            continue
        return reason
    return None


def families_of(command):
    found = []
    for name, libraries, pattern in FAMILY_RULES:
        if libraries is not None and command.library not in libraries:
            continue
        if pattern is not None and not re.search(pattern, command.name):
            continue
        found.append(name)
    return found or [OTHER]


def weighted_family(groups, rng):
    """A family drawn with the weight of its rows, so that focusing on each
    in turn keeps every row drawn about as often as any other."""
    names = sorted(groups)
    return rng.choices(names, weights=[len(groups[n]) for n in names])[0]


def group(commands):
    """{family: [commands]} of the commands not left out."""
    groups = {name: [] for name in FAMILIES}
    for c in commands:
        if left_out(c) is None:
            for f in families_of(c):
                groups[f].append(c)
    return {name: cs for name, cs in groups.items() if cs}


# Commands that make an object (drawn more often, and first).
MAKERS = re.compile(r"^(?:Create|Load|Open|Alloc|Define|Make|Copy|Begin|Start|Install|Insert|Add|Set(?:Interval|"
                    r"Timeout)$|GetBrushLink|ConvertToBrush|BrushToBGPic|BGPicToBrush|GrabDesktop|PathToBrush|"
                    r"RGBArrayToBrush|EnableLayers|Select)")


def is_maker(command):
    return bool(MAKERS.search(command.name))

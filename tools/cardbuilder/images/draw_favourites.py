"""Pictures of the favourites: the memo icons on the map and the name
button of the save-a-position page (sets-favourites.txt).

POSMEMO holds the 40 icons a position memo can carry on the map, each
20 x 20 on every screen and centred on its point (the map draws it with
its middle pixel on the place): 0 a star badge (the icon new memos get,
unlike the red pin with which the browse map marks a picked point),
1 home, 2 office, then simple shapes in distinct colours. Each keeps a
dark outline round a transparent background, so it reads on light and
dark map areas alike.

The name button (MENU 29) is the background of the name caption beside
the keyboard button: an entry field's light face inside a thin rim, as
wide as the button (350 on 800 x 480, 204 on the smaller screens) and as
high as the keyboard button beside it (84 or 49).

    python3 tools/cardbuilder/images/draw_frames.py   # all pictures
"""

import math

WHITE = (255, 255, 255)
OUTLINE = (24, 24, 28)

FIELD_TOP = (255, 255, 255)
FIELD_BOTTOM = (228, 232, 238)
FIELD_RIM = (120, 128, 140)

MEMO_SIZE = 20
MEMO_COUNT = 40

# Shapes and colours of memo icons 3 to 39, taken colour by colour.
SHAPES = ["star", "square", "diamond", "triangle", "disc", "cross"]
COLOURS = [(220, 40, 40), (245, 140, 20), (240, 210, 30), (40, 170, 60), (20, 180, 200), (30, 90, 220),
           (150, 60, 200)]


def star(outer, inner, drop):
    """The inside test of a five-pointed star centred in the icon, its
    points `outer` from the centre and its notches `inner`, set `drop`
    lower so that it looks centred."""
    c = MEMO_SIZE / 2
    corners = []
    for k in range(10):
        a = math.pi * k / 5
        r = outer if k % 2 == 0 else inner
        corners.append((c + r * math.sin(a), c + drop - r * math.cos(a)))

    def inside(px, py):
        # Even-odd crossing test over the ten corners.
        hit = False
        for i in range(10):
            (x0, y0), (x1, y1) = corners[i], corners[(i + 1) % 10]
            if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
                hit = not hit
        return hit
    return inside


def shape_test(shape):
    """Whether a pixel centre (px, py) lies inside the shape, which keeps
    within 1..18 so that its outline stays inside the 20 x 20 frame."""
    c = MEMO_SIZE / 2
    if shape == "disc":
        return lambda px, py: math.hypot(px - c, py - c) <= 8.4
    if shape == "square":
        return lambda px, py: 2.5 <= px <= 17.5 and 2.5 <= py <= 17.5
    if shape == "diamond":
        return lambda px, py: abs(px - c) + abs(py - c) <= 9.0
    if shape == "triangle":
        return lambda px, py: 2.0 <= py <= 17.5 and abs(px - c) <= (py - 2.0) * 0.56 + 0.5
    if shape == "cross":
        return lambda px, py: min(abs(px - c), abs(py - c)) <= 3.2 and max(abs(px - c), abs(py - c)) <= 8.5

    if shape == "star":
        return star(9.6, 4.2, 0.6)
    raise SystemExit("draw_favourites.py: no shape " + shape)


def outlined(lib, inside, face):
    """The shape in its colour with a one-pixel dark outline round it; the
    rest stays transparent."""
    n = MEMO_SIZE
    p = lib.Picture(n, n)
    filled = [[inside(x + 0.5, y + 0.5) for x in range(n)] for y in range(n)]
    for y in range(n):
        for x in range(n):
            if filled[y][x]:
                p.set(x, y, lib.opaque(face(x, y)))
                continue
            near = any(filled[yy][xx] for yy in range(max(0, y - 1), min(n, y + 2))
                       for xx in range(max(0, x - 1), min(n, x + 2)))
            if near:
                p.set(x, y, lib.opaque(OUTLINE))
    return p


def plain(lib, colour):
    """A face a touch lighter towards the top, so the shape looks raised."""
    return lambda x, y: lib.mix(colour, WHITE, 0.3 * (1 - y / MEMO_SIZE))


def badge(lib, colour, sign):
    """A rounded square of the colour with a white sign on it."""
    def inside(px, py):
        return lib.inside_round_rect(px - 0.5 - 1, py - 0.5 - 1, 18, 18, 4)

    def face(x, y):
        return WHITE if sign(x + 0.5, y + 0.5) else lib.mix(colour, WHITE, 0.2 * (1 - y / MEMO_SIZE))
    return outlined(lib, inside, face)


def house(px, py):
    roof = py <= 9.5 and py >= 3.0 and abs(px - 10) <= (py - 3.0) + 0.5
    body = 5.5 <= px <= 14.5 and 9.0 <= py <= 16.5
    door = 8.7 <= px <= 11.3 and 12.0 <= py <= 16.5
    return (roof or body) and not door


def office(px, py):
    block = 5.0 <= px <= 15.0 and 3.0 <= py <= 16.5
    # Three floors of two windows, and the entrance.
    window = any(a <= px <= a + 2.2 for a in (6.8, 11.0)) and any(b <= py <= b + 2.0 for b in (4.6, 8.0))
    entrance = 8.8 <= px <= 11.2 and 12.2 <= py <= 16.5
    return block and not window and not entrance


# A white five-pointed star inside a badge.
star_sign = star(6.8, 2.9, 0.5)


def memo_icons(lib):
    icons = [badge(lib, (225, 110, 0), star_sign), badge(lib, (0, 104, 210), house), badge(lib, (36, 132, 64), office)]
    for i in range(MEMO_COUNT - len(icons)):
        colour = COLOURS[i // len(SHAPES)]
        icons.append(outlined(lib, shape_test(SHAPES[i % len(SHAPES)]), plain(lib, colour)))
    return icons


def name_field(lib, w, h, r, rim):
    """An entry field: a light face shaded downwards inside a grey rim,
    the corners rounded and left transparent."""
    p = lib.Picture(w, h)
    for y in range(h):
        face = lib.mix(FIELD_TOP, FIELD_BOTTOM, y / max(1, h - 1))
        for x in range(w):
            if not lib.inside_round_rect(x, y, w, h, r):
                continue
            inner = lib.inside_round_rect(x - rim, y - rim, w - 2 * rim, h - 2 * rim, max(0, r - rim))
            inner = inner and rim <= x < w - rim and rim <= y < h - rim
            p.set(x, y, lib.opaque(face if inner else FIELD_RIM))
    return p


def draw_layout(big, lib):
    if len(SHAPES) * len(COLOURS) < MEMO_COUNT - 3:
        raise SystemExit("draw_favourites.py: too few shapes and colours for the memo icons")
    out = {}
    for i, icon in enumerate(memo_icons(lib)):
        out["posmemo_%02d" % i] = icon
    out["favourite_name_field"] = name_field(lib, 350 if big else 204, 84 if big else 49, 10 if big else 6,
                                             2 if big else 1)
    return out


if __name__ == "__main__":
    import sys
    sys.dont_write_bytecode = True  # the folder holds sources and pictures only
    import draw_frames
    draw_frames.redraw_alone(draw_layout)

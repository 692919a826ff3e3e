"""Pictures of the golf play page (sets-golf.txt).

GOLF 0 is the dark green ground of the three green distances (Back,
Centre, Front in white at y 100..164; the picture sits at 1, 85).
Frames 1 to 9 are the 16-pixel icons of the hazard list's rows (rows are
18 pixels high on every screen): 1 a hazard, 2 and 3 the dogleg turning
left and right, 4 a bunker, 5 water, 6 a stream, 7 a carry, 8 a tree, 9 a
path. A dogleg's icon is the frame of its side, so a dogleg in front, in
the centre or behind shows frames 1, 4 or 5. Frames 10 to 15 are the tee
markers (white, yellow, blue, red, green, black) left on the hole line, a
37-pixel green band. MENU 76 is the status ground at the bottom right,
left of the close button, under the GPS icon (MAPDECO 0-4) and the battery
(MAPDECO 5-8, 15): as high as the close button.

The page takes the width of the distances' column from GOLF 0: 202 on
800 x 480, 150 on the smaller screens, whose hazard list would otherwise
be too narrow for its rows on a 320-pixel screen. The icons and markers
are the same in both folders (the page's rows and hole line keep their
sizes); the status ground follows the close button and the MAPDECO icons
of its folder.

Run alone to redraw only these pictures:
    python3 tools/cardbuilder/images/draw_golf.py
"""

import math

ICON = 16
GREEN = (0, 120, 56)
SAND = (222, 196, 130)
WATER = (40, 120, 210)
GREY = (110, 110, 116)
DARK = (30, 34, 40)
WHITE = (255, 255, 255)


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def segment(ax, ay, bx, by, w, lib):
    return lambda x, y: lib.seg_dist(x, y, ax, ay, bx, by) <= w / 2


def layers(lib, w, h, parts):
    """A picture from (test, rgb) parts, later parts over earlier ones."""
    def colour_at(x, y):
        c = None
        for test, rgb in parts:
            if test(x, y):
                c = rgb
        return c
    return lib.sampled(w, h, colour_at)


def backdrop(lib, w, h):
    r = 8
    edge = (0, 70, 34)

    def colour_at(x, y):
        if not lib.inside_round_rect(int(x), int(y), w, h, r):
            return None
        if not lib.inside_round_rect(int(x) - 2, int(y) - 2, w - 4, h - 4, r - 2):
            return edge
        return lib.mix((0, 128, 62), (0, 92, 44), y / h)
    return lib.sampled(w, h, colour_at)


def hazard(lib):
    s = ICON
    tri = [(s / 2, 1.5), (s - 1.0, s - 1.5), (1.0, s - 1.5)]

    def inside(x, y):
        (ax, ay), (bx, by), (cx, cy) = tri
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))
    return layers(lib, s, s, [
        (inside, (230, 170, 0)),
        (segment(s / 2, 6, s / 2, 10, 2, lib), DARK),
        (disc(s / 2, 12.5, 1.1), DARK),
    ])


def dogleg(lib, left):
    s = ICON
    m = (lambda x: s - x) if left else (lambda x: x)
    # The fairway goes up, then bends to the side; an arrow head at its end.
    parts = [
        (segment(m(5), s - 1.5, m(5), 6, 3, lib), GREEN),
        (segment(m(5), 6, m(11), 6, 3, lib), GREEN),
    ]
    tip = [(m(15), 6), (m(10.5), 1.5), (m(10.5), 10.5)]

    def head(x, y):
        (ax, ay), (bx, by), (cx, cy) = tip
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))
    parts.append((head, GREEN))
    return layers(lib, s, s, parts)


def bunker(lib):
    s = ICON
    blob = lambda x, y: ((x - 8) / 7.2) ** 2 + ((y - 9.5) / 5.2) ** 2 <= 1
    rim = lambda x, y: ((x - 8) / 7.8) ** 2 + ((y - 9.5) / 5.8) ** 2 <= 1
    parts = [(rim, (170, 140, 80)), (blob, SAND)]
    for cx, cy in ((5, 9), (9, 11), (11, 8), (7, 12)):
        parts.append((disc(cx, cy, 0.7), (170, 140, 80)))
    return layers(lib, s, s, parts)


def wave(y0, amp, w, lib):
    def test(x, y):
        return abs(y - (y0 + amp * math.sin(x / 2.2))) <= w / 2
    return test


def water(lib):
    s = ICON
    pool = lambda x, y: ((x - 8) / 7.5) ** 2 + ((y - 8) / 7.5) ** 2 <= 1
    return layers(lib, s, s, [
        (pool, WATER),
        (wave(6, 1.0, 1.4, lib), WHITE),
        (wave(10.5, 1.0, 1.4, lib), WHITE),
    ])


def stream(lib):
    s = ICON
    return layers(lib, s, s, [
        (wave(5.5, 2.0, 2.6, lib), WATER),
        (wave(11.0, 2.0, 2.6, lib), WATER),
    ])


def carry(lib):
    s = ICON

    def arc(x, y):
        d = math.hypot(x - 8, y - 14)
        return abs(d - 9) <= 1.0 and y <= 13
    return layers(lib, s, s, [
        (lambda x, y: y >= 13.5, (120, 170, 90)),
        (arc, DARK),
        (disc(14.5, 12, 1.6), WHITE),
        (lambda x, y: abs(math.hypot(x - 14.5, y - 12) - 1.6) <= 0.5, DARK),
    ])


def tree(lib):
    s = ICON
    return layers(lib, s, s, [
        (segment(8, 9, 8, 15.5, 2.5, lib), (110, 70, 30)),
        (disc(8, 6.5, 5.5), (30, 140, 50)),
        (disc(6.5, 5, 2), (70, 180, 80)),
    ])


def path(lib):
    s = ICON
    band = lambda x, y: abs((x - 8) - (y - 8) * 0.35) <= 3.2
    dash = lambda x, y: abs((x - 8) - (y - 8) * 0.35) <= 0.6 and int(y) % 4 < 2
    return layers(lib, s, s, [(band, (150, 150, 156)), (dash, WHITE)])


TEES = (
    ("w", (250, 250, 250), DARK),
    ("y", (250, 214, 0), DARK),
    ("b", (30, 90, 220), WHITE),
    ("r", (220, 40, 40), WHITE),
    ("g", (120, 220, 120), DARK),
    ("k", (20, 20, 20), WHITE),
)


def tee_marker(lib, s, face, rim):
    r = s / 2 - 1
    return layers(lib, s, s, [
        (disc(s / 2, s / 2, r), rim),
        (disc(s / 2, s / 2, r - 1.6), face),
        (disc(s / 2 - r * 0.35, s / 2 - r * 0.35, r * 0.22), lib.mix(face, WHITE, 0.6)),
    ])


def status_ground(lib, w, h):
    r = max(4, h // 8)
    edge = (20, 24, 30)

    def colour_at(x, y):
        if not lib.inside_round_rect(int(x), int(y), w, h, r):
            return None
        if not lib.inside_round_rect(int(x) - 1, int(y) - 1, w - 2, h - 2, r - 1):
            return edge
        return lib.mix((84, 92, 104), (48, 54, 64), y / h)
    return lib.sampled(w, h, colour_at)


def draw_layout(big, lib):
    out = {
        "golf_backdrop": backdrop(lib, 202 if big else 150, 80),
        "golf_hazard": hazard(lib),
        "golf_dogleg_left": dogleg(lib, True),
        "golf_dogleg_right": dogleg(lib, False),
        "golf_bunker": bunker(lib),
        "golf_water": water(lib),
        "golf_stream": stream(lib),
        "golf_carry": carry(lib),
        "golf_tree": tree(lib),
        "golf_path": path(lib),
    }
    for letter, face, rim in TEES:
        out["golf_tee_" + letter] = tee_marker(lib, 24, face, rim)
    # GPS icon 48 x 32 (28 x 18) at +8 and the battery 44 x 22 (26 x 13)
    # at +9 below it; the close button beside is 60 (36) high.
    out["golf_status"] = status_ground(lib, 64, 60) if big else status_ground(lib, 40, 36)
    return out


if __name__ == "__main__":
    import sys
    sys.dont_write_bytecode = True  # the folder holds sources and pictures only
    import draw_frames
    draw_frames.redraw_alone(draw_layout)

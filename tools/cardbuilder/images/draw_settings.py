"""Pictures of the settings pages (sets-settings.txt).

FLAG: one flag per language of the voice table, in the order of the
voice page's flag frames: 0 English (the United Kingdom), 1 French,
2 German, 3 Dutch, 4 Swedish, 5 Finnish, 6 Danish, 7 Spanish, 8 Italian,
9 Norwegian, 10 Portuguese, 11 Polish, 12 Flemish (Belgium). They stand
between a list row's check box and its text: 24 pixels high in rows of
30 and 32, 40 in the rows of 58 on 800 x 480, at the 3:2 of most flags.

CAR_MENU: the general settings page's vehicle icon choice, three frames
per icon in the order of the map's icon sets (settings byte 85): 0 the
green arrow, 3 the car, 6 the truck, 9 the motorhome. Each is the map's
vehicle drawn from the same shapes (draw_mapimages.py), lying to the
right so it fills the page's 90 x 51 image button; + 1 is its pressed
look on a blue plate, + 2 a greyed look for a disabled button.

MENU 54 and 265: the up and down icons of the key-framed step buttons
(the countdown's hours and minutes, the route page's speed margin), a
white arrowhead with a dark rim that reads on any fill of the button.
MENU 66: the north-up compass needle drawn after the map-layout row's
caption, its red tip up; 68 is the same for a selected or pressed row,
whose caption turns white. As high as the caption's font (14 or 24).

Run alone to redraw only these pictures:
    python3 tools/cardbuilder/images/draw_settings.py
"""

import math

WHITE = (255, 255, 255)
DARK = (30, 32, 40)
BLUE = (0, 136, 255)
NEEDLE_RED = (220, 36, 36)


# --- flags --------------------------------------------------------------------------

def bands(orientation, colours, weights=None):
    """colour_at for a flag of stripes: "h" top to bottom, "v" left to
    right, with relative widths."""
    weights = weights or [1] * len(colours)
    total = float(sum(weights))

    def colour_at(fx, fy):
        t = fy if orientation == "h" else fx
        acc = 0.0
        for rgb, wgt in zip(colours, weights):
            acc += wgt / total
            if t < acc:
                return rgb
        return colours[-1]
    return colour_at


def nordic(field, cross, inner=None):
    """A Scandinavian cross shifted towards the hoist; with inner, a
    cross of that colour inside a border of the cross colour."""
    def colour_at(fx, fy):
        dx, dy = abs(fx - 0.36), abs(fy - 0.5)
        if inner is not None and min(dx * 1.5, dy) < 0.07:
            return inner
        if min(dx * 1.5, dy) < (0.13 if inner is not None else 0.1):
            return cross
        return field
    return colour_at


def union(fx, fy):
    """The Union Flag: the saltires under the cross of St George."""
    blue, red = (1, 33, 105), (200, 16, 46)
    x, y = fx * 3.0, fy * 2.0  # in flag units, 3 x 2
    if abs(x - 1.5) < 0.2 or abs(y - 1.0) < 0.2:
        return red
    if abs(x - 1.5) < 0.34 or abs(y - 1.0) < 0.34:
        return WHITE
    # Distance across each diagonal, in the same units.
    d1 = abs(x * 2.0 - y * 3.0) / math.hypot(2.0, 3.0)
    d2 = abs(x * 2.0 + y * 3.0 - 6.0) / math.hypot(2.0, 3.0)
    # The red of each saltire lies on one side of the white, turned about
    # the centre as on the flag.
    above1 = x * 2.0 - y * 3.0 > 0
    above2 = x * 2.0 + y * 3.0 - 6.0 > 0
    left = x < 1.5
    if d1 < 0.22 and above1 == left and d1 < 0.14:
        return red
    if d2 < 0.22 and above2 != left and d2 < 0.14:
        return red
    if d1 < 0.22 or d2 < 0.22:
        return WHITE
    return blue


def portugal(fx, fy):
    green, red, gold = (0, 102, 0), (230, 0, 0), (255, 220, 0)
    dx, dy = (fx - 0.4) * 1.5, fy - 0.5
    if math.hypot(dx, dy) < 0.22:
        return gold if math.hypot(dx, dy) > 0.1 else red
    return green if fx < 0.4 else red


# Frame order of FLAG: the voice page's flag frames.
FLAGS = [
    ("gb", union),
    ("fr", bands("v", [(0, 35, 149), WHITE, (237, 41, 57)])),
    ("de", bands("h", [(0, 0, 0), (221, 0, 0), (255, 206, 0)])),
    ("nl", bands("h", [(174, 28, 40), WHITE, (33, 70, 139)])),
    ("se", nordic((0, 106, 167), (254, 204, 0))),
    ("fi", nordic(WHITE, (0, 47, 108))),
    ("dk", nordic((200, 16, 46), WHITE)),
    ("es", bands("h", [(170, 21, 27), (241, 191, 0), (170, 21, 27)], [1, 2, 1])),
    ("it", bands("v", [(0, 146, 70), WHITE, (206, 43, 55)])),
    ("no", nordic((186, 12, 47), WHITE, (0, 32, 91))),
    ("pt", portugal),
    ("pl", bands("h", [WHITE, (220, 20, 60)])),
    ("be", bands("v", [(0, 0, 0), (253, 218, 36), (239, 51, 64)])),
]


def flag(lib, w, h, colour_at):
    """The flag inside a one-pixel dark border (white fields stay apart
    from the white list)."""
    def at(x, y):
        if x < 1 or y < 1 or x > w - 1 or y > h - 1:
            return (70, 70, 76)
        return colour_at((x - 1) / (w - 2), (y - 1) / (h - 2))
    p = lib.sampled(w, h, at)
    for y in range(h):
        for x in range(w):
            p.get(x, y)[3] = 255
    return p


# --- vehicle icons -----------------------------------------------------------------

VEHICLE_SETS = ["CAR_GREEN", "CAR_CAR", "CAR_TRUCK", "CAR_RV"]


def menu_vehicle(lib, w, h, name, look):
    """The map's vehicle lying to the right, as large as the picture lets
    it; look "normal", "pressed" (on a blue plate) or "disabled" (grey)."""
    mi = lib.sibling("draw_mapimages")
    p = lib.Picture(w, h)
    if look == "pressed":
        mi.draw_shapes(p, [mi.Poly(mi.rect_pts(0.5, 0.5, w - 0.5, h - 0.5, h * 0.2))],
                       [(BLUE, 0.0, 1.0)])
    # The parts' extent at scale 1, turned to point right.
    probe = mi.vehicle_shapes(mi.VEHICLES[name], 270, 1.0, 1.0, 0.0, 0.0)
    x0 = min(s.box()[0] for _, s in probe)
    x1 = max(s.box()[2] for _, s in probe)
    y0 = min(s.box()[1] for _, s in probe)
    y1 = max(s.box()[3] for _, s in probe)
    room = 4.0
    scale = min((w - 2 * room) / (x1 - x0), (h - 2 * room) / (y1 - y0))
    cx = w / 2.0 - (x0 + x1) / 2.0 * scale
    cy = h / 2.0 - (y0 + y1) / 2.0 * scale
    parts = mi.vehicle_shapes(mi.VEHICLES[name], 270, scale, 1.0, cx, cy)

    def shade(rgb):
        if look != "disabled":
            return rgb
        g = int(round(0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]))
        return lib.mix((g, g, g), (200, 200, 200), 0.4)

    f = mi.Field(w, h)
    for _, shape in parts:
        f.add(shape, 3)
    f.paint(p, shade((20, 24, 30)), 1.6)
    f.paint(p, WHITE, 0.8)
    for rgb, shape in parts:
        mi.Field(w, h).add(shape, 2).paint(p, shade(rgb), 0.0)
    return p


# --- icons of the settings pages ----------------------------------------------------

def step_icon(lib, s, up):
    """A white arrowhead with a dark rim, pointing up or down."""
    mi = lib.sibling("draw_mapimages")
    c = s / 2.0
    a = s * 0.34
    if up:
        pts = [(c, c - a), (c + a * 1.15, c + a * 0.75), (c - a * 1.15, c + a * 0.75)]
    else:
        pts = [(c, c + a), (c - a * 1.15, c - a * 0.75), (c + a * 1.15, c - a * 0.75)]
    rim = max(1.2, s / 14.0)
    return mi.draw_shapes(lib.Picture(s, s), [mi.Poly(pts)], [(DARK, rim, 1.0), (WHITE, 0.0, 1.0)])


def north_needle(lib, s, selected):
    """A compass needle, north (red) up; its south half dark on the grey
    row, white on a selected row like the caption."""
    mi = lib.sibling("draw_mapimages")
    c = s / 2.0
    half = s * 0.24
    tip = s * 0.46
    north = mi.Poly([(c, c - tip), (c + half, c), (c - half, c)])
    south = mi.Poly([(c - half, c), (c + half, c), (c, c + tip)])
    p = lib.Picture(s, s)
    mi.draw_shapes(p, [north], [(NEEDLE_RED, 0.0, 1.0)])
    mi.draw_shapes(p, [south], [(WHITE if selected else DARK, 0.0, 1.0)])
    return p


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    out = {}
    fw, fh = s(36, 60), s(24, 40)
    for code, colour_at in FLAGS:
        out["settings_flag_" + code] = flag(lib, fw, fh, colour_at)
    vw, vh = s(60, 86), s(34, 48)
    for name in VEHICLE_SETS:
        key = "settings_car_" + name[4:].lower()
        out[key] = menu_vehicle(lib, vw, vh, name, "normal")
        out[key + "_pressed"] = menu_vehicle(lib, vw, vh, name, "pressed")
        out[key + "_disabled"] = menu_vehicle(lib, vw, vh, name, "disabled")
    out["settings_step_up"] = step_icon(lib, s(18, 30), True)
    out["settings_step_down"] = step_icon(lib, s(18, 30), False)
    out["settings_north_up"] = north_needle(lib, s(14, 24), False)
    out["settings_north_up_selected"] = north_needle(lib, s(14, 24), True)
    return out


if __name__ == "__main__":
    import sys
    sys.dont_write_bytecode = True  # the folder holds sources and pictures only
    import draw_frames
    draw_frames.redraw_alone(draw_layout)

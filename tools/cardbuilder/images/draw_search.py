"""Pictures of the address search form and its region list (sets-search.txt).

The form's value fields are drawn from three pieces side by side: a left
end (MENU 69), a one-pixel middle tile (70) repeated across and a right
end (71), as high as the form's rows (57 pixels on 800 x 480, 34 on the
smaller screens). The field's icons sit inside it: the number/crossing
toggle (87, pressed 88) keeps within the icon button the form gives it
(50 x 51 or 30 x 28). The clear-street icon is the keyboards' backspace
(49, 50).

SMALLFLAG holds one small flag per country the card builder knows, drawn
as the flag's colour bands under its ISO code, sized to stand before a
region row's text (the row is 27 pixels high on 240-line screens). The
search engine shows the United States' flag as frame 0 and Canada's as
frame 1; the other countries follow in the order of COUNTRY_ORDER.

    python3 tools/cardbuilder/images/draw_frames.py   # all pictures
"""

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
BLUE = (0, 136, 255)

FIELD_TOP = (255, 255, 255)
FIELD_BOTTOM = (226, 230, 236)
FIELD_RIM = (120, 128, 140)

TOGGLE_FACE = (70, 76, 88)
PLATE = (24, 24, 28)
TOGGLE_EDGE = (30, 30, 36)

# 5 x 7 capitals for the ISO codes.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
}

# Colour bands of each flag: orientation ("h" stripes top to bottom, "v"
# left to right) and (colour, weight) pairs. Emblems and crosses are left
# out; the code on top tells the flags apart.
R_RED = (206, 17, 38)
FLAGS = {
    "ad": ("v", [((0, 24, 168), 1), ((254, 223, 0), 1), ((208, 16, 58), 1)]),
    "at": ("h", [((200, 16, 46), 1), (WHITE, 1), ((200, 16, 46), 1)]),
    "be": ("v", [(BLACK, 1), ((253, 218, 36), 1), ((239, 51, 64), 1)]),
    "bg": ("h", [(WHITE, 1), ((0, 150, 110), 1), ((214, 38, 18), 1)]),
    "ca": ("v", [((216, 6, 33), 1), (WHITE, 2), ((216, 6, 33), 1)]),
    "ch": ("h", [((218, 41, 28), 2), (WHITE, 1), ((218, 41, 28), 2)]),
    "cz": ("h", [(WHITE, 1), ((215, 20, 26), 1)]),
    "de": ("h", [(BLACK, 1), ((221, 0, 0), 1), ((255, 206, 0), 1)]),
    "dk": ("h", [((200, 16, 46), 3), (WHITE, 1), ((200, 16, 46), 3)]),
    "ee": ("h", [((0, 114, 206), 1), (BLACK, 1), (WHITE, 1)]),
    "es": ("h", [((170, 21, 27), 1), ((241, 191, 0), 2), ((170, 21, 27), 1)]),
    "fi": ("h", [(WHITE, 2), ((0, 47, 108), 1), (WHITE, 2)]),
    "fr": ("v", [((0, 35, 149), 1), (WHITE, 1), ((237, 41, 57), 1)]),
    "gb": ("h", [((1, 33, 105), 2), (WHITE, 1), ((200, 16, 46), 1), (WHITE, 1), ((1, 33, 105), 2)]),
    "gr": ("h", [((13, 94, 175), 1), (WHITE, 1)] * 4 + [((13, 94, 175), 1)]),
    "hr": ("h", [((255, 0, 0), 1), (WHITE, 1), ((23, 23, 150), 1)]),
    "hu": ("h", [((205, 42, 62), 1), (WHITE, 1), ((67, 111, 77), 1)]),
    "ie": ("v", [((22, 155, 98), 1), (WHITE, 1), ((255, 136, 62), 1)]),
    "it": ("v", [((0, 146, 70), 1), (WHITE, 1), ((206, 43, 55), 1)]),
    "li": ("h", [((0, 43, 127), 1), (R_RED, 1)]),
    "lt": ("h", [((253, 185, 19), 1), ((0, 106, 68), 1), ((193, 39, 45), 1)]),
    "lu": ("h", [((237, 41, 57), 1), (WHITE, 1), ((0, 161, 222), 1)]),
    "lv": ("h", [((158, 48, 57), 2), (WHITE, 1), ((158, 48, 57), 2)]),
    "mc": ("h", [(R_RED, 1), (WHITE, 1)]),
    "nl": ("h", [((174, 28, 40), 1), (WHITE, 1), ((33, 70, 139), 1)]),
    "no": ("h", [((186, 12, 47), 3), (WHITE, 1), ((0, 32, 91), 2), (WHITE, 1), ((186, 12, 47), 3)]),
    "pl": ("h", [(WHITE, 1), ((220, 20, 60), 1)]),
    "pt": ("v", [((4, 106, 56), 2), ((218, 41, 28), 3)]),
    "ro": ("v", [((0, 43, 127), 1), ((252, 209, 22), 1), (R_RED, 1)]),
    "se": ("h", [((0, 106, 167), 2), ((254, 204, 0), 1), ((0, 106, 167), 2)]),
    "si": ("h", [(WHITE, 1), ((0, 93, 164), 1), ((237, 28, 36), 1)]),
    "sk": ("h", [(WHITE, 1), ((11, 78, 162), 1), ((238, 28, 37), 1)]),
    "us": ("h", [((178, 34, 52), 1), (WHITE, 1)] * 3 + [((178, 34, 52), 1)]),
}

# Frame order of SMALLFLAG: the two the search engine shows first, then
# the card builder's country table in its order.
COUNTRY_ORDER = ["us", "ca", "ad", "at", "be", "bg", "ch", "cz", "de", "dk", "ee", "es", "fi", "fr", "gb",
                 "gr", "hr", "hu", "ie", "it", "li", "lt", "lu", "lv", "mc", "nl", "no", "pl", "pt", "ro",
                 "se", "si", "sk"]


def field_piece(lib, w, h, r, side):
    """side -1 left end, 0 middle tile, 1 right end of the value field: a
    light face shaded downwards inside a two-pixel grey rim."""
    p = lib.Picture(w, h)
    rim = 2
    for y in range(h):
        face = lib.mix(FIELD_TOP, FIELD_BOTTOM, y / max(1, h - 1))
        for x in range(w):
            if side == 0:
                p.set(x, y, lib.opaque(FIELD_RIM if y < rim or y >= h - rim else face))
                continue
            mx = x if side < 0 else w - 1 - x
            # The end is the left part of a field 2w wide, so its curve
            # meets the middle tile straight.
            if not lib.inside_round_rect(mx, y, 2 * w, h, r):
                continue
            inner = lib.inside_round_rect(mx - rim, y - rim, 2 * w, h - 2 * rim, max(0, r - rim))
            p.set(x, y, lib.opaque(face if inner and mx >= rim and rim <= y < h - rim else FIELD_RIM))
    return p


def toggle_icon(lib, w, h, pressed):
    """Two arrows pointing opposite ways on a small rounded button: the
    house number and the crossing street swap."""
    p = lib.round_button(w, h, h // 5, BLUE if pressed else TOGGLE_FACE, TOGGLE_EDGE)
    lw = max(2, h // 10)
    head = h * 0.18
    y1, y2 = h * 0.36, h * 0.64
    x0, x1 = w * 0.22, w * 0.78
    lib.thick_line(p, x0, y1, x1 - head * 0.5, y1, lw, WHITE)
    lib.fill_triangle(p, [(x1, y1), (x1 - head, y1 - head), (x1 - head, y1 + head)], WHITE)
    lib.thick_line(p, x0 + head * 0.5, y2, x1, y2, lw, WHITE)
    lib.fill_triangle(p, [(x0, y2), (x0 + head, y2 - head), (x0 + head, y2 + head)], WHITE)
    return p


def draw_glyphs(p, text, x, y, cell, rgb):
    for ch in text:
        for ry, row in enumerate(GLYPHS[ch]):
            for rx, on in enumerate(row):
                if on == "1":
                    for yy in range(cell):
                        for xx in range(cell):
                            p.set(x + rx * cell + xx, y + ry * cell + yy, (rgb[0], rgb[1], rgb[2], 255))
        x += 6 * cell


def small_flag(lib, code, w, h, cell):
    """The flag's bands inside a one-pixel dark border, the ISO code in
    white capitals on a dark plate across its middle."""
    orientation, bands = FLAGS[code]
    p = lib.Picture(w, h)
    total = sum(weight for _, weight in bands)
    span = (h if orientation == "h" else w) - 2
    edges = []
    at = 0
    for colour, weight in bands:
        at += weight
        edges.append((int(round(span * at / total)), colour))
    for y in range(h):
        for x in range(w):
            if x == 0 or y == 0 or x == w - 1 or y == h - 1:
                p.set(x, y, lib.opaque((40, 40, 40)))
                continue
            k = (y if orientation == "h" else x) - 1
            colour = next(c for end, c in edges if k < end)
            p.set(x, y, lib.opaque(colour))
    text = code.upper()
    tw = len(text) * 6 * cell - cell
    tx = (w - tw) // 2
    ty = (h - 7 * cell) // 2
    # A dark plate under the letters keeps them readable on white bands.
    plate = PLATE
    for y in range(ty - cell, ty + 8 * cell):
        for x in range(tx - cell, tx + tw + cell):
            p.blend(x, y, plate, 0.55)
    draw_glyphs(p, text, tx, ty, cell, WHITE)
    return p


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    out = {}
    row = s(34, 57)
    end = s(7, 11)
    radius = s(6, 10)
    out["search_field_left"] = field_piece(lib, end, row, radius, -1)
    out["search_field_middle"] = field_piece(lib, 1, row, radius, 0)
    out["search_field_right"] = field_piece(lib, end, row, radius, 1)
    out["search_toggle"] = toggle_icon(lib, s(28, 46), s(24, 40), False)
    out["search_toggle_pressed"] = toggle_icon(lib, s(28, 46), s(24, 40), True)
    fw, fh, cell = s(24, 42), s(16, 28), s(1, 2)
    if sorted(COUNTRY_ORDER) != sorted(FLAGS):
        raise SystemExit("draw_search.py: every flag needs its place in COUNTRY_ORDER")
    for code in COUNTRY_ORDER:
        out["smallflag_" + code] = small_flag(lib, code, fw, fh, cell)
    return out


if __name__ == "__main__":
    import sys
    sys.dont_write_bytecode = True  # the folder holds sources and pictures only
    import draw_frames
    draw_frames.redraw_alone(draw_layout)

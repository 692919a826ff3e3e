"""The guides' pictures (sets-guides.txt): the headers and logos of the
campsite, stopover, amenity and club-site guides, the amenity icons of the
stopover ("YOSK") and amenity ("PRUM") guides, labelled with the amenity
they stand for, and the guide pages' buttons: the selected mark, the wide
filter button, the green search button and the description icon."""

import math


FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "J": ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": [".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    "+": [".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    "/": ["....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."],
    "&": [".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}

WHITE = (255, 255, 255)
GUIDE_BLUE = (30, 90, 170)
GREEN = (11, 159, 0)
GREY = (120, 124, 132)


def label(lib, p, text, cx, cy, cell, rgb):
    """Text of the font above centred on (cx, cy)."""
    width = len(text) * 6 * cell - cell
    x = int(round(cx - width / 2.0))
    y = int(round(cy - 7 * cell / 2.0))
    for ch in text:
        rows = FONT.get(ch)
        if rows:
            for ry, row in enumerate(rows):
                for rx, on in enumerate(row):
                    if on == "#":
                        p.fill_rect(x + rx * cell, y + ry * cell, x + rx * cell + cell, y + ry * cell + cell,
                                    lib.opaque(rgb))
        x += 6 * cell


def fit_cell(text, width, height):
    """The largest cell that fits the text's lines in the box."""
    lines = text.split("/")
    longest = max(len(l) for l in lines)
    return max(1, min(width // max(1, longest * 6), height // (len(lines) * 9)))


def rounded(lib, w, h, colour, edge):
    return lib.round_button(w, h, max(2, h // 5), colour, edge)


def icon(lib, s, text, colour):
    """A rounded square of the amenity's colour with its short name."""
    p = rounded(lib, s, s, colour, tuple(max(0, c - 60) for c in colour))
    lines = text.split("/")
    cell = fit_cell(text, s - 6, s - 6)
    step = 9 * cell
    top = s / 2.0 - (len(lines) - 1) * step / 2.0
    for i, line in enumerate(lines):
        label(lib, p, line, s / 2.0, top + i * step, cell, WHITE)
    return p


def header(lib, w, h, title, colour):
    """A guide's header: its name in a badge of its colour. The pages put
    their title 60 (small screens) or 90 pixels right of it, so it stays
    narrower than that."""
    p = rounded(lib, w, h, colour, tuple(max(0, c - 60) for c in colour))
    label(lib, p, title, w / 2.0, h / 2.0, fit_cell(title, w - 16, h - 8), WHITE)
    return p


def logo(lib, s, text, colour):
    p = lib.Picture(s, s)
    for y in range(s):
        for x in range(s):
            d = math.hypot(x + 0.5 - s / 2.0, y + 0.5 - s / 2.0)
            if d <= s / 2.0:
                p.set(x, y, lib.opaque(colour if d < s / 2.0 - max(2, s // 14) else WHITE))
    label(lib, p, text, s / 2.0, s / 2.0, fit_cell(text, int(s * 0.7), int(s * 0.6)), WHITE)
    return p


def tick_mark(lib, s):
    p = logo(lib, s, "", GREEN)
    lib.thick_line(p, s * 0.25, s * 0.52, s * 0.43, s * 0.7, max(2, s // 8), WHITE)
    lib.thick_line(p, s * 0.43, s * 0.7, s * 0.76, s * 0.3, max(2, s // 8), WHITE)
    return p


# The stopover amenities of the attribute word's bits 31 to 19 (bit 26 has
# none), as the filter's toggles (frame 61 - bit) and the detail page's
# flags 0 to 12 (frame 33 - bit) show them.
STOPOVER = {31: "WC", 30: "SHW", 29: "H2O", 28: "PWR", 27: "DMP", 25: "NET", 24: "DOG", 23: "SWM",
            22: "LND", 21: "SHP", 20: "EAT", 19: "TNT"}
STOPOVER_COLOUR = (46, 110, 180)
# The amenity guide's icons: 0 car wash, 1 air, 5 to 8 the services of the
# attribute word's bits 28 to 25.
AMENITY = {0: "WSH", 1: "AIR", 5: "WC", 6: "ATM", 7: "EAT", 8: "HGV"}
AMENITY_COLOUR = (200, 90, 20)


def draw_layout(big, lib):
    def s(small, large):
        return large if big else small

    out = {}
    out["guide_mark"] = tick_mark(lib, s(18, 28))
    lib.button_parts("guidewide", out, s(6, 10), s(2, 3), (60, 64, 72), (180, 184, 192))
    lib.button_parts("guidewide_pressed", out, s(6, 10), s(2, 3), (0, 70, 160), (0, 136, 255))
    lib.button_parts("guidesearch", out, s(6, 10), s(2, 3), (6, 90, 0), GREEN)
    lib.button_parts("guidesearch_pressed", out, s(6, 10), s(2, 3), (6, 90, 0), (120, 220, 100))
    out["guide_campsite_header"] = header(lib, s(56, 84), s(36, 60), "CAMP", (40, 130, 60))
    out["guide_campsite_logo"] = logo(lib, s(32, 52), "CAMP", (40, 130, 60))
    out["guide_club_header"] = header(lib, s(56, 84), s(36, 60), "CLUB", (120, 60, 150))
    out["guide_club_logo"] = logo(lib, s(32, 52), "CLUB", (120, 60, 150))
    out["guide_description"] = icon(lib, s(28, 44), "INFO", GUIDE_BLUE)
    out["guide_description_pressed"] = icon(lib, s(28, 44), "INFO", (0, 136, 255))

    out["yosk_header"] = header(lib, s(56, 84), s(36, 60), "STOP", STOPOVER_COLOUR)
    out["yosk_logo"] = logo(lib, s(32, 52), "STOP", STOPOVER_COLOUR)
    for k in range(28):
        bit = 31 - k if k <= 12 else None
        text = STOPOVER.get(bit, "") if bit is not None else ""
        out["yosk_%d" % (k + 2)] = icon(lib, s(22, 36), text, STOPOVER_COLOUR if text else GREY)
    for f in range(30, 43):
        bit = 61 - f
        text = STOPOVER.get(bit, "")
        out["yosk_%d" % f] = icon(lib, s(26, 44), text, STOPOVER_COLOUR if text else GREY)

    out["prum_header"] = header(lib, s(56, 84), s(36, 60), "FUEL", AMENITY_COLOUR)
    out["prum_logo"] = logo(lib, s(32, 52), "FUEL", AMENITY_COLOUR)
    for f in range(24):
        text = AMENITY.get(f, "")
        out["prum_%d" % f] = icon(lib, s(22, 36), text, AMENITY_COLOUR if text else GREY)
    return out

"""Pictures of the route pages (sets-route.txt).

The route information bar: a destination flag (61) and a clock (62) on a
dark bar drawn from a left end (63), a one-pixel middle tile (64) repeated
across and a right end (65). The bar is as high as the page title rows
(46 pixels on 800 x 480, 28 on the smaller screens) and its icons keep to
the places the bar gives them (26 and 16 pixels square). The calculation
progress page's phone icon (89) stands before a text line (24 or 14
pixels). The next-stop choice's box edges: a title band with rounded top
corners (114 left, 115 middle tile, 116 right) and a bottom edge (117,
118, 119), both with the three-pixel black border of the box's sides.

Icons are drawn at four samples a pixel each way and keep their coverage
as alpha; the bar and box pieces have hard masks so they join exactly.

    python3 tools/cardbuilder/images/draw_route.py   # these pictures only
"""

import math

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

BAR_TOP = (70, 76, 88)
BAR_BOTTOM = (8, 10, 14)
BAR_EDGE = (120, 128, 140)

TITLE_TOP = (36, 92, 178)
TITLE_BOTTOM = (12, 44, 104)

FLAG_RED = (226, 48, 40)
CLOCK_BLUE = (82, 178, 252)
PHONE_GREY = (56, 60, 68)

# --- the bar ----------------------------------------------------------------------

def bar_colour(y, h):
    c = lib_mix(BAR_TOP, BAR_BOTTOM, y / max(1, h - 1))
    return BAR_EDGE if y == 0 else c


def lib_mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def bar_end(lib, w, h, r, left):
    """An end of the bar: rounded outer corners of radius r, mask only."""
    p = lib.Picture(w, h)
    for y in range(h):
        for x in range(w):
            mx = x if left else w - 1 - x
            if lib.inside_round_rect(mx, y, 2 * w + 2, h, r):
                p.set(x, y, lib.opaque(bar_colour(y, h)))
    return p


def bar_middle(lib, h):
    p = lib.Picture(1, h)
    for y in range(h):
        p.set(0, y, lib.opaque(bar_colour(y, h)))
    return p


def flag_icon(lib, s):
    """A white pole with a red flag, waving a little."""
    pole_x = s * 0.22
    pole_w = max(1.5, s * 0.09)
    top, foot = s * 0.08, s * 0.94
    fx0, fx1 = pole_x + pole_w / 2, s * 0.9
    fy0, fh = s * 0.1, s * 0.5

    def at(x, y):
        if abs(x - pole_x) <= pole_w / 2 and top <= y <= foot:
            return WHITE
        if fx0 <= x <= fx1:
            t = (x - fx0) / (fx1 - fx0)
            wave = math.sin(t * math.pi * 2) * s * 0.04
            y0 = fy0 + wave
            if y0 <= y <= y0 + fh:
                # A checked stripe across the middle tells it is the goal.
                cells = 4
                cx = int(t * cells)
                cy = int((y - y0) / fh * 3)
                return WHITE if cy == 1 and cx % 2 == 0 else FLAG_RED
        # The foot: a small white base.
        if foot - s * 0.08 <= y <= foot and abs(x - pole_x) <= s * 0.16:
            return WHITE
        return None

    return lib.sampled(s, s, at)


def clock_icon(lib, s):
    """A round white-rimmed clock face with two hands."""
    c = s / 2
    r = s * 0.46
    rim = max(1.5, s * 0.1)
    hand = max(1.2, s * 0.08)

    def at(x, y):
        d = math.hypot(x - c, y - c)
        if d > r:
            return None
        if d >= r - rim:
            return WHITE
        # Hands: to twelve and to three, a little short of the rim.
        if lib.seg_dist(x, y, c, c, c, c - r * 0.62) <= hand / 2:
            return WHITE
        if lib.seg_dist(x, y, c, c, c + r * 0.48, c) <= hand / 2:
            return WHITE
        return CLOCK_BLUE if d <= hand else (24, 28, 36)

    return lib.sampled(s, s, at)


def phone_icon(lib, s):
    """A telephone handset: a curved grip with the ear and mouth pieces
    across its ends."""
    k = s / 24.0

    def at(x, y):
        u, v = x / k, y / k
        d = math.hypot(u - 17.0, v - 7.0)
        ang = math.degrees(math.atan2(v - 7.0, u - 17.0))
        if 10.3 <= d <= 13.7 and 90 <= ang <= 180:
            return PHONE_GREY
        if lib.seg_dist(u, v, 3.6, 3.4, 6.4, 9.8) <= 3.6:
            return PHONE_GREY
        if lib.seg_dist(u, v, 14.2, 17.6, 20.6, 20.4) <= 3.6:
            return PHONE_GREY
        return None

    return lib.sampled(s, s, at)


# --- the next-stop box's edges ------------------------------------------------------

def box_title_piece(lib, w, h, r, side, border):
    """side -1 left corner, 0 middle tile, 1 right corner: the blue title
    band under a black border along the top (and the outer side)."""
    p = lib.Picture(w, h)
    for y in range(h):
        band = lib_mix(TITLE_TOP, TITLE_BOTTOM, y / max(1, h - 1))
        for x in range(w):
            if side == 0:
                p.set(x, y, lib.opaque(BLACK if y < border else band))
                continue
            mx = x if side < 0 else w - 1 - x
            if not lib.inside_round_rect(mx, y, 2 * w, 2 * h, r):
                continue
            inner = lib.inside_round_rect(mx - border, y - border, 2 * w, 2 * h, max(0, r - border))
            p.set(x, y, lib.opaque(band if inner and mx >= border and y >= border else BLACK))
    return p


def box_bottom_piece(lib, w, h, r, side, border):
    """The box's white inside closed by a black border along the bottom
    (and the outer side), with rounded bottom corners."""
    p = lib.Picture(w, h)
    for y in range(h):
        for x in range(w):
            if side == 0:
                p.set(x, y, lib.opaque(BLACK if y >= h - border else WHITE))
                continue
            mx = x if side < 0 else w - 1 - x
            # The rounded corner lies at the bottom: mirror y.
            my = h - 1 - y
            if not lib.inside_round_rect(mx, my, 2 * w, 2 * h, r):
                continue
            inner = lib.inside_round_rect(mx - border, my - border, 2 * w, 2 * h, max(0, r - border))
            white = inner and mx >= border and my >= border
            p.set(x, y, lib.opaque(WHITE if white else BLACK))
    return p


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    bar_h = s(28, 46)
    end_w = s(5, 8)
    icon = s(16, 26)
    title_h = s(24, 40)
    bottom_h = s(8, 12)
    corner = s(12, 18)
    radius = s(8, 12)
    return {
        "route_bar_flag": flag_icon(lib, icon),
        "route_bar_clock": clock_icon(lib, icon),
        "route_bar_left": bar_end(lib, end_w, bar_h, s(4, 6), True),
        "route_bar_middle": bar_middle(lib, bar_h),
        "route_bar_right": bar_end(lib, end_w, bar_h, s(4, 6), False),
        "route_detail_phone": phone_icon(lib, s(14, 24)),
        "route_box_tl": box_title_piece(lib, corner, title_h, radius, -1, 3),
        "route_box_top": box_title_piece(lib, 1, title_h, 0, 0, 3),
        "route_box_tr": box_title_piece(lib, corner, title_h, radius, 1, 3),
        "route_box_bl": box_bottom_piece(lib, corner, bottom_h, radius, -1, 3),
        "route_box_bottom": box_bottom_piece(lib, 1, bottom_h, 0, 0, 3),
        "route_box_br": box_bottom_piece(lib, corner, bottom_h, radius, 1, 3),
    }


if __name__ == "__main__":
    import sys
    sys.dont_write_bytecode = True  # the folder holds sources and pictures only
    import draw_frames
    draw_frames.redraw_alone(draw_layout)

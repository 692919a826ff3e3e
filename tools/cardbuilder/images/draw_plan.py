"""Pictures of the route plan editor (sets-plan.txt).

The order button's icon (91, pressed 92): a tour through scattered stops,
an arrow at its end, centred in a bottom-row button as high as the list
screens' rows (51 pixels on 800 x 480, 30 on the smaller screens) and a
quarter of the row wide (67 pixels on 320 x 240). The button's fill is
white, blue while pressed and grey when disabled, so the normal icon is
dark and the pressed one light.

The stop popup's buttons: a rounded grey face from a left end, a
one-pixel middle tile repeated across and a right end (98, 99, 100;
pressed in blue 101, 102, 103), a sixth of the screen wide and as high as
the list's stop markers (95, 38) with room round them. Their white icons,
each followed by its pressed look: delete (a bin, 104), move up (106) and
down (108), the leg's options (a road with setting sliders, 110) and
close (112). The destination flag (38) has no pressed look of its own:
the frame after it is the traffic detail page's previous button.

Icons are drawn at four samples a pixel each way and keep their coverage
as alpha; the button pieces have hard masks so they join exactly.

    python3 tools/cardbuilder/images/draw_frames.py   # all pictures
"""

import math

WHITE = (255, 255, 255)
PRESSED_ICON = (200, 230, 255)
INK = (40, 44, 52)
STOP_BLUE = (0, 136, 255)
PRESSED_DOT = (255, 160, 0)
FACE = (92, 96, 104)
FACE_PRESSED = (0, 110, 220)
FACE_EDGE = (40, 40, 44)
ROAD = (44, 46, 52)

def in_triangle(px, py, a, b, c):
    def side(p, q):
        return (px - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (py - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


# --- the order button's icon ---------------------------------------------------

def order_icon(lib, w, h, pressed):
    """Four stops scattered over the icon joined by one tour in visiting
    order, an arrowhead past the last: the stops put in order."""
    line = WHITE if pressed else INK
    dot = PRESSED_DOT if pressed else STOP_BLUE
    rim = INK
    # Stops as fractions of the icon, visited left to right.
    stops = [(0.12, 0.72), (0.36, 0.24), (0.6, 0.74), (0.8, 0.3)]
    pts = [(fx * w, fy * h) for fx, fy in stops]
    tip = (w - 0.5, h * 0.12)
    end = pts[-1]
    # The arrowhead points from the last stop on to the tip.
    ux, uy = tip[0] - end[0], tip[1] - end[1]
    un = math.hypot(ux, uy)
    ux, uy = ux / un, uy / un
    head = h * 0.3
    base = (tip[0] - ux * head, tip[1] - uy * head)
    wing = (-uy * head * 0.55, ux * head * 0.55)
    arrow = (tip, (base[0] + wing[0], base[1] + wing[1]), (base[0] - wing[0], base[1] - wing[1]))
    lw = max(1.6, h / 12.0)
    r = max(2.6, h / 7.0)

    def at(px, py):
        for (sx, sy) in pts:
            d = math.hypot(px - sx, py - sy)
            if d <= r:
                return dot if d <= r - max(1.0, r / 3.5) else rim
        if in_triangle(px, py, *arrow):
            return line
        segs = list(zip(pts, pts[1:])) + [(end, base)]
        if any(lib.seg_dist(px, py, a[0], a[1], b[0], b[1]) <= lw / 2 for a, b in segs):
            return line
        return None
    return lib.sampled(w, h, at)


# --- the popup's buttons ---------------------------------------------------------

def popup_button_parts(lib, h, face):
    """Left end, one-pixel middle, right end of a rounded button h high,
    cut from one button three pieces wide so they join exactly."""
    r = h // 5
    cap = r + 2
    whole = lib.round_button(2 * cap + 1, h, r, face, FACE_EDGE)

    def cut(x0, width):
        p = lib.Picture(width, h)
        for y in range(h):
            for x in range(width):
                p.set(x, y, whole.get(x0 + x, y))
        return p
    return cut(0, cap), cut(cap, 1), cut(cap + 1, cap)


def bin_icon(lib, s, rgb):
    """A waste bin: lid with a handle, a tapering body with three slots."""
    def at(px, py):
        x, y = px / s, py / s
        if 0.4 <= x <= 0.6 and 0.08 <= y <= 0.2 and not (0.46 <= x <= 0.54 and y >= 0.13):
            return rgb  # handle
        if 0.16 <= x <= 0.84 and 0.2 <= y <= 0.3:
            return rgb  # lid
        if 0.36 <= y <= 0.92:
            inset = 0.24 + 0.06 * (y - 0.36) / 0.56
            if inset <= x <= 1 - inset:
                slot = any(abs(x - c) <= 0.04 for c in (0.38, 0.5, 0.62)) and 0.45 <= y <= 0.83
                return None if slot else rgb
        return None
    return lib.sampled(s, s, at)


def move_icon(lib, s, up, rgb):
    """A thick arrow up or down: a head and a shaft."""
    def at(px, py):
        x, y = px / s, (py / s if up else 1 - py / s)
        if in_triangle(x, y, (0.5, 0.1), (0.86, 0.5), (0.14, 0.5)):
            return rgb
        if abs(x - 0.5) <= 0.12 and 0.45 <= y <= 0.9:
            return rgb
        return None
    return lib.sampled(s, s, at)


def options_icon(lib, s, rgb):
    """A road narrowing into the distance with a dashed centre line, and
    three setting sliders beside it, their knobs at different places."""
    def at(px, py):
        x, y = px / s, py / s
        # Sliders on the right: knob first, then the track.
        for row, knob in ((0.2, 0.74), (0.5, 0.88), (0.8, 0.66)):
            d = math.hypot(x - knob, y - row)
            if d <= 0.1:
                return (STOP_BLUE if rgb == WHITE else PRESSED_DOT) if d <= 0.065 else rgb
            if 0.58 <= x <= 0.98 and abs(y - row) <= 0.04:
                return rgb
        # The road: a trapezoid from 0.02..0.54 at the bottom to 0.2..0.36
        # at the top, white edges, dashes down the middle.
        if 0.06 <= y <= 0.96:
            t = (y - 0.06) / 0.9
            left = 0.2 - 0.18 * t
            right = 0.36 + 0.18 * t
            if left <= x <= right:
                edge = 0.035 + 0.03 * t
                if x - left <= edge or right - x <= edge:
                    return rgb
                mid = (left + right) / 2
                if abs(x - mid) <= 0.015 + 0.025 * t and int(t * 5) % 2 == 0:
                    return rgb
                return ROAD
        return None
    return lib.sampled(s, s, at)


def close_icon(lib, s, rgb):
    def at(px, py):
        x, y = px / s, py / s
        w = 0.08
        if max(abs(x - 0.5), abs(y - 0.5)) > 0.36:
            return None
        if abs((x - 0.5) - (y - 0.5)) <= w * 1.41 or abs((x - 0.5) + (y - 0.5)) <= w * 1.41:
            return rgb
        return None
    return lib.sampled(s, s, at)


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    out = {}
    ow, oh = s(30, 50), s(22, 38)
    out["plan_order"] = order_icon(lib, ow, oh, False)
    out["plan_order_pressed"] = order_icon(lib, ow, oh, True)
    # As high as the list markers (36 or 60) and three pixels round them.
    bh = s(42, 68)
    for name, face in (("plan_popup", FACE), ("plan_popup_pressed", FACE_PRESSED)):
        left, middle, right = popup_button_parts(lib, bh, face)
        out[name + "_left"] = left
        out[name + "_middle"] = middle
        out[name + "_right"] = right
    i = s(28, 44)
    for suffix, rgb in (("", WHITE), ("_pressed", PRESSED_ICON)):
        out["plan_delete" + suffix] = bin_icon(lib, i, rgb)
        out["plan_up" + suffix] = move_icon(lib, i, True, rgb)
        out["plan_down" + suffix] = move_icon(lib, i, False, rgb)
        out["plan_options" + suffix] = options_icon(lib, i, rgb)
        out["plan_close" + suffix] = close_icon(lib, i, rgb)
    return out

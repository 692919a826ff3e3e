"""Pictures of the traffic pages (sets-traffic.txt).

The event list's tab buttons, frame style 1: a left end, a one-pixel
middle tile repeated across and a right end, normal (32, 33, 34) and
pressed or current (35, 36, 37). Their height sets where the list starts:
50 pixels on 800 x 480, 30 on the smaller screens, as high as the refresh
button beside them. A normal tab is dark, for its white caption; the
current one is light with a blue top edge, for its blue caption.

The event detail page's previous button (39, pressed 40): the keyboards'
grid arrow (11, 12), which is the page's next button, turned to point
left, at the same size, so the two buttons match.

The list rows' direction arrows (77 to 84): 77 straight ahead (up), each
next one 45 degrees further clockwise, so 79 points right, 81 back and 83
left. 24 pixels on the smaller screens, 40 on 800 x 480.

The extent symbols drawn between the two location names of a row: one
direction (85, an arrow to the right) and both directions (86, an arrow
with a head at each end), as high as a text line of the row's font.

Icons keep their coverage as alpha; the tab pieces have hard masks so
they join exactly.

Run alone to redraw only these pictures:
    python3 tools/cardbuilder/images/draw_traffic.py
"""

import math

WHITE = (255, 255, 255)
BLUE = (0, 136, 255)
INK = (44, 52, 68)
TAB_TOP = (112, 124, 146)
TAB_BOTTOM = (64, 74, 94)
TAB_EDGE = (36, 42, 54)
CURRENT_TOP = (255, 255, 255)
CURRENT_BOTTOM = (214, 224, 238)


# --- the tab buttons -------------------------------------------------------------

def tab_parts(lib, h, cap, current):
    """Left end, one-pixel middle and right end of a tab h high whose upper
    corners are rounded, cut from one tab so the pieces join exactly."""
    w = 2 * cap + 1
    r = cap
    top, bottom = (CURRENT_TOP, CURRENT_BOTTOM) if current else (TAB_TOP, TAB_BOTTOM)
    rim = 3 if h >= 40 else 2

    def inside(x, y):
        if x < 0 or x >= w or y < 0:
            return False
        if y >= h or y >= r:
            return True  # rounded at the top only: the tab stands on the list
        cx = r if x < r else (w - r if x >= w - r else x + 0.5)
        return math.hypot(x + 0.5 - cx, y + 0.5 - r) <= r

    whole = lib.Picture(w, h)
    for y in range(h):
        for x in range(w):
            if not inside(x, y):
                continue
            edge = not all(inside(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, -1)))
            if current and y < rim:
                rgb = BLUE
            elif edge:
                rgb = BLUE if current else TAB_EDGE
            else:
                rgb = lib.mix(top, bottom, y / max(1, h - 1))
            whole.set(x, y, lib.opaque(rgb))

    def cut(x0, width):
        p = lib.Picture(width, h)
        for y in range(h):
            for x in range(width):
                p.set(x, y, whole.get(x0 + x, y))
        return p
    return cut(0, cap), cut(cap, 1), cut(cap + 1, cap)


# --- the previous button -------------------------------------------------------

def previous_arrow(lib, s, pressed):
    """The grid arrow's button with its triangle pointing left."""
    p = lib.round_button(s, s, s // 5, BLUE if pressed else (92, 96, 104), (40, 40, 44))
    m = s * 0.3
    lib.fill_triangle(p, [(s - m, m), (m, s / 2), (s - m, s - m)], WHITE)
    return p


# --- the direction arrows and extent symbols -----------------------------------------

def in_triangle(px, py, a, b, c):
    def side(p, q):
        return (px - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (py - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def direction_arrow(lib, s, degrees):
    """A broad arrow through the icon's centre pointing `degrees` clockwise
    from straight up: a head and a shaft."""
    a = math.radians(degrees)
    c = s / 2.0
    reach = c - 0.5
    fx, fy = math.sin(a), -math.cos(a)   # forward on the screen
    rx, ry = -fy, fx                     # to the right of forward

    def at(f, r):
        return (c + (fx * f + rx * r) * reach, c + (fy * f + ry * r) * reach)

    head = (at(0.95, 0), at(0.05, 0.7), at(0.05, -0.7))
    shaft = (at(-0.9, 0.24), at(0.15, 0.24), at(0.15, -0.24), at(-0.9, -0.24))

    def colour_at(px, py):
        if in_triangle(px, py, *head):
            return INK
        if in_triangle(px, py, shaft[0], shaft[1], shaft[2]) or in_triangle(px, py, shaft[0], shaft[2], shaft[3]):
            return INK
        return None
    return lib.sampled(s, s, colour_at)


def extent_symbol(lib, w, h, both):
    """A horizontal arrow to the right, with a second head to the left for
    an event in both directions."""
    mid = h / 2.0
    head = h * 0.7
    line = max(1.6, h / 6.0)

    def colour_at(px, py):
        if in_triangle(px, py, (w - 0.5, mid), (w - 0.5 - head, 0.3), (w - 0.5 - head, h - 0.3)):
            return INK
        if both and in_triangle(px, py, (0.5, mid), (0.5 + head, 0.3), (0.5 + head, h - 0.3)):
            return INK
        left = 0.5 + (head * 0.5 if both else 0.0)
        if left <= px <= w - 0.5 - head * 0.5 and abs(py - mid) <= line / 2:
            return INK
        if not both and px <= 0.5 + line and abs(py - mid) <= h * 0.36:
            return INK  # the stretch's start
        return None
    return lib.sampled(w, h, colour_at)


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    out = {}
    tab_h = s(30, 50)
    cap = s(6, 10)
    for name, current in (("traffic_tab", False), ("traffic_tab_current", True)):
        left, middle, right = tab_parts(lib, tab_h, cap, current)
        out[name + "_left"] = left
        out[name + "_middle"] = middle
        out[name + "_right"] = right
    # The size of the grid arrow (draw_keyboards.py), the next button.
    out["traffic_previous"] = previous_arrow(lib, s(40, 72), False)
    out["traffic_previous_pressed"] = previous_arrow(lib, s(40, 72), True)
    for k in range(8):
        out["traffic_arrow_%d" % k] = direction_arrow(lib, s(24, 40), 45 * k)
    out["traffic_extent_one"] = extent_symbol(lib, s(26, 40), s(12, 20), False)
    out["traffic_extent_both"] = extent_symbol(lib, s(26, 40), s(12, 20), True)
    return out


if __name__ == "__main__":
    import sys
    sys.dont_write_bytecode = True  # the folder holds sources and pictures only
    import draw_frames
    draw_frames.redraw_alone(draw_layout)

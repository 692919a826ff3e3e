"""The route painter's junction marker and flag (sets-routeline.txt). Both
keep their sizes on every screen: the painter places them by fixed
anchors."""

import math

RED = (220, 20, 20)
DARK = (100, 0, 13)
WHITE = (255, 255, 255)
POLE = (60, 60, 66)
BLACK = (20, 20, 20)


def disc(lib, p, cx, cy, r, rgb):
    for y in range(p.h):
        for x in range(p.w):
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                p.set(x, y, lib.opaque(rgb))


def marker(lib):
    # A pin: a ringed disc over a point on pixel (8, 18).
    p = lib.Picture(19, 19)
    lib.fill_triangle(p, [(4.5, 10), (13.5, 10), (8.5, 19)], DARK)
    disc(lib, p, 9, 8, 7.5, DARK)
    disc(lib, p, 9, 8, 6, WHITE)
    disc(lib, p, 9, 8, 3.5, RED)
    return p


def flag(lib):
    # A chequered flag on a pole whose foot is pixel (8, 21).
    p = lib.Picture(22, 22)
    p.fill_rect(7, 1, 9, 22, lib.opaque(POLE))
    for row in range(4):
        for col in range(4):
            rgb = BLACK if (row + col) % 2 == 0 else WHITE
            x0, y0 = 9 + col * 3, 2 + row * 3
            p.fill_rect(x0, y0, x0 + 3, y0 + 3, lib.opaque(rgb))
    p.fill_rect(9, 14, 21, 15, lib.opaque(POLE))
    p.fill_rect(20, 2, 21, 15, lib.opaque(POLE))
    return p


def draw_layout(big, lib):
    return {
        "routeline_marker": marker(lib),
        "routeline_flag": flag(lib),
    }

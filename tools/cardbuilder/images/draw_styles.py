"""Pictures of the map screen's styles (sets-styles.txt): the camera icons
of the map, the guide-post shields of North American maps and the single
icons of two point kinds."""

import math

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
BLUE = (24, 64, 160)
GREEN = (23, 146, 98)
DARK = (48, 52, 60)
YELLOW = (250, 210, 20)
RED = (210, 30, 30)


def round_box(lib, w, h, r, face, rim, rim_width):
    p = lib.Picture(w, h)
    for y in range(h):
        for x in range(w):
            if lib.inside_round_rect(x, y, w, h, r):
                inner = lib.inside_round_rect(x - rim_width, y - rim_width, w - 2 * rim_width,
                                              h - 2 * rim_width, max(1, r - rim_width))
                p.set(x, y, lib.opaque(face if inner else rim))
    return p


def disc(lib, p, cx, cy, r, rgb):
    for y in range(p.h):
        for x in range(p.w):
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                p.set(x, y, lib.opaque(rgb))


def camera(lib, s, mark):
    """A camera body with its lens on a yellow warning disc; `mark` adds a
    red light (type 5) or a second lens (type 22)."""
    p = lib.Picture(s, s)
    disc(lib, p, s / 2, s / 2, s / 2, DARK)
    disc(lib, p, s / 2, s / 2, s / 2 - max(2, s // 10), YELLOW)
    bx0, by0, bx1, by1 = int(s * 0.22), int(s * 0.36), int(s * 0.78), int(s * 0.70)
    p.fill_rect(bx0, by0, bx1, by1, lib.opaque(DARK))
    p.fill_rect(int(s * 0.30), int(s * 0.28), int(s * 0.46), by0, lib.opaque(DARK))
    disc(lib, p, s * 0.5, (by0 + by1) / 2, s * 0.11, WHITE)
    disc(lib, p, s * 0.5, (by0 + by1) / 2, s * 0.06, DARK)
    if mark == "light":
        disc(lib, p, s * 0.70, s * 0.30, s * 0.09, RED)
    elif mark == "section":
        disc(lib, p, s * 0.30, (by0 + by1) / 2, s * 0.06, WHITE)
        disc(lib, p, s * 0.70, (by0 + by1) / 2, s * 0.06, WHITE)
    return p


def post(lib, w, h, face, rim):
    return round_box(lib, w, h, max(2, h // 4), face, rim, max(1, h // 12))


def point_mark(lib, s, square):
    p = lib.Picture(s, s)
    if square:
        p.fill_rect(0, 0, s, s, lib.opaque(DARK))
        p.fill_rect(2, 2, s - 2, s - 2, lib.opaque((230, 120, 30)))
    else:
        disc(lib, p, s / 2, s / 2, s / 2, WHITE)
        disc(lib, p, s / 2, s / 2, s / 2 - 2, BLUE)
    return p


def draw_layout(big, lib):
    s = 30 if big else 22
    h = 24 if big else 18
    widths = (30, 42, 56) if big else (22, 30, 40)
    out = {
        "styles_camera": camera(lib, s, None),
        "styles_camera_light": camera(lib, s, "light"),
        "styles_camera_section": camera(lib, s, "section"),
        "styles_point_kind2": point_mark(lib, 14 if big else 10, False),
        "styles_point_kind7": point_mark(lib, 14 if big else 10, True),
    }
    looks = (("white", WHITE, BLACK), ("blue", BLUE, WHITE), ("green", WHITE, GREEN))
    for name, face, rim in looks:
        for i, w in enumerate(widths):
            out["styles_post_%s_%d" % (name, i + 1)] = post(lib, w, h, face, rim)
    return out

"""Pictures of the music player's page (sets-media.txt, set MP3).

The page's upper part is a black header strip (frames 44 to 46) holding
the title, the times, the seek bar and the buttons; every button paints
its rectangle black first, so their backgrounds are drawn opaque on black
and their icons with alpha over them. The list below is white: the paging
buttons (47 to 50) carry white corners so they look round there.

Sizes are those of a 480-wide page (the 480 folder, also serving the
320 x 240 screen, where the page moves its places closer together and so
needs pictures no larger than these); the 800 folder's are about 5/3 of
them, as the page's places are.

    python3 tools/cardbuilder/images/draw_media.py    # this set only
"""

import math

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
FACE = (54, 58, 68)
RIM = (112, 118, 132)
BLUE = (0, 120, 230)
BLUE_RIM = (110, 180, 255)
ICON = (245, 245, 245)
ICON_PRESSED = (150, 205, 255)
GREEN = (64, 200, 96)
RED = (220, 50, 40)


# --- shapes as distance functions (pixels, negative inside) --------------------

def paint(p, dist, rgb):
    for y in range(p.h):
        for x in range(p.w):
            cover = 0.5 - dist(x + 0.5, y + 0.5)
            if cover > 0:
                p.blend(x, y, rgb, cover)


def d_box(cx, cy, hx, hy, r=0.0):
    r = min(r, hx, hy)

    def d(x, y):
        qx = abs(x - cx) - hx + r
        qy = abs(y - cy) - hy + r
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d


def d_disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def d_seg(ax, ay, bx, by, w):
    dx, dy = bx - ax, by - ay
    n = dx * dx + dy * dy or 1.0

    def d(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / n))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - w / 2
    return d


def d_arc(cx, cy, r, w, a0, a1):
    """A ring from a0 to a1 degrees (0 east, clockwise on the screen)."""
    ends = [(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))) for a in (a0, a1)]

    def d(x, y):
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        lo = a0 % 360
        hi = lo + (a1 - a0)
        if lo <= a <= hi or lo <= a + 360 <= hi:
            return abs(math.hypot(x - cx, y - cy) - r) - w / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - w / 2
    return d


def union(*ds):
    return lambda x, y: min(d(x, y) for d in ds)


# --- pieces ----------------------------------------------------------------------

def base(lib, w, h, face, rim, round_shape, corner=BLACK):
    """A button face on `corner`, opaque (frame kind 0)."""
    p = lib.Picture(w, h, lib.opaque(corner))
    if round_shape:
        r = min(w, h) / 2 - 0.5
        paint(p, d_disc(w / 2, h / 2, r), rim)
        paint(p, d_disc(w / 2, h / 2, r - max(1.5, r / 10)), face)
    else:
        rr = min(w, h) * 0.22
        paint(p, d_box(w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, rr), rim)
        e = max(1.5, min(w, h) / 22)
        paint(p, d_box(w / 2, h / 2, w / 2 - 0.5 - e, h / 2 - 0.5 - e, rr - e), face)
    return p


def icon(lib, w, h, shapes, rgb):
    """White (or pressed blue) signs with alpha (frame kind 2); shapes in
    units of the picture's smaller side."""
    p = lib.Picture(w, h)
    s = min(w, h)
    ox, oy = (w - s) / 2, (h - s) / 2
    for kind, args in shapes:
        if kind == "poly":
            d = lib.poly_dist([(ox + x * s, oy + y * s) for x, y in args])
        elif kind == "box":
            x0, y0, x1, y1 = args
            d = d_box(ox + (x0 + x1) / 2 * s, oy + (y0 + y1) / 2 * s, (x1 - x0) / 2 * s, (y1 - y0) / 2 * s, 0.03 * s)
        elif kind == "seg":
            ax, ay, bx, by, lw = args
            d = d_seg(ox + ax * s, oy + ay * s, ox + bx * s, oy + by * s, max(1.2, lw * s))
        elif kind == "arc":
            cx, cy, r, lw, a0, a1 = args
            d = d_arc(ox + cx * s, oy + cy * s, r * s, max(1.2, lw * s), a0, a1)
        elif kind == "disc":
            cx, cy, r = args
            d = d_disc(ox + cx * s, oy + cy * s, r * s)
        else:
            raise SystemExit("draw_media.py: unknown shape " + kind)
        paint(p, d, rgb)
    return p


def arrow_head(x, y, size, direction):
    """A filled triangle pointing along direction (dx, dy) with its tip at x, y."""
    dx, dy = direction
    bx, by = x - dx * size, y - dy * size
    px, py = -dy * size * 0.6, dx * size * 0.6
    return ("poly", [(x, y), (bx + px, by + py), (bx - px, by - py)])


SIGNS = {
    "previous": [("box", (0.18, 0.2, 0.28, 0.8)), ("poly", [(0.28, 0.5), (0.56, 0.2), (0.56, 0.8)]),
                 ("poly", [(0.52, 0.5), (0.82, 0.2), (0.82, 0.8)])],
    "next": [("poly", [(0.18, 0.2), (0.48, 0.5), (0.18, 0.8)]), ("poly", [(0.44, 0.2), (0.72, 0.5), (0.44, 0.8)]),
             ("box", (0.72, 0.2, 0.82, 0.8))],
    "pause": [("box", (0.22, 0.16, 0.42, 0.84)), ("box", (0.58, 0.16, 0.78, 0.84))],
    "stop": [("box", (0.2, 0.2, 0.8, 0.8))],
    "play": [("poly", [(0.24, 0.12), (0.86, 0.5), (0.24, 0.88)])],
    # Play to the end of the list: an arrow to a bar.
    "to_end": [("seg", (0.1, 0.5, 0.6, 0.5, 0.11)), arrow_head(0.74, 0.5, 0.24, (1, 0)),
               ("box", (0.8, 0.2, 0.9, 0.8))],
    # Repeat the list: a loop of two arrows.
    "repeat_all": [("arc", (0.5, 0.5, 0.32, 0.1, 200, 340)), arrow_head(0.84, 0.44, 0.2, (0.3, 0.95)),
                   ("arc", (0.5, 0.5, 0.32, 0.1, 20, 160)), arrow_head(0.16, 0.56, 0.2, (-0.3, -0.95))],
    # Repeat one track: the loop with a 1 in it.
    "repeat_one": [("arc", (0.5, 0.5, 0.34, 0.09, 200, 340)), arrow_head(0.86, 0.44, 0.18, (0.3, 0.95)),
                   ("arc", (0.5, 0.5, 0.34, 0.09, 20, 160)), arrow_head(0.14, 0.56, 0.18, (-0.3, -0.95)),
                   ("seg", (0.52, 0.32, 0.52, 0.68, 0.1)), ("seg", (0.52, 0.32, 0.42, 0.4, 0.09))],
    # In order: two parallel arrows.
    "sequential": [("seg", (0.1, 0.32, 0.66, 0.32, 0.1)), arrow_head(0.9, 0.32, 0.26, (1, 0)),
                   ("seg", (0.1, 0.68, 0.66, 0.68, 0.1)), arrow_head(0.9, 0.68, 0.26, (1, 0))],
    # Shuffled: two crossing arrows.
    "shuffle": [("seg", (0.1, 0.28, 0.3, 0.28, 0.1)), ("seg", (0.3, 0.28, 0.62, 0.72, 0.1)),
                ("seg", (0.62, 0.72, 0.7, 0.72, 0.1)), arrow_head(0.92, 0.72, 0.24, (1, 0)),
                ("seg", (0.1, 0.72, 0.3, 0.72, 0.1)), ("seg", (0.3, 0.72, 0.62, 0.28, 0.1)),
                ("seg", (0.62, 0.28, 0.7, 0.28, 0.1)), arrow_head(0.92, 0.28, 0.24, (1, 0))],
    "minus": [("box", (0.1, 0.4, 0.9, 0.6))],
    "plus": [("box", (0.1, 0.4, 0.9, 0.6)), ("box", (0.4, 0.1, 0.6, 0.9))],
    "speaker": [("box", (0.08, 0.36, 0.3, 0.64)), ("poly", [(0.28, 0.36), (0.52, 0.12), (0.52, 0.88), (0.28, 0.64)]),
                ("arc", (0.5, 0.5, 0.18, 0.08, -50, 50)), ("arc", (0.5, 0.5, 0.34, 0.08, -50, 50))],
    "close": [("seg", (0.24, 0.24, 0.76, 0.76, 0.13)), ("seg", (0.76, 0.24, 0.24, 0.76, 0.13))],
}


def muted(lib, w, h):
    p = icon(lib, w, h, SIGNS["speaker"][:2], ICON)
    s = min(w, h)
    ox, oy = (w - s) / 2, (h - s) / 2
    for a, b in (((0.58, 0.34), (0.92, 0.68)), ((0.92, 0.34), (0.58, 0.68))):
        paint(p, d_seg(ox + a[0] * s, oy + a[1] * s, ox + b[0] * s, oy + b[1] * s, max(1.5, 0.11 * s)), RED)
    return p


def clock(lib, s):
    p = lib.Picture(s, s)
    c = s / 2
    paint(p, lambda x, y: abs(math.hypot(x - c, y - c) - (c - 1)) - max(0.6, s / 14), (200, 200, 200))
    paint(p, d_seg(c, c, c, c - s * 0.3, max(1.0, s / 9)), (200, 200, 200))
    paint(p, d_seg(c, c, c + s * 0.22, c + s * 0.08, max(1.0, s / 9)), (200, 200, 200))
    return p


def close_face(lib, w, h, pressed):
    p = lib.Picture(w, h, lib.opaque(BLACK))
    face = (150, 36, 30) if pressed else (200, 52, 44)
    rim = (240, 120, 110)
    rr = min(w, h) * 0.24
    paint(p, d_box(w / 2, h / 2, w / 2 - 0.5, h / 2 - 0.5, rr), rim)
    e = max(1.5, min(w, h) / 20)
    paint(p, d_box(w / 2, h / 2, w / 2 - 0.5 - e, h / 2 - 0.5 - e, rr - e), face)
    s = min(w, h) * 0.6
    for a, b in (((-1, -1), (1, 1)), ((1, -1), (-1, 1))):
        paint(p, d_seg(w / 2 + a[0] * s / 3, h / 2 + a[1] * s / 3, w / 2 + b[0] * s / 3, h / 2 + b[1] * s / 3,
                       max(2.0, s * 0.16)), WHITE)
    return p


def equaliser(lib, w, h, levels, lit):
    """Bars of LED blocks; lit picks green to yellow blocks, else dim blue."""
    p = lib.Picture(w, h, lib.opaque(BLACK))
    n = len(levels)
    gap = max(2, w // 40)
    bw = (w - gap * (n + 1)) // n
    block = max(3, h // 12)
    rows = (h - 2) // (block + 1)
    for i, level in enumerate(levels):
        x0 = gap + i * (bw + gap)
        on = max(1, int(round(level * rows)))
        for r in range(rows):
            y1 = h - 1 - r * (block + 1)
            y0 = y1 - block
            if r < on:
                t = r / max(1, rows - 1)
                rgb = lib.mix(GREEN, (250, 210, 40), t * 1.3) if lit else (60, 90, 140)
            else:
                rgb = (26, 28, 34)
            p.fill_rect(x0, y0, x0 + bw, y1, lib.opaque(rgb))
    return p


def header_piece(lib, w, h, side):
    """The black header with a grey rim, rounded at its two outer corners
    (side -1 the left cap, 1 the right cap, 0 the repeated middle column)."""
    p = lib.Picture(w, h)
    rim = (80, 86, 100)
    if side == 0:
        for y in range(h):
            p.set(0, y, lib.opaque(rim if y == 0 or y == h - 1 else BLACK))
        return p
    # A box reaching far past the cap's inner side, rounded by the cap's width.
    far = 1000 + w
    d = d_box(far if side < 0 else w - far, h / 2, far, h / 2, w - 0.5)
    for y in range(h):
        for x in range(w):
            e = d(x + 0.5, y + 0.5)
            if e < -1.2 and 0 < y < h - 1:
                p.set(x, y, lib.opaque(BLACK))
            elif e < 0.0:
                p.set(x, y, lib.opaque(rim))
    return p


def segment(lib, w, h, full):
    p = lib.Picture(w, h, lib.opaque(BLACK))
    face = GREEN if full else (52, 56, 66)
    rim = (150, 235, 170) if full else (96, 102, 116)
    p.fill_rect(0, 0, w, h, lib.opaque(rim))
    if w > 2 and h > 2:
        p.fill_rect(1, 1, w - 1, h - 1, lib.opaque(face))
    return p


def column(lib, w, h, rgb_at):
    p = lib.Picture(w, h)
    for y in range(h):
        for x in range(w):
            p.set(x, y, lib.opaque(rgb_at(x, y)))
    return p


def track_piece(lib, w, h, side):
    groove = (34, 36, 44)
    edge = (100, 106, 120)

    def rgb(x, y):
        if y == 0 or y == h - 1:
            return edge
        if (side < 0 and x == 0) or (side > 0 and x == w - 1):
            return edge
        return groove
    p = column(lib, w, h, rgb)
    # Round the outer corners off into the black around the bar.
    if side:
        cx = 0 if side < 0 else w - 1
        p.set(cx, 0, lib.opaque(BLACK))
        p.set(cx, h - 1, lib.opaque(BLACK))
    return p


def page_button(lib, w, h, up, pressed):
    p = base(lib, w, h, BLUE if pressed else (84, 90, 104), BLUE_RIM if pressed else (150, 156, 170), False,
             corner=WHITE)
    s = min(w, h)
    cx, cy = w / 2, h / 2
    k = -1 if up else 1
    tri = [(cx - s * 0.3, cy - k * s * 0.15), (cx + s * 0.3, cy - k * s * 0.15), (cx, cy + k * s * 0.2)]
    paint(p, lib.poly_dist(tri), WHITE)
    return p


def draw_layout(big, lib):
    def s(small):
        return int(round(small * 5 / 3)) if big else small
    out = {}
    aw, ah = (127, 98) if big else (76, 56)
    out["mp3_anim_0"] = equaliser(lib, aw, ah, [0.5, 0.9, 0.65, 0.35, 0.8, 0.55], True)
    out["mp3_anim_1"] = equaliser(lib, aw, ah, [0.8, 0.45, 0.95, 0.7, 0.4, 0.85], True)
    out["mp3_anim_2"] = equaliser(lib, aw, ah, [0.15, 0.15, 0.15, 0.15, 0.15, 0.15], False)
    r = s(28)
    out["mp3_round_base"] = base(lib, r, r, FACE, RIM, True)
    i = s(20)
    for name, sign in (("to_end", "to_end"), ("repeat_one", "repeat_one"), ("repeat_all", "repeat_all"),
                       ("sequential", "sequential"), ("shuffle", "shuffle")):
        out["mp3_" + name] = icon(lib, i, i, SIGNS[sign], ICON)
        out["mp3_" + name + "_pressed"] = icon(lib, i, i, SIGNS[sign], ICON_PRESSED)
    sb = s(32)
    out["mp3_small_base"] = base(lib, sb, sb, FACE, RIM, False)
    out["mp3_small_base_pressed"] = base(lib, sb, sb, BLUE, BLUE_RIM, False)
    bw, bh = s(36), s(40)
    out["mp3_big_base"] = base(lib, bw, bh, FACE, RIM, False)
    out["mp3_big_base_pressed"] = base(lib, bw, bh, BLUE, BLUE_RIM, False)
    t = s(16)
    big_t = s(18)
    for name in ("previous", "next", "stop"):
        out["mp3_" + name] = icon(lib, t, t, SIGNS[name], ICON)
        out["mp3_" + name + "_pressed"] = icon(lib, t, t, SIGNS[name], ICON_PRESSED)
    for name in ("pause", "play"):
        out["mp3_" + name] = icon(lib, big_t, big_t, SIGNS[name], ICON)
        out["mp3_" + name + "_pressed"] = icon(lib, big_t, big_t, SIGNS[name], ICON_PRESSED)
    out["mp3_clock"] = clock(lib, s(10))
    v = s(26)
    out["mp3_volume_base"] = base(lib, v, v, FACE, RIM, True)
    out["mp3_volume_base_pressed"] = base(lib, v, v, BLUE, BLUE_RIM, True)
    cw, ch = s(36), s(28)
    out["mp3_close"] = close_face(lib, cw, ch, False)
    out["mp3_close_pressed"] = close_face(lib, cw, ch, True)
    m = s(12)
    out["mp3_volume_down"] = icon(lib, m, m, SIGNS["minus"], ICON)
    out["mp3_volume_up"] = icon(lib, m, m, SIGNS["plus"], ICON)
    sw, sh = s(18), s(20)
    out["mp3_speaker"] = icon(lib, sw, sh, SIGNS["speaker"], ICON)
    out["mp3_muted"] = muted(lib, sw, sh)
    gw, gh = (14, 24) if big else (4, 14)
    out["mp3_segment"] = segment(lib, gw, gh, False)
    out["mp3_segment_full"] = segment(lib, gw, gh, True)
    th = s(10) if not big else 16
    fh = th - 4
    out["mp3_seek_fill_first"] = column(lib, 1, fh, lambda x, y: (0, 110, 220))
    out["mp3_seek_fill"] = column(lib, 1, fh, lambda x, y: lib.mix((90, 180, 255), (0, 100, 210), y / max(1, fh - 1)))
    out["mp3_seek_left"] = track_piece(lib, 2, th, -1)
    out["mp3_seek_middle"] = track_piece(lib, 1, th, 0)
    out["mp3_seek_right"] = track_piece(lib, 2, th, 1)
    hh = 226 if big else 126
    cap = 12 if big else 8
    out["mp3_header_left"] = header_piece(lib, cap, hh, -1)
    out["mp3_header_middle"] = header_piece(lib, 1, hh, 0)
    out["mp3_header_right"] = header_piece(lib, cap, hh, 1)
    pw, ph = (50, 62) if big else (30, 36)
    out["mp3_page_up"] = page_button(lib, pw, ph, True, False)
    out["mp3_page_up_pressed"] = page_button(lib, pw, ph, True, True)
    out["mp3_page_down"] = page_button(lib, pw, ph, False, False)
    out["mp3_page_down_pressed"] = page_button(lib, pw, ph, False, True)
    return out


if __name__ == "__main__":
    import sys
    sys.dont_write_bytecode = True  # the folder holds sources and pictures only
    import draw_frames
    draw_frames.redraw_alone(draw_layout)

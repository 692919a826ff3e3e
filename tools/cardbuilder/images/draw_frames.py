#!/usr/bin/env python3
"""Draws the pictures of the card's image archives and start-up logo.

Every picture here is drawn by this script from plain shapes: run it from
anywhere to rewrite 480/*.png (bitmap.arc, the 480 x 272 and 320 x 240
screens) and 800/*.png (bitmap.800.arc). sets.txt says which picture is
which frame of which set. Only the standard library is used.

    python3 tools/cardbuilder/images/draw_frames.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# --- pictures ---------------------------------------------------------------

class Picture:
    """width x height RGBA pixels, all transparent at first."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.w = width
        self.h = height
        self.px = [list(fill) for _ in range(width * height)]

    def set(self, x, y, rgba):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = list(rgba)

    def get(self, x, y):
        return self.px[y * self.w + x]

    def blend(self, x, y, rgb, alpha):
        """Lays rgb over the pixel with coverage alpha (0..1)."""
        if not (0 <= x < self.w and 0 <= y < self.h) or alpha <= 0:
            return
        p = self.px[y * self.w + x]
        a = min(1.0, alpha)
        dst_a = p[3] / 255.0
        out_a = a + dst_a * (1 - a)
        if out_a <= 0:
            return
        for c in range(3):
            p[c] = int(round((rgb[c] * a + p[c] * dst_a * (1 - a)) / out_a))
        p[3] = int(round(out_a * 255))

    def fill_rect(self, x0, y0, x1, y1, rgba):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y * self.w + x] = list(rgba)

    def save(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                raw.extend(bytes(self.px[y * self.w + x]))
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def opaque(rgb):
    return (rgb[0], rgb[1], rgb[2], 255)


# --- skin frame: a band of thickness t with rounded outer corners -----------

SKIN_DARK = (28, 44, 72)
SKIN_LIGHT = (96, 136, 190)


def band_colour(depth, t):
    """Colour at `depth` pixels in from the band's outer edge."""
    return mix(SKIN_DARK, SKIN_LIGHT, depth / max(1, t - 1))


def skin_corner(t, cx, cy):
    """2t x 2t corner tile; the ring's centre (cx, cy) in tile pixels."""
    p = Picture(2 * t, 2 * t)
    for y in range(2 * t):
        for x in range(2 * t):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if t - 0.01 <= d <= 2 * t:
                p.set(x, y, opaque(band_colour(int(2 * t - d), t)))
    return p


def skin_edge(width, height, t, across_x, outer_first):
    """An edge tile: the band runs along the tile; depth across it."""
    p = Picture(width, height)
    for y in range(height):
        for x in range(width):
            k = x if across_x else y
            depth = k if outer_first else t - 1 - k
            p.set(x, y, opaque(band_colour(depth, t)))
    return p


def draw_skin(out, t, step):
    out["skin_tl"] = skin_corner(t, 2 * t, 2 * t)
    out["skin_tr"] = skin_corner(t, 0, 2 * t)
    out["skin_bl"] = skin_corner(t, 2 * t, 0)
    out["skin_br"] = skin_corner(t, 0, 0)
    out["skin_top"] = skin_edge(1, t, t, False, True)
    out["skin_bottom"] = skin_edge(1, t, t, False, False)
    out["skin_left"] = skin_edge(t, step, t, True, True)
    out["skin_right"] = skin_edge(t, step, t, True, False)


# --- rounded shapes ---------------------------------------------------------

def inside_round_rect(x, y, w, h, r):
    """Pixel centre (x, y) inside a w x h rectangle with corner radius r."""
    px, py = x + 0.5, y + 0.5
    cx = min(max(px, r), w - r)
    cy = min(max(py, r), h - r)
    return math.hypot(px - cx, py - cy) <= r


SAMPLES = 4


def sampled(w, h, colour_at):
    """A w x h picture whose pixels take the mean of colour_at(x, y) over
    SAMPLES x SAMPLES points (None where nothing is), coverage as alpha."""
    p = Picture(w, h)
    n = SAMPLES * SAMPLES
    for y in range(h):
        for x in range(w):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                p.set(x, y, [int(round(acc[i] / hits)) for i in range(3)] + [int(round(255 * hits / n))])
    return p


def seg_dist(px, py, ax, ay, bx, by):
    """Distance from a point to the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def poly_dist(pts):
    """The distance function of a closed polygon: from (x, y) to its
    outline, negative inside (even-odd)."""
    def d(x, y):
        inside = False
        best = 1e9
        for i in range(len(pts)):
            ax, ay = pts[i]
            bx, by = pts[i - 1]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
            dx, dy = bx - ax, by - ay
            n = dx * dx + dy * dy or 1.0
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / n))
            best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
        return -best if inside else best
    return d


def round_button(w, h, r, colour, edge):
    p = Picture(w, h)
    for y in range(h):
        for x in range(w):
            if inside_round_rect(x, y, w, h, r):
                rim = not inside_round_rect(x - 2, y - 2, w - 4, h - 4, max(0, r - 2)) \
                    if 2 <= x < w - 2 and 2 <= y < h - 2 else True
                shade = mix(colour, (255, 255, 255), 0.25 * (1 - y / h))
                p.set(x, y, opaque(edge if rim else shade))
    return p


def thick_line(p, x0, y0, x1, y1, width, rgb):
    for y in range(p.h):
        for x in range(p.w):
            px, py = x + 0.5, y + 0.5
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
            if math.hypot(px - (x0 + t * dx), py - (y0 + t * dy)) <= width / 2:
                p.set(x, y, opaque(rgb))


def close_button(w, h, pressed):
    base = (230, 60, 60) if pressed else (168, 28, 32)
    p = round_button(w, h, h // 5, base, (70, 10, 12))
    m = h * 0.3
    cx = w / 2
    half = h / 2 - m
    thick_line(p, cx - half, m, cx + half, h - m, max(3, h // 9), (255, 255, 255))
    thick_line(p, cx + half, m, cx - half, h - m, max(3, h // 9), (255, 255, 255))
    return p


def fill_triangle(p, pts, rgb):
    (ax, ay), (bx, by), (cx, cy) = pts
    for y in range(p.h):
        for x in range(p.w):
            px, py = x + 0.5, y + 0.5
            d1 = (px - bx) * (ay - by) - (ax - bx) * (py - by)
            d2 = (px - cx) * (by - cy) - (bx - cx) * (py - cy)
            d3 = (px - ax) * (cy - ay) - (cx - ax) * (py - ay)
            neg = d1 < 0 or d2 < 0 or d3 < 0
            pos = d1 > 0 or d2 > 0 or d3 > 0
            if not (neg and pos):
                p.set(x, y, opaque(rgb))


def spin_arrow(s, up, pressed):
    p = round_button(s, s, s // 5, (0, 110, 220) if pressed else (92, 96, 104), (40, 40, 44))
    m = s * 0.28
    if up:
        pts = [(s / 2, m), (s - m, s - m), (m, s - m)]
    else:
        pts = [(m, m), (s - m, m), (s / 2, s - m)]
    fill_triangle(p, pts, (255, 255, 255))
    return p


# --- nine-part button frames (frame style 3 of the skinned button) ----------

def button_parts(prefix, out, c, ring, edge, light):
    """f: top-left, f+1 top edge, f+2 top-right, f+3 left side, f+4 right
    side, f+5 bottom-left, f+6 bottom edge, f+7 bottom-right. Corners are
    c x c, edges 1 pixel long. The inside is left to the button's fill."""
    def ring_colour(depth):
        return mix(light, edge, depth / max(1, ring - 1))

    def corner(cx, cy):
        p = Picture(c, c)
        for y in range(c):
            for x in range(c):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if c - ring <= d <= c:
                    p.set(x, y, opaque(ring_colour(int(c - d))))
        return p

    def edge_tile(w, h, across_x, outer_first, span):
        p = Picture(w, h)
        for y in range(h):
            for x in range(w):
                k = x if across_x else y
                depth = k if outer_first else span - 1 - k
                if depth < ring:
                    p.set(x, y, opaque(ring_colour(depth)))
                else:
                    p.set(x, y, (0, 0, 0, 0))
        return p

    out[prefix + "_tl"] = corner(c, c)
    out[prefix + "_top"] = edge_tile(1, c, False, True, c)
    out[prefix + "_tr"] = corner(0, c)
    out[prefix + "_left"] = edge_tile(c, 1, True, True, c)
    out[prefix + "_right"] = edge_tile(c, 1, True, False, c)
    out[prefix + "_bl"] = corner(c, 0)
    out[prefix + "_bottom"] = edge_tile(1, c, False, False, c)
    out[prefix + "_br"] = corner(0, 0)


# --- message box edges ------------------------------------------------------

TITLE_TOP = (36, 92, 178)
TITLE_BOTTOM = (12, 44, 104)


def title_piece(w, h, r, side):
    """side -1 left corner, 0 middle, 1 right corner."""
    p = Picture(w, h)
    for y in range(h):
        col = opaque(mix(TITLE_TOP, TITLE_BOTTOM, y / max(1, h - 1)))
        for x in range(w):
            if side == 0:
                p.set(x, y, col)
                continue
            mx = x if side < 0 else w - 1 - x
            if inside_round_rect(mx, y, 2 * w, 2 * h, r):
                p.set(x, y, col)
    return p


def box_bottom_piece(w, h, r, side):
    p = Picture(w, h)
    for y in range(h):
        for x in range(w):
            mx = x if side <= 0 else w - 1 - x
            if side == 0 or inside_round_rect(mx, y + h, 2 * w, 2 * h, r):
                shade = (0, 0, 0) if y < h - 2 else (40, 40, 40)
                p.set(x, y, opaque(shade))
    return p


# --- blocky letters for the logos --------------------------------------------

LETTERS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "M": ["#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#", "#...#"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
}


def draw_text(p, text, x, y, cell, rgb, alpha=1.0):
    for ch in text:
        rows = LETTERS.get(ch)
        if rows:
            for ry, row in enumerate(rows):
                for rx, on in enumerate(row):
                    if on == "#":
                        for yy in range(cell):
                            for xx in range(cell):
                                p.blend(x + rx * cell + xx, y + ry * cell + yy, rgb, alpha)
        x += 6 * cell


def text_width(text, cell):
    return len(text) * 6 * cell - cell


# --- logos --------------------------------------------------------------------

SCHEMES = {
    "blue": ((120, 180, 235), (230, 242, 250), (70, 130, 60), (40, 90, 40)),
    "green": ((150, 200, 140), (236, 246, 226), (92, 120, 60), (52, 80, 36)),
    "grey": ((150, 154, 166), (236, 232, 222), (170, 110, 50), (110, 70, 30)),
}


def logo_full(w, h, scheme, title, with_road=True):
    sky_top, sky_low, hill, hill_dark = SCHEMES[scheme]
    p = Picture(w, h)
    horizon = int(h * 0.62)
    for y in range(h):
        if y < horizon:
            col = mix(sky_top, sky_low, y / horizon)
        else:
            col = mix(hill, hill_dark, (y - horizon) / max(1, h - horizon))
        for x in range(w):
            p.px[y * w + x] = list(opaque(col))
    # Hills along the horizon.
    for x in range(w):
        top = horizon - int(h * 0.08 * (1 + math.sin(x / w * 7.0)) / 2 + h * 0.03 * (1 + math.sin(x / w * 17.0)))
        for y in range(top, horizon):
            p.px[y * w + x] = list(opaque(hill))
    if with_road:
        # A road running to the horizon, with a dashed centre line.
        for y in range(horizon, h):
            t = (y - horizon) / max(1, h - horizon)
            half = int(w * (0.01 + 0.22 * t))
            cx = w // 2
            for x in range(cx - half, cx + half):
                p.px[y * w + x] = list(opaque((70, 72, 78)))
            if int(t * 12) % 2 == 0:
                lw = max(1, int(half * 0.06))
                for x in range(cx - lw, cx + lw):
                    p.px[y * w + x] = list(opaque((245, 240, 200)))
    cell = max(3, h // 45)
    tw = text_width(title, cell)
    draw_text(p, title, (w - tw) // 2 + cell // 2, int(h * 0.18) + cell // 2, cell, (20, 30, 50))
    draw_text(p, title, (w - tw) // 2, int(h * 0.18), cell, (255, 255, 255))
    return p


def product_mark(w, h):
    """Kind-2 mark: a translucent pill with letters, soft edges."""
    p = Picture(w, h)
    r = h / 2
    for y in range(h):
        for x in range(w):
            cx = min(max(x + 0.5, r), w - r)
            d = math.hypot(x + 0.5 - cx, y + 0.5 - r)
            cover = max(0.0, min(1.0, r - d + 0.5))
            p.blend(x, y, (16, 40, 96), 0.75 * cover)
    cell = max(2, h // 10)
    tw = text_width("NAV", cell)
    draw_text(p, "NAV", (w - tw) // 2, (h - 7 * cell) // 2, cell, (255, 255, 255))
    return p


def emblem(s, scheme):
    sky_top, _, hill, _ = SCHEMES[scheme]
    p = Picture(s, s)
    for y in range(s):
        for x in range(s):
            col = sky_top if y < s * 0.6 else hill
            p.set(x, y, opaque(col))
    fill_triangle(p, [(s / 2, s * 0.15), (s * 0.8, s * 0.85), (s * 0.2, s * 0.85)], (240, 240, 240))
    return p


def flat_mark(w, h, rgb, text):
    p = Picture(w, h)
    for y in range(h):
        for x in range(w):
            if inside_round_rect(x, y, w, h, h // 3):
                p.set(x, y, opaque(rgb))
    cell = max(2, h // 10)
    draw_text(p, text, (w - text_width(text, cell)) // 2, (h - 7 * cell) // 2, cell, (255, 255, 255))
    return p


def busy_icon(s):
    """Kind-2 spinner: eight dots fading round a circle."""
    p = Picture(s, s)
    ring = s * 0.36
    dot = s * 0.1
    for k in range(8):
        a = k / 8 * 2 * math.pi
        cx = s / 2 + ring * math.sin(a)
        cy = s / 2 - ring * math.cos(a)
        alpha = 0.25 + 0.75 * (k / 7)
        for y in range(s):
            for x in range(s):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                cover = max(0.0, min(1.0, dot - d + 0.5))
                if cover > 0:
                    p.blend(x, y, (255, 255, 255), alpha * cover)
    return p


def start_photo(w, h):
    """The JPEG start-up picture: an evening road."""
    p = Picture(w, h)
    horizon = int(h * 0.55)
    for y in range(h):
        if y < horizon:
            col = mix((40, 40, 110), (250, 160, 90), y / horizon)
        else:
            col = mix((60, 50, 60), (20, 20, 30), (y - horizon) / max(1, h - horizon))
        for x in range(w):
            p.px[y * w + x] = list(opaque(col))
    sun_r = h * 0.12
    for y in range(h):
        for x in range(w):
            d = math.hypot(x + 0.5 - w * 0.7, y + 0.5 - horizon)
            if d < sun_r and y < horizon:
                p.blend(x, y, (255, 220, 120), max(0.0, min(1.0, sun_r - d)))
    for y in range(horizon, h):
        t = (y - horizon) / max(1, h - horizon)
        half = int(w * (0.01 + 0.3 * t))
        for x in range(w // 2 - half, w // 2 + half):
            p.px[y * w + x] = list(opaque(mix((90, 80, 80), (50, 50, 55), t)))
    cell = max(3, h // 40)
    title = "TAVRIN"
    draw_text(p, title, (w - text_width(title, cell)) // 2, int(h * 0.12), cell, (255, 255, 255))
    return p



# --- lists, check boxes and level bars ---------------------------------------

SCROLL_EDGE = (40, 44, 52)
SCROLL_FACE = (92, 96, 104)
SCROLL_PRESSED = (0, 110, 220)


def scroll_piece(w, h, corner, face, top):
    """A corner (corner -1 left, 1 right) or 1-pixel middle of the scroll
    buttons' top or bottom row: a dark rim and the face behind it."""
    p = Picture(w, h)
    for y in range(h):
        for x in range(w):
            if corner != 0:
                mx = x if corner < 0 else w - 1 - x
                my = y if top else h - 1 - y
                if not inside_round_rect(mx, my, 2 * w, 2 * h, min(w, h)):
                    continue
                rim = not inside_round_rect(mx - 2, my - 2, 2 * w, 2 * h, max(0, min(w, h) - 2))
                rim = rim or mx < 2 or my < 2
            else:
                rim = (y < 2) if top else (y >= h - 2)
            p.set(x, y, opaque(SCROLL_EDGE if rim else face))
    return p


def scroll_side(w, face):
    p = Picture(w, 1)
    for x in range(w):
        p.set(x, 0, opaque(SCROLL_EDGE if x < 2 else face))
    return p


def arrow_icon(s, up, pressed):
    p = Picture(s, s)
    m = s * 0.22
    if up:
        pts = [(s / 2, m), (s - m, s - m), (m, s - m)]
    else:
        pts = [(m, m), (s - m, m), (s / 2, s - m)]
    fill_triangle(p, pts, (255, 255, 255) if not pressed else (200, 230, 255))
    return p


def check_box(s):
    p = Picture(s, s)
    p.fill_rect(0, 0, s, s, opaque((60, 64, 72)))
    p.fill_rect(2, 2, s - 2, s - 2, opaque((255, 255, 255)))
    return p


def tick(s):
    p = Picture(s, s)
    w = max(3, s // 6)
    thick_line(p, s * 0.12, s * 0.55, s * 0.4, s * 0.85, w, (0, 140, 40))
    thick_line(p, s * 0.4, s * 0.85, s * 0.9, s * 0.15, w, (0, 140, 40))
    return p


def marker(w, h, rgb):
    """The round stop marker the rich lists number."""
    p = Picture(w, h)
    r = min(w, h) / 2 - 1
    for y in range(h):
        for x in range(w):
            d = math.hypot(x + 0.5 - w / 2, y + 0.5 - h / 2)
            if d <= r:
                p.set(x, y, opaque((40, 40, 44) if d > r - 2 else rgb))
    return p


def end_marker(w, h):
    """The chequered flag of the last stop."""
    p = marker(w, h, (255, 255, 255))
    cell = max(3, w // 7)
    for y in range(h // 4, h - h // 4):
        for x in range(w // 4, w - w // 4):
            if ((x // cell) + (y // cell)) % 2 == 0 and p.get(x, y)[3]:
                p.set(x, y, opaque((20, 20, 20)))
    return p


def bar_piece(w, h, side):
    """Track of the level bars: side -1 left end, 0 1-pixel middle, 1 right."""
    p = Picture(w, h)
    for y in range(h):
        for x in range(w):
            edge = y == 0 or y == h - 1
            if side < 0 and x == 0 or side > 0 and x == w - 1:
                edge = True
            p.set(x, y, opaque((90, 94, 100) if edge else (236, 238, 240)))
    return p


def vbar_piece(w, h, part):
    """Vertical level bar: part 0 top, 1 middle row, 2 bottom, 3 fill row."""
    p = Picture(w, h)
    for y in range(h):
        for x in range(w):
            if part == 3:
                p.set(x, y, opaque((40, 170, 60) if 0 < x < w - 1 else (20, 90, 30)))
                continue
            edge = x == 0 or x == w - 1 or (part == 0 and y == 0) or (part == 2 and y == h - 1)
            p.set(x, y, opaque((90, 94, 100) if edge else (236, 238, 240)))
    return p


def block(w, h):
    p = Picture(w, h)
    p.fill_rect(0, 1, w - 1, h - 1, opaque((231, 0, 0)))
    return p


def scale(w, h):
    """The tick scale under the block track."""
    p = Picture(w, h)
    for i in range(5):
        x = min(w - 1, i * (w - 1) // 4)
        p.fill_rect(x, 0, x + 1, h, opaque((60, 64, 72)))
    p.fill_rect(0, 0, w, 1, opaque((60, 64, 72)))
    return p


def draw_list_frames(out, s):
    c = s(4, 6)
    for name, face in (("scroll", SCROLL_FACE), ("scroll_pressed", SCROLL_PRESSED)):
        out[name + "_tl"] = scroll_piece(c, c, -1, face, True)
        out[name + "_top"] = scroll_piece(1, c, 0, face, True)
        out[name + "_tr"] = scroll_piece(c, c, 1, face, True)
        out[name + "_bl"] = scroll_piece(c, c, -1, face, False)
        out[name + "_bottom"] = scroll_piece(1, c, 0, face, False)
        out[name + "_br"] = scroll_piece(c, c, 1, face, False)
    out["scroll_pressed_left"] = scroll_side(c, SCROLL_PRESSED)
    right = scroll_side(c, SCROLL_PRESSED)
    out["scroll_pressed_right"] = Picture(c, 1)
    for x in range(c):
        out["scroll_pressed_right"].set(c - 1 - x, 0, right.get(x, 0))
    a = s(26, 44)
    out["arrow_up"] = arrow_icon(a, True, False)
    out["arrow_up_pressed"] = arrow_icon(a, True, True)
    out["arrow_down"] = arrow_icon(a, False, False)
    out["arrow_down_pressed"] = arrow_icon(a, False, True)
    out["check_box"] = check_box(s(24, 36))
    out["tick"] = tick(s(18, 28))
    m = s(36, 60)
    out["marker"] = marker(m, m, (0, 136, 255))
    out["marker_selected"] = marker(m, m, (255, 160, 0))
    out["marker_grey"] = marker(m, m, (160, 160, 160))
    out["marker_end"] = end_marker(m, m)
    vw = s(14, 22)
    out["vbar_top"] = vbar_piece(vw, 3, 0)
    out["vbar_middle"] = vbar_piece(vw, 1, 1)
    out["vbar_bottom"] = vbar_piece(vw, 3, 2)
    out["vbar_fill"] = vbar_piece(vw - 2, 1, 3)
    th = s(15, 26)
    out["track_left"] = bar_piece(3, th, -1)
    out["track_middle"] = bar_piece(1, th, 0)
    out["track_right"] = bar_piece(3, th, 1)
    out["block"] = block(s(8, 12), th)
    out["scale"] = scale(s(259, 427), s(6, 8))
    bh = s(16, 24)
    out["bar_left"] = bar_piece(3, bh, -1)
    out["bar_middle"] = bar_piece(1, bh, 0)
    out["bar_right"] = bar_piece(3, bh, 1)


# --- the two layouts ----------------------------------------------------------

def cloud(w, h, seed, rgb, opacity):
    """A soft cloud of overlapping puffs, opaque in the middle."""
    p = Picture(w, h)
    puffs = []
    n = 4 + seed % 3
    for i in range(n):
        t = (i + 0.5) / n
        r = h * (0.28 + 0.14 * math.sin(seed * 1.7 + i * 2.3) ** 2)
        cx = w * (0.18 + 0.64 * t)
        cy = h * (0.62 - 0.25 * math.sin(math.pi * t)) - 0.1 * r
        puffs.append((cx, cy, r))
    for y in range(h):
        for x in range(w):
            best = 0.0
            for cx, cy, r in puffs:
                d = math.hypot(x + 0.5 - cx, (y + 0.5 - cy) * 1.15)
                best = max(best, min(1.0, max(0.0, (r - d) / 2.0 + 0.5)))
            if best > 0:
                # Lighter on top, a touch of shade below.
                shade = 1.0 - 0.18 * (y / max(1, h - 1))
                p.set(x, y, [int(c * shade) for c in rgb] + [int(255 * opacity * best)])
    return p


def draw_layout(big):
    s = (lambda small, large: large if big else small)
    w, h = (800, 480) if big else (480, 272)
    out = {}
    out["close"] = close_button(s(44, 72), s(36, 60), False)
    out["close_pressed"] = close_button(s(44, 72), s(36, 60), True)
    draw_skin(out, s(5, 8), s(8, 12))
    title_h = s(26, 40)
    out["box_tl"] = title_piece(s(12, 18), title_h, s(8, 12), -1)
    # Middles one pixel wide, so the repeated piece meets the right piece
    # exactly at every box width.
    out["box_top"] = title_piece(1, title_h, 0, 0)
    out["box_tr"] = title_piece(s(12, 18), title_h, s(8, 12), 1)
    out["box_bl"] = box_bottom_piece(s(12, 18), s(10, 14), s(8, 12), -1)
    out["box_bottom"] = box_bottom_piece(1, s(10, 14), 0, 0)
    out["box_br"] = box_bottom_piece(s(12, 18), s(10, 14), s(8, 12), 1)
    out["spin_up"] = spin_arrow(s(22, 36), True, False)
    out["spin_up_pressed"] = spin_arrow(s(22, 36), True, True)
    out["spin_down"] = spin_arrow(s(22, 36), False, False)
    out["spin_down_pressed"] = spin_arrow(s(22, 36), False, True)
    button_parts("key", out, s(5, 8), s(2, 3), (70, 72, 80), (150, 154, 164))
    button_parts("key_pressed", out, s(5, 8), s(2, 3), (0, 70, 160), (0, 136, 255))
    button_parts("button", out, s(6, 10), s(2, 3), (60, 70, 90), (170, 180, 196))
    button_parts("button_pressed", out, s(6, 10), s(2, 3), (0, 70, 160), (0, 136, 255))
    draw_list_frames(out, s)
    out["busy"] = busy_icon(s(40, 64))
    for scheme in SCHEMES:
        out["logo_" + scheme] = logo_full(w, h, scheme, "TAVRIN")
        out["logo_" + scheme + "_screen"] = logo_full(w, h, scheme, "TAVRIN", with_road=False)
        out["emblem_" + scheme] = emblem(s(64, 96), scheme)
    out["mark_product"] = product_mark(s(120, 200), s(40, 64))
    out["mark_edition"] = flat_mark(s(80, 130), s(24, 40), (180, 40, 40), "BOX")
    out["mark_partner"] = flat_mark(s(60, 100), s(24, 40), (40, 120, 60), "OEM")
    out["logo"] = start_photo(w, h)
    # Sky of the tilted map: six clouds by day, six at night.
    for i in range(6):
        cw, ch = s(44 + 6 * (i % 3), 66 + 9 * (i % 3)), s(16 + 2 * (i % 2), 24 + 3 * (i % 2))
        out["sky_day_%d" % i] = cloud(cw, ch, i, (255, 255, 255), 0.9)
        out["sky_night_%d" % i] = cloud(cw, ch, i + 7, (96, 104, 140), 0.8)
    return out


def more_drawings():
    """The other draw_*.py beside this file, in name order. Each has
    draw_layout(big, lib) returning {picture name: Picture}, with this module
    as lib for its shapes; its frames are listed in a sets-*.txt of its own."""
    import sys
    # Run as a script this module is __main__: the drawings that import
    # draw_frames must get this one, not a second copy.
    sys.modules.setdefault("draw_frames", sys.modules[__name__])
    return [(name, sibling(name[:-3])) for name in sorted(os.listdir(HERE))
            if name.startswith("draw_") and name.endswith(".py") and name != "draw_frames.py"]


def sibling(name):
    """Another drawing module beside this one, for its shapes: loaded once,
    whichever module asks first."""
    import importlib.util
    import sys
    if name not in sys.modules:
        spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, name + ".py"))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        sys.modules[name] = module
    return sys.modules[name]


def redraw_alone(draw_layout):
    """For a drawing module run by itself: rewrites only the pictures its
    draw_layout(big, lib) draws, with this module as lib."""
    import sys
    lib = sys.modules[__name__]
    for folder, big in (("480", False), ("800", True)):
        for name, picture in sorted(draw_layout(big, lib).items()):
            picture.save(os.path.join(HERE, folder, name + ".png"))


def main():
    lib = sys_module()
    extra = more_drawings()
    for folder, big in (("480", False), ("800", True)):
        path = os.path.join(HERE, folder)
        os.makedirs(path, exist_ok=True)
        pictures = draw_layout(big)
        for file, module in extra:
            for name, picture in module.draw_layout(big, lib).items():
                if name in pictures:
                    raise SystemExit("%s: picture %s is drawn twice" % (file, name))
                pictures[name] = picture
        for name, picture in sorted(pictures.items()):
            picture.save(os.path.join(path, name + ".png"))


def sys_module():
    import sys
    return sys.modules[__name__]


if __name__ == "__main__":
    main()

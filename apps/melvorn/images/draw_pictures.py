#!/usr/bin/env python3
"""Draws the pictures of the Melvorn updater's dialog and About box.

    logo.png     313 x 94, opaque on black: the emblem and "Melvorn" with
                 the line "Card Updater", shown at the top of the dialog.
    connect.png  657 x 171, opaque on black: a device joined by a USB cable
                 to a laptop, and the request to switch the device on and
                 connect it, one line each in English, Spanish, French,
                 German and Dutch. The dialog shows it at about 584 x 152,
                 so the letters are drawn large enough to survive that.
    icon.png     32 x 32 with transparent corners: the emblem alone, for the
                 About box.

The emblem is a map pin carrying a downward arrow onto a memory card.

Everything is drawn from plain shapes by this script, text included: the
letters are strokes of a round pen along centre lines defined below, so no
font file is read and every run writes the same bytes. Only the standard
library is used. Run it from anywhere to rewrite the three PNGs beside it:

    python3 apps/melvorn/images/draw_pictures.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# --- pictures -----------------------------------------------------------------

class Picture:
    """width x height RGBA pixels, `fill` at first."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.w = width
        self.h = height
        self.px = bytearray(bytes(fill) * (width * height))

    def blend(self, x, y, rgb, alpha):
        """Lays rgb over the pixel with coverage alpha (0..1)."""
        if not (0 <= x < self.w and 0 <= y < self.h) or alpha <= 0:
            return
        i = 4 * (y * self.w + x)
        a = min(1.0, alpha)
        dst_a = self.px[i + 3] / 255.0
        out_a = a + dst_a * (1 - a)
        for c in range(3):
            self.px[i + c] = int(round((rgb[c] * a + self.px[i + c] * dst_a * (1 - a)) / out_a))
        self.px[i + 3] = int(round(out_a * 255))

    def save(self, path):
        stride = 4 * self.w
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            raw.extend(self.px[y * stride:(y + 1) * stride])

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


# --- coverage masks -------------------------------------------------------------
# Shapes are set into a mask of SxS samples per pixel; painting the mask lays a
# colour over the picture with the share of samples set as coverage. Shapes in
# one mask merge before they are painted, so overlapping strokes of a letter
# never darken or lighten where they cross.

class Mask:
    def __init__(self, width, height, samples=4):
        self.w = width
        self.h = height
        self.s = samples
        self.rows = [bytearray(width * samples) for _ in range(height * samples)]
        self.box = [width, height, 0, 0]

    def _span(self, j, lo, hi, value):
        """Sets the samples of hi-res row j whose centres lie in [lo, hi]."""
        if not (0 <= j < len(self.rows)):
            return
        i0 = max(0, math.ceil(lo - 0.5))
        i1 = min(self.w * self.s - 1, math.floor(hi - 0.5))
        if i1 < i0:
            return
        self.rows[j][i0:i1 + 1] = (b"\x01" if value else b"\x00") * (i1 - i0 + 1)
        if value:
            b = self.box
            b[0] = min(b[0], i0 // self.s)
            b[1] = min(b[1], j // self.s)
            b[2] = max(b[2], i1 // self.s + 1)
            b[3] = max(b[3], j // self.s + 1)

    def capsule(self, ax, ay, bx, by, r, value=1):
        """A segment a-b drawn with a round pen of radius r (pixel units)."""
        s = self.s
        ax, ay, bx, by, r = ax * s, ay * s, bx * s, by * s, r * s
        dx, dy = bx - ax, by - ay
        length = math.hypot(dx, dy)
        if length > 1e-9:
            ux, uy = dx / length, dy / length
        j0 = math.floor(min(ay, by) - r)
        j1 = math.ceil(max(ay, by) + r)
        for j in range(j0, j1 + 1):
            y = j + 0.5
            lo, hi = math.inf, -math.inf
            for px, py in ((ax, ay), (bx, by)):
                q = r * r - (y - py) ** 2
                if q >= 0:
                    q = math.sqrt(q)
                    lo = min(lo, px - q)
                    hi = max(hi, px + q)
            if length > 1e-9:
                # 0 <= along <= length and |across| <= r, each linear in x.
                blo, bhi = -math.inf, math.inf
                for k1, k0, m0, m1 in ((ux, (y - ay) * uy - ax * ux, 0.0, length),
                                       (-uy, (y - ay) * ux + ax * uy, -r, r)):
                    if abs(k1) < 1e-12:
                        if not (m0 <= k0 <= m1):
                            blo, bhi = math.inf, -math.inf
                        continue
                    e0, e1 = (m0 - k0) / k1, (m1 - k0) / k1
                    blo = max(blo, min(e0, e1))
                    bhi = min(bhi, max(e0, e1))
                if blo <= bhi:
                    lo = min(lo, blo)
                    hi = max(hi, bhi)
            if lo <= hi:
                self._span(j, lo, hi, value)

    def polyline(self, points, r, value=1):
        if len(points) == 1:
            points = [points[0], points[0]]
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            self.capsule(ax, ay, bx, by, r, value)

    def polygon(self, points, value=1):
        """Fills a closed polygon (even-odd rule), pixel units."""
        s = self.s
        pts = [(x * s, y * s) for x, y in points]
        edges = list(zip(pts, pts[1:] + pts[:1]))
        j0 = math.floor(min(p[1] for p in pts))
        j1 = math.ceil(max(p[1] for p in pts))
        for j in range(j0, j1 + 1):
            y = j + 0.5
            xs = []
            for (x0, y0), (x1, y1) in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for k in range(0, len(xs) - 1, 2):
                self._span(j, xs[k], xs[k + 1], value)

    def ellipse(self, cx, cy, rx, ry, value=1, steps=96):
        self.polygon([(cx + rx * math.cos(2 * math.pi * i / steps),
                       cy + ry * math.sin(2 * math.pi * i / steps)) for i in range(steps)], value)

    def round_rect(self, x0, y0, x1, y1, r, value=1):
        pts = []
        for cx, cy, a0 in ((x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0),
                           (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)):
            for i in range(13):
                a = math.radians(a0 + 90 * i / 12)
                pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        self.polygon(pts, value)

    def keep_within(self, other):
        """Clears every sample that is not also set in other."""
        for j, row in enumerate(self.rows):
            if any(row):
                both = int.from_bytes(row, "big") & int.from_bytes(other.rows[j], "big")
                self.rows[j][:] = both.to_bytes(len(row), "big")

    def paint(self, picture, colour):
        """Lays colour (an RGB, or a function of the pixel's x, y giving one)
        over picture where the mask is set."""
        s = self.s
        n = float(s * s)
        x0, y0, x1, y1 = self.box
        for y in range(y0, y1):
            rows = self.rows[y * s:(y + 1) * s]
            for x in range(x0, x1):
                a, b = x * s, (x + 1) * s
                hits = 0
                for row in rows:
                    hits += sum(row[a:b])
                if hits:
                    rgb = colour(x, y) if callable(colour) else colour
                    picture.blend(x, y, rgb, hits / n)


# --- the letters ------------------------------------------------------------------
# Each glyph is a set of centre lines in a box where the baseline is y = 0, the
# x-height 70, capitals 100 high, ascenders 104 and descenders -30 (y up). The
# numbers describe the ink, not the pen's path: when a glyph is drawn with a
# pen of width w at capital height H, the centre lines are shrunk by (H - w) /
# 100 and moved in by w / 2, so the ink of every weight fills the same box and
# bold and regular text share baseline, x-height and capital height.

X_HEIGHT = 70
CAP = 100
ASC = 104
DESC = -30

# Side bearings, as shares of the text's spacing unit: straight sides need the
# most room, round ones less, open and slanted ones least.
STRAIGHT, ROUND, OPEN = 1.0, 0.72, 0.38


def arc(cx, cy, rx, ry, a0, a1, step=6.0):
    """Points along an ellipse from angle a0 to a1 (degrees, counter-clockwise,
    0 pointing right)."""
    n = max(2, int(math.ceil(abs(a1 - a0) / step)))
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def bezier(p0, p1, p2, p3, n=10):
    pts = []
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        pts.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return pts


def path(*pieces):
    """Joins point lists into one stroke, dropping repeated joints."""
    out = []
    for piece in pieces:
        for p in piece:
            if not out or math.hypot(out[-1][0] - p[0], out[-1][1] - p[1]) > 1e-6:
                out.append(p)
    return out


def s_curve(w, h):
    """The s and S: a spine leaning from upper left to lower right."""
    def pt(x, y):
        return (x * w / 48.0, y * h / 70.0)
    return [path(bezier(pt(44, 60), pt(40, 67.5), pt(33, 70), pt(24, 70)),
                 bezier(pt(24, 70), pt(10, 70), pt(3, 63), pt(3, 53)),
                 bezier(pt(3, 53), pt(3, 42), pt(13, 39.5), pt(24, 36.5)),
                 bezier(pt(24, 36.5), pt(37, 33), pt(46, 29), pt(46, 18)),
                 bezier(pt(46, 18), pt(46, 6), pt(36, 0), pt(24, 0)),
                 bezier(pt(24, 0), pt(13, 0), pt(5, 4), pt(2, 11)))]


class Glyph:
    def __init__(self, width, strokes, left=STRAIGHT, right=STRAIGHT, marks=()):
        self.width = width          # ink width in glyph units
        self.strokes = strokes      # centre lines in glyph units
        self.left = left
        self.right = right
        self.marks = list(marks)    # accents (and the dot of i), centred above


# Accents: centre lines in a small box whose y = 0 sits just above x-height.
MARKS = {
    "dot": [[(0, 0)]],
    "acute": [[(-6, 0), (8, 17)]],
    "grave": [[(6, 0), (-8, 17)]],
    "circumflex": [[(-15, 0), (0, 15), (15, 0)]],
    "diaeresis": [[(-13, 2)], [(13, 2)]],
}


def a_bowl():
    return arc(29, 35, 29, 35, 0, 360)


def n_arch(x0, w):
    """An arch from the stem at x0 over to a stem w to the right."""
    r = w / 2.0
    return path(arc(x0 + r, X_HEIGHT - r, r, r, 180, 0), [(x0 + w, 0)])


def build_glyphs():
    g = {}
    # Lower case.
    g["a"] = Glyph(58, [a_bowl(), [(58, 70), (58, 0)]], ROUND, STRAIGHT)
    g["b"] = Glyph(58, [[(0, ASC), (0, 0)], a_bowl()], STRAIGHT, ROUND)
    g["c"] = Glyph(54, [arc(31, 35, 31, 35, 44, 316)], ROUND, OPEN)
    g["d"] = Glyph(58, [a_bowl(), [(58, ASC), (58, 0)]], ROUND, STRAIGHT)
    g["e"] = Glyph(60, [path([(1, 36), (60, 36)], arc(30, 35, 30, 35, 2, 322))], ROUND, OPEN)
    g["h"] = Glyph(54, [[(0, ASC), (0, 0)], path([(0, 44)], n_arch(0, 54))])
    g["i"] = Glyph(0, [[(0, 70), (0, 0)]], marks=["dot"])
    g["k"] = Glyph(50, [[(0, ASC), (0, 0)], [(50, 70), (0, 24)], [(17, 40), (52, 0)]],
                   STRAIGHT, OPEN)
    g["l"] = Glyph(0, [[(0, ASC), (0, 0)]])
    g["m"] = Glyph(84, [[(0, 70), (0, 0)], path([(0, 49)], n_arch(0, 42)),
                        path([(42, 49)], n_arch(42, 42))])
    g["n"] = Glyph(54, [[(0, 70), (0, 0)], path([(0, 44)], n_arch(0, 54))])
    g["o"] = Glyph(62, [arc(31, 35, 31, 35, 0, 360)], ROUND, ROUND)
    g["p"] = Glyph(58, [[(0, 70), (0, DESC)], a_bowl()], STRAIGHT, ROUND)
    g["r"] = Glyph(38, [[(0, 70), (0, 0)], path([(0, 42)], arc(27, 43, 27, 27, 180, 58))],
                   STRAIGHT, OPEN)
    g["s"] = Glyph(48, s_curve(48, 70), ROUND, ROUND)
    g["t"] = Glyph(40, [path([(13, 94), (13, 18)], arc(33, 18, 20, 18, 180, 292)),
                        [(0, 70), (38, 70)]], OPEN, OPEN)
    g["u"] = Glyph(54, [path([(0, 70), (0, 27)], arc(27, 27, 27, 27, 180, 360), [(54, 44)]),
                        [(54, 70), (54, 0)]])
    g["v"] = Glyph(58, [[(0, 70), (29, 0), (58, 70)]], OPEN, OPEN)
    g["w"] = Glyph(86, [[(0, 70), (21, 0), (43, 64), (65, 0), (86, 70)]], OPEN, OPEN)
    g["y"] = Glyph(60, [[(0, 70), (31, 1)], [(60, 70), (17, DESC)]], OPEN, OPEN)
    g["z"] = Glyph(52, [[(3, 70), (51, 70), (0, 0), (53, 0)]], OPEN, OPEN)
    # Capitals.
    g["A"] = Glyph(70, [[(0, 0), (35, 100), (70, 0)], [(12, 32), (58, 32)]], OPEN, OPEN)
    g["B"] = Glyph(58, [path([(0, 52), (28, 52)], arc(28, 76, 24, 24, -90, 90), [(0, 100), (0, 0)],
                             [(31, 0)], arc(31, 26, 27, 26, -90, 90), [(28, 52)])], STRAIGHT, ROUND)
    g["C"] = Glyph(78, [arc(46, 50, 46, 50, 44, 316)], ROUND, OPEN)
    g["E"] = Glyph(54, [[(54, 100), (0, 100), (0, 0), (56, 0)], [(0, 51), (48, 51)]],
                   STRAIGHT, OPEN)
    g["G"] = Glyph(90, [path(arc(46, 50, 46, 50, 44, 360), [(52, 50)])], ROUND, ROUND)
    g["K"] = Glyph(62, [[(0, 100), (0, 0)], [(60, 100), (0, 38)], [(21, 60), (64, 0)]],
                   STRAIGHT, OPEN)
    g["M"] = Glyph(84, [[(0, 0), (0, 100), (42, 16), (84, 100), (84, 0)]])
    g["P"] = Glyph(56, [path([(0, 0), (0, 100), (29, 100)], arc(29, 74, 26, 26, 90, -90),
                             [(0, 48)])], STRAIGHT, ROUND)
    g["S"] = Glyph(60, s_curve(60, 100), ROUND, ROUND)
    g["U"] = Glyph(66, [path([(0, 100), (0, 36)], arc(33, 36, 33, 36, 180, 360), [(66, 100)])])
    g["Z"] = Glyph(62, [[(3, 100), (61, 100), (0, 0), (63, 0)]], OPEN, OPEN)
    # Punctuation.
    g["."] = Glyph(0, [[(0, 0)]])
    g["-"] = Glyph(30, [[(0, 40), (30, 40)]], OPEN, OPEN)
    # Accented letters.
    for base, mark, name in (("e", "acute", "é"), ("a", "grave", "à"), ("a", "circumflex", "â"),
                             ("a", "diaeresis", "ä"), ("u", "diaeresis", "ü")):
        b = g[base]
        g[name] = Glyph(b.width, b.strokes, b.left, b.right, [mark])
    return g


GLYPHS = build_glyphs()


class Font:
    """A weight and size of the stroke letters: capital height and pen width
    in pixels, spacing as the side bearing of a straight side in pixels;
    narrow below 1 squeezes the letters sideways."""

    def __init__(self, cap, pen, spacing=None, space=None, narrow=1.0):
        self.cap = cap
        self.pen = pen
        self.k = (cap - pen) / float(CAP)
        self.kx = self.k * narrow
        self.spacing = 0.1 * cap if spacing is None else spacing
        self.space = 0.27 * cap if space is None else space
        self.mark_gap = 0.1 * cap + 0.2

    def advance(self, ch):
        if ch == " ":
            return self.space
        glyph = GLYPHS[ch]
        return (glyph.left + glyph.right) * self.spacing + glyph.width * self.kx + self.pen

    def width(self, text):
        return sum(self.advance(ch) for ch in text)

    def draw(self, mask, text, x, baseline):
        """Draws text with its left edge at x; returns the x after it."""
        r = self.pen / 2.0
        k, kx = self.k, self.kx
        x_top = baseline - (X_HEIGHT * k + self.pen)   # top of x-height ink
        for ch in text:
            if ch == " ":
                x += self.space
                continue
            glyph = GLYPHS[ch]
            left = x + glyph.left * self.spacing + r
            for stroke in glyph.strokes:
                mask.polyline([(left + gx * kx, baseline - r - gy * k) for gx, gy in stroke], r)
            for mark in glyph.marks:
                mx = left + glyph.width / 2.0 * kx
                my = x_top - self.mark_gap - r
                for stroke in MARKS[mark]:
                    mask.polyline([(mx + ax * k, my - ay * k) for ax, ay in stroke], r)
            x += self.advance(ch)
        return x


# --- the emblem: a map pin bringing an arrow down onto a memory card ----------------

PIN_LIGHT = (255, 176, 64)
PIN_DARK = (236, 112, 16)
TILE_TOP = (40, 116, 206)
TILE_BOTTOM = (14, 50, 118)
CARD = (240, 243, 248)
CONTACT = (120, 132, 150)


def pin_outline(cx, cy, r, tip_y):
    """A round head of radius r at (cx, cy) narrowing to a point at tip_y
    (y down), as a polygon."""
    beta = math.acos(r / (tip_y - cy))  # from straight down to a tangent point
    start = math.pi / 2 - beta           # the right tangent point
    span = 2 * math.pi - 2 * beta        # over the top to the left one
    steps = 48
    pts = [(cx, tip_y)]
    for i in range(steps + 1):
        a = start - span * i / steps
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def draw_emblem(picture, x0, y0, size, samples=4):
    """The emblem in the size x size square at (x0, y0)."""
    s = size / 32.0

    def at(u, v):
        return (x0 + u * s, y0 + v * s)

    tile = Mask(picture.w, picture.h, samples)
    tile.round_rect(x0, y0, x0 + size, y0 + size, 6.5 * s)
    tile.paint(picture, lambda x, y: mix(TILE_TOP, TILE_BOTTOM, (y + 0.5 - y0) / size))
    rim = Mask(picture.w, picture.h, samples)
    rim.round_rect(x0, y0, x0 + size, y0 + size, 6.5 * s)
    inset = max(1.0, 1.2 * s)
    rim.round_rect(x0 + inset, y0 + inset, x0 + size - inset, y0 + size - inset, 6.5 * s - inset, 0)
    rim.paint(picture, lambda x, y: mix((120, 176, 240), (30, 70, 140), (y + 0.5 - y0) / size))

    # The card: notched corner top right, contacts along its top.
    card = Mask(picture.w, picture.h, samples)
    card.polygon([at(7, 18), at(21, 18), at(25, 22), at(25, 28), at(7, 28)])
    card.paint(picture, CARD)
    contacts = Mask(picture.w, picture.h, samples)
    for i in range(4):
        u = 11 + 3 * i
        contacts.polygon([at(u, 22), at(u + 2, 22), at(u + 2, 26), at(u, 26)])
    contacts.paint(picture, CONTACT)

    # The pin, with a ring of the tile's colour keeping it off the card.
    cx, cy, r, tip = 16, 10.5, 7.2, 21.5
    halo = Mask(picture.w, picture.h, samples)
    halo.polygon([at(u, v) for u, v in pin_outline(cx, cy, r + 1.3, tip + 1.9)])
    halo.paint(picture, lambda x, y: mix(TILE_TOP, TILE_BOTTOM, (y + 0.5 - y0) / size))
    pin = Mask(picture.w, picture.h, samples)
    pin.polygon([at(u, v) for u, v in pin_outline(cx, cy, r, tip)])
    pin.paint(picture, lambda x, y: mix(PIN_LIGHT, PIN_DARK, (y + 0.5 - y0 - 3 * s) / (16 * s)))

    # The arrow in the pin's head.
    arrow = Mask(picture.w, picture.h, samples)
    arrow.polygon([at(14.6, 5.6), at(17.4, 5.6), at(17.4, 10.2), at(20.2, 10.2),
                   at(16, 15.0), at(11.8, 10.2), at(14.6, 10.2)])
    arrow.paint(picture, (255, 255, 255))


# --- logo.png -------------------------------------------------------------------------

TITLE = "Melvorn"
SUBTITLE = "Card Updater"


def draw_logo():
    w, h = 313, 94
    p = Picture(w, h, (0, 0, 0, 255))
    title = Font(cap=42, pen=6.4, spacing=3.4)
    sub = Font(cap=15, pen=2.1, spacing=1.7)
    size, gap = 72, 14
    ink = title.width(TITLE) - 2 * title.spacing
    x0 = round((w - (size + gap + ink)) / 2.0)
    top = (h - size) // 2
    draw_emblem(p, x0, top, size)
    # The title's capitals line up with the emblem's top, the subtitle's
    # baseline sits a little above its bottom.
    text_x = x0 + size + gap
    m = Mask(w, h)
    title.draw(m, TITLE, text_x - title.spacing, top + 1 + title.cap)
    m.paint(p, lambda x, y: mix((255, 255, 255), (200, 216, 238), (y - top) / title.cap))
    m = Mask(w, h)
    sub.draw(m, SUBTITLE, text_x - ROUND * sub.spacing, top + size - 4)
    m.paint(p, (150, 190, 240))
    return p


# --- connect.png ----------------------------------------------------------------------

SENTENCES = [
    "Switch on your device and connect it to your PC with a USB cable.",
    "Encienda su dispositivo y conéctelo a su PC con un cable USB.",
    "Allumez votre appareil et reliez-le à votre PC avec un câble USB.",
    "Gerät einschalten und über ein USB-Kabel mit dem PC verbinden.",
    "Zet uw apparaat aan en sluit het met een USB-kabel aan op uw pc.",
]


FRAME = (176, 184, 198)
FRAME_DARK = (92, 100, 116)
SCREEN_TOP = (38, 104, 186)
SCREEN_BOTTOM = (18, 56, 120)
CABLE = (200, 206, 216)


def screen_colour(top, height):
    return lambda x, y: mix(SCREEN_TOP, SCREEN_BOTTOM, (y + 0.5 - top) / height)


def draw_device(p, x0, y0, w, h):
    """The navigation device: a landscape screen in a dark bezel, showing a
    road with the route and its arrow on it."""
    m = Mask(p.w, p.h)
    m.round_rect(x0, y0, x0 + w, y0 + h, 5)
    m.paint(p, FRAME)
    m = Mask(p.w, p.h)
    m.round_rect(x0 + 1.5, y0 + 1.5, x0 + w - 1.5, y0 + h - 1.5, 3.8)
    m.paint(p, (44, 48, 58))
    sx0, sy0, sx1, sy1 = x0 + 5, y0 + 4.5, x0 + w - 5, y0 + h - 6
    screen = Mask(p.w, p.h)
    screen.round_rect(sx0, sy0, sx1, sy1, 1.5)
    screen.paint(p, screen_colour(sy0, sy1 - sy0))
    sw, sh = sx1 - sx0, sy1 - sy0

    def at(u, v):
        return (sx0 + sw * u, sy0 + sh * v)

    road = [at(0.42, 1.2), at(0.42, 0.62), at(0.5, 0.4), at(0.68, 0.3), at(1.2, 0.26)]
    side = [at(-0.2, 0.58), at(0.42, 0.62)]
    for line, r, colour in ((road, 2.8, (236, 240, 246)), (side, 1.8, (170, 190, 220)),
                            (road[:4], 1.1, (255, 150, 30))):
        m = Mask(p.w, p.h)
        m.polyline(line, r)
        m.keep_within(screen)
        m.paint(p, colour)
    # The arrow at the route's end, pointing on along the road.
    ex, ey = at(0.68, 0.3)
    dx, dy = ex - at(0.5, 0.4)[0], ey - at(0.5, 0.4)[1]
    n = math.hypot(dx, dy)
    dx, dy = dx / n, dy / n
    m = Mask(p.w, p.h)
    m.polygon([(ex + dx * 4.5, ey + dy * 4.5), (ex - dy * 3.6, ey + dx * 3.6),
               (ex + dy * 3.6, ey - dx * 3.6)])
    m.paint(p, (255, 150, 30))
    # A button under the screen.
    m = Mask(p.w, p.h)
    m.ellipse(x0 + w / 2, y0 + h - 3, 1.3, 1.3)
    m.paint(p, FRAME_DARK)


def draw_laptop(p, x0, y0, w, h):
    """A laptop seen from the front: lid with its display, and the base."""
    base_h = 6
    lid_inset = 5
    m = Mask(p.w, p.h)
    m.round_rect(x0 + lid_inset, y0, x0 + w - lid_inset, y0 + h - base_h + 1, 3)
    m.paint(p, FRAME)
    sx0, sy0, sx1, sy1 = x0 + lid_inset + 3, y0 + 3, x0 + w - lid_inset - 3, y0 + h - base_h - 2
    m = Mask(p.w, p.h)
    m.polygon([(sx0, sy0), (sx1, sy0), (sx1, sy1), (sx0, sy1)])
    m.paint(p, screen_colour(sy0, sy1 - sy0))
    # A window on the display with a progress bar, the updater at work.
    m = Mask(p.w, p.h)
    cx, cy = (sx0 + sx1) / 2, (sy0 + sy1) / 2
    m.polygon([(cx - 13, cy - 7), (cx + 13, cy - 7), (cx + 13, cy + 7), (cx - 13, cy + 7)])
    m.paint(p, (18, 20, 26))
    m = Mask(p.w, p.h)
    m.polygon([(cx - 10, cy + 1), (cx + 3, cy + 1), (cx + 3, cy + 4), (cx - 10, cy + 4)])
    m.paint(p, (255, 150, 30))
    m = Mask(p.w, p.h)
    m.polyline([(cx - 10, cy - 3.2), (cx + 6, cy - 3.2)], 0.8)
    m.paint(p, (200, 206, 216))
    m = Mask(p.w, p.h)
    by = y0 + h - base_h
    m.polygon([(x0 + 2, by), (x0 + w - 2, by), (x0 + w, by + base_h - 1.5),
               (x0 + w - 1.5, by + base_h), (x0 + 1.5, by + base_h), (x0, by + base_h - 1.5)])
    m.paint(p, (214, 220, 230))
    m = Mask(p.w, p.h)
    m.polygon([(x0 + w / 2 - 6, by), (x0 + w / 2 + 6, by), (x0 + w / 2 + 5, by + 1.4),
               (x0 + w / 2 - 5, by + 1.4)])
    m.paint(p, FRAME_DARK)


def usb_plug(p, x, y, dx, dy):
    """A plug at (x, y) pointing along (dx, dy), a unit vector."""
    nx, ny = -dy, dx
    def pt(a, b):
        return (x + dx * a + nx * b, y + dy * a + ny * b)
    m = Mask(p.w, p.h)
    m.polygon([pt(-9, -3.2), pt(-1, -3.2), pt(-1, 3.2), pt(-9, 3.2)])
    m.paint(p, (226, 230, 238))
    m = Mask(p.w, p.h)
    m.polygon([pt(-1, -2.4), pt(3, -2.4), pt(3, 2.4), pt(-1, 2.4)])
    m.paint(p, (150, 158, 172))


def draw_connection(p, right):
    """Device above, laptop below, the cable between them, in the strip
    of the picture left of x = right."""
    dw, dh = 62, 42
    dx0, dy0 = (right - dw) / 2.0 + 1, 12
    lw, lh = 56, 40
    lx0, ly0 = right - lw, 171 - 14 - lh
    # The cable leaves the device's bottom, swings left and goes into the
    # laptop's left side.
    start = (dx0 + dw / 2, dy0 + dh + 9)
    end = (lx0 - 9, ly0 + lh - 3)
    bend = 3.0
    cable = path(bezier(start, (start[0], start[1] + 22), (bend, start[1] + 10), (bend, start[1] + 38), 24),
                 bezier((bend, start[1] + 38), (bend, end[1] - 8), (end[0] - 8, end[1]), end, 16))
    m = Mask(p.w, p.h)
    m.polyline(cable, 1.3)
    m.paint(p, CABLE)
    draw_device(p, dx0, dy0, dw, dh)
    draw_laptop(p, lx0, ly0, lw, lh)
    usb_plug(p, start[0], start[1] - 8, 0.0, -1.0)
    usb_plug(p, end[0] + 8, end[1], 1.0, 0.0)


def draw_connect():
    w, h = 657, 171
    p = Picture(w, h, (0, 0, 0, 255))
    # Capitals 15 pixels high are still 13 when the dialog shrinks the
    # picture; squeezing the letters a little leaves room for the drawing.
    font = Font(cap=15, pen=1.9, narrow=0.9)
    left = w - 4 - max(font.width(line) for line in SENTENCES)
    m = Mask(w, h)
    for i, line in enumerate(SENTENCES):
        font.draw(m, line, left, 28 + 32 * i)
    m.paint(p, (255, 255, 255))
    draw_connection(p, left - 8)
    return p


# --- icon.png -------------------------------------------------------------------------

def draw_icon():
    p = Picture(32, 32)
    draw_emblem(p, 0, 0, 32, samples=8)
    return p


def main():
    missing = sorted(set("".join(SENTENCES) + TITLE + SUBTITLE) - set(GLYPHS) - {" "})
    if missing:
        raise SystemExit("no glyph drawn for: " + " ".join(missing))
    for name, draw in (("logo.png", draw_logo), ("connect.png", draw_connect), ("icon.png", draw_icon)):
        draw().save(os.path.join(HERE, name))


if __name__ == "__main__":
    main()

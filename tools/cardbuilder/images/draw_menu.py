"""Pictures of the main menu and its information pages (sets-menu.txt).

MENUICON and DEVICEICON hold one icon per menu entry: a white sign on a
rounded square whose colour tells the group (destinations blue, route
green, media purple, settings slate, vehicle and camping brown, warnings
orange, leaving red). The icons keep to the icon grid's item size: 96
pixels on 800 x 480, 56 on the 480 and 320 wide screens, whose second
row and captions must fit a grid only 180 pixels high on a 240-line
screen. GPSINFO holds the sky of the GPS status page and the two
satellite marks; COMMON 23 the PIN keypad's start picture; MENU 16 the
about page's row caption button, MENU 212 to 229 the button bar's check
buttons with their badge and tick.

Shapes are drawn with anti-aliased edges from distance functions, each
over its own bounding box only, so the whole set draws in seconds."""

import math

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)

BLUE = (28, 104, 196)
GREEN = (36, 140, 64)
PURPLE = (124, 64, 160)
SLATE = (70, 86, 110)
BROWN = (140, 96, 48)
ORANGE = (222, 120, 20)
RED = (190, 36, 36)
TEAL = (20, 130, 140)

# 5 x 7 letters for the few words the pictures carry.
GLYPHS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    "=": ["00000", "00000", "11111", "00000", "11111", "00000", "00000"],
}


# --- drawing on a picture in pixel units ---------------------------------------

class Pen:
    """Draws on a lib.Picture in units of the picture's side (0..1)."""

    def __init__(self, lib, picture, unit):
        self.lib = lib
        self.p = picture
        self.u = unit

    def shape(self, box, dist, rgb):
        """Lays rgb wherever dist (pixels, negative inside) covers a pixel,
        the edge pixel by its coverage; box bounds the shape in units."""
        u = self.u
        x0 = max(0, int(math.floor(box[0] * u)) - 1)
        y0 = max(0, int(math.floor(box[1] * u)) - 1)
        x1 = min(self.p.w, int(math.ceil(box[2] * u)) + 2)
        y1 = min(self.p.h, int(math.ceil(box[3] * u)) + 2)
        for y in range(y0, y1):
            for x in range(x0, x1):
                cover = 0.5 - dist(x + 0.5, y + 0.5)
                if cover > 0:
                    self.p.blend(x, y, rgb, cover)

    def disc(self, cx, cy, r, rgb):
        u = self.u
        self.shape((cx - r, cy - r, cx + r, cy + r),
                   lambda x, y: math.hypot(x - cx * u, y - cy * u) - r * u, rgb)

    def ring(self, cx, cy, r, w, rgb):
        u = self.u
        self.shape((cx - r - w, cy - r - w, cx + r + w, cy + r + w),
                   lambda x, y: abs(math.hypot(x - cx * u, y - cy * u) - r * u) - w * u / 2, rgb)

    def arc(self, cx, cy, r, w, a0, a1, rgb):
        """Part of a ring from angle a0 to a1 (degrees, 0 east, clockwise
        on the screen), with round ends."""
        u = self.u
        ends = [(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))) for a in (a0, a1)]

        def dist(x, y):
            a = math.degrees(math.atan2(y - cy * u, x - cx * u)) % 360
            lo, hi = a0 % 360, a0 % 360 + (a1 - a0)
            if lo <= a <= hi or lo <= a + 360 <= hi:
                return abs(math.hypot(x - cx * u, y - cy * u) - r * u) - w * u / 2
            return min(math.hypot(x - ex * u, y - ey * u) for ex, ey in ends) - w * u / 2
        self.shape((cx - r - w, cy - r - w, cx + r + w, cy + r + w), dist, rgb)

    def line(self, x0, y0, x1, y1, w, rgb):
        u = self.u
        ax, ay, bx, by = x0 * u, y0 * u, x1 * u, y1 * u
        dx, dy = bx - ax, by - ay
        n = dx * dx + dy * dy or 1.0

        def dist(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / n))
            return math.hypot(x - ax - t * dx, y - ay - t * dy) - w * u / 2
        self.shape((min(x0, x1) - w, min(y0, y1) - w, max(x0, x1) + w, max(y0, y1) + w), dist, rgb)

    def path(self, pts, w, rgb):
        for a, b in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1], w, rgb)

    def rect(self, x0, y0, x1, y1, rgb, r=0.0):
        u = self.u
        cx, cy = (x0 + x1) / 2 * u, (y0 + y1) / 2 * u
        hx, hy = (x1 - x0) / 2 * u, (y1 - y0) / 2 * u
        rr = min(r * u, hx, hy)

        def dist(x, y):
            qx = abs(x - cx) - hx + rr
            qy = abs(y - cy) - hy + rr
            return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - rr
        self.shape((x0, y0, x1, y1), dist, rgb)

    def frame(self, x0, y0, x1, y1, w, rgb, r=0.0):
        u = self.u
        cx, cy = (x0 + x1) / 2 * u, (y0 + y1) / 2 * u
        hx, hy = (x1 - x0) / 2 * u, (y1 - y0) / 2 * u
        rr = min(r * u, hx, hy)

        def dist(x, y):
            qx = abs(x - cx) - hx + rr
            qy = abs(y - cy) - hy + rr
            return abs(math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - rr) - w * u / 2
        self.shape((x0 - w, y0 - w, x1 + w, y1 + w), dist, rgb)

    def poly(self, pts, rgb):
        u = self.u
        dist = self.lib.poly_dist([(x * u, y * u) for x, y in pts])
        xs = [x for x, _ in pts]
        ys = [y for _, y in pts]
        self.shape((min(xs), min(ys), max(xs), max(ys)), dist, rgb)

    def text(self, word, cx, cy, h, rgb):
        """word centred on (cx, cy), letters h high (5 x 7 cells)."""
        cell = h / 7
        x = cx - (len(word) * 6 - 1) * cell / 2
        y = cy - h / 2
        for ch in word:
            rows = GLYPHS[ch]
            for ry, row in enumerate(rows):
                for rx, on in enumerate(row):
                    if on == "1":
                        self.rect(x + rx * cell, y + ry * cell, x + (rx + 1) * cell, y + (ry + 1) * cell, rgb)
            x += 6 * cell


def tile(lib, s, rgb):
    """The icon's face: a rounded square with a darker rim. The mask is
    all or nothing (frame kind 1), so only the inside is smoothed."""
    p = lib.Picture(s, s)
    r = s * 0.2
    rim = lib.mix(rgb, BLACK, 0.4)
    edge = max(1.5, s / 28)
    for y in range(s):
        for x in range(s):
            px, py = x + 0.5, y + 0.5
            qx = abs(px - s / 2) - s / 2 + r
            qy = abs(py - s / 2) - s / 2 + r
            d = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
            if d <= 0:
                # A little light from above.
                face = lib.mix(rgb, WHITE, 0.18 * (1 - py / s))
                t = max(0.0, min(1.0, -d - edge + 0.5))
                p.set(x, y, lib.opaque(lib.mix(rim, face, t)))
    return p


# --- the signs, drawn white on the face ---------------------------------------

def house(d, c, x=0.5, y=0.54, k=1.0):
    d.poly([(x - 0.3 * k, y - 0.02 * k), (x, y - 0.3 * k), (x + 0.3 * k, y - 0.02 * k)], c)
    d.rect(x - 0.21 * k, y - 0.06 * k, x + 0.21 * k, y + 0.26 * k, c)


def sign_address(d, face):
    # A pin holding a small house.
    d.disc(0.5, 0.4, 0.26, WHITE)
    d.poly([(0.3, 0.52), (0.5, 0.9), (0.7, 0.52)], WHITE)
    house(d, face, 0.5, 0.42, 0.55)


def sign_postcode(d, face):
    # A letter with a number.
    d.rect(0.14, 0.26, 0.86, 0.74, WHITE, 0.05)
    d.path([(0.16, 0.3), (0.5, 0.54), (0.84, 0.3)], 0.05, face)
    d.text("123", 0.5, 0.66, 0.12, face)


def sign_home(d, face):
    house(d, WHITE)
    d.rect(0.44, 0.6, 0.56, 0.8, face)


def sign_work(d, face):
    # A briefcase.
    d.frame(0.38, 0.22, 0.62, 0.36, 0.06, WHITE, 0.04)
    d.rect(0.16, 0.32, 0.84, 0.78, WHITE, 0.07)
    d.rect(0.16, 0.48, 0.84, 0.52, face)
    d.rect(0.45, 0.45, 0.55, 0.56, WHITE, 0.02)


def sign_stop(d, face):
    d.disc(0.5, 0.5, 0.32, WHITE)
    d.rect(0.38, 0.38, 0.62, 0.62, RED, 0.03)


def sign_resume(d, face):
    d.disc(0.5, 0.5, 0.32, WHITE)
    d.poly([(0.42, 0.34), (0.68, 0.5), (0.42, 0.66)], GREEN)


def sign_building(d, face, roof):
    # A landmark: a building with columns under a pediment.
    d.poly([(0.14, 0.34), (0.5, 0.14), (0.86, 0.34)], roof)
    d.rect(0.14, 0.34, 0.86, 0.4, WHITE)
    for x in (0.2, 0.36, 0.52, 0.68):
        d.rect(x, 0.42, x + 0.12, 0.7, WHITE)
    d.rect(0.1, 0.72, 0.9, 0.82, WHITE, 0.02)


def sign_places(d, face):
    sign_building(d, face, WHITE)


def sign_places_variant(d, face):
    sign_building(d, face, (255, 210, 60))


def sign_map(d, face):
    # A folded map.
    d.poly([(0.14, 0.26), (0.36, 0.18), (0.36, 0.74), (0.14, 0.82)], WHITE)
    d.poly([(0.38, 0.18), (0.62, 0.26), (0.62, 0.82), (0.38, 0.74)], lib_mix(WHITE, face, 0.2))
    d.poly([(0.64, 0.26), (0.86, 0.18), (0.86, 0.74), (0.64, 0.82)], WHITE)
    d.path([(0.2, 0.6), (0.42, 0.46), (0.58, 0.58), (0.8, 0.36)], 0.05, RED)


def sign_star(d, face):
    pts = []
    for i in range(10):
        a = math.radians(-90 + 36 * i)
        r = 0.36 if i % 2 == 0 else 0.15
        pts.append((0.5 + r * math.cos(a), 0.53 + r * math.sin(a)))
    d.poly(pts, WHITE)


def sign_route(d, face):
    d.path([(0.26, 0.78), (0.26, 0.56), (0.74, 0.44), (0.74, 0.24)], 0.09, WHITE)
    d.disc(0.26, 0.78, 0.09, WHITE)
    d.disc(0.26, 0.78, 0.045, face)
    d.line(0.74, 0.24, 0.74, 0.1, 0.05, WHITE)
    d.poly([(0.76, 0.1), (0.9, 0.15), (0.76, 0.2)], WHITE)


def sign_info(d, face, x=0.5, y=0.5, r=0.32):
    d.disc(x, y, r, WHITE)
    d.disc(x, y - r * 0.5, r * 0.14, face)
    d.rect(x - r * 0.12, y - r * 0.22, x + r * 0.12, y + r * 0.6, face, r * 0.04)


def sign_route_info(d, face):
    d.path([(0.16, 0.82), (0.16, 0.62), (0.46, 0.52)], 0.08, WHITE)
    d.disc(0.16, 0.82, 0.07, WHITE)
    sign_info(d, face, 0.62, 0.42, 0.27)


def sign_recent(d, face):
    d.ring(0.52, 0.52, 0.29, 0.08, WHITE)
    d.path([(0.52, 0.34), (0.52, 0.53), (0.66, 0.6)], 0.07, WHITE)
    d.poly([(0.1, 0.44), (0.3, 0.44), (0.2, 0.6)], face)
    d.poly([(0.12, 0.42), (0.3, 0.42), (0.22, 0.56)], WHITE)


def sign_sun(d, face):
    d.disc(0.5, 0.5, 0.16, WHITE)
    for i in range(8):
        a = math.radians(45 * i)
        d.line(0.5 + 0.24 * math.cos(a), 0.5 + 0.24 * math.sin(a),
               0.5 + 0.34 * math.cos(a), 0.5 + 0.34 * math.sin(a), 0.06, WHITE)


def sign_volume(d, face):
    d.rect(0.14, 0.4, 0.28, 0.6, WHITE)
    d.poly([(0.26, 0.4), (0.46, 0.22), (0.46, 0.78), (0.26, 0.6)], WHITE)
    d.arc(0.46, 0.5, 0.14, 0.06, -50, 50, WHITE)
    d.arc(0.46, 0.5, 0.26, 0.06, -50, 50, WHITE)
    d.arc(0.46, 0.5, 0.38, 0.06, -45, 45, WHITE)


def sign_voice(d, face):
    # A speech balloon with sound in it.
    d.rect(0.14, 0.2, 0.86, 0.66, WHITE, 0.12)
    d.poly([(0.26, 0.6), (0.24, 0.84), (0.46, 0.62)], WHITE)
    for i, h in enumerate((0.08, 0.16, 0.24, 0.16, 0.08)):
        x = 0.3 + 0.1 * i
        d.line(x, 0.43 - h / 2, x, 0.43 + h / 2, 0.05, face)


def sign_gear(d, face):
    d.disc(0.5, 0.5, 0.27, WHITE)
    for i in range(8):
        a = math.radians(22.5 + 45 * i)
        d.line(0.5 + 0.24 * math.cos(a), 0.5 + 0.24 * math.sin(a),
               0.5 + 0.35 * math.cos(a), 0.5 + 0.35 * math.sin(a), 0.12, WHITE)
    d.disc(0.5, 0.5, 0.11, face)


def pin(d, x, y, r, rgb):
    d.disc(x, y, r, rgb)
    d.poly([(x - r * 0.78, y + r * 0.55), (x, y + r * 2.1), (x + r * 0.78, y + r * 0.55)], rgb)


def sign_poi_word(word):
    def sign(d, face):
        pin(d, 0.5, 0.36, 0.27, WHITE)
        d.text(word, 0.5, 0.36, 0.15 if len(word) < 3 else 0.12, face)
    return sign


def sign_zoom(d, face):
    d.ring(0.42, 0.42, 0.22, 0.08, WHITE)
    d.line(0.58, 0.58, 0.82, 0.82, 0.12, WHITE)
    d.line(0.32, 0.42, 0.52, 0.42, 0.06, WHITE)
    d.line(0.42, 0.32, 0.42, 0.52, 0.06, WHITE)


def sign_camera(d, face):
    d.rect(0.14, 0.32, 0.74, 0.7, WHITE, 0.06)
    d.rect(0.3, 0.24, 0.5, 0.32, WHITE)
    d.ring(0.44, 0.51, 0.11, 0.05, face)
    d.poly([(0.78, 0.26), (0.9, 0.4), (0.82, 0.42), (0.9, 0.6), (0.76, 0.44), (0.84, 0.42)], (255, 220, 40))


def sign_sliders(d, face):
    for y, k in ((0.3, 0.64), (0.5, 0.34), (0.7, 0.56)):
        d.line(0.18, y, 0.82, y, 0.05, WHITE)
        d.disc(k, y, 0.08, WHITE)
        d.disc(k, y, 0.04, face)


def sign_satellite(d, face):
    d.rect(0.42, 0.42, 0.58, 0.58, WHITE, 0.02)
    d.poly([(0.12, 0.28), (0.32, 0.08), (0.46, 0.22), (0.26, 0.42)], WHITE)
    d.poly([(0.54, 0.78), (0.74, 0.58), (0.88, 0.72), (0.68, 0.92)], WHITE)
    d.line(0.3, 0.3, 0.7, 0.7, 0.05, WHITE)
    d.arc(0.5, 0.5, 0.2, 0.05, 200, 250, WHITE)
    d.arc(0.5, 0.5, 0.32, 0.05, 195, 255, WHITE)


def sign_day_night(d, face):
    d.disc(0.36, 0.42, 0.18, (255, 214, 60))
    for i in range(8):
        a = math.radians(45 * i)
        d.line(0.36 + 0.22 * math.cos(a), 0.42 + 0.22 * math.sin(a),
               0.36 + 0.27 * math.cos(a), 0.42 + 0.27 * math.sin(a), 0.04, (255, 214, 60))
    d.disc(0.62, 0.62, 0.22, WHITE)
    d.disc(0.72, 0.54, 0.19, face)


def sign_about(d, face):
    sign_info(d, face)


def sign_search_pin(d, face):
    pin(d, 0.4, 0.34, 0.22, WHITE)
    d.disc(0.4, 0.34, 0.08, face)
    d.ring(0.64, 0.64, 0.12, 0.06, WHITE)
    d.line(0.72, 0.72, 0.86, 0.86, 0.08, WHITE)


def sign_keyboard(d, face):
    d.rect(0.1, 0.26, 0.9, 0.74, WHITE, 0.06)
    for row, y in enumerate((0.34, 0.46)):
        for i in range(6):
            x = 0.17 + 0.12 * i + (0.05 if row else 0)
            if x < 0.84:
                d.rect(x, y, x + 0.08, y + 0.08, face, 0.01)
    d.rect(0.28, 0.58, 0.72, 0.66, face, 0.01)


def sign_plans(d, face):
    # A clipboard with ticked stops.
    d.rect(0.2, 0.16, 0.8, 0.86, WHITE, 0.06)
    d.rect(0.38, 0.1, 0.62, 0.2, WHITE, 0.03)
    for y in (0.34, 0.52, 0.7):
        d.path([(0.28, y), (0.32, y + 0.05), (0.4, y - 0.04)], 0.04, GREEN)
        d.line(0.46, y, 0.72, y, 0.05, face)


def sign_phone(d, face):
    d.poly([(0.22, 0.2), (0.36, 0.16), (0.44, 0.32), (0.36, 0.4), (0.6, 0.64),
            (0.68, 0.56), (0.84, 0.64), (0.8, 0.78), (0.66, 0.84), (0.16, 0.34)], WHITE)


def sign_traffic(d, face):
    d.poly([(0.5, 0.12), (0.9, 0.84), (0.1, 0.84)], WHITE)
    d.poly([(0.5, 0.24), (0.8, 0.78), (0.2, 0.78)], RED)
    d.poly([(0.5, 0.33), (0.72, 0.73), (0.28, 0.73)], WHITE)
    d.rect(0.36, 0.58, 0.64, 0.66, BLACK, 0.02)
    d.disc(0.41, 0.67, 0.03, BLACK)
    d.disc(0.59, 0.67, 0.03, BLACK)


def sign_note(d, face):
    d.disc(0.32, 0.72, 0.11, WHITE)
    d.disc(0.7, 0.64, 0.11, WHITE)
    d.line(0.42, 0.72, 0.42, 0.24, 0.06, WHITE)
    d.line(0.8, 0.64, 0.8, 0.16, 0.06, WHITE)
    d.poly([(0.39, 0.22), (0.83, 0.13), (0.83, 0.27), (0.39, 0.36)], WHITE)


def sign_golf(d, face):
    d.line(0.4, 0.14, 0.4, 0.76, 0.05, WHITE)
    d.poly([(0.42, 0.14), (0.74, 0.24), (0.42, 0.36)], RED)
    d.rect(0.16, 0.76, 0.84, 0.84, (120, 220, 120), 0.04)
    d.disc(0.66, 0.68, 0.07, WHITE)


def truck(d, x, y, k, rgb, face):
    d.rect(x, y, x + 0.48 * k, y + 0.34 * k, rgb, 0.02)
    d.rect(x + 0.5 * k, y + 0.1 * k, x + 0.7 * k, y + 0.34 * k, rgb, 0.03)
    d.rect(x + 0.56 * k, y + 0.14 * k, x + 0.66 * k, y + 0.22 * k, face)
    for wx in (0.12, 0.34, 0.6):
        d.disc(x + wx * k, y + 0.37 * k, 0.07 * k, rgb)
        d.disc(x + wx * k, y + 0.37 * k, 0.03 * k, face)


def sign_truck(d, face):
    truck(d, 0.14, 0.28, 1.05, WHITE, face)


def sign_warn_filter(d, face):
    d.poly([(0.38, 0.12), (0.7, 0.7), (0.06, 0.7)], WHITE)
    d.rect(0.35, 0.3, 0.41, 0.52, face)
    d.disc(0.38, 0.6, 0.035, face)
    d.poly([(0.56, 0.5), (0.94, 0.5), (0.8, 0.66), (0.8, 0.86), (0.7, 0.8), (0.7, 0.66)], WHITE)


def padlock(d, face, x=0.5, y=0.5, k=1.0):
    d.arc(x, y - 0.12 * k, 0.16 * k, 0.08 * k, 180, 360, WHITE)
    d.line(x - 0.16 * k, y - 0.12 * k, x - 0.16 * k, y, 0.08 * k, WHITE)
    d.line(x + 0.16 * k, y - 0.12 * k, x + 0.16 * k, y, 0.08 * k, WHITE)
    d.rect(x - 0.26 * k, y - 0.02 * k, x + 0.26 * k, y + 0.32 * k, WHITE, 0.04 * k)
    d.disc(x, y + 0.13 * k, 0.05 * k, face)
    d.rect(x - 0.02 * k, y + 0.14 * k, x + 0.02 * k, y + 0.24 * k, face)


def sign_start_pin(d, face):
    padlock(d, face, 0.42, 0.44, 1.0)
    d.disc(0.76, 0.74, 0.14, WHITE)
    d.poly([(0.72, 0.66), (0.84, 0.74), (0.72, 0.82)], GREEN)


def sign_profile_pin(d, face):
    padlock(d, face, 0.4, 0.4, 0.95)
    d.rect(0.52, 0.64, 0.92, 0.9, face)
    truck(d, 0.56, 0.66, 0.5, WHITE, face)


def sign_poi_sets(d, face):
    for x, y, c in ((0.3, 0.38, lib_mix(WHITE, face, 0.35)), (0.7, 0.38, lib_mix(WHITE, face, 0.35)),
                    (0.5, 0.28, WHITE)):
        pin(d, x, y, 0.15, c)
        d.disc(x, y, 0.055, face)
    d.line(0.16, 0.84, 0.84, 0.84, 0.05, WHITE)


def sign_target(d, face):
    d.ring(0.5, 0.5, 0.26, 0.06, WHITE)
    d.line(0.5, 0.1, 0.5, 0.38, 0.06, WHITE)
    d.line(0.5, 0.62, 0.5, 0.9, 0.06, WHITE)
    d.line(0.1, 0.5, 0.38, 0.5, 0.06, WHITE)
    d.line(0.62, 0.5, 0.9, 0.5, 0.06, WHITE)
    d.disc(0.5, 0.5, 0.06, WHITE)


def sign_eye(d, face):
    pts = []
    for i in range(24):
        a = math.radians(15 * i)
        pts.append((0.5 + 0.38 * math.cos(a), 0.5 + 0.22 * math.sin(a) * (1 - 0.3 * abs(math.cos(a)))))
    d.poly(pts, WHITE)
    d.disc(0.5, 0.5, 0.14, face)
    d.disc(0.5, 0.5, 0.06, WHITE)


def sign_power(d, face):
    d.arc(0.5, 0.54, 0.28, 0.09, -50, 230, WHITE)
    d.line(0.5, 0.16, 0.5, 0.5, 0.09, WHITE)


def sign_tent(d, face):
    d.poly([(0.5, 0.18), (0.9, 0.8), (0.1, 0.8)], WHITE)
    d.poly([(0.5, 0.44), (0.64, 0.8), (0.36, 0.8)], face)
    d.line(0.5, 0.1, 0.5, 0.2, 0.05, WHITE)


def caravan(d, x, y, k, rgb, face):
    d.rect(x, y, x + 0.56 * k, y + 0.34 * k, rgb, 0.08 * k)
    d.rect(x + 0.08 * k, y + 0.07 * k, x + 0.24 * k, y + 0.17 * k, face, 0.02)
    d.rect(x + 0.32 * k, y + 0.07 * k, x + 0.46 * k, y + 0.27 * k, face, 0.02)
    d.line(x + 0.56 * k, y + 0.3 * k, x + 0.72 * k, y + 0.3 * k, 0.04 * k, rgb)
    d.disc(x + 0.26 * k, y + 0.37 * k, 0.07 * k, rgb)
    d.disc(x + 0.26 * k, y + 0.37 * k, 0.03 * k, face)


def sign_caravan(d, face):
    caravan(d, 0.12, 0.3, 1.05, WHITE, face)


def sign_globe(d, face):
    d.ring(0.5, 0.5, 0.32, 0.06, WHITE)
    d.line(0.18, 0.5, 0.82, 0.5, 0.05, WHITE)
    d.line(0.5, 0.18, 0.5, 0.82, 0.05, WHITE)
    d.shape((0.3, 0.14, 0.7, 0.86), ellipse_ring(d.u, 0.5, 0.5, 0.16, 0.32, 0.05), WHITE)
    d.line(0.24, 0.34, 0.76, 0.34, 0.04, WHITE)
    d.line(0.24, 0.66, 0.76, 0.66, 0.04, WHITE)


def ellipse_ring(u, cx, cy, rx, ry, w):
    """A thin ellipse outline, its distance taken along the radius."""
    def dist(x, y):
        nx, ny = (x / u - cx) / rx, (y / u - cy) / ry
        r = math.hypot(nx, ny)
        return abs(r - 1) * min(rx, ry) * u - w * u / 2
    return dist


def sign_motorhome(d, face):
    d.rect(0.1, 0.3, 0.76, 0.66, WHITE, 0.05)
    d.poly([(0.6, 0.22), (0.76, 0.22), (0.9, 0.44), (0.9, 0.66), (0.7, 0.66)], WHITE)
    d.rect(0.16, 0.38, 0.3, 0.5, face, 0.02)
    d.rect(0.36, 0.38, 0.5, 0.5, face, 0.02)
    d.poly([(0.74, 0.3), (0.82, 0.44), (0.7, 0.44)], face)
    for wx in (0.26, 0.72):
        d.disc(wx, 0.7, 0.08, WHITE)
        d.disc(wx, 0.7, 0.035, face)


def sign_own_route(d, face):
    pts = [(0.18, 0.78), (0.4, 0.52), (0.62, 0.66), (0.82, 0.26)]
    d.path(pts, 0.06, WHITE)
    for x, y in pts:
        d.disc(x, y, 0.08, WHITE)
        d.disc(x, y, 0.035, face)


def sign_hourglass(d, face):
    d.rect(0.24, 0.12, 0.76, 0.2, WHITE, 0.03)
    d.rect(0.24, 0.8, 0.76, 0.88, WHITE, 0.03)
    d.poly([(0.3, 0.2), (0.7, 0.2), (0.54, 0.5), (0.7, 0.8), (0.3, 0.8), (0.46, 0.5)], WHITE)
    d.poly([(0.38, 0.26), (0.62, 0.26), (0.5, 0.44)], face)
    d.poly([(0.5, 0.6), (0.64, 0.76), (0.36, 0.76)], (255, 214, 60))


def sign_book(d, face):
    d.poly([(0.12, 0.24), (0.48, 0.3), (0.48, 0.82), (0.12, 0.76)], WHITE)
    d.poly([(0.52, 0.3), (0.88, 0.24), (0.88, 0.76), (0.52, 0.82)], WHITE)
    for y in (0.42, 0.52, 0.62):
        d.line(0.18, y, 0.42, y + 0.04, 0.03, face)
        d.line(0.58, y + 0.04, 0.82, y, 0.03, face)


def sign_books(d, face):
    for x, h, c in ((0.16, 0.6, WHITE), (0.36, 0.66, lib_mix(WHITE, face, 0.3)), (0.56, 0.56, WHITE)):
        d.rect(x, 0.84 - h, x + 0.16, 0.84, c, 0.02)
        d.line(x + 0.04, 0.84 - h + 0.1, x + 0.12, 0.84 - h + 0.1, 0.03, face)
    d.poly([(0.72, 0.34), (0.8, 0.31), (0.94, 0.8), (0.86, 0.84)], WHITE)
    d.line(0.1, 0.88, 0.9, 0.88, 0.04, WHITE)


def sign_wrench(d, face):
    d.line(0.28, 0.72, 0.62, 0.38, 0.12, WHITE)
    d.disc(0.68, 0.32, 0.17, WHITE)
    d.poly([(0.66, 0.14), (0.88, 0.1), (0.84, 0.32), (0.7, 0.34)], face)
    d.disc(0.26, 0.74, 0.1, WHITE)
    d.disc(0.26, 0.74, 0.04, face)


def sign_spare(d, face):
    pin(d, 0.5, 0.36, 0.24, WHITE)
    d.disc(0.5, 0.36, 0.09, face)


# --- device program signs ------------------------------------------------------

def sign_ebook(d, face):
    d.rect(0.22, 0.1, 0.78, 0.9, WHITE, 0.06)
    d.rect(0.3, 0.18, 0.7, 0.72, face, 0.02)
    for y in (0.28, 0.38, 0.48, 0.58):
        d.line(0.36, y, 0.64, y, 0.035, WHITE)
    d.disc(0.5, 0.81, 0.04, face)


def sign_photo(d, face):
    d.rect(0.12, 0.2, 0.88, 0.8, WHITE, 0.05)
    d.rect(0.18, 0.26, 0.82, 0.74, (80, 150, 220))
    d.poly([(0.18, 0.74), (0.4, 0.46), (0.56, 0.64), (0.66, 0.54), (0.82, 0.74)], (40, 130, 60))
    d.disc(0.68, 0.38, 0.06, (255, 214, 60))


def sign_video(d, face):
    d.rect(0.12, 0.24, 0.88, 0.76, WHITE, 0.06)
    for x in (0.16, 0.78):
        for y in (0.3, 0.44, 0.58):
            d.rect(x, y, x + 0.06, y + 0.08, face)
    d.poly([(0.42, 0.36), (0.62, 0.5), (0.42, 0.64)], face)


def sign_calculator(d, face):
    d.rect(0.22, 0.1, 0.78, 0.9, WHITE, 0.06)
    d.rect(0.3, 0.17, 0.7, 0.33, face, 0.02)
    for r in range(3):
        for c in range(3):
            x, y = 0.3 + c * 0.14, 0.42 + r * 0.15
            d.rect(x, y, x + 0.11, y + 0.1, face, 0.02)


def sign_converter(d, face):
    d.line(0.16, 0.36, 0.72, 0.36, 0.08, WHITE)
    d.poly([(0.66, 0.22), (0.88, 0.36), (0.66, 0.5)], WHITE)
    d.line(0.28, 0.66, 0.84, 0.66, 0.08, WHITE)
    d.poly([(0.34, 0.52), (0.12, 0.66), (0.34, 0.8)], WHITE)


def sign_games(d, face):
    d.rect(0.12, 0.34, 0.88, 0.7, WHITE, 0.16)
    d.line(0.22, 0.52, 0.38, 0.52, 0.06, face)
    d.line(0.3, 0.44, 0.3, 0.6, 0.06, face)
    d.disc(0.66, 0.46, 0.05, RED)
    d.disc(0.76, 0.56, 0.05, GREEN)


def sign_touch(d, face):
    sign_target(d, face)
    d.line(0.62, 0.62, 0.88, 0.88, 0.07, (255, 214, 60))


def sign_usb(d, face):
    d.line(0.5, 0.2, 0.5, 0.86, 0.06, WHITE)
    d.poly([(0.5, 0.08), (0.6, 0.22), (0.4, 0.22)], WHITE)
    d.disc(0.5, 0.84, 0.08, WHITE)
    d.path([(0.5, 0.66), (0.28, 0.5), (0.28, 0.38)], 0.05, WHITE)
    d.disc(0.28, 0.36, 0.06, WHITE)
    d.path([(0.5, 0.58), (0.72, 0.44), (0.72, 0.32)], 0.05, WHITE)
    d.rect(0.66, 0.24, 0.78, 0.34, WHITE)


def sign_zevrik(rgb):
    def sign(d, face):
        d.rect(0.2, 0.14, 0.8, 0.62, WHITE, 0.08)
        d.poly([(0.2, 0.58), (0.8, 0.58), (0.5, 0.9)], WHITE)
        d.text("Z", 0.5, 0.42, 0.3, rgb)
    return sign


def lib_mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# Frame: (picture, face colour, sign). The frames follow the menu's
# entries: 0-5 the destination and route entries, 6 places (24 its
# variant for UI language 1), 17 the map's POI choice (25 and 26 its
# variants for UI languages 1 and 10), 7 and 30 are not used by an entry
# and show a plain pin.
MENU_ICONS = {
    0: ("address", BLUE, sign_address),
    1: ("postcode", BLUE, sign_postcode),
    2: ("home", BLUE, sign_home),
    3: ("work", BLUE, sign_work),
    4: ("stop_route", GREEN, sign_stop),
    5: ("resume_route", GREEN, sign_resume),
    6: ("places", BLUE, sign_places),
    7: ("spare_7", BLUE, sign_spare),
    8: ("favourites", BLUE, sign_star),
    9: ("browse_map", BLUE, sign_map),
    10: ("route_menu", GREEN, sign_route),
    11: ("route_info", GREEN, sign_route_info),
    12: ("recent", BLUE, sign_recent),
    13: ("brightness", SLATE, sign_sun),
    14: ("volume", SLATE, sign_volume),
    15: ("voice", SLATE, sign_voice),
    16: ("general", SLATE, sign_gear),
    17: ("poi_on_map", SLATE, sign_poi_word("POI")),
    18: ("auto_zoom", SLATE, sign_zoom),
    19: ("speed_cameras", ORANGE, sign_camera),
    20: ("route_settings", SLATE, sign_sliders),
    21: ("gps_status", TEAL, sign_satellite),
    22: ("colours", SLATE, sign_day_night),
    23: ("about", TEAL, sign_about),
    24: ("places_1", BLUE, sign_places_variant),
    25: ("poi_on_map_1", SLATE, sign_poi_word("PI")),
    26: ("poi_on_map_10", SLATE, sign_poi_word("PDI")),
    27: ("poi_search", BLUE, sign_search_pin),
    28: ("keyboard", SLATE, sign_keyboard),
    29: ("route_plans", GREEN, sign_plans),
    30: ("spare_30", BLUE, sign_spare),
    31: ("phone", PURPLE, sign_phone),
    32: ("traffic", ORANGE, sign_traffic),
    33: ("mp3", PURPLE, sign_note),
    34: ("golf", PURPLE, sign_golf),
    35: ("vehicle", BROWN, sign_truck),
    36: ("warning_filter", ORANGE, sign_warn_filter),
    37: ("start_pin", BROWN, sign_start_pin),
    38: ("profile_pin", BROWN, sign_profile_pin),
    39: ("poi_sets", BLUE, sign_poi_sets),
    40: ("touch_calibration", SLATE, sign_target),
    41: ("map_symbols", SLATE, sign_eye),
    42: ("exit", RED, sign_power),
    43: ("campsites", BROWN, sign_tent),
    44: ("caravan_profile", BROWN, sign_caravan),
    45: ("coordinates", BLUE, sign_globe),
    46: ("camper_stops", BROWN, sign_motorhome),
    47: ("own_route", GREEN, sign_own_route),
    48: ("countdown", TEAL, sign_hourglass),
    49: ("travel_guide", BROWN, sign_book),
    50: ("guide_sets", BROWN, sign_books),
    51: ("service", TEAL, sign_wrench),
}

DEVICE_ICONS = {
    0: ("ebook", PURPLE, sign_ebook),
    1: ("music", PURPLE, sign_note),
    2: ("photo", PURPLE, sign_photo),
    3: ("video", PURPLE, sign_video),
    4: ("calculator", PURPLE, sign_calculator),
    5: ("converter", PURPLE, sign_converter),
    6: ("games", PURPLE, sign_games),
    7: ("phone", PURPLE, sign_phone),
    8: ("touch", SLATE, sign_touch),
    9: ("usb", SLATE, sign_usb),
}

ZEVRIK_ICONS = {
    0: ("0", (200, 60, 20), sign_zevrik((200, 60, 20))),
    1: ("1", (20, 90, 170), sign_zevrik((20, 90, 170))),
    2: ("2", (90, 90, 90), sign_zevrik((90, 90, 90))),
}


def icon(lib, s, face, sign):
    p = tile(lib, s, face)
    sign(Pen(lib, p, s), face)
    return p


# --- the GPS status page -------------------------------------------------------

def sky(lib, s):
    """The sky plot: a dark disc with rings for elevations 0, 30 and 60
    degrees and the compass letters in the margin that the page keeps
    free of satellites (22 pixels)."""
    p = lib.Picture(s, s, (0, 0, 0, 255))
    d = Pen(lib, p, s)
    c = 0.5
    R = (s / 2 - 22) / s
    d.disc(c, c, 0.5, (18, 30, 52))
    line = max(1.0, s / 150) / s
    for e in (0, 30, 60):
        d.ring(c, c, R - R * e / 90, line, (90, 130, 180) if e else (150, 180, 220))
    d.line(c, c - R, c, c + R, line * 0.8, (70, 100, 140))
    d.line(c - R, c, c + R, c, line * 0.8, (70, 100, 140))
    d.disc(c, c, 2 * line, (150, 180, 220))
    h = min(14.0, 22 * 0.6) / s
    m = R + 11.0 / s
    for word, x, y in (("N", c, c - m), ("E", c + m, c), ("S", c, c + m), ("W", c - m, c)):
        d.text(word, x, y, h, (230, 236, 245))
    return p


def satellite_mark(lib, s, used):
    p = lib.Picture(s, s)
    for y in range(s):
        for x in range(s):
            r = math.hypot(x + 0.5 - s / 2, y + 0.5 - s / 2)
            if r <= s / 2:
                rim = r > s / 2 - max(1.5, s / 6)
                if used:
                    p.set(x, y, lib.opaque(WHITE if rim else (40, 210, 70)))
                else:
                    p.set(x, y, lib.opaque((200, 200, 200) if rim else (70, 90, 120)))
    return p


# --- the PIN keypad's start picture ---------------------------------------------

def pin_splash(lib, w, h):
    p = lib.Picture(w, h, (0, 0, 0, 255))
    d = Pen(lib, p, h)
    k = w / h
    cx = 0.5 * k
    # A padlock over a small keypad.
    d.arc(cx, 0.3, 0.14, 0.06, 180, 360, (200, 200, 210))
    d.line(cx - 0.14, 0.3, cx - 0.14, 0.38, 0.06, (200, 200, 210))
    d.line(cx + 0.14, 0.3, cx + 0.14, 0.38, 0.06, (200, 200, 210))
    d.rect(cx - 0.24, 0.36, cx + 0.24, 0.62, (230, 170, 40), 0.04)
    d.disc(cx, 0.46, 0.04, (60, 40, 10))
    d.rect(cx - 0.015, 0.47, cx + 0.015, 0.55, (60, 40, 10))
    for r in range(2):
        for c in range(4):
            x = cx - 0.23 + c * 0.12
            y = 0.7 + r * 0.12
            d.rect(x, y, x + 0.1, y + 0.09, (60, 70, 90), 0.015)
            if r == 0:
                d.text("1234"[c], x + 0.05, y + 0.045, 0.05, WHITE)
            else:
                # The typed digits show masked.
                d.disc(x + 0.05, y + 0.045, 0.018, WHITE)
    return p


# --- the about page's row caption -----------------------------------------------

def caption_button(lib, w, h):
    p = lib.Picture(w, h)
    r = h * 0.25
    edge = (20, 50, 100)
    for y in range(h):
        for x in range(w):
            if lib.inside_round_rect(x, y, w, h, r):
                rim = not (2 <= x < w - 2 and 2 <= y < h - 2 and lib.inside_round_rect(x - 2, y - 2, w - 4, h - 4, r - 2))
                face = lib.mix((60, 120, 200), (20, 70, 150), y / h)
                p.set(x, y, lib.opaque(edge if rim else face))
    return p


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    out = {}
    side = s(56, 96)
    for frame, (name, face, sign) in MENU_ICONS.items():
        out["menuicon_%02d_%s" % (frame, name)] = icon(lib, side, face, sign)
    for frame, (name, face, sign) in DEVICE_ICONS.items():
        out["deviceicon_%d_%s" % (frame, name)] = icon(lib, side, face, sign)
    # Frame 0 is the main menu's entry; frame 1 the guide's header beside
    # the title of its results and search pages (at y 27, above their first
    # row); frame 2 the contact page's logo at (20, 20), inside its title bar.
    zevrik_sides = {"0": side, "1": s(28, 48), "2": s(24, 40)}
    for frame, (name, face, sign) in ZEVRIK_ICONS.items():
        out["zevrik_%s" % name] = icon(lib, zevrik_sides[name], face, sign)
    # The sky: right of the text lines from x 496 (800) or 240 (480; 160
    # on 320, where the longest line's label reaches x 173, so the plot
    # keeps right of it from its rings on), above the signal bars (their
    # tops at 327, 182 and 180).
    out["gpsinfo_sky"] = sky(lib, s(140, 288))
    out["gpsinfo_used"] = satellite_mark(lib, s(11, 17), True)
    out["gpsinfo_seen"] = satellite_mark(lib, s(11, 17), False)
    out["pin_splash"] = pin_splash(lib, s(160, 280), s(120, 210))
    # Row captions: values start at x 103 (173 on 800) after the button at
    # 10 (30); rows are 42 (64) apart.
    out["about_caption"] = caption_button(lib, s(88, 136), s(34, 54))
    # The button bar's check buttons (frame style 3 around a grey face):
    # a quiet grey ring, blue while pressed. The badge is the check box
    # left of the caption (at 7, 14 or 10, 25 of the button, whose caption
    # starts at 27 or 47); the tick lands inside it (7, 14 or 14, 30).
    lib.button_parts("barbutton", out, s(6, 10), s(2, 3), (96, 94, 95), (200, 198, 199))
    lib.button_parts("barbutton_pressed", out, s(6, 10), s(2, 3), (0, 70, 160), (0, 136, 255))
    out["barbutton_badge"] = lib.check_box(s(18, 28))
    out["barbutton_tick"] = lib.tick(s(18, 20))
    return out

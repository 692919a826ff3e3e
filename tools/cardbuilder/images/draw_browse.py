"""Pictures of map browsing: button icons, the own route's first point,
traffic markers and the route preview's direction marks."""
import math


def mark(lib, s, degrees):
    """An arrowhead pointing `degrees` counter-clockwise from rightward,
    white with a dark rim, smoothed at its edges."""
    p = lib.Picture(s, s)
    a = math.radians(degrees)
    c = s / 2.0

    def at(fx, fy):
        # fx forward, fy to the left of the direction, in units of s / 2;
        # screen y grows downwards.
        x = c + (fx * math.cos(a) - fy * math.sin(a)) * c
        y = c - (fx * math.sin(a) + fy * math.cos(a)) * c
        return x, y

    outer = [at(0.95, 0), at(-0.75, 0.8), at(-0.75, -0.8)]
    inner = [at(0.62, 0), at(-0.5, 0.52), at(-0.5, -0.52)]
    lib.fill_triangle(p, outer, (30, 30, 40))
    lib.fill_triangle(p, inner, (255, 255, 255))
    return p


def round_icon(lib, s, rgb):
    p = lib.Picture(s, s)
    r = s / 2.0 - 1
    for y in range(s):
        for x in range(s):
            d = math.hypot(x + 0.5 - s / 2.0, y + 0.5 - s / 2.0)
            if d <= r:
                p.set(x, y, lib.opaque((20, 20, 24) if d > r - 1.5 else rgb))
    return p


def options_icon(lib, s):
    p = lib.Picture(s, s)
    for i in range(3):
        y = int(s * (0.22 + 0.28 * i))
        p.fill_rect(int(s * 0.1), y, int(s * 0.9), y + max(2, s // 8), lib.opaque((255, 255, 255)))
    return p


def first_point(lib, w, h):
    """A flag on a pole whose foot is the bottom centre."""
    p = lib.Picture(w, h)
    pole = max(2, w // 10)
    x0 = w // 2 - pole // 2
    p.fill_rect(x0, h // 8, x0 + pole, h, lib.opaque((40, 40, 44)))
    lib.fill_triangle(p, [(x0 + pole, h / 8.0), (w - 1.0, h * 0.3), (x0 + pole, h * 0.5)],
                      (0, 170, 70))
    return p


def search_icon(lib, s):
    p = lib.Picture(s, s)
    r = s * 0.28
    cx, cy = s * 0.42, s * 0.42
    for y in range(s):
        for x in range(s):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if r - max(2, s / 12.0) <= d <= r:
                p.set(x, y, lib.opaque((255, 255, 255)))
    lib.thick_line(p, cx + r * 0.7, cy + r * 0.7, s * 0.9, s * 0.9, max(3, s // 8), (255, 255, 255))
    return p


def add_icon(lib, s):
    p = round_icon(lib, s, (0, 136, 255))
    t = max(2, s // 8)
    p.fill_rect(int(s * 0.25), s // 2 - t // 2, int(s * 0.75), s // 2 - t // 2 + t, lib.opaque((255, 255, 255)))
    p.fill_rect(s // 2 - t // 2, int(s * 0.25), s // 2 - t // 2 + t, int(s * 0.75), lib.opaque((255, 255, 255)))
    return p


def undo_icon(lib, s):
    p = lib.Picture(s, s)
    lib.thick_line(p, s * 0.35, s * 0.5, s * 0.85, s * 0.5, max(3, s // 8), (255, 255, 255))
    lib.fill_triangle(p, [(s * 0.1, s * 0.5), (s * 0.4, s * 0.25), (s * 0.4, s * 0.75)], (255, 255, 255))
    return p


def traffic_sign(lib, s, rgb):
    """A warning triangle with a disc whose colour tells the kind of
    message."""
    p = lib.Picture(s, s)
    lib.fill_triangle(p, [(s / 2.0, 0.5), (s - 0.5, s - 0.5), (0.5, s - 0.5)], (200, 20, 20))
    m = s * 0.2
    lib.fill_triangle(p, [(s / 2.0, m + 1), (s - m, s - m * 0.6), (m, s - m * 0.6)], (255, 255, 255))
    r = s * 0.14
    cx, cy = s / 2.0, s * 0.64
    for y in range(s):
        for x in range(s):
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                p.set(x, y, lib.opaque(rgb))
    return p


TRAFFIC = [("jam", (200, 20, 20)), ("slow", (240, 150, 0)), ("closed", (20, 20, 20)),
           ("roadworks", (230, 200, 0)), ("danger", (150, 0, 150)), ("weather", (0, 120, 220)),
           ("lane", (0, 150, 80)), ("info", (90, 90, 90)), ("other", (160, 160, 160))]


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    out = {}
    for k in range(24):
        out["browse_mark_%d" % k] = mark(lib, s(16, 24), 15 * k)
    out["browse_options"] = options_icon(lib, s(16, 26))
    out["browse_first_point"] = first_point(lib, s(20, 32), s(30, 48))
    out["browse_search"] = search_icon(lib, s(26, 44))
    out["browse_add_point"] = add_icon(lib, s(26, 44))
    out["browse_undo"] = undo_icon(lib, s(26, 44))
    for name, rgb in TRAFFIC:
        out["browse_traffic_" + name] = traffic_sign(lib, s(24, 36), rgb)
    return out

"""Pictures of map browsing: button icons, the own route's first point,
traffic markers and the route preview's direction marks.

Run alone to redraw only these pictures:
    python3 tools/cardbuilder/images/draw_browse.py
"""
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


def traffic_sign(lib, s, glyph):
    """A warning triangle whose glyph tells the event's category:
    glyph(mi, s) returns (shapes, layers) pairs for the distance-field
    painter of draw_mapimages.py (mi), drawn over the triangle's white
    inside."""
    mi = lib.sibling("draw_mapimages")
    p = lib.Picture(s, s)
    lib.fill_triangle(p, [(s / 2.0, 0.5), (s - 0.5, s - 0.5), (0.5, s - 0.5)], (200, 20, 20))
    m = s * 0.2
    lib.fill_triangle(p, [(s / 2.0, m + 1), (s - m, s - m * 0.6), (m, s - m * 0.6)], (255, 255, 255))
    for shapes, layers in glyph(mi, s):
        mi.draw_shapes(p, shapes, layers)
    return p


# The glyphs sit in the triangle's white inside: about the middle third of
# the sign across, from 0.4 to 0.85 of its height.
INK = (20, 20, 24)


def crash_glyph(mi, s):
    """Accidents: two cars seen from the side, each tipped up towards the
    other where their fronts meet, under a spark."""
    u = s / 24.0
    out = []
    for side in (-1, 1):
        a = math.radians(22 * side)
        ca, sa = math.cos(a), math.sin(a)
        # A car of the left side pointing right, its front at the crash
        # point (12, 17); the right car mirrors it.
        def at(x, y):
            x, y = x * side, y
            return 12 * u + (x * ca - y * sa) * u, 17.0 * u + (x * sa + y * ca) * u
        body = mi.Poly([at(-0.2, -0.6), at(-5.4, -0.6), at(-5.4, 1.4), at(-0.2, 1.4)])
        cabin = mi.Poly([at(-1.4, -0.6), at(-4.6, -0.6), at(-4.0, -2.2), at(-2.2, -2.2)])
        wheels = [mi.Ellipse(*at(-1.4, 1.5), 0.95 * u, 0.95 * u), mi.Ellipse(*at(-4.3, 1.5), 0.95 * u, 0.95 * u)]
        out.append(([body, cabin] + wheels, [(INK, 0.0, 1.0)]))
    spark = [mi.Poly([(12 * u, 9.8 * u), (12.9 * u, 12.6 * u), (12 * u, 14.0 * u), (11.1 * u, 12.6 * u)])]
    out.append((spark, [((240, 130, 0), 0.0, 1.0)]))
    return out


def roadworks_glyph(mi, s):
    """Roadworks: a worker digging with a shovel into a heap."""
    u = s / 24.0
    w = max(0.7, u * 0.75)
    head = mi.Ellipse(10.6 * u, 10.2 * u, 1.25 * u, 1.25 * u)
    body = mi.Seg(10.2 * u, 12.2 * u, 9.0 * u, 16.0 * u, w * 1.2)
    leg1 = mi.Seg(9.0 * u, 16.0 * u, 7.6 * u, 19.6 * u, w)
    leg2 = mi.Seg(9.0 * u, 16.0 * u, 10.6 * u, 19.6 * u, w)
    arm = mi.Seg(10.0 * u, 13.0 * u, 13.2 * u, 15.0 * u, w)
    shovel = mi.Seg(11.4 * u, 12.6 * u, 14.6 * u, 17.6 * u, w * 0.7)
    blade = mi.Poly([(14.0 * u, 17.0 * u), (15.8 * u, 16.4 * u), (16.0 * u, 18.4 * u)])
    heap = mi.Poly([(13.4 * u, 19.8 * u), (16.0 * u, 17.6 * u), (18.2 * u, 19.8 * u)])
    return [([head, body, leg1, leg2, arm, shovel, blade, heap], [(INK, 0.0, 1.0)])]


def lanes_glyph(mi, s):
    """Lane restrictions: the road narrows from the right."""
    u = s / 24.0
    w = max(0.7, u * 0.8)
    left = mi.Seg(9.0 * u, 19.6 * u, 10.2 * u, 10.4 * u, w)
    right = [mi.Seg(16.0 * u, 19.6 * u, 15.4 * u, 16.4 * u, w),
             mi.Seg(15.4 * u, 16.4 * u, 13.0 * u, 13.6 * u, w),
             mi.Seg(13.0 * u, 13.6 * u, 13.0 * u, 10.4 * u, w)]
    return [([left] + right, [(INK, 0.0, 1.0)])]


def closure_glyph(mi, s):
    """Closures: the no-entry sign, a red disc with a white bar."""
    u = s / 24.0
    disc = mi.Ellipse(12 * u, 15.6 * u, 4.1 * u, 4.1 * u)
    bar = mi.Poly(mi.rect_pts(9.4 * u, 14.8 * u, 14.6 * u, 16.4 * u))
    return [([disc], [((200, 20, 20), 0.0, 1.0)]), ([bar], [((255, 255, 255), 0.0, 1.0)])]


def danger_glyph(mi, s):
    """Obstructions and other dangers: an exclamation mark."""
    u = s / 24.0
    stem = mi.Poly([(11.0 * u, 9.8 * u), (13.0 * u, 9.8 * u), (12.5 * u, 16.4 * u), (11.5 * u, 16.4 * u)])
    dot = mi.Ellipse(12 * u, 18.6 * u, 1.15 * u, 1.15 * u)
    return [([stem, dot], [(INK, 0.0, 1.0)])]


def queue_glyph(rgb):
    """Queues: two cars seen from behind, one ahead of the other, in the
    colour of the traffic's speed, with a dark rim so pale colours read on
    the white."""
    def glyph(mi, s):
        u = s / 24.0
        out = []
        for cx, top, k in ((13.6, 10.0, 0.8), (10.6, 14.0, 1.0)):
            half = 3.6 * k
            roof = mi.Poly([(cx - half * 0.65, top), (cx + half * 0.65, top),
                            (cx + half * 0.8, top + 1.8 * k), (cx - half * 0.8, top + 1.8 * k)])
            body = mi.Poly(mi.rect_pts(cx - half, top + 1.7 * k, cx + half, top + 4.4 * k, 0.6 * k))
            wheels = [mi.Poly(mi.rect_pts(cx - half + 0.3, top + 4.2 * k, cx - half + 1.9 * k, top + 5.4 * k)),
                      mi.Poly(mi.rect_pts(cx + half - 1.9 * k, top + 4.2 * k, cx + half - 0.3, top + 5.4 * k))]
            shapes = [scale_shape(mi, sh, u) for sh in [roof, body] + wheels]
            out.append((shapes[:2], [(INK, max(0.7, 0.7 * u), 1.0), (rgb, 0.0, 1.0)]))
            out.append((shapes[2:], [(INK, 0.0, 1.0)]))
        return out
    return glyph


def scale_shape(mi, shape, u):
    return mi.Poly([(x * u, y * u) for x, y in shape.pts])


def info_glyph(mi, s):
    """Other events: the information letter i."""
    u = s / 24.0
    dot = mi.Ellipse(12 * u, 10.9 * u, 1.2 * u, 1.2 * u)
    stem = mi.Poly(mi.rect_pts(11.0 * u, 13.2 * u, 13.0 * u, 19.4 * u))
    foot = mi.Poly(mi.rect_pts(10.0 * u, 18.4 * u, 14.0 * u, 19.4 * u))
    cap = mi.Poly(mi.rect_pts(10.0 * u, 13.2 * u, 13.0 * u, 14.2 * u))
    return [([dot, stem, foot, cap], [((0, 70, 170), 0.0, 1.0)])]


# MENU 142 to 150 by event category (ClassifyEventCategory): 1 accidents
# and incidents, 2 roadworks, 3 lane restrictions, 4 closures, 5
# obstructions and dangers, 6 stationary or queuing traffic, 7 slow
# traffic, 8 slightly slow traffic, then any other event.
TRAFFIC = [("accident", crash_glyph), ("roadworks", roadworks_glyph), ("lanes", lanes_glyph),
           ("closure", closure_glyph), ("danger", danger_glyph), ("queue", queue_glyph((150, 0, 0))),
           ("slow", queue_glyph((245, 130, 0))), ("slightly_slow", queue_glyph((250, 215, 0))),
           ("other", info_glyph)]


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
    for name, glyph in TRAFFIC:
        out["browse_traffic_" + name] = traffic_sign(lib, s(24, 36), glyph)
    return out


if __name__ == "__main__":
    import sys
    sys.dont_write_bytecode = True  # the folder holds sources and pictures only
    import draw_frames
    draw_frames.redraw_alone(draw_layout)

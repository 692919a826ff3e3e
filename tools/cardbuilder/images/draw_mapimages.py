"""Pictures of the map screen and the navigation screen (sets-mapimages.txt):
the guidance panel's manoeuvre arrows, roundabout parts, road bases and
distance-bar segments (SERVICE, SVC234), the vehicle icons (CAR_GREEN,
CAR_CAR, CAR_TRUCK, CAR_RV), the map decorations (MAPDECO), the button bar
and volume bar pictures (COMMON) and the countdown clock (RTTIMER).

Shapes are drawn as distance fields: every pixel takes its coverage from
its distance to the nearest shape edge, which gives soft edges at any angle
without a rasteriser. The panel pictures are drawn on one canvas per layout
(the panel's arrow area, with the origin where the panel code places frame
offsets) and cut out at the offsets the panel uses, so arrows, road bases
and roundabout arms line up when the panel composes them."""

import math

# --- colours ------------------------------------------------------------------

ARROW = (0, 116, 228)
ARROW_EDGE = (255, 255, 255)
ARROW_RIM = (24, 40, 72)
ROAD = (92, 98, 108)
ROAD_EDGE = (196, 200, 206)
ISLAND = (120, 168, 96)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (140, 146, 156)
DARK = (40, 44, 52)
BLUE = (0, 136, 255)
RED = (220, 36, 36)
GREEN = (36, 176, 76)
AMBER = (255, 176, 0)


# --- distance-field shapes ----------------------------------------------------

class Seg:
    """A stroke of radius r from a to b with round ends."""

    def __init__(self, ax, ay, bx, by, r):
        self.a = (ax, ay)
        self.b = (bx, by)
        self.r = r

    def box(self):
        (ax, ay), (bx, by), r = self.a, self.b, self.r
        return min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r

    def dist(self, px, py):
        (ax, ay), (bx, by) = self.a, self.b
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy
        t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / ll))
        return math.hypot(px - ax - t * dx, py - ay - t * dy) - self.r

    def moved(self, dx, dy):
        return Seg(self.a[0] + dx, self.a[1] + dy, self.b[0] + dx, self.b[1] + dy, self.r)


class Poly:
    """A convex polygon; the distance is the largest edge distance, exact
    along the edges and close enough at the corners for soft edges."""

    def __init__(self, pts):
        area = sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
                   for i in range(len(pts)))
        self.pts = list(pts) if area > 0 else list(reversed(pts))
        self.edges = []
        n = len(self.pts)
        for i in range(n):
            (x0, y0), (x1, y1) = self.pts[i], self.pts[(i + 1) % n]
            ln = math.hypot(x1 - x0, y1 - y0) or 1.0
            # Outward normal of a counter-clockwise (in y-down pixels: clockwise
            # on screen) polygon.
            self.edges.append((x0, y0, (y1 - y0) / ln, -(x1 - x0) / ln))

    def box(self):
        xs = [p[0] for p in self.pts]
        ys = [p[1] for p in self.pts]
        return min(xs), min(ys), max(xs), max(ys)

    def dist(self, px, py):
        return max((px - x0) * nx + (py - y0) * ny for x0, y0, nx, ny in self.edges)

    def moved(self, dx, dy):
        return Poly([(x + dx, y + dy) for x, y in self.pts])


class Ellipse:
    """A filled ellipse (the distance scaled by the smaller radius)."""

    def __init__(self, cx, cy, rx, ry):
        self.c = (cx, cy)
        self.rx, self.ry = rx, ry

    def box(self):
        return self.c[0] - self.rx, self.c[1] - self.ry, self.c[0] + self.rx, self.c[1] + self.ry

    def dist(self, px, py):
        dx = (px - self.c[0]) / self.rx
        dy = (py - self.c[1]) / self.ry
        k = math.hypot(dx, dy)
        if k == 0:
            return -min(self.rx, self.ry)
        # Distance along the ray, in pixels: near the edge this is exact
        # enough for a one-pixel soft rim.
        ray = math.hypot(px - self.c[0], py - self.c[1])
        return ray - ray / k

    def moved(self, dx, dy):
        return Ellipse(self.c[0] + dx, self.c[1] + dy, self.rx, self.ry)


def shapes_box(shapes, grow=0.0):
    boxes = [s.box() for s in shapes]
    return (min(b[0] for b in boxes) - grow, min(b[1] for b in boxes) - grow,
            max(b[2] for b in boxes) + grow, max(b[3] for b in boxes) + grow)


class Field:
    """Union distance of shapes over a w x h picture whose pixel (0, 0) lies
    at canvas point (ox, oy)."""

    def __init__(self, w, h, ox=0.0, oy=0.0):
        self.w, self.h, self.ox, self.oy = w, h, ox, oy
        self.d = [1e9] * (w * h)

    def add(self, shape, reach=4.0, cut=None):
        """Takes shape into the union where its distance is below reach (the
        outline widths used later); cut, a shape, is taken out again."""
        x0, y0, x1, y1 = shape.box()
        xa = max(0, int(math.floor(x0 - reach - self.ox)) - 1)
        xb = min(self.w, int(math.ceil(x1 + reach - self.ox)) + 2)
        ya = max(0, int(math.floor(y0 - reach - self.oy)) - 1)
        yb = min(self.h, int(math.ceil(y1 + reach - self.oy)) + 2)
        d = self.d
        for y in range(ya, yb):
            py = y + 0.5 + self.oy
            row = y * self.w
            for x in range(xa, xb):
                px = x + 0.5 + self.ox
                v = shape.dist(px, py)
                if cut is not None:
                    v = max(v, -cut.dist(px, py))
                if v < d[row + x]:
                    d[row + x] = v
        return self

    def paint(self, p, rgb, grow=0.0, alpha=1.0, dx=0, dy=0):
        """Blends rgb where the shapes, grown by grow pixels, cover."""
        d = self.d
        for y in range(self.h):
            row = y * self.w
            for x in range(self.w):
                c = 0.5 - (d[row + x] - grow)
                if c > 0:
                    p.blend(x + dx, y + dy, rgb, alpha * min(1.0, c))
        return p


def draw_shapes(p, shapes, layers, ox=0.0, oy=0.0):
    """layers: (rgb, grow, alpha) painted in order over one field."""
    reach = max(g for _, g, _ in layers) + 1
    f = Field(p.w, p.h, ox, oy)
    for s in shapes:
        f.add(s, reach)
    for rgb, grow, alpha in layers:
        f.paint(p, rgb, grow, alpha)
    return p


def polyline(pts, r):
    return [Seg(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], r) for i in range(len(pts) - 1)]


def arrow_head(base, direction, length, half):
    (bx, by), (ux, uy) = base, direction
    px, py = -uy, ux
    return Poly([(bx + ux * length, by + uy * length), (bx + px * half, by + py * half),
                 (bx - px * half, by - py * half)])


def arrow(pts, r, head_len, head_half):
    """A shaft along pts ending in a head whose base is the last point."""
    (x0, y0), (x1, y1) = pts[-2], pts[-1]
    ln = math.hypot(x1 - x0, y1 - y0) or 1.0
    u = ((x1 - x0) / ln, (y1 - y0) / ln)
    return polyline(pts, r) + [arrow_head((x1, y1), u, head_len, head_half)]


def bend(p0, p1, p2, steps=14):
    """Points of a quadratic curve from p0 towards p2 with control p1."""
    out = []
    for i in range(steps + 1):
        t = i / steps
        a, b, c = (1 - t) ** 2, 2 * t * (1 - t), t * t
        out.append((a * p0[0] + b * p1[0] + c * p2[0], a * p0[1] + b * p1[1] + c * p2[1]))
    return out


def mirror_shapes(shapes, axis):
    out = []
    for s in shapes:
        if isinstance(s, Seg):
            out.append(Seg(2 * axis - s.a[0], s.a[1], 2 * axis - s.b[0], s.b[1], s.r))
        elif isinstance(s, Poly):
            out.append(Poly([(2 * axis - x, y) for x, y in s.pts]))
        else:
            out.append(Ellipse(2 * axis - s.c[0], s.c[1], s.rx, s.ry))
    return out


def moved(shapes, dx, dy):
    return [s.moved(dx, dy) for s in shapes]


def picture_of(lib, shapes, layers, at=None, pad=1):
    """A picture holding the shapes with their outlines. at = (x, y): the
    picture's top-left on the canvas (the frame's placement), else the
    shapes' own box."""
    grow = max(g for _, g, _ in layers) + pad
    x0, y0, x1, y1 = shapes_box(shapes, grow)
    if at is not None:
        x0, y0 = at
    w = max(1, int(math.ceil(x1 - x0)))
    h = max(1, int(math.ceil(y1 - y0)))
    return draw_shapes(lib.Picture(w, h), shapes, layers, x0, y0)


def fit_into(shapes, at, grow):
    """Moves the shapes right and down just enough that their outline does
    not start left of or above at."""
    x0, y0, _, _ = shapes_box(shapes, grow + 0.5)
    return moved(shapes, max(0.0, at[0] - x0), max(0.0, at[1] - y0))


# --- the guidance panel (SERVICE, SVC234) ---------------------------------------

# Placements the panel uses (icon: (x, y) on the 800-wide screen, (x, y) on
# the others), measured from 7 pixels left of the panel's left edge.
ARROW_AT = {
    2: ((23, 47), (15, 23)), 3: ((28, 13), (23, 13)), 4: ((43, 12), (34, 8)), 5: ((84, 30), (62, 22)),
    6: ((78, 12), (56, 8)), 7: ((82, 13), (58, 13)), 8: ((84, 46), (57, 23)), 9: ((45, 29), (32, 18)),
    11: ((54, 30), (42, 22)), 12: ((84, 30), (62, 22)), 13: ((114, 30), (82, 22)), 14: ((48, 35), (35, 21)),
    15: ((86, 35), (60, 21)), 19: ((37, 18), (37, 20)), 20: ((49, 20), (49, 22)), 22: ((39, 20), (39, 22)),
    24: ((45, 17), (45, 19)), 25: ((52, 18), (52, 20)), 28: ((52, 106), (34, 72)), 29: ((20, 95), (18, 64)),
    30: ((12, 86), (8, 59)), 31: ((7, 74), (8, 50)), 32: ((22, 59), (14, 40)), 33: ((42, 48), (28, 32)),
    34: ((49, 34), (32, 23)), 35: ((45, 26), (31, 19)), 36: ((47, 31), (31, 22)), 37: ((48, 41), (32, 28)),
    38: ((48, 48), (32, 34)), 39: ((47, 48), (32, 34)), 40: ((46, 48), (32, 33)), 41: ((47, 47), (32, 33)),
    42: ((49, 49), (33, 33)), 43: ((49, 48), (34, 34)), 44: ((46, 72), (31, 49)), 45: ((43, 52), (28, 32)),
    46: ((102, 106), (68, 72)), 47: ((102, 95), (68, 64)), 48: ((102, 86), (68, 59)), 49: ((102, 74), (68, 50)),
    50: ((102, 59), (68, 40)), 51: ((102, 48), (69, 32)), 52: ((102, 34), (68, 23)), 53: ((95, 26), (64, 19)),
    54: ((64, 31), (45, 22)), 55: ((36, 41), (26, 28)), 56: ((25, 48), (18, 34)), 57: ((8, 48), (8, 34)),
    58: ((10, 48), (8, 33)), 59: ((31, 47), (21, 33)), 60: ((49, 49), (34, 33)), 61: ((49, 48), (34, 34)),
    62: ((8, 72), (9, 49)), 63: ((43, 52), (28, 32)), 64: ((31, 16), (31, 18)),
}

ARM_AT = (
    ((101, 127), (56, 120), (27, 106), (17, 93), (16, 80), (23, 63), (41, 50), (71, 43),
     (106, 43), (132, 43), (158, 50), (178, 63), (191, 81), (184, 93), (163, 107), (134, 120)),
    ((67, 86), (35, 82), (16, 74), (10, 65), (9, 55), (15, 43), (28, 36), (47, 29),
     (69, 30), (88, 30), (106, 37), (120, 43), (126, 56), (121, 66), (107, 75), (91, 80)),
)


class PanelGeometry:
    """The arrow area of one layout in canvas units (the canvas origin is 7
    pixels left of the panel, at its top)."""

    def __init__(self, big):
        self.big = big
        k = 1.0 if big else 0.6
        self.k = k
        self.cx = 121.0 if big else 84.0           # the approach road's middle
        self.bottom = 172.0 if big else 100.0       # where the arrows start
        self.area_bottom = 193.0 if big else 112.5  # the arrow area's last row
        self.r = 15.0 if big else 9.0               # shaft half-width
        self.head_len = 34.0 if big else 21.0
        self.head_half = 32.0 if big else 19.0
        self.edge = 3.0 if big else 2.0             # white outline
        self.lane = 34.0 if big else 20.0           # lane offset of the keep arrows
        # Road bases: normal form frame 82 and near form frame 83 (whose
        # arrows are drawn lower by the near shift).
        self.base_at = (60, 15) if big else (50, 7)
        self.near_base_at = (34, 51) if big else (34, 15)
        self.near_shift = 35 if big else 5
        # Roundabout: the base's corner and the ring (a perspective ellipse).
        self.ring_at = (45, 53) if big else (30, 37)
        self.flat = 0.5
        self.ring_mid = 54.0 if big else 36.0       # ring road centre line (x radius)
        self.ring_half = 20.0 if big else 13.0      # ring road half-width
        self.ring_r = 12.0 if big else 7.0          # arrow half-width on the ring
        self.arm_half = 12.0 if big else 7.0
        self.arm_end = 112.0 if big else 74.0
        self.entry = 106.0 if big else 58.0          # where roundabout arrows start
        outer = self.ring_mid + self.ring_half
        e = 2.0
        self.rcx = self.ring_at[0] + outer + e
        self.rcy = self.ring_at[1] + outer * self.flat + e
        self.seg_size = ((20, 17), (24, 21)) if big else ((14, 14), (16, 15))

    def layers(self):
        return [(ARROW_RIM, self.edge + 1.2, 0.55), (ARROW_EDGE, self.edge, 1.0), (ARROW, 0.0, 1.0)]

    def grow(self):
        return self.edge + 1.2

    def ring_point(self, d, radius):
        """The point at radius (x units) in direction d (sixteenths of a turn,
        0 down, 4 left, 8 up, 12 right)."""
        t = d * math.pi / 8
        return self.rcx - math.sin(t) * radius, self.rcy + math.cos(t) * radius * self.flat


def turn_arrow(g, angle, j, reach):
    """From the bottom up to j, then towards angle (degrees from straight
    ahead, negative to the left) for reach pixels to the head's tip."""
    r = g.r
    a = math.radians(angle)
    u = (math.sin(a), -math.cos(a))
    corner = (g.cx, j)
    turn = 26 * g.k if abs(angle) >= 80 else 20 * g.k
    p0 = (g.cx, j + turn)
    p2 = (g.cx + u[0] * turn, j + u[1] * turn)
    shaft_end = (g.cx + u[0] * (reach - g.head_len), j + u[1] * (reach - g.head_len))
    pts = [(g.cx, g.bottom)] + bend(p0, corner, p2) + [shaft_end]
    return arrow(pts, r, g.head_len, g.head_half)


def fit_turn(g, angle, at, top_only=False):
    """The longest reach and highest junction at which the arrow's outline
    stays right of and below its placement."""
    grow = g.grow() + 0.5
    j = at[1] + g.head_half + grow + 2
    for _ in range(200):
        reach = 96 * g.k if abs(angle) > 100 else 100 * g.k
        while reach > g.head_len + 4:
            x0, y0, _, _ = shapes_box(turn_arrow(g, angle, j, reach), grow)
            if x0 >= at[0] and (top_only or True):
                break
            reach -= 1
        x0, y0, _, _ = shapes_box(turn_arrow(g, angle, j, reach), grow)
        if y0 >= at[1]:
            return turn_arrow(g, angle, j, reach)
        j += 1
    return turn_arrow(g, angle, j, reach)


def straight_arrow(g, top):
    grow = g.grow() + 0.5
    tip = top + grow
    return arrow([(g.cx, g.bottom), (g.cx, tip + g.head_len)], g.r, g.head_len, g.head_half)


def keep_arrow(g, side, top):
    """A lane change: up, across by one lane, up to the head."""
    grow = g.grow() + 0.5
    x1 = g.cx + side * g.lane
    tip = top + grow
    y_head = tip + g.head_len
    y_a = g.bottom - 40 * g.k
    y_b = y_head + 26 * g.k
    pts = [(g.cx, g.bottom), (g.cx, y_a)] + bend((g.cx, y_a), ((g.cx + x1) / 2, (y_a + y_b) / 2), (x1, y_b), 10)[1:]
    pts = [(g.cx, g.bottom)] + bend((g.cx, y_a), (g.cx, (y_a + y_b) / 2), ((g.cx + x1) / 2, (y_a + y_b) / 2), 8) \
        + bend(((g.cx + x1) / 2, (y_a + y_b) / 2), (x1, (y_a + y_b) / 2), (x1, y_b), 8)[1:] + [(x1, y_head)]
    return arrow(pts, g.r, g.head_len, g.head_half)


def exit_arrow(g, side, top):
    """Leaving the main road: a grey straight road arrow and the blue one
    branching off it."""
    grow = g.grow() + 0.5
    branch = g.bottom - 62 * g.k
    a = math.radians(40 * side)
    u = (math.sin(a), -math.cos(a))
    for reach in range(int(130 * g.k), 10, -1):
        p2 = (g.cx + u[0] * 18 * g.k, branch - 22 * g.k + u[1] * 18 * g.k)
        end = (g.cx + u[0] * reach, branch - 22 * g.k + u[1] * reach)
        shapes = arrow([(g.cx, g.bottom)] + bend((g.cx, branch), (g.cx, branch - 22 * g.k), p2, 8)
                       + [end], g.r, g.head_len, g.head_half)
        x0, y0, _, _ = shapes_box(shapes, grow)
        if y0 >= top and (side > 0 or x0 >= 0):
            return shapes
    return shapes


def main_road(g, top):
    """The thin grey straight-on road the exit arrows leave."""
    return [Seg(g.cx, g.bottom, g.cx, top + 24 * g.k, g.r * 0.6),
            arrow_head((g.cx, top + 26 * g.k), (0, -1), 20 * g.k, 18 * g.k)]


def u_turn(g, side, top):
    """Up on one side of the approach road, round, and back down the other."""
    grow = g.grow() + 0.5
    rr = 36 * g.k
    x_up = g.cx - side * rr
    x_down = g.cx + side * rr
    y_top = top + grow + g.r
    yc = y_top + rr
    pts = [(x_up, g.bottom)]
    for i in range(19):
        t = math.pi * i / 18
        pts.append((g.cx - side * rr * math.cos(t), yc - rr * math.sin(t)))
    pts.append((x_down, yc + 44 * g.k))
    return arrow(pts, g.r, g.head_len, g.head_half)


def roundabout_arrow(g, exit_dir, clockwise, exit_len=None, start=0.0):
    """Enters from the bottom arm, follows the ring the driving way round and
    leaves along direction exit_dir (sixteenths, counted the way it drives)."""
    r = g.ring_r
    sign = 1 if clockwise else -1
    entry = g.ring_point(0, g.entry)
    pts = [entry]
    steps = max(2, int(exit_dir * 4))
    for i in range(steps + 1):
        d = start + (exit_dir - start) * i / steps
        pts.append(g.ring_point(sign * d, g.ring_mid))
    if exit_len is None:
        exit_len = g.arm_end - 12 * g.k
    d = sign * exit_dir
    out_from = g.ring_point(d, g.ring_mid + g.ring_half * 0.6)
    out_to = g.ring_point(d, exit_len)
    pts.append(out_from)
    ux, uy = out_to[0] - out_from[0], out_to[1] - out_from[1]
    ln = math.hypot(ux, uy) or 1.0
    head_len = g.head_len * 0.8
    end = (out_to[0] - ux / ln * head_len, out_to[1] - uy / ln * head_len)
    pts.append(end)
    return arrow(pts, r, head_len, g.head_half * 0.8)


def fit_roundabout(g, exit_dir, clockwise, at):
    """The longest exit that, moved right and down onto its placement where
    the ring needs it, stays inside the arrow area."""
    grow = g.grow() + 0.5
    ln = g.arm_end
    shortest = None
    while ln > g.ring_mid + g.ring_half + 8:
        shapes = roundabout_arrow(g, exit_dir, clockwise, ln)
        x0, y0, _, y1 = shapes_box(shapes, grow)
        dy = max(0.0, at[1] - y0)
        if y1 + dy <= g.area_bottom:
            return fit_into(shapes, at, g.grow())
        shortest = shapes
        ln -= 1
    return fit_into(shortest, at, g.grow())


def ring_loop(g, clockwise, at):
    """Going round the ring: from the bottom arm as far round as the
    placement leaves room for."""
    sign = 1 if clockwise else -1
    end = 8.0
    while True:
        pts = [g.ring_point(0, g.entry)]
        for i in range(33):
            pts.append(g.ring_point(sign * (end * i / 32), g.ring_mid))
        shapes = arrow(pts[:-2] + [pts[-1]], g.ring_r, g.head_len * 0.7, g.head_half * 0.75)
        x0, y0, _, _ = shapes_box(shapes, g.grow() + 0.5)
        if (x0 >= at[0] and y0 >= at[1]) or end <= 3.0:
            break
        end -= 0.25
    return fit_into(shapes, at, g.grow())


def leave_ring(g, clockwise, at):
    """Leaving the ring from inside it: round from the near side to the far
    side and out."""
    sign = 1 if clockwise else -1
    pts = []
    for i in range(25):
        pts.append(g.ring_point(sign * (3.0 + 8.0 * i / 24), g.ring_mid))
    ln = g.arm_end
    while ln > g.ring_mid + g.ring_half:
        shapes = arrow(pts + [g.ring_point(sign * 11.0, ln - g.head_len * 0.8)], g.ring_r,
                       g.head_len * 0.8, g.head_half * 0.8)
        x0, y0, _, _ = shapes_box(shapes, g.grow() + 0.5)
        if x0 >= at[0] and y0 >= at[1]:
            break
        ln -= 1
    return fit_into(shapes, at, g.grow())


def ferry(lib, g, at, rail):
    """A ship on waves (with a wagon on deck for a rail ferry)."""
    k = g.k
    w, h = int(150 * k + 20), int(120 * k + 20)
    p = lib.Picture(w, h)
    hull = Poly([(6 * k + 4, 60 * k), (150 * k, 60 * k), (132 * k, 92 * k), (22 * k, 92 * k)])
    deck = [Poly([(30 * k, 32 * k), (96 * k, 32 * k), (96 * k, 60 * k), (30 * k, 60 * k)]),
            Poly([(40 * k, 12 * k), (64 * k, 12 * k), (64 * k, 32 * k), (40 * k, 32 * k)])]
    if rail:
        deck = [Poly([(44 * k, 34 * k), (128 * k, 34 * k), (128 * k, 58 * k), (44 * k, 58 * k)])]
        for x in (58, 112):
            deck.append(Ellipse(x * k, 58 * k, 6 * k, 6 * k))
    layers = [(ARROW_EDGE, g.edge, 1.0), (ARROW, 0.0, 1.0)]
    draw_shapes(p, [hull] + deck, layers, -6, -6)
    waves = []
    for row in (104, 118):
        pts = [(x * k, row * k + 4 * k * math.sin(x / 9.0)) for x in range(4, 150, 6)]
        waves += polyline(pts, 2.5 * k)
    draw_shapes(p, waves, [(ARROW, 0.0, 1.0)], -6, -6)
    return p


def dest_flag(lib, g):
    k = g.k
    p = lib.Picture(int(120 * k + 12), int(136 * k + 12))
    pole = [Seg(24 * k, 8 * k, 24 * k, 132 * k, 4 * k)]
    draw_shapes(p, pole, [(ARROW_RIM, 1.5, 1.0), (DARK, 0.0, 1.0)], -4, -4)
    cell = 16 * k
    for row in range(4):
        for col in range(6):
            x0, y0 = 28 * k + col * cell, 10 * k + row * cell
            wave = 4 * k * math.sin(col * 0.9)
            rgb = DARK if (row + col) % 2 == 0 else WHITE
            q = Poly([(x0, y0 + wave), (x0 + cell, y0 + 4 * k * math.sin((col + 1) * 0.9)),
                      (x0 + cell, y0 + cell + 4 * k * math.sin((col + 1) * 0.9)), (x0, y0 + cell + wave)])
            draw_shapes(p, [q], [(rgb, 0.0, 1.0)], -4, -4)
    return p


def no_way_on(lib, g):
    k = g.k
    s = int(120 * k)
    p = lib.Picture(s + 4, s + 4)
    c = s / 2 + 2
    draw_shapes(p, [Ellipse(c, c, s / 2, s / 2)], [(WHITE, 0.0, 1.0)])
    draw_shapes(p, [Ellipse(c, c, s / 2 - 5 * k, s / 2 - 5 * k)], [(RED, 0.0, 1.0)])
    draw_shapes(p, [Poly([(c - s * 0.32, c - s * 0.09), (c + s * 0.32, c - s * 0.09),
                          (c + s * 0.32, c + s * 0.09), (c - s * 0.32, c + s * 0.09)])], [(WHITE, 0.0, 1.0)])
    return p


def lane_run(g, top):
    """Following the road as it bends: up, a gentle swing right, up again."""
    grow = g.grow() + 0.5
    tip = top + grow
    y_head = tip + g.head_len
    x1 = g.cx + 30 * g.k
    pts = [(g.cx, g.bottom)] + bend((g.cx, g.bottom - 30 * g.k), (g.cx, (g.bottom + y_head) / 2),
                                    (x1, y_head + 30 * g.k), 12) + [(x1, y_head)]
    return arrow(pts, g.r, g.head_len, g.head_half)


def road_base(lib, g, near):
    """The junction under an ordinary arrow: the approach road and the
    crossing road, grey with light edges."""
    at = g.near_base_at if near else g.base_at
    shift = g.near_shift if near else 0
    half_w = g.cx - at[0] - 2
    road = (28 if near else 22) * g.k + (4 if not g.big else 0)
    j = (100 if g.big else 62) + shift
    top = at[1] + 2
    shapes = [Poly([(g.cx - road, top), (g.cx + road, top), (g.cx + road, g.bottom + shift + 4),
                    (g.cx - road, g.bottom + shift + 4)]),
              Poly([(g.cx - half_w, j - road), (g.cx + half_w, j - road), (g.cx + half_w, j + road),
                    (g.cx - half_w, j + road)])]
    p = picture_of(lib, shapes, [(ROAD_EDGE, 2.0, 1.0), (ROAD, 0.0, 1.0)], at=at)
    # Dashed middle lines on the crossing road's two arms.
    dashes = []
    step = 14 * g.k + 2
    x = g.cx - half_w + 6
    while x < g.cx - road - step / 2:
        dashes.append(Seg(x, j, x + step / 2, j, 1.2 if g.big else 0.8))
        x += step
    dashes += mirror_shapes(dashes, g.cx)
    return draw_shapes(p, dashes, [(WHITE, 0.0, 0.8)], at[0], at[1])


def ring_base(lib, g):
    outer = g.ring_mid + g.ring_half
    inner = g.ring_mid - g.ring_half
    ring = Ellipse(g.rcx, g.rcy, outer, outer * g.flat)
    p = picture_of(lib, [ring], [(ROAD_EDGE, 2.0, 1.0), (ROAD, 0.0, 1.0)], at=g.ring_at)
    island = Ellipse(g.rcx, g.rcy, inner, inner * g.flat)
    return draw_shapes(p, [island], [(ROAD_EDGE, 2.0, 1.0), (ISLAND, 0.0, 1.0)], g.ring_at[0], g.ring_at[1])


def ring_arm(lib, g, d, at):
    """A road leaving the ring in direction d; its inner end lies under the
    ring road so the two merge."""
    start = g.ring_mid + 2
    end = g.arm_end
    while True:
        a = g.ring_point(d, start)
        b = g.ring_point(d, end)
        seg = Seg(a[0], a[1], b[0], b[1], g.arm_half)
        x0, y0, _, _ = shapes_box([seg], 2.5)
        if (x0 >= at[0] and y0 >= at[1]) or end - start < 20:
            break
        # Shorten the outer end first, then start further out.
        ax, ay = g.ring_point(d, end)
        if ax - g.arm_half - 2.5 < at[0] or ay - g.arm_half - 2.5 < at[1]:
            end -= 1
        else:
            start += 1
    seg = fit_into([seg], at, 2.0)[0]
    w = int(math.ceil(seg.box()[2] + 3 - at[0]))
    h = int(math.ceil(seg.box()[3] + 3 - at[1]))
    p = lib.Picture(max(1, w), max(1, h))
    # The edge lines run along the sides only, from the ring's outer edge.
    ring_outer = Ellipse(g.rcx, g.rcy, g.ring_mid + g.ring_half - 1, (g.ring_mid + g.ring_half - 1) * g.flat)
    edge = Field(p.w, p.h, at[0], at[1]).add(seg, 3, cut=ring_outer)
    edge.paint(p, ROAD_EDGE, 2.0)
    Field(p.w, p.h, at[0], at[1]).add(seg, 2).paint(p, ROAD, 0.0)
    return p


def distance_segment(lib, w, h, lit, near):
    p = lib.Picture(w, h)
    r = min(w, h) * 0.28
    shape = Poly([(r, 0.5), (w - r, 0.5), (w - 0.5, r), (w - 0.5, h - r), (w - r, h - 0.5),
                  (r, h - 0.5), (0.5, h - r), (0.5, r)])
    body = (0, 170, 255) if lit else ((70, 74, 82) if not near else (60, 64, 72))
    rim = (220, 240, 255) if lit else (170, 174, 182)
    draw_shapes(p, [shape], [(rim, 0.0, 1.0)])
    inner = Poly([(x + (1.6 if x < w / 2 else -1.6), y + (1.6 if y < h / 2 else -1.6)) for x, y in shape.pts])
    draw_shapes(p, [inner], [(body, 0.0, 1.0)])
    if lit:
        gloss = Poly([(3, 2.5), (w - 3, 2.5), (w - 3, h * 0.4), (3, h * 0.4)])
        draw_shapes(p, [gloss], [(WHITE, 0.0, 0.25)])
    return p


def service_set(lib, big):
    g = PanelGeometry(big)
    v = 0 if big else 1
    at = {icon: places[v] for icon, places in ARROW_AT.items()}
    layers = g.layers()
    grow = g.grow()
    arrows = {}
    turns = {2: -135, 3: -90, 4: -45, 6: 45, 7: 90, 8: 135}
    for icon, angle in turns.items():
        arrows[icon] = fit_turn(g, angle, at[icon])
    arrows[5] = straight_arrow(g, at[5][1])
    arrows[12] = straight_arrow(g, at[12][1] + 8 * g.k)
    arrows[11] = keep_arrow(g, -1, at[11][1])
    arrows[13] = keep_arrow(g, 1, at[13][1])
    arrows[9] = u_turn(g, -1, at[9][1])    # driving on the left: round to the right
    arrows[64] = u_turn(g, 1, at[64][1])
    arrows[22] = lane_run(g, at[22][1])
    # Roundabouts: side bit 1 goes round clockwise on the screen (exit x at
    # arm x), side bit 0 the other way (exit x at arm 16 - x).
    for x in range(1, 17):
        arrows[27 + x] = fit_roundabout(g, x, True, at[27 + x])
        arrows[45 + x] = fit_roundabout(g, x, False, at[45 + x])
    arrows[44] = ring_loop(g, True, at[44])
    arrows[62] = ring_loop(g, False, at[62])
    arrows[45] = leave_ring(g, True, at[45])
    arrows[63] = leave_ring(g, False, at[63])

    out = {}
    for icon, shapes in arrows.items():
        shapes = fit_into(shapes, at[icon], grow)
        out[icon] = picture_of(lib, shapes, layers, at=at[icon])
    # Leaving the ring has no base under it: the ring is part of the arrow.
    for icon in (45, 63):
        shapes = fit_into(arrows[icon], at[icon], grow)
        outer = g.ring_mid + g.ring_half
        x0, y0, x1, y1 = shapes_box(shapes + [Ellipse(g.rcx, g.rcy, outer, outer * g.flat)], grow + 1)
        p = lib.Picture(int(math.ceil(x1 - at[icon][0])), int(math.ceil(y1 - at[icon][1])))
        draw_shapes(p, [Ellipse(g.rcx, g.rcy, outer, outer * g.flat)], [(ROAD_EDGE, 2.0, 1.0), (ROAD, 0.0, 1.0)],
                    *at[icon])
        inner = g.ring_mid - g.ring_half
        draw_shapes(p, [Ellipse(g.rcx, g.rcy, inner, inner * g.flat)], [(ROAD_EDGE, 2.0, 1.0), (ISLAND, 0.0, 1.0)],
                    *at[icon])
        draw_shapes(p, shapes, layers, *at[icon])
        out[icon] = p
    # Exits: the straight-on road in grey under the arrow that leaves it.
    for icon, side in ((14, -1), (15, 1)):
        shapes = fit_into(exit_arrow(g, side, at[icon][1]), at[icon], grow)
        road = main_road(g, at[icon][1] + 4)
        x0, y0, x1, y1 = shapes_box(shapes + road, grow + 1)
        p = lib.Picture(int(math.ceil(x1 - at[icon][0])), int(math.ceil(y1 - at[icon][1])))
        draw_shapes(p, road, [(ARROW_EDGE, 2.0, 1.0), ((150, 156, 166), 0.0, 1.0)], *at[icon])
        draw_shapes(p, shapes, layers, *at[icon])
        out[icon] = p
    # Keeping in the middle: the straight arrow between two lane lines.
    p = out[12]
    lines = []
    for side in (-1, 1):
        x = g.cx + side * g.lane * 1.25
        y = at[12][1] + 40 * g.k
        while y < g.bottom - 8 * g.k:
            lines.append(Seg(x, y, x, y + 14 * g.k, 2.2 * g.k + 0.6))
            y += 26 * g.k
    lines = [s for s in lines if s.box()[0] - 2 >= at[12][0]]
    draw_shapes(p, lines, [(ARROW_RIM, 1.0, 0.5), (WHITE, 0.0, 1.0)], *at[12])
    out[19] = ferry(lib, g, at[19], False)
    out[20] = ferry(lib, g, at[20], True)
    out[24] = no_way_on(lib, g)
    out[25] = dest_flag(lib, g)
    for d in range(16):
        out[65 + d] = ring_arm(lib, g, d, ARM_AT[v][d])
    out[81] = ring_base(lib, g)
    out[82] = road_base(lib, g, False)
    out[83] = road_base(lib, g, True)
    (nw, nh), (fw, fh) = g.seg_size
    out[84] = distance_segment(lib, nw, nh, False, False)
    out[85] = distance_segment(lib, nw, nh, True, False)
    out[86] = distance_segment(lib, fw, fh, False, True)
    out[87] = distance_segment(lib, fw, fh, True, True)
    return out


# The 320-wide panel is 104 pixels wide with an arrow area 92 high: its
# pictures are the 480 ones scaled by 4/7, placed at (x * 4 / 7 + 4,
# y * 4 / 7 + 19) of the 480 placement (integer division, as the panel code
# does), so that arrows, arms and bases still line up and stay clear of the
# distance bar at the panel's right edge.
SMALL_SCALE = (4, 7)
SMALL_ORIGIN = (4, 19)


def small_place(x, y):
    n, d = SMALL_SCALE
    return x * n // d + SMALL_ORIGIN[0], y * n // d + SMALL_ORIGIN[1]


def scaled_down(lib, p, at, to, origin):
    """p (placed at `at` on the 480 canvas) box-filtered onto the smaller
    canvas at its integer place `to`, whose origin maps back exactly."""
    n, d = SMALL_SCALE
    f = d / n
    ox, oy = origin
    x_end = (at[0] + p.w) * n / d + ox
    y_end = (at[1] + p.h) * n / d + oy
    w = max(1, int(math.ceil(x_end - to[0])))
    h = max(1, int(math.ceil(y_end - to[1])))
    return box_sample(lib, p, w, h, f, ox - to[0], oy - to[1], at)


def box_sample(lib, p, w, h, f, ox, oy, at=(0, 0)):
    """A w x h picture whose pixel (i, j) covers the f x f box of p from
    ((i - ox) * f - at[0], (j - oy) * f - at[1]): colours weighted by the
    covered area and alpha, alpha the covered share."""
    q = lib.Picture(w, h)
    for j in range(h):
        sy0 = (j - oy) * f - at[1]
        sy1 = sy0 + f
        for i in range(w):
            sx0 = (i - ox) * f - at[0]
            sx1 = sx0 + f
            acc = [0.0, 0.0, 0.0, 0.0]
            for yy in range(max(0, int(math.floor(sy0))), min(p.h, int(math.ceil(sy1)))):
                cy = min(sy1, yy + 1) - max(sy0, yy)
                if cy <= 0:
                    continue
                for xx in range(max(0, int(math.floor(sx0))), min(p.w, int(math.ceil(sx1)))):
                    cx = min(sx1, xx + 1) - max(sx0, xx)
                    if cx <= 0:
                        continue
                    r, g, b, a = p.get(xx, yy)
                    wgt = cx * cy * a / 255.0
                    acc[0] += r * wgt
                    acc[1] += g * wgt
                    acc[2] += b * wgt
                    acc[3] += wgt
            if acc[3] <= 0:
                continue
            alpha = acc[3] / (f * f)
            q.set(i, j, [int(round(acc[c] / acc[3])) for c in range(3)] + [int(round(min(1.0, alpha) * 255))])
    return q


def small_service_set(lib, normal):
    """The 320 panel's pictures from the 480 ones (`normal`)."""
    g = PanelGeometry(False)
    places = {icon: at[1] for icon, at in ARROW_AT.items()}
    for dd in range(16):
        places[65 + dd] = ARM_AT[1][dd]
    places[81] = g.ring_at
    places[82] = g.base_at
    places[83] = g.near_base_at
    out = {}
    for frame, p in normal.items():
        if frame in places:
            at = places[frame]
            out[frame] = scaled_down(lib, p, at, small_place(*at), SMALL_ORIGIN)
        else:  # the distance bar's segments: only smaller
            out[frame] = scaled_down(lib, p, (0, 0), (0, 0), (0, 0))
    return out


# --- vehicle icons (CAR_GREEN, CAR_CAR, CAR_TRUCK, CAR_RV) ----------------------

class Cut:
    """shape with cut taken out."""

    def __init__(self, shape, cut):
        self.shape, self.cut = shape, cut

    def box(self):
        return self.shape.box()

    def dist(self, px, py):
        return max(self.shape.dist(px, py), -self.cut.dist(px, py))


def rect_pts(x0, y0, x1, y1, r=0.0):
    if r <= 0:
        return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    return [(x0 + r, y0), (x1 - r, y0), (x1, y0 + r), (x1, y1 - r), (x1 - r, y1), (x0 + r, y1), (x0, y1 - r),
            (x0, y0 + r)]


# Each vehicle: parts (colour, convex outline in units, pointing up, the
# middle at 0, 0, about -1 .. 1 long), drawn in order over a dark rim.
VEHICLES = {
    "CAR_GREEN": [((40, 200, 80), "chevron")],
    "CAR_CAR": [((214, 36, 40), rect_pts(-0.5, -1.0, 0.5, 1.0, 0.22)),
                ((40, 48, 64), [(-0.38, -0.42), (0.38, -0.42), (0.3, -0.2), (-0.3, -0.2)]),
                ((40, 48, 64), [(-0.34, 0.52), (0.34, 0.52), (0.38, 0.7), (-0.38, 0.7)]),
                ((236, 80, 80), rect_pts(-0.3, -0.18, 0.3, 0.5, 0.06))],
    "CAR_TRUCK": [((228, 230, 236), rect_pts(-0.45, -0.45, 0.45, 1.0, 0.06)),
                  ((20, 96, 200), rect_pts(-0.48, -1.0, 0.48, -0.52, 0.14)),
                  ((40, 48, 64), [(-0.38, -0.86), (0.38, -0.86), (0.34, -0.7), (-0.34, -0.7)])],
    "CAR_RV": [((250, 244, 226), rect_pts(-0.48, -0.2, 0.48, 1.0, 0.16)),
               ((60, 140, 200), rect_pts(-0.42, -1.0, 0.42, -0.36, 0.16)),
               ((40, 48, 64), [(-0.32, -0.86), (0.32, -0.86), (0.28, -0.7), (-0.28, -0.7)]),
               ((120, 124, 132), rect_pts(-0.06, -0.38, 0.06, -0.18)),
               ((60, 140, 200), rect_pts(-0.48, 0.28, 0.48, 0.38))],
}


def vehicle_shapes(parts, angle, scale, flat, cx, cy):
    """The parts turned angle degrees counter-clockwise, scaled, squeezed
    to flat in height (the tilted view) and centred at cx, cy."""
    t = math.radians(angle)
    c, s = math.cos(t), math.sin(t)

    def tr(x, y):
        return cx + (x * c + y * s) * scale, cy + (-x * s + y * c) * scale * flat

    out = []
    for rgb, pts in parts:
        if pts == "chevron":
            body = Poly([tr(0, -1.0), tr(0.78, 0.86), tr(-0.78, 0.86)])
            notch = Poly([tr(0, 0.36), tr(0.95, 1.2), tr(-0.95, 1.2)])
            out.append((rgb, Cut(body, notch)))
        else:
            out.append((rgb, Poly([tr(x, y) for x, y in pts])))
    return out


def vehicle_picture(lib, name, angle, size, tilted, shadow=False):
    w, h = size
    p = lib.Picture(w, h)
    scale = (min(w, h) / 2 - 3) if not tilted else (w / 2 - 4)
    flat = 0.62 if tilted else 1.0
    cx, cy = w / 2, h / 2
    parts = vehicle_shapes(VEHICLES[name], angle, scale, flat, cx, cy)
    if shadow:
        f = Field(w, h)
        for _, shape in parts:
            f.add(shape, 4)
        f.paint(p, BLACK, 2.0, 0.55)
        return p
    if tilted:
        # A side wall under the roof: the same outline, darker, lower.
        depth = max(2, int(h * 0.1))
        f = Field(w, h, 0, -depth)
        for _, shape in parts:
            f.add(shape, 3)
        f.paint(p, (20, 24, 30), 1.5)
        f.paint(p, mix_rgb(parts[0][0], BLACK, 0.45), 0.0)
    f = Field(w, h)
    for _, shape in parts:
        f.add(shape, 3)
    f.paint(p, (20, 24, 30), 1.6)
    f.paint(p, WHITE, 0.8)
    for rgb, shape in parts:
        Field(w, h).add(shape, 2).paint(p, rgb, 0.0)
    return p


def mix_rgb(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def vehicle_set(lib, big, name):
    """Frames 0-23 flat, turned 15 degrees further counter-clockwise each;
    24-47 the same in the tilted view; 48-53 and 54-58 the shadows of the
    tilted frames 24-29 and 43-47."""
    flat_size = (44, 44) if big else (30, 30)
    tilt_size = (50, 42) if big else (34, 28)
    out = {}
    for a in range(24):
        out[a] = vehicle_picture(lib, name, 15 * a, flat_size, False)
        out[24 + a] = vehicle_picture(lib, name, 15 * a, tilt_size, True)
    for a in list(range(0, 6)) + list(range(19, 24)):
        out[a + 48 if a < 6 else a + 35] = vehicle_picture(lib, name, 15 * a, tilt_size, True, shadow=True)
    return out


# --- small pictures of the map screen ---------------------------------------------

def disc_button(lib, s, pressed, glyph):
    """A round translucent button with a white glyph; blue when pressed."""
    p = lib.Picture(s, s)
    c = s / 2
    draw_shapes(p, [Ellipse(c, c, c - 1.5, c - 1.5)],
                [(WHITE, 1.0, 0.9), ((0, 110, 220) if pressed else (36, 40, 48), 0.0, 0.85)])
    draw_shapes(p, glyph(s), [(WHITE, 0.0, 1.0)])
    return p


def plus_glyph(s):
    c, a, r = s / 2, s * 0.24, max(1.6, s * 0.06)
    return [Seg(c - a, c, c + a, c, r), Seg(c, c - a, c, c + a, r)]


def minus_glyph(s):
    c, a, r = s / 2, s * 0.24, max(1.6, s * 0.06)
    return [Seg(c - a, c, c + a, c, r)]


def satellite(lib, w, h, count):
    p = lib.Picture(w, h)
    u = h / 16.0
    on = WHITE if count > 0 else (230, 70, 60)
    sat = [Poly([(3 * u, 6 * u), (7 * u, 6 * u), (7 * u, 10 * u), (3 * u, 10 * u)]),
           Poly([(0.5 * u, 2 * u), (3.5 * u, 5 * u), (2 * u, 6.5 * u), (-0.5 * u + 0.6, 3.5 * u)]),
           Poly([(6.5 * u, 9.5 * u), (8 * u, 11 * u), (10.5 * u, 13.5 * u), (8.5 * u, 15 * u), (5 * u, 11 * u)])]
    draw_shapes(p, sat, [(BLACK, 1.0, 0.6), (on, 0.0, 1.0)])
    bars = []
    for i in range(4):
        x0 = w * 0.46 + i * (w * 0.54 / 4)
        top = h * (0.7 - 0.17 * i)
        bars.append((i < count, Poly(rect_pts(x0, top, x0 + w * 0.54 / 4 - max(1.5, u), h - 1.5))))
    for lit, bar in bars:
        draw_shapes(p, [bar], [(BLACK, 1.0, 0.6), (WHITE if lit else (110, 114, 122), 0.0, 1.0)])
    return p


def battery(lib, w, h, level, warn=False):
    """level 0..3 from empty to full; warn: the red low-battery mark."""
    p = lib.Picture(w, h)
    tip = max(2.0, w * 0.08)
    body = Poly(rect_pts(1.5, 1.5, w - tip - 1.5, h - 1.5, max(1.0, h * 0.15)))
    inner = Poly(rect_pts(3.5, 3.5, w - tip - 3.5, h - 3.5))
    rim = (230, 40, 40) if warn else WHITE
    draw_shapes(p, [body, Poly(rect_pts(w - tip - 2, h * 0.3, w - 1, h * 0.7))], [(BLACK, 1.0, 0.6), (rim, 0.0, 1.0)])
    draw_shapes(p, [inner], [((30, 32, 38), 0.0, 1.0)])
    span = (w - tip - 8.0)
    if warn:
        fill, rgb = 0.15, (230, 40, 40)
    else:
        fill = (0.12, 0.4, 0.7, 1.0)[level]
        rgb = (230, 60, 50) if level == 0 else (250, 200, 40) if level == 1 else (60, 200, 90)
    draw_shapes(p, [Poly(rect_pts(4.5, 4.5, 4.5 + span * fill, h - 4.5))], [(rgb, 0.0, 1.0)])
    if warn:
        c = (w - tip) / 2
        draw_shapes(p, [Seg(c, h * 0.28, c, h * 0.56, max(1.0, h * 0.07)),
                        Ellipse(c, h * 0.72, max(1.0, h * 0.08), max(1.0, h * 0.08))], [((230, 40, 40), 0.0, 1.0)])
    return p


def handset(s, c):
    """A phone handset glyph centred at c."""
    r = s * 0.22
    pts = [(c + r * math.cos(math.radians(a)), c + r * math.sin(math.radians(a))) for a in range(140, 311, 17)]
    shapes = polyline(pts, s * 0.07)
    for a in (140, 310):
        x, y = c + r * math.cos(math.radians(a)), c + r * math.sin(math.radians(a))
        shapes.append(Ellipse(x, y, s * 0.1, s * 0.1))
    return shapes


def phone(lib, s, connected):
    p = lib.Picture(s, s)
    c = s / 2
    draw_shapes(p, [Ellipse(c, c, c - 1.5, c - 1.5)],
                [(WHITE, 1.0, 0.9), ((30, 150, 70) if connected else (80, 84, 92), 0.0, 0.9)])
    draw_shapes(p, handset(s, c), [(WHITE, 0.0, 1.0)])
    return p


def warning_triangle(s, c, size):
    h = size * 0.9
    return Poly([(c, c - h * 0.55), (c + size * 0.55, c + h * 0.45), (c - size * 0.55, c + h * 0.45)])


def traffic(lib, s, on_route, pressed, neutral=False):
    """The traffic message indicator: a warning triangle with a queue of
    cars; amber when a message lies on the route."""
    p = lib.Picture(s, s)
    c = s / 2
    back = (0, 110, 220) if pressed else (36, 40, 48)
    draw_shapes(p, [Poly(rect_pts(1.5, 1.5, s - 1.5, s - 1.5, s * 0.2))], [(WHITE, 1.0, 0.9), (back, 0.0, 0.85)])
    face = (150, 154, 162) if neutral else ((255, 176, 0) if on_route else WHITE)
    tri = warning_triangle(s, c, s * 0.7)
    draw_shapes(p, [tri], [(face, 0.0, 1.0)])
    inner = [Poly(rect_pts(c - s * 0.16, c + s * 0.02, c + s * 0.16, c + s * 0.16, s * 0.03)),
             Poly(rect_pts(c - s * 0.1, c - s * 0.06, c + s * 0.1, c + s * 0.04))]
    draw_shapes(p, inner, [((30, 32, 38), 0.0, 1.0)])
    return p


def music(lib, s, pressed):
    p = lib.Picture(s, s)
    c = s / 2
    draw_shapes(p, [Ellipse(c, c, c - 1.5, c - 1.5)],
                [(WHITE, 1.0, 0.9), ((0, 110, 220) if pressed else (36, 40, 48), 0.0, 0.85)])
    u = s / 20.0
    note = [Ellipse(7 * u, 14 * u, 2.4 * u, 1.9 * u), Ellipse(14 * u, 12.5 * u, 2.4 * u, 1.9 * u),
            Seg(9.1 * u, 14 * u, 9.1 * u, 5.5 * u, 0.7 * u), Seg(16.1 * u, 12.5 * u, 16.1 * u, 4 * u, 0.7 * u),
            Poly([(8.4 * u, 5 * u), (16.8 * u, 3.2 * u), (16.8 * u, 5.2 * u), (8.4 * u, 7 * u)])]
    draw_shapes(p, note, [(WHITE, 0.0, 1.0)])
    return p


def mapdeco_set(lib, big):
    out = {}
    sw, sh = (48, 32) if big else (28, 18)
    for n in range(5):
        out[n] = satellite(lib, sw, sh, n)
    bw, bh = (44, 22) if big else (26, 13)
    for level in range(4):
        out[5 + level] = battery(lib, bw, bh, level)
    z = 49 if big else 30
    out[9] = disc_button(lib, z, False, plus_glyph)
    out[10] = disc_button(lib, z, True, plus_glyph)
    out[11] = disc_button(lib, z, False, minus_glyph)
    out[12] = disc_button(lib, z, True, minus_glyph)
    out[15] = battery(lib, bw, bh, 0, warn=True)
    ps = 40 if big else 26
    out[29] = phone(lib, ps, True)
    out[30] = phone(lib, ps, False)
    t = 48 if big else 30
    out[31] = traffic(lib, t, False, False, neutral=True)
    out[32] = traffic(lib, t, False, False)
    out[33] = traffic(lib, t, False, True)
    out[34] = traffic(lib, t, True, False)
    out[35] = traffic(lib, t, True, True)
    out[36] = music(lib, t, False)
    out[37] = music(lib, t, True)
    return out


# --- the button bar and the volume bar (COMMON) -----------------------------------

def speaker(w, h, u):
    cx, cy = w * 0.42, h / 2
    return [Poly([(cx - 5 * u, cy - 3 * u), (cx - 1 * u, cy - 3 * u), (cx - 1 * u, cy + 3 * u), (cx - 5 * u, cy + 3 * u)]),
            Poly([(cx - 2 * u, cy - 3 * u), (cx + 4 * u, cy - 8 * u), (cx + 4 * u, cy + 8 * u), (cx - 2 * u, cy + 3 * u)])]


def waves(w, h, u):
    cx, cy = w * 0.42, h / 2
    out = []
    for rr in (7 * u, 11 * u):
        pts = [(cx + 3 * u + rr * math.cos(math.radians(a)), cy + rr * math.sin(math.radians(a)))
               for a in range(-50, 51, 10)]
        out += polyline(pts, 0.9 * u)
    return out


def cross(cx, cy, a, r):
    return [Seg(cx - a, cy - a, cx + a, cy + a, r), Seg(cx + a, cy - a, cx - a, cy + a, r)]


def sun(w, h, u):
    cx, cy = w / 2, h / 2
    out = [Ellipse(cx, cy, 5 * u, 5 * u)]
    for k in range(8):
        a = k * math.pi / 4
        out.append(Seg(cx + 7.5 * u * math.cos(a), cy + 7.5 * u * math.sin(a),
                       cx + 10.5 * u * math.cos(a), cy + 10.5 * u * math.sin(a), 1.1 * u))
    return out


def moon(w, h, u):
    cx, cy = w / 2, h / 2
    return [Cut(Ellipse(cx, cy, 9 * u, 9 * u), Ellipse(cx + 5 * u, cy - 3.5 * u, 7.5 * u, 7.5 * u))]


def camera_warning(w, h, u):
    cx, cy = w / 2, h / 2
    return [Poly([(cx, cy - 9 * u), (cx + 10 * u, cy + 8 * u), (cx - 10 * u, cy + 8 * u)])]


def camera_mark(w, h, u):
    cx, cy = w / 2, h / 2 + 2 * u
    return [Poly(rect_pts(cx - 4 * u, cy - 2 * u, cx + 3 * u, cy + 2.4 * u, 0.6 * u)),
            Poly([(cx + 3 * u, cy - 0.5 * u), (cx + 5.5 * u, cy - 2 * u), (cx + 5.5 * u, cy + 2.4 * u),
                  (cx + 3 * u, cy + 1.2 * u)])]


def map_glyph(w, h, u):
    """A folded map."""
    cx, cy = w / 2, h / 2
    xs = [cx - 12 * u, cx - 4 * u, cx + 4 * u, cx + 12 * u]
    out = []
    for i in range(3):
        up = i % 2 == 0
        t0, t1 = (cy - 8 * u, cy - 6 * u) if up else (cy - 6 * u, cy - 8 * u)
        out.append(Poly([(xs[i] + 0.4, t0), (xs[i + 1] - 0.4, t1), (xs[i + 1] - 0.4, t1 + 15 * u),
                         (xs[i] + 0.4, t0 + 15 * u)]))
    return out


def bar_icon(lib, w, h, pressed, parts, marks=()):
    """A button bar picture: the glyph white on the black bar, blue with a
    lit ground when pressed; marks (shapes, rgb) drawn over it."""
    p = lib.Picture(w, h)
    if pressed:
        draw_shapes(p, [Poly(rect_pts(2, 2, w - 2, h - 2, min(w, h) * 0.2))], [((0, 110, 220), 0.0, 0.55)])
    rgb = (120, 200, 255) if pressed else WHITE
    draw_shapes(p, parts, [(rgb, 0.0, 1.0)])
    for shapes, colour in marks:
        draw_shapes(p, shapes, [(BLACK, 1.6, 1.0), (colour, 0.0, 1.0)])
    return p


def mark_icon(lib, s, parts, marks):
    """The small marks over the map: a dark round ground, the glyph, the
    red cross."""
    p = lib.Picture(s, s)
    c = s / 2
    draw_shapes(p, [Ellipse(c, c, c - 1.5, c - 1.5)], [(WHITE, 1.0, 0.9), ((36, 40, 48), 0.0, 0.85)])
    draw_shapes(p, parts, [(WHITE, 0.0, 1.0)])
    for shapes, colour in marks:
        draw_shapes(p, shapes, [(BLACK, 1.2, 1.0), (colour, 0.0, 1.0)])
    return p


def track_piece(w, h, side):
    """Volume track: side -1 left end, 0 a one-pixel middle column, 1 right."""
    px = []
    for y in range(h):
        row = []
        for x in range(w):
            rim = y == 0 or y == h - 1 or (side < 0 and x == 0) or (side > 0 and x == w - 1)
            row.append((150, 156, 166) if rim else (48, 52, 60))
        px.append(row)
    return px


def common_set(lib, big):
    out = {}
    tall = (53, 68) if big else (32, 39)
    short = (54, 50) if big else (33, 25)
    u = 2.0 if big else 1.2
    w, h = tall
    sp = speaker(w, h, u)
    for pressed in (False, True):
        out[1 + pressed] = bar_icon(lib, w, h, pressed, sp + waves(w, h, u))
        out[3 + pressed] = bar_icon(lib, w, h, pressed, sp, [(cross(w * 0.42 + 10 * u, h / 2, 3.5 * u, 1.1 * u), RED)])
        out[5 + pressed] = bar_icon(lib, short[0], short[1], pressed, map_glyph(short[0], short[1], u * 0.9))
        out[7 + pressed] = bar_icon(lib, w, h, pressed, sun(w, h, u))
        out[9 + pressed] = bar_icon(lib, w, h, pressed, moon(w, h, u))
        out[11 + pressed] = bar_icon(lib, w, h, pressed, camera_warning(w, h, u),
                                     [(camera_mark(w, h, u), (30, 32, 38))])
        out[13 + pressed] = bar_icon(lib, w, h, pressed, camera_warning(w, h, u),
                                     [(camera_mark(w, h, u), (30, 32, 38)),
                                      (cross(w / 2, h / 2, 9 * u, 1.2 * u), RED)])
    m = 36 if big else 22
    mu = m / 26.0
    out[15] = mark_icon(lib, m, speaker(m, m, mu), [(cross(m * 0.42 + 9 * mu, m / 2, 3 * mu, 1.1 * mu), RED)])
    out[16] = mark_icon(lib, m, camera_warning(m, m, mu * 0.9),
                        [(camera_mark(m, m, mu * 0.9), (30, 32, 38)), (cross(m / 2, m / 2, 7 * mu, 1.1 * mu), RED)])
    th = 58 if big else 40
    cap = 6 if big else 4
    for frame, (pw, side) in ((24, (cap, -1)), (25, (1, 0)), (26, (cap, 1))):
        p = lib.Picture(pw, th)
        for y, row in enumerate(track_piece(pw, th, side)):
            for x, rgb in enumerate(row):
                p.set(x, y, lib.opaque(rgb))
        out[frame] = p
    s = 96 if big else 48
    p = lib.Picture(s, s)
    c = s / 2
    draw_shapes(p, [Ellipse(c, c, c - 1.0, c - 1.0)], [((60, 60, 60), 1.0, 0.8), (RED, 0.0, 1.0)])
    ring = max(5.0, s * 0.11)
    draw_shapes(p, [Ellipse(c, c, c - 1.0 - ring, c - 1.0 - ring)], [(WHITE, 0.0, 1.0)])
    out[27] = p
    return out


# --- the countdown clock (RTTIMER) --------------------------------------------------

def rttimer_set(lib, big):
    w, h = (60, 40) if big else (40, 26)
    out = {}
    strip = lib.Picture(1, 2 * h)
    for y in range(2 * h):
        strip.set(0, y, lib.opaque(lib.mix((52, 58, 70), (14, 16, 20), y / (2 * h - 1))))
    out[0] = strip
    for frame, rgb in ((1, (70, 76, 88)), (2, (0, 110, 220))):
        p = lib.Picture(w, h)
        draw_shapes(p, [Poly(rect_pts(2.5, 2.5, w - 2.5, h - 2.5, h * 0.2))], [((150, 156, 166), 1.0, 1.0), (rgb, 0.0, 1.0)])
        out[frame] = p
    u = h / 20.0
    cx, cy = w / 2, h / 2
    glyphs = {
        3: [Poly(rect_pts(cx - 5 * u, cy - 6 * u, cx - 1.6 * u, cy + 6 * u)),
            Poly(rect_pts(cx + 1.6 * u, cy - 6 * u, cx + 5 * u, cy + 6 * u))],
        4: [Poly(rect_pts(cx - 5.5 * u, cy - 5.5 * u, cx + 5.5 * u, cy + 5.5 * u, u))],
        6: [Poly([(cx - 4.5 * u, cy - 7 * u), (cx + 7 * u, cy), (cx - 4.5 * u, cy + 7 * u)])],
    }
    pts = [(cx + 6 * u * math.cos(math.radians(a)), cy + 6 * u * math.sin(math.radians(a))) for a in range(-60, 241, 15)]
    end = pts[-1]
    glyphs[5] = polyline(pts, 1.3 * u) + [arrow_head((end[0] + 0.5, end[1] + 0.5), (0.5, -0.87), 4.5 * u, 3.6 * u)]
    for frame, shapes in glyphs.items():
        p = lib.Picture(w, h)
        draw_shapes(p, shapes, [(WHITE, 0.0, 1.0)])
        out[frame] = p
    return out


# --- the whole layout ------------------------------------------------------------

def draw_layout(big, lib):
    out = {}
    service = service_set(lib, big)
    for frame, p in service.items():
        out["mapimages_svc_%d" % frame] = p
    # The 800 archive has no 320-wide screen to serve: its SVC234 keeps the
    # full-size pictures.
    small = service if big else small_service_set(lib, service)
    for frame, p in small.items():
        out["mapimages_svc320_%d" % frame] = p
    for name in VEHICLES:
        for frame, p in vehicle_set(lib, big, name).items():
            out["mapimages_%s_%d" % (name.lower(), frame)] = p
    for frame, p in mapdeco_set(lib, big).items():
        out["mapimages_deco_%d" % frame] = p
    for frame, p in common_set(lib, big).items():
        out["mapimages_common_%d" % frame] = p
    for frame, p in rttimer_set(lib, big).items():
        out["mapimages_timer_%d" % frame] = p
    return out

"""Restriction signs of truck editions (sets-signs.txt).

The limit is written into a sign by the program at fixed offsets from the
sign's top-left corner, so the signs and their white value boxes have the
same pixel size on every screen:

    sign      size     value box (x, y, width)
    height    36 x 36  4, 10, 28
    weight    31 x 31  5, 6, 21
    axle      28 x 28  7, 4, 14
    width     36 x 36  4, 10, 28
    length    36 x 36  6, 9, 24
"""

RED = (200, 16, 24)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
ORANGE = (255, 140, 0)
YELLOW = (255, 214, 0)
BLUE = (0, 90, 200)


def Picture(w, h):
    import draw_frames
    return draw_frames.Picture(w, h)


def coverage(inside, x, y, steps=4):
    """The share of pixel (x, y) for which inside(px, py) holds."""
    hits = 0
    for i in range(steps):
        for j in range(steps):
            if inside(x + (i + 0.5) / steps, y + (j + 0.5) / steps):
                hits += 1
    return hits / (steps * steps)


def paint(p, inside, rgb):
    for y in range(p.h):
        for x in range(p.w):
            a = coverage(inside, x, y)
            if a > 0:
                p.blend(x, y, rgb, a)


def disc(p, cx, cy, r, rgb):
    paint(p, lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgb)


def rect(p, x0, y0, x1, y1, rgb):
    paint(p, lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, rgb)


def triangle(p, pts, rgb):
    (ax, ay), (bx, by), (cx, cy) = pts

    def inside(x, y):
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    paint(p, inside, rgb)


def ban_sign(s):
    """A round sign with a red rim and a white face."""
    p = Picture(s, s)
    c = s / 2
    disc(p, c, c, c, RED)
    disc(p, c, c, c - max(3, s / 9), WHITE)
    return p


def value_box(p, x, y, w, h):
    rect(p, x, y, x + w, y + h, WHITE)


def truck(p, x, y, w, h, rgb):
    """A lorry seen from the side in a box of w x h at (x, y)."""
    rect(p, x, y, x + 0.62 * w, y + 0.7 * h, rgb)
    rect(p, x + 0.66 * w, y + 0.25 * h, x + w, y + 0.7 * h, rgb)
    disc(p, x + 0.2 * w, y + 0.82 * h, 0.16 * h, rgb)
    disc(p, x + 0.82 * w, y + 0.82 * h, 0.16 * h, rgb)


def height_sign():
    p = ban_sign(36)
    triangle(p, [(18, 3), (13, 9), (23, 9)], BLACK)
    triangle(p, [(18, 33), (13, 27), (23, 27)], BLACK)
    value_box(p, 4, 10, 28, 16)
    return p


def weight_sign():
    p = ban_sign(31)
    value_box(p, 5, 6, 21, 17)
    rect(p, 8, 24, 23, 26, BLACK)
    return p


def axle_sign():
    p = ban_sign(28)
    value_box(p, 7, 4, 14, 11)
    rect(p, 8, 19, 20, 20, BLACK)
    disc(p, 9, 20, 2.5, BLACK)
    disc(p, 19, 20, 2.5, BLACK)
    return p


def width_sign():
    p = ban_sign(36)
    triangle(p, [(4, 6), (10, 3), (10, 9)], BLACK)
    triangle(p, [(32, 6), (26, 3), (26, 9)], BLACK)
    rect(p, 10, 5, 26, 7, BLACK)
    value_box(p, 4, 10, 28, 15)
    return p


def length_sign():
    p = ban_sign(36)
    value_box(p, 6, 9, 24, 16)
    rect(p, 9, 27, 27, 28.5, BLACK)
    triangle(p, [(6, 28), (10, 25), (10, 31)], BLACK)
    triangle(p, [(30, 28), (26, 25), (26, 31)], BLACK)
    return p


def no_trucks_sign():
    p = ban_sign(28)
    truck(p, 6, 8, 16, 12, BLACK)
    return p


def goods_plate(mark):
    """The orange plate of dangerous goods inside a ban sign."""
    p = ban_sign(28)
    rect(p, 6, 8, 22, 20, ORANGE)
    rect(p, 6, 13.5, 22, 14.5, BLACK)
    if mark == "flame":
        triangle(p, [(14, 9), (11, 13), (17, 13)], RED)
        triangle(p, [(14, 19), (11, 15), (17, 15)], RED)
    elif mark == "water":
        for k in range(3):
            rect(p, 8 + 4 * k, 16, 10 + 4 * k, 18, BLUE)
    return p


def warning(mark):
    """A highlighted warning triangle: yellow glow, red rim, white face."""
    p = Picture(34, 34)
    disc(p, 17, 19, 16, YELLOW)
    triangle(p, [(17, 2), (2, 30), (32, 30)], RED)
    triangle(p, [(17, 8), (7, 27), (27, 27)], WHITE)
    if mark == "bar":
        rect(p, 16, 13, 18, 21, BLACK)
        rect(p, 16, 23, 18, 25, BLACK)
    elif mark == "tunnel":
        disc(p, 17, 22, 5, BLACK)
        rect(p, 12, 22, 22, 26, BLACK)
        disc(p, 17, 23, 2.5, WHITE)
        rect(p, 14.5, 23, 19.5, 26, WHITE)
    elif mark == "slope":
        triangle(p, [(10, 26), (24, 26), (24, 16)], BLACK)
    elif mark == "weight":
        rect(p, 12, 17, 22, 25, BLACK)
        rect(p, 15, 14, 19, 17, BLACK)
    elif mark == "height":
        triangle(p, [(17, 12), (14, 16), (20, 16)], BLACK)
        triangle(p, [(17, 26), (14, 22), (20, 22)], BLACK)
        rect(p, 16.5, 16, 17.5, 22, BLACK)
    elif mark == "width":
        triangle(p, [(9, 21), (13, 18), (13, 24)], BLACK)
        triangle(p, [(25, 21), (21, 18), (21, 24)], BLACK)
        rect(p, 13, 20.5, 21, 21.5, BLACK)
    elif mark == "length":
        truck(p, 10, 16, 14, 10, BLACK)
    return p


def draw_layout(big, lib):
    # The same pixel sizes on both layouts: the program writes the limits
    # at fixed offsets (see the table above).
    return {
        "signs_plain": ban_sign(28),
        "signs_height": height_sign(),
        "signs_weight": weight_sign(),
        "signs_axle": axle_sign(),
        "signs_width": width_sign(),
        "signs_length": length_sign(),
        "signs_no_trucks": no_trucks_sign(),
        "signs_goods": goods_plate(""),
        "signs_explosives": goods_plate("flame"),
        "signs_water": goods_plate("water"),
        "signs_warn_bar": warning("bar"),
        "signs_warn_tunnel": warning("tunnel"),
        "signs_warn_slope": warning("slope"),
        "signs_warn_weight": warning("weight"),
        "signs_warn_height": warning("height"),
        "signs_warn_width": warning("width"),
        "signs_warn_length": warning("length"),
    }

"""Pictures of the point lists' category icons (sets-poi.txt): one per top
category of the card's points (eating and drinking, shops, lodging, car and
travel, money, health, public services, sights and culture, leisure) and a
plain one for the rest, each a white sign on a rounded square of the
category's colour."""

import math

WHITE = (255, 255, 255)


def face(lib, s, rgb):
    return lib.round_button(s, s, max(3, s // 5), rgb, lib.mix(rgb, (0, 0, 0), 0.45))


def disc(lib, p, cx, cy, r, rgb):
    for y in range(p.h):
        for x in range(p.w):
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                p.set(x, y, lib.opaque(rgb))


def box(lib, p, x0, y0, x1, y1, rgb):
    p.fill_rect(int(round(x0)), int(round(y0)), int(round(x1)), int(round(y1)), lib.opaque(rgb))


def eating(lib, s):
    """Fork and knife."""
    p = face(lib, s, (224, 112, 24))
    w = max(1.5, s / 11)
    # The fork: three tines over a handle.
    for t in (0.24, 0.33, 0.42):
        lib.thick_line(p, s * t, s * 0.22, s * t, s * 0.45, w * 0.8, WHITE)
    box(lib, p, s * 0.22, s * 0.43, s * 0.45, s * 0.5, WHITE)
    lib.thick_line(p, s * 0.33, s * 0.48, s * 0.33, s * 0.8, w, WHITE)
    # The knife: a blade and its handle.
    lib.fill_triangle(p, [(s * 0.6, s * 0.2), (s * 0.74, s * 0.28), (s * 0.6, s * 0.55)], WHITE)
    lib.thick_line(p, s * 0.64, s * 0.5, s * 0.64, s * 0.8, w, WHITE)
    return p


def shops(lib, s):
    """A shopping bag."""
    p = face(lib, s, (150, 60, 170))
    box(lib, p, s * 0.25, s * 0.4, s * 0.75, s * 0.8, WHITE)
    w = max(1.5, s / 12)
    lib.thick_line(p, s * 0.38, s * 0.42, s * 0.38, s * 0.28, w, WHITE)
    lib.thick_line(p, s * 0.62, s * 0.42, s * 0.62, s * 0.28, w, WHITE)
    lib.thick_line(p, s * 0.38, s * 0.26, s * 0.62, s * 0.26, w, WHITE)
    return p


def lodging(lib, s):
    """A bed with a pillow."""
    p = face(lib, s, (30, 90, 190))
    box(lib, p, s * 0.2, s * 0.3, s * 0.28, s * 0.78, WHITE)
    box(lib, p, s * 0.2, s * 0.56, s * 0.8, s * 0.66, WHITE)
    box(lib, p, s * 0.72, s * 0.56, s * 0.8, s * 0.78, WHITE)
    disc(lib, p, s * 0.38, s * 0.47, s * 0.08, WHITE)
    box(lib, p, s * 0.48, s * 0.42, s * 0.8, s * 0.56, WHITE)
    return p


def car(lib, s):
    """A fuel pump."""
    p = face(lib, s, (40, 130, 80))
    box(lib, p, s * 0.26, s * 0.22, s * 0.56, s * 0.8, WHITE)
    box(lib, p, s * 0.31, s * 0.28, s * 0.51, s * 0.42, lib.mix((40, 130, 80), (0, 0, 0), 0.2))
    w = max(1.5, s / 12)
    lib.thick_line(p, s * 0.56, s * 0.3, s * 0.7, s * 0.42, w, WHITE)
    lib.thick_line(p, s * 0.7, s * 0.42, s * 0.7, s * 0.68, w, WHITE)
    return p


def money(lib, s):
    """A coin."""
    p = face(lib, s, (196, 160, 20))
    disc(lib, p, s / 2, s / 2, s * 0.28, WHITE)
    disc(lib, p, s / 2, s / 2, s * 0.16, (196, 160, 20))
    return p


def health(lib, s):
    """A cross."""
    p = face(lib, s, (200, 30, 40))
    box(lib, p, s * 0.4, s * 0.2, s * 0.6, s * 0.8, WHITE)
    box(lib, p, s * 0.2, s * 0.4, s * 0.8, s * 0.6, WHITE)
    return p


def public(lib, s):
    """A building with a pediment and columns."""
    p = face(lib, s, (80, 90, 110))
    lib.fill_triangle(p, [(s * 0.18, s * 0.38), (s * 0.5, s * 0.18), (s * 0.82, s * 0.38)], WHITE)
    for c in (0.24, 0.44, 0.64):
        box(lib, p, s * c, s * 0.42, s * c + s * 0.12, s * 0.72, WHITE)
    box(lib, p, s * 0.18, s * 0.74, s * 0.82, s * 0.82, WHITE)
    return p


def sights(lib, s):
    """A star."""
    p = face(lib, s, (150, 90, 40))
    cx, cy = s / 2, s * 0.53
    outer, inner = s * 0.34, s * 0.14
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    for i in range(0, 10, 2):
        lib.fill_triangle(p, [points[i], points[(i + 3) % 10], points[(i + 7) % 10]], WHITE)
    return p


def leisure(lib, s):
    """A tree."""
    p = face(lib, s, (60, 150, 40))
    lib.fill_triangle(p, [(s * 0.5, s * 0.16), (s * 0.78, s * 0.64), (s * 0.22, s * 0.64)], WHITE)
    box(lib, p, s * 0.44, s * 0.62, s * 0.56, s * 0.82, WHITE)
    return p


def other(lib, s):
    """A dot."""
    p = face(lib, s, (110, 116, 126))
    disc(lib, p, s / 2, s / 2, s * 0.16, WHITE)
    return p


def cup(lib, s):
    """A cup on its saucer (cafes)."""
    p = face(lib, s, (224, 112, 24))
    box(lib, p, s * 0.28, s * 0.32, s * 0.62, s * 0.64, WHITE)
    lib.thick_line(p, s * 0.62, s * 0.4, s * 0.72, s * 0.48, max(1.5, s / 11), WHITE)
    box(lib, p, s * 0.2, s * 0.7, s * 0.8, s * 0.76, WHITE)
    return p


def glass(lib, s):
    """A glass on its stem (fast food and bars)."""
    p = face(lib, s, (224, 112, 24))
    lib.fill_triangle(p, [(s * 0.26, s * 0.24), (s * 0.74, s * 0.24), (s * 0.5, s * 0.52)], WHITE)
    lib.thick_line(p, s * 0.5, s * 0.5, s * 0.5, s * 0.74, max(1.5, s / 11), WHITE)
    box(lib, p, s * 0.34, s * 0.72, s * 0.66, s * 0.78, WHITE)
    return p


def mug(lib, s, rgb=(224, 112, 24)):
    """A beer mug (pubs; on green, beer gardens)."""
    p = face(lib, s, rgb)
    box(lib, p, s * 0.28, s * 0.26, s * 0.6, s * 0.76, WHITE)
    lib.thick_line(p, s * 0.6, s * 0.36, s * 0.74, s * 0.5, max(1.5, s / 11), WHITE)
    lib.thick_line(p, s * 0.74, s * 0.5, s * 0.6, s * 0.64, max(1.5, s / 11), WHITE)
    return p


# The map's point icons ("MAPICON" frames 2 to 60) that the categories
# page shows beside each category: the main categories' frames carry their
# top category's sign (1 eating and drinking 24, 2 shops 44, 3 lodging 17,
# 4 car and travel 19, 5 money 16, 7 public services 18, 8 sights and
# culture 8, 9 leisure 9), the first extra categories theirs (restaurant
# 40, cafe 54, fast food and bar 58, pub 59, beer garden 60); the other
# frames a plain dot.
MAP_ICONS = {24: eating, 44: shops, 17: lodging, 19: car, 16: money, 18: public, 8: sights, 9: leisure,
             40: eating, 54: cup, 58: glass, 59: mug, 60: lambda lib, s: mug(lib, s, (60, 150, 60))}


def draw_layout(big, lib):
    s = 26 if big else 16
    signs = (other, eating, shops, lodging, car, money, health, public, sights, leisure)
    out = {"poi_category_%d" % i: sign(lib, s) for i, sign in enumerate(signs)}
    for frame in range(2, 61):
        out["mapicon_%d" % frame] = MAP_ICONS.get(frame, other)(lib, s)
    return out

"""Pictures of the browse map's bottom bar and start point: the close
button (normal and pressed) and the start pin."""
import math


def close_cross(lib, w, h, pressed):
    """A white cross on the black bar; pressed on blue."""
    p = lib.Picture(w, h, (0, 0, 0, 255))
    if pressed:
        p.fill_rect(2, 2, w - 2, h - 2, lib.opaque((0, 136, 255)))
    half = min(w, h) * 0.22
    cx, cy = w / 2.0, h / 2.0
    width = max(3, min(w, h) // 9)
    lib.thick_line(p, cx - half, cy - half, cx + half, cy + half, width, (255, 255, 255))
    lib.thick_line(p, cx + half, cy - half, cx - half, cy + half, width, (255, 255, 255))
    return p


def start_pin(lib, w, h):
    """A red round head on a dark needle whose tip is the bottom centre."""
    p = lib.Picture(w, h)
    r = w / 2.0 - 1
    cx, cy = w / 2.0, r + 1
    lib.thick_line(p, cx, cy, cx, h - 0.5, max(2, w // 8), (40, 40, 44))
    for y in range(h):
        for x in range(w):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= r:
                rgb = (60, 10, 12) if d > r - 1.5 else (220, 30, 40)
                if math.hypot(x + 0.5 - cx + r * 0.35, y + 0.5 - cy + r * 0.35) < r * 0.25:
                    rgb = (255, 190, 190)
                p.set(x, y, lib.opaque(rgb))
    return p


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    return {
        "ownroute_close": close_cross(lib, s(39, 66), s(39, 70), False),
        "ownroute_close_pressed": close_cross(lib, s(39, 66), s(39, 70), True),
        "ownroute_start_pin": start_pin(lib, s(14, 22), s(26, 40)),
    }

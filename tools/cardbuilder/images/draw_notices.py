"""The start-up notice's radio button (sets-notices.txt)."""


def radio(lib, s):
    p = lib.Picture(s, s)
    r = s / 2
    for y in range(s):
        for x in range(s):
            d = ((x + 0.5 - r) ** 2 + (y + 0.5 - r) ** 2) ** 0.5
            if d <= r - 0.5:
                rgb = (150, 154, 162) if d > r - 3.5 else (255, 255, 255)
                p.set(x, y, lib.opaque(rgb))
    return p


def draw_layout(big, lib):
    return {"notices_radio": radio(lib, 40 if big else 30)}

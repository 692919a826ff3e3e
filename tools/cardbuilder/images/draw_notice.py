"""Icons of the notice page's two buttons (sets-notice.txt)."""


def accept(lib, s, pressed):
    p = lib.Picture(s, s)
    rgb = (0, 90, 200) if pressed else (0, 130, 40)
    w = max(3, s // 6)
    lib.thick_line(p, s * 0.12, s * 0.55, s * 0.4, s * 0.85, w, rgb)
    lib.thick_line(p, s * 0.4, s * 0.85, s * 0.9, s * 0.15, w, rgb)
    return p


def next_arrow(lib, s, pressed):
    p = lib.Picture(s, s)
    rgb = (0, 90, 200) if pressed else (40, 44, 52)
    w = max(3, s // 6)
    lib.thick_line(p, s * 0.12, s * 0.5, s * 0.6, s * 0.5, w, rgb)
    lib.fill_triangle(p, [(s * 0.5, s * 0.18), (s * 0.9, s * 0.5), (s * 0.5, s * 0.82)], rgb)
    return p


def draw_layout(big, lib):
    s = 28 if big else 20
    return {
        "notice_accept": accept(lib, s, False),
        "notice_accept_pressed": accept(lib, s, True),
        "notice_next": next_arrow(lib, s, False),
        "notice_next_pressed": next_arrow(lib, s, True),
    }

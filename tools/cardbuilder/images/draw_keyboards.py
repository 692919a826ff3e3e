"""Pictures of the keyboards, pop-up menus, tab bar and icon grid."""

import math

BAR = (44, 52, 68)
TAB = (86, 96, 116)
TAB_CURRENT = (236, 240, 246)
WHITE = (255, 255, 255)
BLUE = (0, 136, 255)


def vertical_piece(lib, w, h, top, bottom, rim=None, round_side=0):
    """A column piece shaded from top to bottom; round_side -1 or 1 rounds
    that side's upper corner."""
    p = lib.Picture(w, h)
    r = min(w, h // 3)
    for y in range(h):
        c = lib.mix(top, bottom, y / max(1, h - 1))
        for x in range(w):
            if round_side and y < r:
                cx = r if round_side < 0 else w - r
                inside = (x + 0.5 - cx) * round_side <= 0 or math.hypot(x + 0.5 - cx, y + 0.5 - r) <= r
                if not inside:
                    continue
            p.set(x, y, lib.opaque(rim if rim and y == 0 else c))
    return p


def close_icon(lib, s, current):
    p = lib.round_button(s, s, s // 5, (200, 50, 50) if current else (150, 30, 34), (60, 10, 12))
    m = s * 0.3
    w = max(3, s // 9)
    lib.thick_line(p, m, m, s - m, s - m, w, WHITE)
    lib.thick_line(p, s - m, m, m, s - m, w, WHITE)
    return p


def arrow_right(lib, s, pressed):
    p = lib.round_button(s, s, s // 5, BLUE if pressed else (92, 96, 104), (40, 40, 44))
    m = s * 0.3
    lib.fill_triangle(p, [(m, m), (s - m, s / 2), (m, s - m)], WHITE)
    return p


def list_button(lib, w, h, pressed):
    p = lib.round_button(w, h, h // 6, BLUE if pressed else (70, 76, 88), (30, 30, 36))
    rows = 3
    for i in range(rows):
        y = h * (0.28 + 0.22 * i)
        lib.thick_line(p, w * 0.25, y, w * 0.75, y, max(2, h // 12), WHITE)
    return p


def keyboard_icon(lib, w, h):
    p = lib.Picture(w, h)
    p.fill_rect(0, 0, w, h, lib.opaque((230, 232, 236)))
    p.fill_rect(1, 1, w - 1, h - 1, lib.opaque((60, 64, 72)))
    kw = max(2, (w - 4) // 8)
    for row in range(3):
        for col in range(7):
            x = 3 + col * (kw + 1)
            y = 3 + row * ((h - 6) // 3)
            p.fill_rect(x, y, x + kw - 1, y + (h - 6) // 3 - 2, lib.opaque(WHITE))
    return p


def backspace(lib, w, h, pressed):
    p = lib.Picture(w, h)
    c = (200, 230, 255) if pressed else WHITE
    lib.fill_triangle(p, [(0, h / 2), (w * 0.35, 0), (w * 0.35, h)], c)
    p.fill_rect(int(w * 0.35), 0, w, h, lib.opaque(c))
    lw = max(2, h // 8)
    dark = (40, 40, 44)
    lib.thick_line(p, w * 0.48, h * 0.25, w * 0.82, h * 0.75, lw, dark)
    lib.thick_line(p, w * 0.82, h * 0.25, w * 0.48, h * 0.75, lw, dark)
    return p


def alphabet(lib, s, pressed):
    p = lib.Picture(s, s)
    c = (200, 230, 255) if pressed else WHITE
    r = s / 2 - 1
    lw = max(2, s // 14)
    for y in range(s):
        for x in range(s):
            d = math.hypot(x + 0.5 - s / 2, y + 0.5 - s / 2)
            if abs(d - r + lw / 2) <= lw / 2:
                p.set(x, y, lib.opaque(c))
    lib.thick_line(p, s / 2, 1, s / 2, s - 1, lw, c)
    lib.thick_line(p, 1, s / 2, s - 1, s / 2, lw, c)
    for y in range(s):
        for x in range(s):
            dx = (x + 0.5 - s / 2) / (r * 0.45)
            dy = (y + 0.5 - s / 2) / r
            if abs(dx * dx + dy * dy - 1) < 0.12 and abs(dx) <= 1.05:
                p.set(x, y, lib.opaque(c))
    return p


def selected_mark(lib, s):
    p = lib.Picture(s, s)
    for y in range(s):
        for x in range(s):
            if math.hypot(x + 0.5 - s / 2, y + 0.5 - s / 2) <= s / 2:
                p.set(x, y, lib.opaque((0, 140, 40)))
    w = max(2, s // 7)
    lib.thick_line(p, s * 0.22, s * 0.52, s * 0.42, s * 0.74, w, WHITE)
    lib.thick_line(p, s * 0.42, s * 0.74, s * 0.8, s * 0.28, w, WHITE)
    return p


def grid_icon(lib, s, colour, kind):
    p = lib.round_button(s, s, s // 6, colour, lib.mix(colour, (0, 0, 0), 0.5))
    lw = max(3, s // 12)
    if kind == "search":
        r = s * 0.22
        for y in range(s):
            for x in range(s):
                d = math.hypot(x + 0.5 - s * 0.42, y + 0.5 - s * 0.42)
                if abs(d - r) <= lw / 2:
                    p.set(x, y, lib.opaque(WHITE))
        lib.thick_line(p, s * 0.58, s * 0.58, s * 0.78, s * 0.78, lw, WHITE)
    elif kind == "home":
        lib.fill_triangle(p, [(s * 0.2, s * 0.5), (s * 0.5, s * 0.2), (s * 0.8, s * 0.5)], WHITE)
        p.fill_rect(int(s * 0.3), int(s * 0.5), int(s * 0.7), int(s * 0.8), lib.opaque(WHITE))
    elif kind == "route":
        lib.thick_line(p, s * 0.25, s * 0.8, s * 0.45, s * 0.45, lw, WHITE)
        lib.thick_line(p, s * 0.45, s * 0.45, s * 0.6, s * 0.55, lw, WHITE)
        lib.thick_line(p, s * 0.6, s * 0.55, s * 0.75, s * 0.2, lw, WHITE)
    else:
        for i in range(3):
            y = s * (0.3 + 0.2 * i)
            lib.thick_line(p, s * 0.2, y, s * 0.8, y, lw, WHITE)
            x = s * (0.35 + 0.15 * i)
            p.fill_rect(int(x - lw), int(y - lw), int(x + lw), int(y + lw), lib.opaque(BLUE))
    return p


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    out = {}
    bar_h = s(54, 84)
    tab_h = s(40, 64)
    out["keyboards_bar_left"] = vertical_piece(lib, s(4, 6), bar_h, (70, 80, 100), BAR)
    out["keyboards_bar_middle"] = vertical_piece(lib, 1, bar_h, (70, 80, 100), BAR)
    out["keyboards_bar_right"] = vertical_piece(lib, s(4, 6), bar_h, (70, 80, 100), BAR)
    side = s(5, 9)
    out["keyboards_tab_left"] = vertical_piece(lib, side, tab_h, lib.mix(TAB, WHITE, 0.3), TAB, None, -1)
    out["keyboards_tab_middle"] = vertical_piece(lib, 1, tab_h, lib.mix(TAB, WHITE, 0.3), TAB)
    out["keyboards_tab_right"] = vertical_piece(lib, side, tab_h, lib.mix(TAB, WHITE, 0.3), TAB, None, 1)
    out["keyboards_tab_current_left"] = vertical_piece(lib, side, tab_h, WHITE, TAB_CURRENT, None, -1)
    out["keyboards_tab_current_middle"] = vertical_piece(lib, 1, tab_h, WHITE, TAB_CURRENT)
    out["keyboards_tab_current_right"] = vertical_piece(lib, side, tab_h, WHITE, TAB_CURRENT, None, 1)
    out["keyboards_tab_close"] = close_icon(lib, s(36, 60), False)
    out["keyboards_tab_close_current"] = close_icon(lib, s(36, 60), True)
    icon = s(52, 100)
    out["keyboards_grid_arrow"] = arrow_right(lib, s(40, 72), False)
    out["keyboards_grid_arrow_pressed"] = arrow_right(lib, s(40, 72), True)
    out["keyboards_list_button"] = list_button(lib, s(44, 80), s(40, 80), False)
    out["keyboards_list_button_pressed"] = list_button(lib, s(44, 80), s(40, 80), True)
    out["keyboards_keyboard_icon"] = keyboard_icon(lib, s(40, 60), s(20, 34))
    out["keyboards_backspace"] = backspace(lib, s(30, 48), s(20, 32), False)
    out["keyboards_backspace_pressed"] = backspace(lib, s(30, 48), s(20, 32), True)
    out["keyboards_selected_mark"] = selected_mark(lib, s(18, 28))
    out["keyboards_alphabet"] = alphabet(lib, s(26, 44), False)
    out["keyboards_alphabet_pressed"] = alphabet(lib, s(26, 44), True)
    out["keyboards_grid_search"] = grid_icon(lib, icon, (40, 110, 200), "search")
    out["keyboards_grid_home"] = grid_icon(lib, icon, (200, 120, 40), "home")
    out["keyboards_grid_route"] = grid_icon(lib, icon, (40, 150, 80), "route")
    out["keyboards_grid_settings"] = grid_icon(lib, icon, (110, 110, 120), "settings")
    return out

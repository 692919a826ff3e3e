"""Pictures of the map screen's road parts: the information bar's boxes,
the muted mark and the client icon, the warning pictograms and restriction
signs (WARN, WARN234 for 234-high screens) and the warning panel's frames
(SERVICE, SVC234). Frames are listed in sets-roads.txt."""

import math

RED = (200, 30, 30)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
YELLOW = (250, 210, 20)
BLUE = (20, 90, 190)
GREY = (90, 94, 104)
PANEL = (38, 42, 52)
EDGE = (150, 160, 176)


def disc(lib, p, cx, cy, r, rgb):
    for y in range(max(0, int(cy - r - 1)), min(p.h, int(cy + r + 2))):
        for x in range(max(0, int(cx - r - 1)), min(p.w, int(cx + r + 2))):
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                p.set(x, y, lib.opaque(rgb))


def rect(lib, p, x0, y0, x1, y1, rgb):
    p.fill_rect(int(x0), int(y0), int(x1), int(y1), lib.opaque(rgb))


def round_sign(lib, s, face, ring):
    p = lib.Picture(s, s)
    disc(lib, p, s / 2, s / 2, s / 2, ring)
    disc(lib, p, s / 2, s / 2, s / 2 - max(2, s // 9), face)
    return p


def triangle_sign(lib, s):
    p = lib.Picture(s, s)
    lib.fill_triangle(p, ((s / 2, 0), (s, s * 0.9), (0, s * 0.9)), RED)
    m = max(3, s // 8)
    lib.fill_triangle(p, ((s / 2, m * 1.6), (s - m * 1.2, s * 0.9 - m * 0.7), (m * 1.2, s * 0.9 - m * 0.7)), WHITE)
    return p


def camera_glyph(lib, p, cx, cy, u, rgb, ring=WHITE):
    # The lens ring takes the colour behind the body, or a white camera
    # on a dark disc reads as a case without a lens.
    rect(lib, p, cx - 2 * u, cy - u, cx + 2 * u, cy + 1.5 * u, rgb)
    rect(lib, p, cx - u, cy - 1.6 * u, cx + 0.2 * u, cy - u, rgb)
    disc(lib, p, cx + 0.2 * u, cy + 0.2 * u, 0.8 * u, ring)
    disc(lib, p, cx + 0.2 * u, cy + 0.2 * u, 0.45 * u, rgb)


def lights_glyph(lib, p, cx, cy, u):
    rect(lib, p, cx - u, cy - 2.4 * u, cx + u, cy + 2.4 * u, BLACK)
    for k, c in enumerate(((230, 30, 30), (240, 190, 20), (30, 170, 60))):
        disc(lib, p, cx, cy - 1.5 * u + 1.5 * u * k, 0.6 * u, c)


def figures(lib, p, cx, cy, u, rgb):
    for dx, h in ((-0.9, 1.0), (0.9, 0.8)):
        disc(lib, p, cx + dx * u, cy - 1.4 * u * h, 0.45 * u, rgb)
        rect(lib, p, cx + dx * u - 0.4 * u, cy - 0.9 * u * h, cx + dx * u + 0.4 * u, cy + 0.6 * u, rgb)
        rect(lib, p, cx + dx * u - 0.4 * u, cy + 0.6 * u, cx + dx * u - 0.1 * u, cy + 1.5 * u, rgb)
        rect(lib, p, cx + dx * u + 0.1 * u, cy + 0.6 * u, cx + dx * u + 0.4 * u, cy + 1.5 * u, rgb)


def flash(lib, s):
    p = lib.Picture(s, s)
    c = s / 2
    for k in range(8):
        a = k * math.pi / 4
        lib.thick_line(p, c, c, c + math.cos(a) * c * 0.95, c + math.sin(a) * c * 0.95, max(2, s // 10), YELLOW)
    disc(lib, p, c, c, s * 0.22, WHITE)
    return p


def mark(lib, s, draw):
    p = lib.Picture(s, s)
    draw(p, s)
    return p


def restriction(lib, s, kind):
    """A round prohibitory sign with a glyph for the restriction kind."""
    p = round_sign(lib, s, WHITE, RED)
    c, u = s / 2, s / 10
    if kind == "height":
        lib.fill_triangle(p, ((c, c - 3.4 * u), (c - u, c - 2.2 * u), (c + u, c - 2.2 * u)), BLACK)
        lib.fill_triangle(p, ((c, c + 3.4 * u), (c - u, c + 2.2 * u), (c + u, c + 2.2 * u)), BLACK)
    elif kind in ("width", "length"):
        lib.fill_triangle(p, ((c - 3.4 * u, c), (c - 2.2 * u, c - u), (c - 2.2 * u, c + u)), BLACK)
        lib.fill_triangle(p, ((c + 3.4 * u, c), (c + 2.2 * u, c - u), (c + 2.2 * u, c + u)), BLACK)
        if kind == "length":
            rect(lib, p, c - 2.2 * u, c + 2 * u, c + 2.2 * u, c + 2.6 * u, BLACK)
    elif kind == "axle":
        disc(lib, p, c - 1.6 * u, c + 2.4 * u, 0.7 * u, BLACK)
        disc(lib, p, c + 1.6 * u, c + 2.4 * u, 0.7 * u, BLACK)
    elif kind == "generic":
        rect(lib, p, c - 2.2 * u, c - 0.9 * u, c + 2.2 * u, c + 1.3 * u, BLACK)
        disc(lib, p, c - 1.4 * u, c + 1.8 * u, 0.6 * u, BLACK)
        disc(lib, p, c + 1.4 * u, c + 1.8 * u, 0.6 * u, BLACK)
    elif kind.startswith("hazmat"):
        q = lib.Picture(s, s)
        rect(lib, q, 0, 0, s, s, (240, 130, 20))
        rect(lib, q, 2, 2, s - 2, s - 2, (250, 150, 30))
        rect(lib, q, 2, s // 2 - 1, s - 2, s // 2 + 1, BLACK)
        if kind == "hazmat_water":
            disc(lib, q, c, c + 2 * u, u, BLUE)
        if kind == "hazmat_explosive":
            disc(lib, q, c, c - 2 * u, u, RED)
        return q
    elif kind.startswith("grade"):
        lib.fill_triangle(p, ((c - 3 * u, c + 2 * u), (c + 3 * u, c + 2 * u), (c + 3 * u, c - 1.5 * u)), BLACK)
    elif kind == "weight":
        pass  # the number is drawn into the sign
    return p


def plate(lib, w, h, labelled):
    p = lib.Picture(w, h)
    rect(lib, p, 0, 0, w, h, BLACK)
    rect(lib, p, 2, 2, w - 2, h - 2, WHITE)
    if labelled:
        rect(lib, p, 2, h - max(3, h // 8), w - 2, h - 2, RED)
    return p


def warn_set(lib, prefix, v_sizes, large, small, plate_size):
    out = {}
    for v, s in enumerate(v_sizes):
        out["%s_%d" % (prefix, 0 + v)] = mark(lib, s, lambda p, s: (disc(lib, p, s / 2, s / 2, s / 2, GREY),
                                                                  camera_glyph(lib, p, s / 2, s / 2, s / 7, WHITE, GREY)))
        out["%s_%d" % (prefix, 3 + v)] = mark(lib, s, lambda p, s: (disc(lib, p, s / 2, s / 2, s / 2, GREY),
                                                                  lights_glyph(lib, p, s / 2, s / 2, s / 10)))
        out["%s_%d" % (prefix, 6 + v)] = triangle_sign(lib, s)
        out["%s_%d" % (prefix, 9 + v)] = flash(lib, max(8, s // 3))
        out["%s_%d" % (prefix, 12 + v)] = mark(lib, max(8, s // 3), lambda p, s: (
            disc(lib, p, s / 2, s / 2, s / 2, YELLOW), rect(lib, p, s * 0.42, s * 0.18, s * 0.58, s * 0.62, BLACK),
            rect(lib, p, s * 0.42, s * 0.7, s * 0.58, s * 0.84, BLACK)))
        out["%s_%d" % (prefix, 15 + v)] = mark(lib, max(8, s // 3), lambda p, s: camera_glyph(lib, p, s / 2, s / 2, s / 5, BLACK))
        out["%s_%d" % (prefix, 18 + v)] = mark(lib, max(10, s // 2), lambda p, s: figures(lib, p, s / 2, s / 2, s / 6, BLACK))
    kinds = {21: "height", 23: "weight", 25: "axle", 27: "width", 29: "length", 31: "generic", 33: "generic",
             35: "hazmat", 37: "hazmat_explosive", 39: "hazmat_water", 41: "grade7", 43: "grade6", 45: "grade10",
             47: "grade3", 49: "grade2", 51: "grade8"}
    for f, kind in kinds.items():
        out["%s_%d" % (prefix, f)] = restriction(lib, large, kind)
        out["%s_%d" % (prefix, f + 1)] = restriction(lib, small, kind)
    out["%s_53" % prefix] = plate(lib, plate_size, plate_size, True)
    out["%s_54" % prefix] = plate(lib, plate_size, plate_size, False)
    return out


def frame_set(lib, prefix, edge, rows):
    """rows: (top, body, bottom) heights of styles 0 and 1, (0, body,
    bottom) of style 2; frames 88 + 7 x style onwards."""
    out = {}
    for style, (top, body, bottom) in enumerate(rows):
        b = 88 + 7 * style
        for k, (w, h) in enumerate(((edge, max(1, top)), (1, max(1, top)), (edge, max(1, top)))):
            p = lib.Picture(w, h)
            rect(lib, p, 0, 0, w, h, PANEL)
            rect(lib, p, 0, 0, w, 1, EDGE)
            if k == 0:
                rect(lib, p, 0, 0, 1, h, EDGE)
            if k == 2:
                rect(lib, p, w - 1, 0, w, h, EDGE)
            out["%s_%d" % (prefix, b + k)] = p
        p = lib.Picture(1, body)
        rect(lib, p, 0, 0, 1, body, PANEL)
        out["%s_%d" % (prefix, b + 3)] = p
        for k, (w, h) in enumerate(((edge, bottom), (1, bottom), (edge, bottom))):
            p = lib.Picture(w, h)
            rect(lib, p, 0, 0, w, h, PANEL)
            rect(lib, p, 0, h - 1, w, h, EDGE)
            if k == 0:
                rect(lib, p, 0, 0, 1, h, EDGE)
            if k == 2:
                rect(lib, p, w - 1, 0, w, h, EDGE)
            out["%s_%d" % (prefix, b + 4 + k)] = p
    return out


def box_piece(lib, w, h, face, side):
    p = lib.Picture(w, h)
    rect(lib, p, 0, 0, w, h, face)
    rect(lib, p, 0, 0, w, 2, lib.mix(face, WHITE, 0.5))
    if side < 0:
        rect(lib, p, 0, 0, 1, h, lib.mix(face, BLACK, 0.4))
    if side > 0:
        rect(lib, p, w - 1, 0, w, h, lib.mix(face, BLACK, 0.4))
    return p


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    out = {}
    bar = s(39, 70)
    for k, (face, side) in enumerate((((226, 230, 236), -1), ((226, 230, 236), 0), ((226, 230, 236), 1),
                                      ((200, 206, 216), -1), ((200, 206, 216), 0), ((200, 206, 216), 1))):
        out["roads_box_%d" % (28 + k)] = box_piece(lib, 1 if side == 0 else s(4, 6), bar, face, side)

    def muted(p, n):
        rect(lib, p, n * 0.15, n * 0.38, n * 0.35, n * 0.62, WHITE)
        lib.fill_triangle(p, ((n * 0.35, n * 0.38), (n * 0.6, n * 0.15), (n * 0.6, n * 0.85)), WHITE)
        lib.thick_line(p, n * 0.66, n * 0.34, n * 0.92, n * 0.66, max(2, n // 10), RED)
        lib.thick_line(p, n * 0.92, n * 0.34, n * 0.66, n * 0.66, max(2, n // 10), RED)
    out["roads_muted"] = mark(lib, s(20, 28), muted)

    def client(p, n):
        rect(lib, p, n * 0.3, n * 0.1, n * 0.7, n * 0.9, (40, 40, 48))
        rect(lib, p, n * 0.36, n * 0.2, n * 0.64, n * 0.7, (120, 200, 255))
        disc(lib, p, n * 0.5, n * 0.8, n * 0.05, WHITE)
    out["roads_client"] = mark(lib, s(28, 40), client)

    if big:
        out.update(warn_set(lib, "roads_warn", (100, 64, 40), 96, 44, 80))
        out.update(frame_set(lib, "roads_svc", 6, ((44, 133, 40), (34, 118, 8), (0, 89, 20))))
    else:
        out.update(warn_set(lib, "roads_warn", (86, 60, 40), 80, 44, 64))
        out.update(frame_set(lib, "roads_svc", 4, ((32, 110, 28), (30, 99, 6), (0, 50, 20))))
    out.update(warn_set(lib, "roads_warn234", (66, 44, 36), 60, 40, 50))
    out.update(frame_set(lib, "roads_svc234", 4, ((26, 87, 22), (24, 61, 5), (0, 50, 20))))
    return out

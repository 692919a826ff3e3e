"""The route guide's manoeuvre icons (sets-rguide.txt, set RGUIDE): the
guidance panel's arrows of draw_mapimages.py, drawn at the panel's large
size and box-filtered into a square icon (40 pixels on 800-wide screens, 22
on the others) so that the list shows the manoeuvres as the map does."""

import math


def _picture(lib, m, under, shapes, layers):
    """The shapes with their outlines over the grey under-shapes, on one
    canvas that holds both."""
    grow = max(g for _, g, _ in layers) + 1
    x0, y0, x1, y1 = m.shapes_box(under + shapes, grow)
    p = lib.Picture(max(1, int(math.ceil(x1 - x0))), max(1, int(math.ceil(y1 - y0))))
    if under:
        m.draw_shapes(p, under, [(m.ARROW_EDGE, 2.0, 1.0), ((150, 156, 166), 0.0, 1.0)], x0, y0)
    return m.draw_shapes(p, shapes, layers, x0, y0)


def _fit(lib, m, p, size):
    """p box-filtered into a size x size icon, centred, its aspect kept."""
    f = max(p.w, p.h) / float(size - 2)
    w, h = p.w / f, p.h / f
    return m.box_sample(lib, p, size, size, f, (size - w) / 2.0, (size - h) / 2.0)


def draw_layout(big, lib):
    m = lib.sibling("draw_mapimages")
    g = m.PanelGeometry(True)
    layers = g.layers()
    size = 40 if big else 22
    out = {}

    def shaped(name, shapes, under=()):
        out[name] = _fit(lib, m, _picture(lib, m, list(under), shapes, layers), size)

    # Frames 0-5: sharp, plain and slight turns, left then right.
    for name, angle in (("sharp_left", -135), ("left", -90), ("slight_left", -45),
                        ("slight_right", 45), ("right", 90), ("sharp_right", 135)):
        shaped("rguide_" + name, m.turn_arrow(g, angle, 90.0, 100.0 if abs(angle) < 100 else 96.0))
    # 6 and 7: turning round where traffic keeps left (clockwise) and where
    # it keeps right.
    shaped("rguide_uturn_lefthand", m.u_turn(g, 1, 0.0))
    shaped("rguide_uturn_righthand", m.u_turn(g, -1, 0.0))
    # 8-10: keeping to a lane; the centre lane between two grey ones.
    shaped("rguide_keep_left", m.keep_arrow(g, -1, 0.0))
    side_lanes = m.moved(m.main_road(g, 20.0), -g.lane * 1.2, 0) + m.moved(m.main_road(g, 20.0), g.lane * 1.2, 0)
    shaped("rguide_keep_centre", m.straight_arrow(g, 0.0), side_lanes)
    shaped("rguide_keep_right", m.keep_arrow(g, 1, 0.0))
    # 11 and 12: leaving the main road.
    shaped("rguide_exit_left", m.exit_arrow(g, -1, 0.0), m.main_road(g, 0.0))
    shaped("rguide_exit_right", m.exit_arrow(g, 1, 0.0), m.main_road(g, 0.0))
    # 13: a roundabout, straight across its island.
    island = [m.Ellipse(g.rcx, g.rcy, g.ring_mid - g.ring_half, (g.ring_mid - g.ring_half) * g.flat)]
    shaped("rguide_roundabout", m.roundabout_arrow(g, 8, False), island)
    # 14 and 15: boat and rail ferries.
    out["rguide_boat_ferry"] = _fit(lib, m, m.ferry(lib, g, None, False), size)
    out["rguide_rail_ferry"] = _fit(lib, m, m.ferry(lib, g, None, True), size)
    # 16 and 17: going on along the road, straight and following its bend.
    shaped("rguide_continue", m.straight_arrow(g, 0.0))
    shaped("rguide_follow", m.lane_run(g, 0.0))
    # 18: the destination.
    out["rguide_destination"] = _fit(lib, m, m.dest_flag(lib, g), size)
    return out

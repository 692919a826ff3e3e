"""Pictures of the vehicle profile editor (sets-vehicles.txt).

MENU 151-154: the strip of the editor's value buttons, one strip for all
four looks of a button (its texts change colour instead): 151 the rounded
left end of the caption area, 152 the caption area's body (as wide as
151) and 153 the value area's body (one pixel wide; both repeated across
the button), 154 the rounded right end of the value area. The caption area is dark, so
that its white caption (blue when pressed, grey when disabled) reads on
it; the value area is light under its black value text. MENU 288 is the
left end of a button without a caption area (the truck edition's name
button): 151's shape in the value area's colours.

The editor stacks six rows of these buttons between its top and its
bottom button row: 30 pixels high on the 480 x 272 and 320 x 240 screens
(rows 2 or 9 pixels apart), 54 on 800 x 480 (rows 10 apart). The ends
are as wide as each other, because the button places its right end by
the width of its left one. The button repeats the caption body while it
starts no farther than the caption width less the left end's width, so a
body piece as wide as the end carries the dark area to the caption
width, where the value area begins: the caption, shrunk to the caption
width less eight, stays on dark ground.

Run alone to redraw only these pictures:
    python3 tools/cardbuilder/images/draw_vehicles.py
"""

import math

RIM = (60, 70, 90)
CAPTION_TOP = (84, 98, 126)
CAPTION_BOTTOM = (36, 44, 62)
VALUE_TOP = (255, 255, 255)
VALUE_BOTTOM = (218, 223, 231)


def strip_piece(lib, w, h, r, rim, top, bottom, side):
    """A w x h piece of the button's outline: side -1 its rounded left end,
    1 its rounded right end, 0 a column of its body. The inside shades from
    top to bottom inside a rim of `rim` pixels."""
    def colour_at(x, y):
        if side < 0:
            along = x
        elif side > 0:
            along = w - x
        else:
            along = None
        # Distance in from the outline; negative outside it.
        qy = max(r - y, y - (h - r), 0.0)
        qx = max(r - along, 0.0) if along is not None else 0.0
        if qx > 0 and qy > 0:
            d = r - math.hypot(qx, qy)
        else:
            d = min(y, h - y) if along is None else min(along, y, h - y)
        if d < 0:
            return None
        if d < rim:
            return RIM
        return lib.mix(top, bottom, (y - rim) / max(1.0, h - 2.0 * rim))
    return lib.sampled(w, h, colour_at)


def draw_layout(big, lib):
    s = (lambda small, large: large if big else small)
    h, end, r, rim = s(30, 54), s(6, 9), s(6, 9), s(1, 2)
    return {
        "vehicle_value_left": strip_piece(lib, end, h, r, rim, CAPTION_TOP, CAPTION_BOTTOM, -1),
        "vehicle_value_caption": strip_piece(lib, end, h, r, rim, CAPTION_TOP, CAPTION_BOTTOM, 0),
        "vehicle_value_body": strip_piece(lib, 1, h, r, rim, VALUE_TOP, VALUE_BOTTOM, 0),
        "vehicle_value_right": strip_piece(lib, end, h, r, rim, VALUE_TOP, VALUE_BOTTOM, 1),
        "vehicle_value_cap": strip_piece(lib, end, h, r, rim, VALUE_TOP, VALUE_BOTTOM, -1),
    }


if __name__ == "__main__":
    import sys
    sys.dont_write_bytecode = True  # the folder holds sources and pictures only
    import draw_frames
    draw_frames.redraw_alone(draw_layout)

"""The route demonstration's close item (sets-demo.txt, set COMMON frames
34 and 35, pressed): the pages' close button as a square in the corner of
the map, 66 pixels on 800-wide screens and 39 on the others."""


def draw_layout(big, lib):
    s = 66 if big else 39
    return {"demo_close": lib.close_button(s, s, False), "demo_close_pressed": lib.close_button(s, s, True)}

#!/usr/bin/env python3
"""Turns a GeoJSON LineString (as `route --geojson` writes it) into an NMEA
log of a drive along it: RMC and GGA once a second at a steady speed, with
a small deterministic position error. Used to replay drives through the
matcher in scripts; the tests have their own generator."""
import json
import math
import sys

SPEED = float(sys.argv[2]) if len(sys.argv) > 2 else 15.0  # m/s


def checksum(body):
    c = 0
    for ch in body:
        c ^= ord(ch)
    return "%02X" % c


def nmea_pos(lat, lon):
    la, lo = abs(lat), abs(lon)
    lad, lod = int(la), int(lo)
    return ("%02d%07.4f" % (lad, (la - lad) * 60), "N" if lat >= 0 else "S",
            "%03d%07.4f" % (lod, (lo - lod) * 60), "E" if lon >= 0 else "W")


def main():
    feature = json.load(open(sys.argv[1]))
    geom = feature.get("geometry", feature)
    pts = geom["coordinates"]
    if len(pts) < 2:
        return
    # Cumulative distance along the line in metres (local flat earth).
    cum = [0.0]
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        k = math.cos(math.radians((y0 + y1) / 2))
        cum.append(cum[-1] + math.hypot((x1 - x0) * k, y1 - y0) * 111320.0)
    total = cum[-1]
    seed = 12345
    t = 0
    seg = 0
    while True:
        d = min(t * SPEED, total)
        while seg + 1 < len(cum) - 1 and cum[seg + 1] < d:
            seg += 1
        (x0, y0), (x1, y1) = pts[seg], pts[seg + 1]
        span = cum[seg + 1] - cum[seg]
        f = 0.0 if span <= 0 else (d - cum[seg]) / span
        lon = x0 + (x1 - x0) * f
        lat = y0 + (y1 - y0) * f
        k = math.cos(math.radians(lat))
        course = math.degrees(math.atan2((x1 - x0) * k, y1 - y0)) % 360
        # A linear congruential error of up to 4 m each way.
        seed = (seed * 1103515245 + 12345) % 2**31
        ex = (seed % 800 - 400) / 100.0
        seed = (seed * 1103515245 + 12345) % 2**31
        ey = (seed % 800 - 400) / 100.0
        lat += ey / 111320.0
        lon += ex / (111320.0 * max(k, 1e-6))
        hh, mm, ss = 8 + t // 3600, (t // 60) % 60, t % 60
        utc = "%02d%02d%02d.00" % (hh, mm, ss)
        la, ns, lo, ew = nmea_pos(lat, lon)
        knots = SPEED * 3600 / 1852 if d < total else 0.0
        rmc = "GPRMC,%s,A,%s,%s,%s,%s,%.1f,%.1f,140624,,,A" % (utc, la, ns, lo, ew, knots, course)
        gga = "GPGGA,%s,%s,%s,%s,%s,1,08,1.0,500.0,M,50.0,M,," % (utc, la, ns, lo, ew)
        print("$%s*%s" % (rmc, checksum(rmc)))
        print("$%s*%s" % (gga, checksum(gga)))
        if d >= total:
            break
        t += 1


if __name__ == "__main__":
    main()

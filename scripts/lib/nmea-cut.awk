# Keeps the GGA + RMC pairs of a 1 Hz NMEA drive whose GGA lies between
# FROM and TO metres along the drive (awk -v FROM=.. -v TO=..).
function deg(v, hemi,   d, m) {
  d = int(v / 100); m = v - d * 100
  d += m / 60
  return (hemi == "S" || hemi == "W") ? -d : d
}
BEGIN { FS = ","; pi = atan2(0, -1); along = 0; have = 0 }
/GGA/ {
  lat = deg($3, $4); lon = deg($5, $6)
  if (have) {
    dy = (lat - plat) * 111195
    dx = (lon - plon) * 111195 * cos((lat + plat) / 2 * pi / 180)
    along += sqrt(dx * dx + dy * dy)
  }
  plat = lat; plon = lon; have = 1
  keep = (along >= FROM && along <= TO)
}
keep { print }

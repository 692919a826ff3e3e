# Reads a drive's state lines (tavrin --shots DIR: DIR/shots.txt) and
# checks what a driver sees of guidance on it; prints one line of figures
# and the faults, and exits 1 on a fault.
#   awk -v NIGHT=1 -v MIN_ROUNDABOUTS=3 -f check-drive.awk shots.txt
# - the panel shows with its arrow before every roundabout announced
#   ("2nd Exit|..."), and at least MIN_ROUNDABOUTS are announced;
# - the automatic zoom's target changes on fewer than 20 % of the fixes
#   (the drives run at one steady speed) and never grows while a
#   manoeuvre within 300 m comes nearer;
# - with NIGHT=1 every frame is in night colours;
# - the arrival time, when shown, is a local clock time.
function field(name,   r) {
  if (match($0, " " name "=[^ ]*")) {
    r = substr($0, RSTART + length(name) + 2, RLENGTH - length(name) - 2)
    return r
  }
  return ""
}
# An approach to a roundabout ends: its panel and arrow must have shown.
function endApproach() {
  if (inRoundabout && !shownArrow) {
    noArrow++
    printf "fault: no panel with its arrow before the roundabout (%s)\n", approach
  }
  inRoundabout = 0
  shownArrow = 0
}
/^state / {
  lines++
  route = field("route") + 0
  target = field("target") + 0
  dist = field("dist_m") + 0
  icon = field("icon") + 0
  panel = field("panel")
  day = field("day") + 0
  texts = ""
  if (match($0, / texts="[^"]*"/)) texts = substr($0, RSTART + 8, RLENGTH - 9)
  if (route) {
    routed++
    if (prevRouted && target != prevTarget) changes++
    if (prevRouted && dist > 0 && dist < 300 && dist < prevDist && target > prevTarget) {
      zoomOut++
      printf "fault: zoomed out from %d to %d at %d m before a turn (%s)\n", prevTarget, target, dist, texts
    }
    if (texts ~ /^[0-9]+(st|nd|rd|th) [Ee]xit/) {
      if (!inRoundabout || dist > prevDist) {
        endApproach()
        roundabouts++
      }
      inRoundabout = 1
      approach = texts
      # Far out the street box stands in for the panel; once the panel
      # shows, it shows the roundabout's arrow.
      if (panel == "near" || panel == "normal") {
        if (icon >= 0) shownArrow = 1
        else {
          noArrow++
          printf "fault: roundabout panel without its arrow: panel=%s icon=%d texts=%s\n", panel, icon, texts
        }
      }
    } else endApproach()
    prevDist = dist; prevTarget = target; prevRouted = 1
  }
  if (NIGHT && day != 0) dayFrames++
  arrival = field("arrival")
  if (arrival != "" && arrival != "-" && arrival !~ /^[0-9]?[0-9]:[0-9][0-9]([ap]m|[AP]M)?$/) {
    badClock++
    printf "fault: arrival shown as %s\n", arrival
  }
  if (arrival != "" && arrival != "-") lastArrival = arrival
}
END {
  # The drive may end on the way to a roundabout still far ahead.
  if (inRoundabout && !shownArrow) roundabouts--
  share = routed > 0 ? 100 * changes / routed : 0
  printf "drive: %d frames, %d routed, target changed on %d (%.1f %%), %d roundabouts announced, %d day frames, arrival %s\n", \
    lines, routed, changes, share, roundabouts, dayFrames, lastArrival == "" ? "-" : lastArrival
  bad = 0
  if (routed == 0) { print "fault: no route"; bad = 1 }
  if (share >= 20) { print "fault: the zoom target changed on 20 % of the fixes or more"; bad = 1 }
  if (zoomOut || noArrow || badClock) bad = 1
  if (roundabouts < MIN_ROUNDABOUTS) { printf "fault: %d roundabouts announced, %d expected\n", roundabouts, MIN_ROUNDABOUTS; bad = 1 }
  if (NIGHT && dayFrames > 0) { print "fault: day colours after sunset"; bad = 1 }
  exit bad
}

// One picture of a guide picture archive, looked up as the guide's detail
// page looks it up:
//   mapdump --picture FILE campsite|amenity|club KEY
// KEY (UTF-8) is the record's picture-key text (campsite, amenity) or the
// club site's name, made into the archive's key by the detail page's rule.
// One line on `out`:
//   picture key="<key as looked up>" found=<0|1> offset=<n> width=<w> height=<h>
// (offset -1 and a size of 0 x 0 when not found; 0 x 0 too for a found
// picture that does not decode). Exit 0 found; 1 not found (an empty key
// is not looked up); 2 for a file that is not an archive (cannot be read,
// or its index or the picture's offset lies outside the file: a message
// on `err` and no line) and for a usage error.
#pragma once

#include <cstdio>

namespace nav::mapdump {

// argv[1] is "--picture".
int RunPictureDump(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace nav::mapdump

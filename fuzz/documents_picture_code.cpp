// The picture code of the junction folder writer, which lives with the
// card builder's OpenStreetMap model (not built for the fuzz targets):
// base 36, three digits, as the card builder numbers junction shapes.
#include <string>

#include "nav/cardbuilder/junction_folder.h"

namespace nav::cardbuilder {

std::string JunctionPictureCode(size_t n) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string code(3, '0');
    for (int k = 2; k >= 0; --k) {
        code[static_cast<size_t>(k)] = kDigits[n % 36];
        n /= 36;
    }
    return code;
}

}  // namespace nav::cardbuilder

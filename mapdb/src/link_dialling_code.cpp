#include "nav/mapdb/link_dialling_code.h"

namespace nav {

int LinkDiallingCode::DiallingCode() {
    if (places_.stream() == nullptr || !table_.isOpen()) return -1;
    const int loaded = places_.LoadTile(link_);
    if (loaded != 0) {
        // A block that does not parse answers -101 when loaded and -1
        // when asked for again while it stays current; -1 otherwise is a
        // tile without a place block, whose links lie in no place.
        const bool damaged = loaded < -1 || (places_.block() != nullptr && places_.tileColumn() == link_.column &&
                                             places_.tileRow() == link_.row);
        return damaged ? -1 : 0;
    }
    int32_t first = -1, second = -1;
    places_.GetPlaces(link_.index(), &first, &second);
    const bool secondSide = link_.direction() == kDirStartToEnd;
    int32_t place = secondSide ? second : first;
    if (place < 0) place = secondSide ? first : second;
    if (place < 0) return 0;
    return table_.DiallingCode(GetTopPlace(table_, place));
}

}  // namespace nav

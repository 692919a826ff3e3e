/*
 * Resets and counts the guidance records, in which a zero kind or a zero length marks an unused
 * slot.
 */
#include "nav/guidance/guide_types.h"

namespace nav {

// Lines are filled from the front, so the first zero kind ends the count.
int ManoeuvreRecord::lineCount() const {
    int n = 0;
    while (n < kManoeuvreLines && lineKind[static_cast<size_t>(n)] != 0) ++n;
    return n;
}

// The line characters stay; with zero kinds and lengths they no longer count.
void ManoeuvreRecord::ClearTexts() {
    lineLength = {};
    namePartLength = {};
    lineKind = {};
    lineSource = {};
    lineRef = {-1, -1, -1};
    lineDirection = {};
    distance = 0;
    flag = 0;
}

void SignpostTexts::Clear() {
    language = 0;
    exitLength = 0;
    for (auto& list : length) list = {};
}

int SignpostTexts::ItemCount(int list) const {
    if (list < 0 || list >= 3) return 0;
    int n = 0;
    // Empty slots are skipped, not taken as the end.
    for (uint8_t len : length[static_cast<size_t>(list)]) {
        if (len != 0) ++n;
    }
    return n;
}

void SignpostInfo::Clear() {
    valid = 0;
    variant = 0;
    picture = {};
    country = {};
    further = {};
    texts.Clear();
}

RouteStatus& RouteStatus::Assign(const RouteStatus& source) {
    if (this != &source) *this = source;
    return *this;
}

}  // namespace nav

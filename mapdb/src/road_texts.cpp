#include "nav/mapdb/road_texts.h"

#include <atomic>
#include <vector>

#include "nav/mapdb/link_names.h"
#include "nav/text/text.h"

namespace nav {

namespace {

std::atomic<bool> gKeepNameCase{true};

bool IsSeparator(char16_t c) { return c == u' ' || c == u'(' || c == u',' || c == u'-'; }

}  // namespace

int64_t GetLinkNameId(LinkNameLayer& layer, const LinkRef& link, int count, bool prefer) {
    if (count <= 0 || layer.LoadTile(link) != 0) return -1;
    std::vector<LinkName> names(static_cast<size_t>(count));
    const int n = layer.GetNames(link.index(), names.data(), count);
    if (n <= 0) return -1;
    if (!prefer) return names[0].id;
    for (int k = 0; k < n; ++k) {
        if (!names[static_cast<size_t>(k)].label && names[static_cast<size_t>(k)].kind == 0) {
            return names[static_cast<size_t>(k)].id;
        }
    }
    for (int k = 0; k < n; ++k) {
        if (!names[static_cast<size_t>(k)].label) return names[static_cast<size_t>(k)].id;
    }
    return -1;
}

void SetKeepNameCase(bool keep) { gKeepNameCase.store(keep); }
bool KeepNameCase() { return gKeepNameCase.load(); }

void FoldRoadName(char16_t* text, size_t length, bool allLower) {
    if (KeepNameCase()) return;
    size_t k = allLower ? 0 : 1;
    bool wordStart = false;
    for (; k < length; ++k) {
        const char16_t c = text[k];
        if (IsSeparator(c)) {
            if (!allLower) wordStart = true;
            continue;
        }
        if (wordStart) {
            wordStart = false;
            continue;
        }
        const char32_t lower = ToLowerCodePoint(c);
        if (lower < 0x10000) text[k] = static_cast<char16_t>(lower);
    }
}

}  // namespace nav

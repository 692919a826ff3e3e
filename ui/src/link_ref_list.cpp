#include "nav/ui/link_ref_list.h"

#include <algorithm>
#include <new>

namespace nav {

void LinkRefList::Assign(int32_t n, const LinkRef* references) {
    // Copied before the old array goes: the source may be this list's own.
    std::unique_ptr<LinkRef[]> copy;
    if (n > 0 && references != nullptr) {
        copy.reset(new (std::nothrow) LinkRef[static_cast<size_t>(n)]);
        if (copy) std::copy(references, references + n, copy.get());
    }
    items_ = std::move(copy);
    count_ = items_ ? n : 0;
}

}  // namespace nav

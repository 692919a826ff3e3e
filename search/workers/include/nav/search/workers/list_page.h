// The page a list worker (point names, guide names, nearby points) posts
// for one typed text: the text it answered and its two best ids, -1 where
// it found fewer. On the queue: param1 the first id, param2 the second,
// payload a ListPageText (the typed text) that the receiver takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "nav/search/workers/search_worker.h"

namespace nav::search {

class ListPageText final : public WorkerParcel {
public:
    std::u16string text;
};

struct ListPage {
    int32_t ids[2] = {-1, -1};
    // The typed text the page answers; null when the message carried none.
    std::unique_ptr<ListPageText> text;

    std::u16string_view Text() const { return text ? std::u16string_view(text->text) : std::u16string_view(); }
};

// The message as a list worker posts it.
WndMsg MakeListPageMessage(uint16_t target, uint32_t type, std::u16string_view text, int32_t first,
                           int32_t second);
// Reads a delivered list page and takes its text (payload cleared).
ListPage TakeListPage(WndMsg* msg);

}  // namespace nav::search

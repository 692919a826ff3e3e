// The category choice before a point-of-interest search: the sorted
// categories of feature set A with their parents, the most recent choices
// first, type-ahead with a page stack, and the chosen category key that
// the name search narrows by.
#include <algorithm>
#include <string>
#include <string_view>

#include "nav/core/bit_set.h"
#include "nav/search/category_index.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/fold.h"
#include "nav/search/highlight.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {
namespace {

constexpr uint16_t kPlaceNoKey = 0xFFFF;
// The any-category row's key among the entries.
constexpr uint16_t kPlaceAnyKey = 0;
constexpr int kPlaceRecentCount = 3;
// The text table sections that hold the category texts (by number).
constexpr int kCategoryFirstSection = 1;
constexpr int kCategoryLastSection = 3;

// Keeps the category text sections loaded while texts are read from them:
// the table loads them on demand and counts the users.
class CategoryTextsHeld {
public:
    CategoryTextsHeld() {
        for (int s = kCategoryFirstSection; s <= kCategoryLastSection; ++s) AcquireTextSection(s);
    }
    ~CategoryTextsHeld() {
        for (int s = kCategoryFirstSection; s <= kCategoryLastSection; ++s) ReleaseTextSection(s);
    }
    CategoryTextsHeld(const CategoryTextsHeld&) = delete;
    CategoryTextsHeld& operator=(const CategoryTextsHeld&) = delete;
};

std::u16string PlaceUtf16(const char* text) {
    std::u16string out = text ? Utf8ToUtf16String(text) : std::u16string();
    if (out.size() > static_cast<size_t>(SearchEngine::kMaxText)) out.resize(SearchEngine::kMaxText);
    return out;
}

// A category's text: its own, then "(" its parent's ")" with no space
// before, at most kMaxText units; empty for a category without either.
std::u16string PlaceCategoryText(CategoryIndex* index, uint16_t code) {
    std::u16string text = PlaceUtf16(GetCategoryText(code));
    if (index && index->isOpen()) {
        const uint16_t key = index->FindKey(code);
        const uint16_t parent = key == CategoryIndex::kNone ? CategoryIndex::kNone : index->GetParentIndex(key);
        if (parent != CategoryIndex::kNone) {
            const std::u16string parentText = PlaceUtf16(GetCategoryText(index->KeyCode(parent)));
            if (!parentText.empty()) text += u"(" + parentText + u")";
        }
    }
    if (text.size() > static_cast<size_t>(SearchEngine::kMaxText)) text.resize(SearchEngine::kMaxText);
    return text;
}

std::u16string_view PlaceTyped(const char16_t* text, int length) {
    if (!text || length <= 0) return {};
    return std::u16string_view(text, static_cast<size_t>(std::min(length, SearchEngine::kMaxText)));
}

void WritePlaceRow(ResultView* view, int child, std::u16string_view text, std::u16string_view typed) {
    view->SetChildText(child, text.data(), static_cast<int32_t>(text.size()), nullptr);
    if (typed.empty()) return;
    BitSet mask;
    HighlightTypedText(typed, text, &mask);
    view->SetRowHighlight(child, view->GetRowCount(child) - 1, mask);
}

// The recent category i (0 to 2) of the store: i, or -1 when there is none.
// A recent any-category choice is stored as 0xFFFF; its row selects the
// any-category entry (key 0) like the row it was chosen from.
int PlaceRecentCategory(RecentSearches* store, CategoryIndex* index, int i, uint16_t* key,
                             std::u16string* text) {
    uint16_t code = kPlaceNoKey;
    if (i < 0 || i >= kPlaceRecentCount || !store || !store->GetCountry(i, &code)) return -1;
    if (code == kPlaceNoKey) {
        *key = kPlaceAnyKey;
        *text = PlaceUtf16(GetSearchTextB());
    } else {
        *key = code;
        *text = PlaceCategoryText(index, code);
    }
    return i;
}

}  // namespace

void SearchEngine::ListPlaces(bool rebuild, bool anyRow) {
    CategoryTextsHeld held;
    if (rebuild) {
        FreePlaces();
        CategoryIndex* index = readers_.setA.categories;
        if (anyRow) placeEntries_.push_back({kPlaceAnyKey, PlaceUtf16(GetSearchTextB())});
        const size_t sortFrom = placeEntries_.size();
        const uint32_t keys = index && index->isOpen() ? index->keyCount() : 0;
        for (uint32_t i = 0; i < keys; ++i) {
            const uint16_t code = index->KeyCode(i);
            if (code == kPlaceNoKey || code == kPlaceAnyKey || code >= categoryNumbering_[1]) continue;
            std::u16string text = PlaceCategoryText(index, code);
            if (text.empty()) continue;
            placeEntries_.push_back({code, std::move(text)});
        }
        // Stable: equal texts keep the index's order, as neighbour swaps
        // of only greater texts would.
        std::stable_sort(placeEntries_.begin() + static_cast<std::ptrdiff_t>(sortFrom), placeEntries_.end(),
                         [](const PlaceEntry& a, const PlaceEntry& b) { return CompareFolded(a.text, b.text) < 0; });
    }
    // One start per typed character on top of the first page's 0: the
    // stack grows with the text, however long.
    placePageStack_.assign(1, 0);
    placeRowKeys_.assign(placeEntries_.empty() ? 2 : placeEntries_.size() + kPlaceRecentCount, kPlaceNoKey);

    ResultView* view = Top();
    if (!view) return;
    view->ClearList(0);
    view->SetRedraw(0, false);
    view->SetChildColours(0, colours_[1], colours_[1], colours_[1], colours_[3], colours_[4]);
    int rows = 0;
    for (int i = 0; i < kPlaceRecentCount && rows < kShortRows; ++i) {
        uint16_t key = kPlaceNoKey;
        std::u16string text;
        if (PlaceRecentCategory(store_, readers_.setA.categories, i, &key, &text) < 0) continue;
        WritePlaceRow(view, 0, text, {});
        placeRowKeys_[static_cast<size_t>(rows++)] = key;
    }
    view->SetChildColours(0, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    for (size_t e = 0; rows < kShortRows && e < placeEntries_.size(); ++e) {
        WritePlaceRow(view, 0, placeEntries_[e].text, {});
        placeRowKeys_[static_cast<size_t>(rows++)] = placeEntries_[e].key;
    }
    view->SetRedraw(0, true);
}

void SearchEngine::ListPlacesMatching(const char16_t* text, int length) {
    CategoryTextsHeld held;
    const std::u16string_view typed = PlaceTyped(text, length);
    if (placePageStack_.empty()) placePageStack_.assign(1, 0);
    placeRowKeys_.assign(placeEntries_.size() + kPlaceRecentCount, kPlaceNoKey);
    ResultView* view = Top();
    if (!view) return;
    view->ClearList(1);
    view->SetRedraw(1, false);
    size_t rows = 0;
    if (placePageStack_.size() == 1) {
        view->SetChildColours(1, colours_[1], colours_[1], colours_[1], colours_[3], colours_[4]);
        for (int i = 0; i < kPlaceRecentCount; ++i) {
            uint16_t key = kPlaceNoKey;
            std::u16string recent;
            if (PlaceRecentCategory(store_, readers_.setA.categories, i, &key, &recent) < 0) continue;
            WritePlaceRow(view, 1, recent, {});
            placeRowKeys_[rows++] = key;
        }
    }
    view->SetChildColours(1, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    for (size_t e = placePageStack_.back(); e < placeEntries_.size(); ++e) {
        WritePlaceRow(view, 1, placeEntries_[e].text, typed);
        placeRowKeys_[rows++] = placeEntries_[e].key;
    }
    view->SetRedraw(1, true);
}

void SearchEngine::MatchPlaceInput(bool deletion, const char16_t* text, int length) {
    const std::u16string_view typed = PlaceTyped(text, length);
    if (deletion && typed.empty()) {
        ListPlaces(false, false);
        return;
    }
    if (placePageStack_.empty()) placePageStack_.assign(1, 0);
    // The first page's start stays whatever is deleted.
    if (deletion && placePageStack_.size() > 1) placePageStack_.pop_back();
    const uint32_t start = placePageStack_.back();
    placeRowKeys_.assign(std::max<size_t>(placeEntries_.size() + kPlaceRecentCount, 2), kPlaceNoKey);

    ResultView* view = Top();
    if (view) {
        view->ClearList(0);
        view->SetRedraw(0, false);
        view->SetChildColours(0, colours_[0], colours_[1], colours_[2], colours_[3], colours_[4]);
    }
    size_t found = placeEntries_.size();
    for (size_t e = start; e < placeEntries_.size(); ++e) {
        if (CompareFoldedPrefix(typed, placeEntries_[e].text) == 0) {
            found = e;
            break;
        }
    }
    // A mismatch repeats the page start, so that typing on searches from
    // where the last match was and a deletion comes back to it.
    if (!deletion) placePageStack_.push_back(found < placeEntries_.size() ? static_cast<uint32_t>(found) : start);
    for (size_t e = found, row = 0; e < placeEntries_.size() && row < kShortRows; ++e, ++row) {
        if (view) WritePlaceRow(view, 0, placeEntries_[e].text, typed);
        placeRowKeys_[row] = placeEntries_[e].key;
    }
    if (view) view->SetRedraw(0, true);
}

void SearchEngine::FreePlaces() {
    placeEntries_.clear();
    placeEntries_.shrink_to_fit();
    placeRowKeys_.clear();
    placeRowKeys_.shrink_to_fit();
}

int SearchEngine::SelectPlace(int row) {
    setB_ = 0;
    // Rows the last list did not write have no key.
    if (row < 0 || static_cast<size_t>(row) >= placeRowKeys_.size()) return -1;
    const uint16_t key = placeRowKeys_[static_cast<size_t>(row)];
    if (key == kPlaceNoKey) return -1;
    const auto entry = std::find_if(placeEntries_.begin(), placeEntries_.end(),
                                    [key](const PlaceEntry& e) { return e.key == key; });
    if (entry == placeEntries_.end()) return -1;
    categoryKey_ = entry->key == kPlaceAnyKey ? kPlaceNoKey : entry->key;
    placeText_ = entry->text;
    if (store_) store_->TouchCountry(categoryKey_);
    return 0;
}

int SearchEngine::SelectPlaceKey(uint16_t key) {
    setB_ = 0;
    const auto entry = std::find_if(placeEntries_.begin(), placeEntries_.end(),
                                    [key](const PlaceEntry& e) { return e.key == key; });
    if (key == kPlaceNoKey || entry == placeEntries_.end()) return -1;
    categoryKey_ = entry->key == kPlaceAnyKey ? kPlaceNoKey : entry->key;
    placeText_ = entry->text;
    return 0;
}

int SearchEngine::GetSelectedPlace(uint16_t* key, int* length, std::u16string* text) {
    if (key) *key = categoryKey_;
    if (length) *length = static_cast<int>(placeText_.size());
    if (text) *text = placeText_;
    return 0;
}

}  // namespace nav::search

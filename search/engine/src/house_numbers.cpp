// House numbers of the selected street.
#include "nav/search/engine/search_engine.h"

namespace nav::search {

int SearchEngine::CollectNumberRanges() { return 0; }
bool SearchEngine::HasHouseNumbers() { return false; }
bool SearchEngine::AllNumbersExact() { return true; }
int SearchEngine::FormatNumberRanges(const char*, char* out, size_t size, int) {
    if (out && size) *out = 0;
    return 0;
}
int SearchEngine::MatchHouseNumber(const char16_t*, int, int) { return -1; }
int SearchEngine::GetHouseNumberResult(LinkRef*, std::u16string*, uint8_t*) { return 0; }
void SearchEngine::FreeHouseNumbers() { numberBlocks_.clear(); mergedRanges_.clear(); }
int SearchEngine::RestoreStreetDetail() { return 3; }
void SearchEngine::FindHouseNumber() { CollectNumberRanges(); }
size_t SearchEngine::FormatNumberRanges(const char* heading, char* out, size_t size) {
    return static_cast<size_t>(FormatNumberRanges(heading, out, size, 0));
}
int32_t SearchEngine::MatchHouseNumber(const char16_t* text, int32_t length) { return MatchHouseNumber(text, length, 0); }
void SearchEngine::AttachView(Page*) {}
void SearchEngine::DetachView(Page*) {}

}  // namespace nav::search

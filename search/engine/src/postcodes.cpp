// The postcode step.
#include "nav/search/engine/search_engine.h"

namespace nav::search {

bool SearchEngine::RegionHasPostcodes() { return false; }
void SearchEngine::ListRecentPostcodes(int) {}
void SearchEngine::ResetPostcodes() {}
void SearchEngine::ListPostcodes(const char16_t*, int) {}
void SearchEngine::MatchPostcodeInput(bool, const char16_t*, int) {}
int SearchEngine::SelectPostcode(const char16_t*, int) { return -1; }
int SearchEngine::LocatePostcode(const char16_t*, int) { return -1; }
int SearchEngine::GetPostcodeEntry(int, const char16_t*, int) { return -1; }
int SearchEngine::GetPostcodePosition(uint8_t*, int32_t*, uint8_t*, LinkRef*) { return -1; }
int SearchEngine::ShowAddressAtPosition(const char*) { return 0; }

}  // namespace nav::search

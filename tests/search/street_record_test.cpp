// The selected-street record: its second name keeps at most 128 units and
// never shows what an earlier, longer second name left behind.
#include <gtest/gtest.h>

#include <string>

#include "nav/search/street_record.h"

namespace nav::search {
namespace {

std::u16string Letters(size_t n, char16_t first) {
    std::u16string s(n, u'\0');
    for (size_t k = 0; k < n; ++k) s[k] = static_cast<char16_t>(first + k % 26);
    return s;
}

TEST(StreetRecordTest, SecondNameIsCutAndClearsTheRest) {
    const struct {
        std::u16string before, text;
        size_t kept;
    } cases[] = {
        {u"", Letters(200, u'a'), 128},
        {u"", Letters(128, u'a'), 128},
        {Letters(200, u'A'), u"Vaduz", 5},
        {Letters(40, u'A'), u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        StreetRecord r;
        r.SetSecondName(c.before);
        r.SetSecondName(c.text);
        EXPECT_EQ(r.secondNameLength, c.kept);
        EXPECT_EQ(std::u16string(r.secondName, c.kept), c.text.substr(0, c.kept));
        for (size_t k = c.kept; k < StreetRecord::kMaxText; ++k) ASSERT_EQ(r.secondName[k], u'\0') << k;
    }
}

}  // namespace
}  // namespace nav::search

// TMC messages: the free-format labels of multi-group messages, their
// optional content, expiry and stop times, the repetition rule of stored
// copies, clones, and the texts and classes of the most severe event.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/core/sys_helpers.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/test/road_card.h"
#include "nav/traffic/alertc_events.h"
#include "nav/traffic/tmc_message.h"

namespace nav {
namespace message_tests {
namespace {

namespace fl = tmcflag;

// Looks a code up in the event table and returns its index, the form that TmcMessage::event and
// the additional events hold. An unlisted code fails the running test and names the code, but does
// not stop the test, so index starts out as kNoEvent.
uint16_t Ev(uint16_t code) {
    uint16_t index = kNoEvent;
    EXPECT_TRUE(FindAlertCEvent(code, &index)) << code;
    return index;
}

// CalendarRecord counts years from 1900 and months from 0, so 15 January 2026 goes in as year 126,
// month 0, day 15. The check for a negative result comes before the cast, which would turn it into
// a large unsigned time.
uint32_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    CalendarRecord r;
    r.year = year - 1900;
    r.month = month - 1;
    r.monthDay = day;
    r.hour = hour;
    r.minute = minute;
    r.second = second;
    const int64_t t = MakeUnixTime(r);
    EXPECT_GE(t, 0);
    return static_cast<uint32_t>(t);
}

// Packs the fields at the shifts of the tmcflag constants; the shifts bind tighter than the ORs.
// No value is masked, so one too large for its field would spill into a neighbour: an extent must
// stay within 0 to 31, duration and durationFlags within 0 to 7.
uint32_t Flags(int directionality, int extent, int duration, int durationFlags, int urgency, bool diversion = false) {
    return static_cast<uint32_t>(directionality) << fl::kDirectionalityShift |
           static_cast<uint32_t>(extent) << fl::kExtentShift | static_cast<uint32_t>(duration) << fl::kDurationShift |
           static_cast<uint32_t>(durationFlags) << fl::kDurationFlagsShift |
           static_cast<uint32_t>(urgency) << fl::kUrgencyShift | (diversion ? fl::kDiversion : 0u);
}

// The free format of a message written label by label, MSB first.
class FreeFormat {
public:
    // Writes the label number in 4 bits and then its value in as many bits as kAlertCLabelSizes
    // gives for that label. With their numbers, labels 0 and 1 take 7 bits, label 8 takes 12 and
    // label 9 takes 15.
    FreeFormat& Label(int label, unsigned value) {
        Raw(4, static_cast<unsigned>(label));
        return Raw(kAlertCLabelSizes[static_cast<size_t>(label)], value);
    }
    // Appends the low n bits of value, highest first, and drops the bits above them. Tests call it
    // directly for content that Label cannot write, such as label 15 or a field cut short.
    FreeFormat& Raw(int n, unsigned value) {
        for (int i = n - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
        return *this;
    }
    int size() const { return static_cast<int>(bits_.size()); }

    // The first group, then as many groups of 28 bits as the bits need
    // (at least one, at most four), or `count` groups in all; the second
    // group tells how many follow it.
    void Fill(TmcMultiMessage& m, int count = 0) const {
        // Rounds the bits up to whole groups: 41 bits give (41 + 27) / 28 = 2 content groups, so 3
        // groups with the first. An empty format still gets one content group of zeros. The
        // content must fit in four groups, 112 bits, because the second group has just two bits to
        // count the groups after it.
        if (count == 0) count = 1 + std::max(1, (size() + 27) / 28);
        m.groupCount = static_cast<uint8_t>(count);
        // The first group carries no free format, so its blocks are arbitrary. They are the same
        // in every filled message, which leaves the content as the difference when CopyFrom
        // compares groups.
        m.groups[0] = {0, 0x1234, 0x5678};
        for (int g = 1; g < count; ++g) {
            uint32_t word = 0;
            for (int i = 0; i < 28; ++i) {
                // Content group g starts at bit 28 * (g - 1), so bit 28 is the top content bit of
                // groups[2]. Past the written bits the word is filled with zeros, which ReadLabel
                // takes as the end of the content.
                const size_t p = static_cast<size_t>((g - 1) * 28 + i);
                word = word << 1 | (p < bits_.size() && bits_[p] ? 1u : 0u);
            }
            // The word's upper 12 bits share block3 with the head, so the head keeps to bits 12 to
            // 14. Bit 14 marks the second group and bits 12 and 13 count the groups after it: five
            // groups give 0x4000 | 3 << 12 = 0x7000. Later groups have a zero head.
            const uint16_t head = g == 1 ? static_cast<uint16_t>(0x4000 | (count - 2) << 12) : 0;
            m.groups[static_cast<size_t>(g)] = {static_cast<uint8_t>(g & 7),
                                                static_cast<uint16_t>(head | word >> 16),
                                                static_cast<uint16_t>(word & 0xFFFF)};
        }
    }

private:
    std::vector<bool> bits_;
};

// A message of the main event `code` with that event's duration flags,
// urgency and directionality in its flag word, extent 1.
void Start(TmcMultiMessage& m, uint16_t code) {
    // Leaves the groups alone, so Fill may run before or after it. DecodeOptionalContent must come
    // later, because it changes urgency, directionality and duration flags starting from the main
    // event's values set here.
    m.event = Ev(code);
    const AlertCEventRecord& r = EventRecord(m.event);
    m.flags = Flags(r.directionality(), 1, 0, r.durationFlags(), r.urgency());
    m.source = kTmcSourceRds;
}

// ---- Labels --------------------------------------------------------------

TEST(TmcMultiMessage, ReadsLabelsAcrossGroupsUntilTheZeroFill) {
    TmcMultiMessage m;
    FreeFormat()
        .Label(0, 5)     // 0..6 duration
        .Label(1, 6)     // 7..13 control code
        .Label(8, 200)   // 14..25 stop time
        .Label(9, 401)   // 26..40, across groups 1 and 2
        .Fill(m);
    // The labels take 7 + 7 + 12 + 15 = 41 bits, hence two content groups of 28 bits with 15 bits
    // of zero fill at the end.
    ASSERT_EQ(m.groupCount, 3);
    ASSERT_EQ(m.FreeFormatBits(), 56);

    struct Step {
        int used, label;
        uint16_t value;
    } const steps[] = {{7, 0, 5}, {7, 1, 6}, {12, 8, 200}, {15, 9, 401}};
    int pos = 0;
    for (const Step& s : steps) {
        int label = -1;
        uint16_t value = 0;
        // ReadLabel returns the bits it used, label number included, so the running sum is the
        // next position: 0, 7, 14, 26, 41. At 26 even the 4-bit label number is split, two bits in
        // each group.
        ASSERT_EQ(m.ReadLabel(pos, &label, &value), s.used) << pos;
        EXPECT_EQ(label, s.label);
        EXPECT_EQ(value, s.value);
        pos += s.used;
    }
    int label = -1;
    uint16_t value = 0;
    EXPECT_EQ(m.ReadLabel(pos, &label, &value), 0) << "zero fill";
    EXPECT_EQ(m.ReadLabel(53, &label, &value), 0) << "fewer than 4 bits left";
}

// Label 5 takes 12 bits, so label 15 stands at bits 12 to 15 and the main content ends before it,
// at 12. The control code behind it would set the diversion flag if the walk went on.
TEST(TmcMultiMessage, LabelFifteenAndAFieldPastTheEndStopTheWalk) {
    TmcMultiMessage stop;
    FreeFormat().Label(5, 0x80).Raw(4, 15).Label(1, 5).Fill(stop);
    stop.flags = 0;
    stop.DecodeOptionalContent(false);
    EXPECT_FALSE(stop.diversion()) << "control code after label 15 applied";
    EXPECT_EQ(stop.mainContentEnd, 12);

    TmcMultiMessage cut;
    // The content is exactly 28 bits, one group. At bit 20 there are 8 bits left while label 9
    // needs 4 + 11 = 15, so the read must return 0 instead of running past the end.
    FreeFormat().Raw(20, 0).Raw(4, 9).Raw(4, 0xF).Fill(cut, 2);  // label 9 with 4 of its 11 bits
    int label = -1;
    uint16_t value = 0;
    EXPECT_EQ(cut.ReadLabel(20, &label, &value), 0);
}

// groupCount decides how much is read, not what the array happens to hold. If the stale second
// group were used, the free format would have 28 bits and the inter-road location would not be 0.
TEST(TmcMultiMessage, OneGroupHasNoFreeFormat) {
    TmcMultiMessage m;
    Start(m, 401);
    m.groupCount = 1;
    m.groups[0] = {0, 0xFFFF, 0xFFFF};
    m.groups[1] = {0, 0x4FFF, 0xFFFF};  // stale; not part of the message
    const uint32_t before = m.flags;
    EXPECT_EQ(m.FreeFormatBits(), 0);
    m.DecodeOptionalContent(false);
    EXPECT_EQ(m.flags, before);
    EXPECT_EQ(m.additionalCount, 0);
    EXPECT_EQ(m.mainContentEnd, 0);
    EXPECT_EQ(m.GetInterRoadLocation(), 0);
}

TEST(TmcMultiMessage, InterRoadLocationComesBeforeTheContent) {
    TmcMultiMessage m;
    // The location fills bits 0 to 15, the control code 16 to 22 and the duration 23 to 29.
    // mainContentEnd is counted from bit 0 of the free format, not from contentStart, so it is 30
    // and not 14.
    FreeFormat().Raw(16, 0xBEEF).Label(1, 5).Label(0, 3).Fill(m);
    m.flags = 0;
    EXPECT_EQ(m.GetInterRoadLocation(), 0xBEEF);
    m.DecodeOptionalContent(true);
    EXPECT_EQ(m.contentStart, 16);
    EXPECT_TRUE(m.diversion());
    EXPECT_EQ(m.duration(), 3);
    EXPECT_EQ(m.mainContentEnd, 30);
}

// ---- Control codes and additional events -----------------------------------

TEST(TmcMultiMessage, ControlCodes) {
    // Each row decodes its codes on the flag word `before` and compares the whole word, so a
    // change to a neighbouring field shows too. The extent counts modulo 32: code 6 adds 8, and 31
    // becomes 39 - 32 = 7. Urgency counts modulo 3: 1 goes up to 2 and then to 0, and 0 goes down
    // to 2.
    struct Row {
        const char* what;
        uint32_t before;
        std::vector<unsigned> codes;
        uint32_t after;
    } const rows[] = {
        {"extent wraps", Flags(1, 31, 0, 1, 0), {6}, Flags(1, 7, 0, 1, 0)},
        {"extent + 16", Flags(1, 3, 0, 1, 0), {7}, Flags(1, 19, 0, 1, 0)},
        {"urgency up twice wraps", Flags(1, 1, 0, 1, 1), {0, 0}, Flags(1, 1, 0, 1, 0)},
        {"urgency down wraps", Flags(1, 1, 0, 1, 0), {1}, Flags(1, 1, 0, 1, 2)},
        {"one to both directions", Flags(1, 1, 0, 1, 0), {2}, Flags(2, 1, 0, 1, 0)},
        {"both to one direction", Flags(2, 1, 0, 1, 0), {2}, Flags(1, 1, 0, 1, 0)},
        {"no directionality stays", Flags(0, 1, 0, 1, 0), {2}, Flags(0, 1, 0, 1, 0)},
        {"longer-lasting to dynamic", Flags(1, 1, 0, 2, 0), {3}, Flags(1, 1, 0, 1, 0)},
        {"not spoken keeps it", Flags(1, 1, 0, 4, 0), {3}, Flags(1, 1, 0, 7, 0)},
        {"no duration flags: 3 ignored", Flags(1, 1, 0, 0, 0), {3}, Flags(1, 1, 0, 0, 0)},
        {"spoken to not spoken", Flags(1, 1, 0, 1, 0), {4}, Flags(1, 1, 0, 5, 0)},
        {"no duration flags: 4 ignored", Flags(1, 1, 0, 0, 0), {4}, Flags(1, 1, 0, 0, 0)},
        {"diversion", Flags(1, 1, 0, 1, 0), {5}, Flags(1, 1, 0, 1, 0, true)},
    };
    // In the duration flags 1 is dynamic, 2 longer-lasting and 4 not spoken. Code 3 inverts the
    // lower two bits, so 2 becomes 1 and 4 becomes 7; code 4 turns 1 into 5. When no duration flag
    // is set, both codes leave the word as it is.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TmcMultiMessage m;
        FreeFormat f;
        for (unsigned c : r.codes) f.Label(1, c);
        f.Fill(m);
        // Bit 31 lies outside the fields, and decoding must leave it set.
        m.flags = r.before | 0x80000000u;
        m.DecodeOptionalContent(false);
        EXPECT_EQ(m.flags, r.after | 0x80000000u);
    }
}

TEST(TmcMultiMessage, AdditionalEventsRaiseUrgencyDirectionalityAndDurationFlags) {
    TmcMultiMessage m;
    Start(m, 401);  // longer-lasting, urgent, one direction
    // 1479: extremely urgent, dynamic and not spoken; 40: both directions;
    // code 3 is not listed.
    FreeFormat().Label(9, 1479).Label(9, 3).Label(9, 40).Fill(m);
    m.DecodeOptionalContent(false);

    // The three events stand at bits 0, 15 and 30. The content of an event starts right after its
    // own label, at 15 for the first and 45 for the third. The unlisted code 3 gets no entry, yet
    // its label is stepped over and closes the content of 1479, which is therefore empty.
    ASSERT_EQ(m.additionalCount, 2);
    EXPECT_EQ(m.additional[0].index, Ev(1479));
    EXPECT_EQ(m.additional[0].start, 15);
    EXPECT_EQ(m.additional[0].end, 15);
    EXPECT_EQ(m.additional[1].index, Ev(40));
    EXPECT_EQ(m.additional[1].start, 45);
    EXPECT_EQ(m.additional[1].end, 45);
    EXPECT_EQ(m.mainContentEnd, 0);
    // Urgency and directionality rise to the highest value found among the events, while the
    // duration flags are ORed: 2 of event 401 and 5 of event 1479 give 7.
    EXPECT_EQ(m.urgency(), 2);
    EXPECT_EQ(m.directionality(), 2);
    EXPECT_EQ(m.durationFlags(), 7);
}

// A duration label settles whose duration flags count, and the ORing to 7 then does not happen.
// Before or directly after the first additional event it leaves the main event's 2; after the
// second additional event the flags are those of the first one, 5.
TEST(TmcMultiMessage, DurationLabelsAmongAdditionalEvents) {
    struct Row {
        const char* what;
        // Label returns a reference to the temporary FreeFormat, so the row has to hold a copy. It
        // is made before the temporary dies at the end of the initializer.
        FreeFormat content;
        int duration, durationFlags;
    };
    const Row rows[] = {
        // Main 401 is longer-lasting (2); 1479 is dynamic, not spoken (5).
        {"before any additional event", FreeFormat().Label(0, 4).Label(9, 1479), 4, 2},
        {"after the first additional event only", FreeFormat().Label(9, 1479).Label(0, 3), 3, 2},
        {"after the second one: the first one's flags", FreeFormat().Label(9, 1479).Label(9, 1).Label(0, 6), 6, 5},
        {"without a duration label: ORed", FreeFormat().Label(9, 1479), 0, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TmcMultiMessage m;
        Start(m, 401);
        r.content.Fill(m);
        m.DecodeOptionalContent(false);
        EXPECT_EQ(m.duration(), r.duration);
        EXPECT_EQ(m.durationFlags(), r.durationFlags);
    }
}

TEST(TmcMultiMessage, MainContentEndsAtTheFirstAdditionalEvent) {
    TmcMultiMessage m;
    Start(m, 401);
    FreeFormat().Label(0, 2).Label(1, 5).Label(9, 1).Label(0, 1).Fill(m);
    m.DecodeOptionalContent(false);
    // Duration and control code fill bits 0 to 13, so the main content ends at 14. Event 1 takes
    // bits 14 to 28, and the duration label behind it, bits 29 to 35, belongs to that event.
    EXPECT_EQ(m.mainContentEnd, 14);
    ASSERT_EQ(m.additionalCount, 1);
    EXPECT_EQ(m.additional[0].start, 29);
    EXPECT_EQ(m.additional[0].end, 36);
}

// ---- Expiry ----------------------------------------------------------------------

TEST(TmcMessage, ExpiryBySourceDurationAndDurationFlags) {
    // RDS rows add 600 seconds to the lifetime, decoded ones nothing. Without the longer-lasting
    // flag (2), durations 0 to 6 give 900, 900, 1800, 3600, 7200, 10800 and 14400 seconds, and 7
    // the end of the day. With it, RDS messages get 3600 or 7200 seconds for 0 and 1, the end of
    // today for 2 and the end of tomorrow from 3 on. So RDS with flags 2 and duration 1 lasts 7200
    // + 600 = 7800 seconds.
    const uint32_t now = Utc(2026, 1, 15, 10);
    const uint32_t endOfToday = Utc(2026, 1, 15, 23, 59, 59);
    const uint32_t endOfTomorrow = Utc(2026, 1, 16, 23, 59, 59);
    struct Row {
        uint16_t source;
        int durationFlags;
        int duration;
        uint32_t expiry;
    } const rows[] = {
        {kTmcSourceDecoded, 1, 0, now + 900},
        {kTmcSourceDecoded, 1, 1, now + 900},
        {kTmcSourceDecoded, 1, 2, now + 1800},
        {kTmcSourceDecoded, 1, 3, now + 3600},
        {kTmcSourceDecoded, 1, 4, now + 7200},
        {kTmcSourceDecoded, 1, 5, now + 10800},
        {kTmcSourceDecoded, 1, 6, now + 14400},
        {kTmcSourceDecoded, 1, 7, endOfToday},
        {kTmcSourceDecoded, 2, 7, endOfToday},
        {kTmcSourceRds, 1, 0, now + 1500},
        {kTmcSourceRds, 0, 3, now + 4200},
        {kTmcSourceRds, 5, 6, now + 15000},
        {kTmcSourceRds, 4, 2, now + 2400},
        {kTmcSourceRds, 1, 7, Utc(2026, 1, 16, 0, 9, 59)},
        {kTmcSourceRds, 2, 0, now + 4200},
        {kTmcSourceRds, 2, 1, now + 7800},
        {kTmcSourceRds, 2, 2, endOfToday + 600},
        {kTmcSourceRds, 2, 3, endOfTomorrow + 600},
        {kTmcSourceRds, 2, 4, endOfTomorrow + 600},
        {kTmcSourceRds, 2, 5, endOfTomorrow + 600},
        {kTmcSourceRds, 2, 6, endOfTomorrow + 600},
        {kTmcSourceRds, 2, 7, endOfTomorrow + 600},
        {kTmcSourceRds, 6, 1, now + 7800},
        {kTmcSourceRds, 3, 0, now + 4200},  // longer-lasting with a dynamic additional event
        {kTmcSourceRds, 7, 2, endOfToday + 600},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "source " << r.source << " flags " << r.durationFlags << " d "
                                        << r.duration);
        TmcMessage m;
        m.source = r.source;
        m.flags = Flags(1, 0, r.duration, r.durationFlags, 0);
        m.ComputeExpiry(now);
        EXPECT_EQ(m.receivedTime, now);
        EXPECT_EQ(m.expiryTime, r.expiry);
    }
}

TEST(TmcMultiMessage, LongerLastingEventWithDynamicAdditionalEventLastsLonger) {
    const uint32_t now = Utc(2026, 1, 15, 10);
    TmcMultiMessage m;
    Start(m, 401);  // longer-lasting
    // The OR of 2 and 1 gives 3, and the set longer-lasting bit then selects the 3600 seconds.
    // Treated as dynamic, the message would end after 900 + 600 seconds.
    FreeFormat().Label(9, 1).Fill(m);  // dynamic
    m.DecodeOptionalContent(false);
    ASSERT_EQ(m.durationFlags(), 3);
    m.ComputeExpiry(now);
    EXPECT_EQ(m.expiryTime, now + 3600 + 600);
}

TEST(DecodeStopTime, Values) {
    // The value has four ranges. 0 to 95 are quarter hours of today, so 95 is 23:45. 96 to 200 are
    // hours from the next midnight: 200 - 96 = 104 hours, which is 8:00 four days after 16
    // January. 201 to 231 are the days 1 to 31 of a month, at their last second. 232 to 255 step
    // by half months, from 16 January over 1 February to 16 December and 1 January.
    const uint32_t jan = Utc(2026, 1, 15, 10);
    const uint32_t dec = Utc(2026, 12, 20, 10);
    // A day of the month that is not later than today means the next month: on 15 January, 215 is
    // 15 February but 216 is 16 January. On 31 January, 230 would be 30 February and becomes the
    // 28th. Values outside 0 to 255 give 0.
    struct Row {
        uint32_t now;
        int value;
        uint32_t at;
    } const rows[] = {
        {jan, 0, Utc(2026, 1, 15)},
        {jan, 95, Utc(2026, 1, 15, 23, 45)},
        {jan, 96, Utc(2026, 1, 16)},
        {jan, 200, Utc(2026, 1, 20, 8)},
        {jan, 201, Utc(2026, 2, 1, 23, 59, 59)},
        {jan, 215, Utc(2026, 2, 15, 23, 59, 59)},
        {jan, 216, Utc(2026, 1, 16, 23, 59, 59)},
        {jan, 231, Utc(2026, 1, 31, 23, 59, 59)},
        {jan, 232, Utc(2027, 1, 16)},
        {jan, 233, Utc(2027, 2, 1)},
        {jan, 254, Utc(2026, 12, 16)},
        {jan, 255, Utc(2027, 1, 1)},
        {dec, 0, Utc(2026, 12, 20)},
        {dec, 96, Utc(2026, 12, 21)},
        {dec, 201, Utc(2027, 1, 1, 23, 59, 59)},
        {dec, 231, Utc(2026, 12, 31, 23, 59, 59)},
        {dec, 232, Utc(2027, 1, 16)},
        {dec, 233, Utc(2027, 2, 1)},
        {dec, 255, Utc(2028, 1, 1)},
        // A day the chosen month does not have: its last day.
        {Utc(2026, 1, 31, 10), 230, Utc(2026, 2, 28, 23, 59, 59)},
        {Utc(2028, 1, 31, 10), 231, Utc(2028, 2, 29, 23, 59, 59)},
        {Utc(2026, 4, 15, 10), 231, Utc(2026, 4, 30, 23, 59, 59)},
        {jan, -1, 0},
        {jan, 256, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.now << " v " << r.value);
        EXPECT_EQ(DecodeStopTime(r.now, r.value), r.at);
    }
}

TEST(TmcMultiMessage, FirstStopTimeLabelReplacesTheExpiry) {
    const uint32_t now = Utc(2026, 1, 15, 10);
    TmcMultiMessage m;
    Start(m, 401);
    // With a stop time present, neither the duration label nor the RDS margin plays a part: 96 is
    // the next midnight exactly, without the 600 seconds. The second label 8, value 0, would give
    // today's midnight, which is already past.
    FreeFormat().Label(0, 7).Label(8, 96).Label(8, 0).Fill(m);
    m.DecodeOptionalContent(false);
    m.ComputeExpiry(now);
    EXPECT_EQ(m.receivedTime, now);
    EXPECT_EQ(m.expiryTime, Utc(2026, 1, 16));

    TmcMultiMessage inter;
    Start(inter, 401);
    // The location bits hold a label-8 pattern that must not be read.
    FreeFormat().Raw(4, 8).Raw(8, 0).Raw(4, 0).Label(8, 232).Fill(inter);
    // The argument true tells the decoder that the first 16 bits are a location. Read as content
    // they would be label 8 with value 0, today's midnight, so the stop time has to come from the
    // label at bit 16.
    inter.DecodeOptionalContent(true);
    inter.ComputeExpiry(now);
    EXPECT_EQ(inter.expiryTime, Utc(2027, 1, 16));
}

// ---- Copies --------------------------------------------------------------------------

// Five groups whose content differs group by group.
void FiveGroups(TmcMultiMessage& m) {
    FreeFormat f;
    // Seven labels of 15 bits make 105 bits, which need four content groups and leave 7 bits of
    // zero fill. The codes 101 to 107 are all listed, which gives the seven additional events that
    // the tests below count.
    for (unsigned i = 0; i < 7; ++i) f.Label(9, 101 + i);
    Start(m, 2);
    f.Fill(m, 5);
    m.DecodeOptionalContent(false);
    // Fixed values, set after decoding, that the copy tests can tell apart from those of an
    // incoming message.
    m.receivedTime = 1000;
    m.expiryTime = 2000;
    m.location = 4711;
}

// CopyFrom skips a message when three things hold: it has fewer groups than the stored one, those
// groups are equal, and it is incomplete by the count its own second group announces. The stored
// times and location then stay as well. If one of the three fails, the message is taken over
// whole.
TEST(TmcMultiMessage, CopyFromKeepsStoredGroupsAgainstAnIncompleteRepetition) {
    enum Change { kNone, kDiffer, kFewerComplete };
    struct Row {
        const char* what;
        int stored, incoming;
        Change change;
        bool copied;
    } const rows[] = {
        {"first three groups repeated", 5, 3, kNone, false},
        {"the same five groups", 5, 5, kNone, true},  // complete
        {"a group differs", 5, 3, kDiffer, true},
        {"more groups than held", 3, 5, kNone, true},
        {"fewer groups, but complete", 5, 3, kFewerComplete, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TmcMultiMessage stored;
        FiveGroups(stored);
        // Cutting groupCount leaves the later groups and the decoded events in the object. The
        // second group still announces five groups in all, so a message cut to three counts as
        // incomplete.
        stored.groupCount = static_cast<uint8_t>(r.stored);
        TmcMultiMessage incoming;
        FiveGroups(incoming);
        incoming.groupCount = static_cast<uint8_t>(r.incoming);
        incoming.receivedTime = 5000;
        incoming.expiryTime = 6000;
        incoming.location = 99;
        // Flips one bit in the third group, which lies within the three groups that both messages
        // have.
        if (r.change == kDiffer) incoming.groups[2].block4 ^= 1;
        if (r.change == kFewerComplete) {
            // Both hold a second group that announces three groups in all.
            for (TmcMultiMessage* m : {&stored, &incoming}) {
                // Clearing bits 12 and 13 and writing 1 there announces one group after the
                // second, so a count of 3 is complete. Both messages are changed alike to keep
                // their groups equal, which leaves completeness to decide the outcome.
                m->groups[1].block3 = static_cast<uint16_t>((m->groups[1].block3 & ~0x3000) | 1 << 12);
            }
        }

        stored.CopyFrom(incoming);
        if (r.copied) {
            EXPECT_EQ(stored.receivedTime, 5000u);
            EXPECT_EQ(stored.expiryTime, 6000u);
            EXPECT_EQ(stored.location, 99);
            EXPECT_EQ(stored.groupCount, r.incoming);
            EXPECT_EQ(stored.groups[2].block4, incoming.groups[2].block4);
        } else {
            EXPECT_EQ(stored.receivedTime, 1000u);
            EXPECT_EQ(stored.expiryTime, 2000u);
            EXPECT_EQ(stored.location, 4711);
            EXPECT_EQ(stored.groupCount, r.stored);
            EXPECT_EQ(stored.additionalCount, 7);
        }
    }
}

TEST(TmcMultiMessage, CopyFromASingleGroupMessageDropsTheOptionalContent) {
    TmcMultiMessage stored;
    FiveGroups(stored);
    // Bit 20 lies above the copied bits 0 to 16 and must survive in the stored message, while bit
    // 31 of the incoming one must not come over. The far location is not copied either, so it
    // stays 12 and does not become 99.
    stored.flags |= 0x00100000u;
    stored.farLocation = 12;
    TmcMessage single;
    single.source = kTmcSourceDecoded;
    single.location = 7;
    single.event = Ev(101);
    single.flags = Flags(2, 3, 4, 1, 1) | 0x80000000u;
    single.farLocation = 99;
    stored.CopyFrom(single);
    EXPECT_EQ(stored.location, 7);
    EXPECT_EQ(stored.event, Ev(101));
    EXPECT_EQ(stored.flags, Flags(2, 3, 4, 1, 1) | 0x00100000u) << "only bits 0-16 copied";
    EXPECT_EQ(stored.farLocation, 12);
    EXPECT_EQ(stored.groupCount, 0);
    EXPECT_EQ(stored.additionalCount, 0);
    EXPECT_EQ(stored.mainContentEnd, 0);
}

TEST(TmcMessage, CloneCopiesLinksDeeplyAndKeepsTheKind) {
    TmcMultiMessage m;
    FiveGroups(m);
    m.x = -5;
    m.y = 8;
    m.farLocation = 4712;
    m.linkGroups = {{3, {0x8001, 0x4002}}, {9, {7}}};
    std::unique_ptr<TmcMessage> copy = m.Clone();
    // Changing the original after cloning shows that the copy owns its link lists. With shared
    // lists the first word would read 0 and the second group would be missing from the copy too.
    m.linkGroups[0].words[0] = 0;
    m.linkGroups.pop_back();

    // Clone returns a base class pointer, so the kind is asserted first; the cast below must not
    // run on a plain TmcMessage.
    ASSERT_EQ(copy->IsSingleGroup(), 0);
    const auto& c = static_cast<const TmcMultiMessage&>(*copy);
    EXPECT_EQ(c.x, -5);
    EXPECT_EQ(c.y, 8);
    EXPECT_EQ(c.farLocation, 4712);
    ASSERT_EQ(c.linkGroups.size(), 2u);
    EXPECT_EQ(c.linkGroups[0].words, (std::vector<uint16_t>{0x8001, 0x4002}));
    EXPECT_EQ(c.linkGroups[1].tile, 9u);
    EXPECT_EQ(c.groupCount, 5);
    EXPECT_EQ(c.additionalCount, 7);
    EXPECT_EQ(c.additional[6].index, Ev(107));
    EXPECT_EQ(c.location, 4711);

    // A message not built from groups clones too.
    TmcMultiMessage bare;
    bare.location = 3;
    bare.expiryTime = 77;
    const auto bareCopy = bare.Clone();
    EXPECT_EQ(bareCopy->location, 3);
    EXPECT_EQ(bareCopy->expiryTime, 77u);

    TmcMessage single;
    single.linkGroups = {{1, {2}}};
    single.event = 5;
    const auto singleCopy = single.Clone();
    EXPECT_EQ(singleCopy->IsSingleGroup(), 1);
    EXPECT_EQ(singleCopy->event, 5);
    EXPECT_EQ(singleCopy->linkGroups.size(), 1u);
}

TEST(TmcMessage, ClearKeepsTheFarLocationAndTheUnusedFlagBits) {
    TmcMultiMessage m;
    FiveGroups(m);
    TmcMessage other;
    m.next = &other;
    // 0xFFFE0000 covers bits 17 to 31, the part of the word above the 17 field bits that Clear
    // resets. A message used again therefore carries these bits and its far location on until they
    // are set anew.
    m.flags |= 0xFFFE0000u;
    m.farLocation = 31;
    m.linkGroups = {{1, {2}}};
    m.Clear();
    EXPECT_EQ(m.next, nullptr);
    EXPECT_EQ(m.flags, 0xFFFE0000u);
    EXPECT_EQ(m.farLocation, 31);
    EXPECT_TRUE(m.linkGroups.empty());
    EXPECT_EQ(m.location, 0);
    EXPECT_EQ(m.receivedTime, 0u);
    EXPECT_EQ(m.groupCount, 0);
    EXPECT_EQ(m.additionalCount, 0);
    EXPECT_EQ(m.FreeFormatBits(), 0);
}

// ---- Texts and classes -------------------------------------------------------------

// The map's event texts in one language: the given codes' texts, every
// other event without one. Published for the text reads while it lives.
struct EventTexts {
    // The map is declared before the table opened on it, so it is destroyed after the table. The
    // published pointer is the address of the table member, so an object must stay where it was
    // built, and two must not be alive at once.
    test::OpenRoadMap map;
    TmcTextTable table;

    explicit EventTexts(const std::vector<std::pair<uint16_t, std::string>>& texts) {
        cardbuilder::TmcTextSpec spec;
        // Texts are placed by event index, not by code. The block has one entry for each event, in
        // the order in which the codes are pushed below, and Ev gives the place. Entries left
        // empty read back as events without a text.
        std::vector<std::string> block(kAlertCEventCount);
        for (const AlertCEventRecord& r : AlertCEventTable()) spec.codes.push_back(r.code());
        for (const auto& [code, text] : texts) block[Ev(code)] = text;
        spec.texts = {block};

        cardbuilder::MapHeaderFields header;
        header.featureFlags = cardbuilder::kNoOptionalGroups;
        cardbuilder::RoadMapWriter writer(header, cardbuilder::ContainerOptions{});
        test::AddJunctionTiles(&writer);
        writer.SetLayerSection(kTmcTextSection, cardbuilder::BuildTmcTextSection(spec));
        // A map that does not open leaves the table unpublished. The destructor can still run, as
        // it just sets the pointer to null.
        if (!map.OpenWritten(writer)) return;
        NumberMapLayersFor(map.db().layers(), *map.header(), true);  // with the TMC layers
        EXPECT_EQ(table.Open(&map.db()), 0);
        SetTmcTextTable(&table);
    }
    // The body of the destructor runs before the members are destroyed, so the published pointer
    // is gone before the table is.
    ~EventTexts() { SetTmcTextTable(nullptr); }

    static constexpr uint32_t kTmcTextSection = 33;  // map type 4 without optional groups
};

TEST(TmcMultiMessage, MostSevereEventGivesTextAndCategory) {
    // 74: light congestion, low; 72 and 701: medium; 70: heavy, high.
    EventTexts texts({{74, "slow traffic"}, {72, "queuing traffic"}, {701, "roadworks"}, {70, "stationary"}});
    // An additional event replaces the current choice when its severity is strictly higher. Thus
    // {72, 701} stays with 72, the first of severity 1, and {701, 70, 72} moves to 70 and stays
    // there. Category and delay class come from the same event; severities 0, 1 and 2 go with
    // delay classes 4, 6 and 8 here.
    struct Row {
        const char* what;
        std::vector<unsigned> additional;
        std::u16string text;
        int category, severity, delayClass;
    } const rows[] = {
        {"main alone", {}, u"slow traffic", 8, 0, 4},
        {"ties keep the earlier", {72, 701}, u"queuing traffic", 7, 1, 6},
        {"ties keep the earlier, other order", {701, 72}, u"roadworks", 2, 1, 6},
        {"highest wins", {701, 70, 72}, u"stationary", 6, 2, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TmcMultiMessage m;
        Start(m, 74);
        FreeFormat f;
        for (unsigned code : r.additional) f.Label(9, code);
        f.Fill(m);
        m.DecodeOptionalContent(false);
        // An unlisted code would drop out without a sign and the row would then check a different
        // mix of events, so the count is asserted first.
        ASSERT_EQ(m.additionalCount, static_cast<int>(r.additional.size()));
        std::u16string text;
        EXPECT_EQ(m.GetDisplayText(0, &text), static_cast<int>(r.text.size()));
        EXPECT_EQ(text, r.text);
        EXPECT_EQ(m.GetEventCategory(), r.category);
        EXPECT_EQ(m.GetSeverity(), r.severity);
        EXPECT_EQ(m.GetDelayClass(), r.delayClass);
        EXPECT_EQ(m.GetEventText(0, &text), 12);
        EXPECT_EQ(text, u"slow traffic") << "the main event's own text";
    }
}

TEST(TmcMessage, EventTexts) {
    // The second text is 7 bytes in UTF-8 but 6 UTF-16 units, and the reads return the length in
    // units. With a limit of 4 the result is -1 and not the length of a shortened text.
    EventTexts texts({{401, "closed (Q sets of) ahead"}, {1, "Stau \xC3\xBC"}});
    TmcMessage m;
    m.event = Ev(1);
    std::u16string text = u"old";
    EXPECT_EQ(m.GetDisplayText(0, &text), 6);
    EXPECT_EQ(text, u"Stau ü");
    EXPECT_EQ(m.GetEventText(0, &text, 4), -1) << "does not fit";

    m.event = Ev(2);
    // The old content shows that reading an event without a text empties the string instead of
    // leaving it as it was.
    text = u"old";
    EXPECT_EQ(m.GetEventText(0, &text), 0);
    EXPECT_TRUE(text.empty());

    TmcMultiMessage multi;
    Start(multi, 2);
    FreeFormat().Label(9, 401).Label(9, 1).Fill(multi);
    multi.DecodeOptionalContent(false);
    ASSERT_EQ(multi.additionalCount, 2);
    // The quantity part in brackets is taken out together with one of the spaces around it, which
    // leaves 12 units. Index 2 is past the two additional events and gives 0 and an empty string.
    EXPECT_EQ(multi.GetAdditionalEventText(0, 0, &text), 12);
    EXPECT_EQ(text, u"closed ahead");
    EXPECT_EQ(multi.GetAdditionalEventText(1, 0, &text), 6);
    EXPECT_EQ(multi.GetAdditionalEventText(2, 0, &text), 0);
    EXPECT_TRUE(text.empty());
}

TEST(TmcMessage, ClassesOfASingleGroupMessage) {
    TmcMessage m;
    // No EventTexts is built here: category, severity and delay class do not need the texts of a
    // map.
    m.event = Ev(401);  // closure
    EXPECT_EQ(m.GetEventCategory(), 4);
    EXPECT_EQ(m.GetSeverity(), 2);
    EXPECT_EQ(m.GetDelayClass(), 8);
}

}  // namespace
}  // namespace message_tests
}  // namespace nav

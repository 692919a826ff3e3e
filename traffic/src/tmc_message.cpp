/*
 * Turns received traffic message data into usable state: it copies messages, decodes their
 * optional content, works out when they expire and looks up text, severity and delay class. The
 * base message packs its small fields into flags; the multi-group form also keeps the raw groups
 * and reads labels from them bit by bit. DecodeOptionalContent needs the groups, their count and
 * the main event's flags in place, and it sets contentStart, from which the multi-group
 * ComputeExpiry later looks for a stop time. Events are held as indices into the event list, and
 * the lookups here check an index before using it.
 */
#include "nav/traffic/tmc_message.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>

#include "nav/core/sys_helpers.h"
#include "nav/text/text.h"
#include "nav/traffic/alertc_events.h"

namespace nav {
namespace tmc_msg {
namespace {

constexpr uint32_t kDay = 86400;
constexpr int kTextBytes = 256;

bool ValidEvent(uint16_t index) { return index < kAlertCEventCount; }

// MakeUnixTime's answer as Unix seconds, 0 when it cannot be formed or
// does not fit the 32-bit times of the messages.
uint32_t ToUnix(const CalendarRecord& r) {
    const int64_t t = MakeUnixTime(r);
    // Since 0 marks failure, second 0 of the epoch cannot be told from it; callers treat 0 as no
    // time.
    if (t < 0 || t > std::numeric_limits<uint32_t>::max()) return 0;
    return static_cast<uint32_t>(t);
}

// 23:59:59 of the UTC day that holds t; fallback when it cannot be formed.
uint32_t EndOfDay(uint32_t t, uint32_t fallback) {
    CalendarRecord r;
    if (!BreakUnixTime(t, &r)) return fallback;
    // For t = 90000, one hour into the second day, this gives 172799, the last second of that day.
    r.hour = 23;
    r.minute = 59;
    r.second = 59;
    const uint32_t end = ToUnix(r);
    return end != 0 ? end : fallback;
}

// The table shared by messages handed over decoded and RDS messages of
// dynamic events.
uint32_t DynamicExpiry(uint32_t now, int d) {
    static constexpr uint32_t kAfter[7] = {900, 900, 1800, 3600, 7200, 10800, 14400};
    // Durations 0 and 1 both last 15 minutes. Duration 7, the highest value of the three-bit
    // field, has no table entry and lasts to the end of the day.
    if (d < 7) return now + kAfter[d];
    return EndOfDay(now, now + 14400);
}

uint32_t LongerLastingExpiry(uint32_t now, int d) {
    switch (d) {
        case 0:
            return now + 3600;
        case 1:
            return now + 7200;
        case 2:
            return EndOfDay(now, now + 14400);
        // Stepping one day on first makes this the end of tomorrow: now = 90000 gives the last
        // second of the day holding 176400, which is 259199.
        default:
            return EndOfDay(now + kDay, now + kDay);
    }
}

// The month counts from 0, so February is 1, and it must lie in 0 to 11 because it indexes the
// table directly. Year 100 is 2000, a leap year by the 400 rule; year 200 is 2100 and is not.
int DaysInMonth(int yearSince1900, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int y = yearSince1900 + 1900;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return month == 1 && leap ? 29 : kDays[month];
}

// The event's text through the map's text table, in UTF-16.
int ReadText(uint16_t index, uint8_t language, std::u16string* out, int size) {
    // Clearing first means that every failing path leaves an empty string, not the text of an
    // earlier call.
    out->clear();
    if (!ValidEvent(index)) return 0;
    char utf8[kTextBytes];
    // The limit applies to the UTF-8 bytes, not to the UTF-16 units handed back, so a text with
    // multi-byte letters comes out shorter than size. A zero or negative answer goes to the caller
    // unchanged.
    const int n = ReadEventText(language, utf8, std::min(size, kTextBytes), index);
    if (n <= 0) return n;
    // UTF-8 never needs more UTF-16 units than it has bytes, so this buffer holds any text that
    // fitted into utf8.
    char16_t units[kTextBytes + 1];
    const size_t written = Utf8ToUtf16(std::string_view(utf8, static_cast<size_t>(n)), std::span<char16_t>(units));
    out->assign(units, written);
    return static_cast<int>(written);
}

int Severity(uint16_t index) { return ValidEvent(index) ? ClassifyEventSeverity(index) : 0; }
int Category(uint16_t index) { return ValidEvent(index) ? ClassifyEventCategory(index) : 0; }
// The delay class is looked up by event code, while the two classifiers above take the index;
// hence the detour through the event's record.
int DelayClass(uint16_t index) { return ValidEvent(index) ? GetEventDelayClass(EventRecord(index).code()) : 0; }

}  // namespace
}  // namespace tmc_msg

// ---- TmcMessage -----------------------------------------------------------

void TmcMessage::Clear() {
    // Only this message's own link list is released. The caller must already have taken the
    // message out of its chain and out of the location index, since neither is told here.
    FreeLinks();
    next = nullptr;
    receivedTime = 0;
    expiryTime = 0;
    source = 0;
    serviceId = 0;
    location = 0;
    event = 0;
    // Bits outside kUsedBits belong to this object and survive both clearing and copying.
    flags &= ~tmcflag::kUsedBits;
    x = 0;
    y = 0;
}

// Copies what was received and leaves next, the position and the links alone. The message store
// relies on this when it refreshes a stored message in place: the chain stays intact and the
// resolved links stay valid while extent and directionality are unchanged.
void TmcMessage::CopyFrom(const TmcMessage& other) {
    receivedTime = other.receivedTime;
    expiryTime = other.expiryTime;
    source = other.source;
    serviceId = other.serviceId;
    location = other.location;
    event = other.event;
    flags = (flags & ~tmcflag::kUsedBits) | (other.flags & tmcflag::kUsedBits);
}

void TmcMessage::CopyLinks(const TmcMessage& other) {
    if (&other == this) return;
    linkGroups = other.linkGroups;
    farLocation = other.farLocation;
}

// Reads duration, source and the longer-lasting bit, so these must be set before the call. For an
// RDS message of duration 2 without that bit, now = 1000000 gives 1000000 + 1800 + 600 = 1002400.
void TmcMessage::ComputeExpiry(uint32_t now) {
    receivedTime = now;
    const int d = duration();
    if (source != kTmcSourceRds) {
        expiryTime = tmc_msg::DynamicExpiry(now, d);
        return;
    }
    // An additional event's dynamic flag may join a longer-lasting main
    // event; the longer-lasting bit decides.
    const uint32_t until =
        (flags & tmcflag::kLongerLasting) ? tmc_msg::LongerLastingExpiry(now, d) : tmc_msg::DynamicExpiry(now, d);
    // The extra ten minutes apply to RDS messages only; messages handed over decoded returned
    // above without them.
    expiryTime = until + 600;
}

// The copy has its own link list but is entered in no chain and no location index, so it can
// outlive the stored message and be destroyed without telling the store.
std::unique_ptr<TmcMessage> TmcMessage::Clone() const {
    auto copy = std::make_unique<TmcMessage>();
    copy->CopyFrom(*this);
    copy->x = x;
    copy->y = y;
    copy->CopyLinks(*this);
    return copy;
}

int TmcMessage::GetEventText(uint8_t language, std::u16string* out, int size) const {
    return tmc_msg::ReadText(event, language, out, size);
}

int TmcMessage::GetDisplayText(uint8_t language, std::u16string* out, int size) const {
    return GetEventText(language, out, size);
}

int TmcMessage::GetEventCategory() const { return tmc_msg::Category(event); }
int TmcMessage::GetSeverity() const { return tmc_msg::Severity(event); }
int TmcMessage::GetDelayClass() const { return tmc_msg::DelayClass(event); }

// ---- TmcMultiMessage --------------------------------------------------------

void TmcMultiMessage::Clear() {
    // The entries of groups and additional keep their old contents; the zero counts keep the loops
    // from reaching them.
    TmcMessage::Clear();
    additionalCount = 0;
    contentStart = 0;
    mainContentEnd = 0;
    groupCount = 0;
}

void TmcMultiMessage::CopyWhole(const TmcMultiMessage& other) {
    TmcMessage::CopyFrom(other);
    additionalCount = other.additionalCount;
    additional = other.additional;
    contentStart = other.contentStart;
    mainContentEnd = other.mainContentEnd;
    groupCount = other.groupCount;
    const int n = std::min<int>(other.groupCount, kMaxGroups);
    // Slots beyond the copied groups are reset, so nothing of a longer earlier message stays
    // behind.
    for (int i = 0; i < kMaxGroups; ++i) groups[i] = i < n ? other.groups[i] : TmcGroupRecord{};
}

// Takes over a multi-group message only when it adds something: more groups than are held, a
// complete set, or a group that differs. From any other message it copies the common fields and
// drops the optional content. A newly made target holds no groups, so a source with at least one
// is taken whole.
void TmcMultiMessage::CopyFrom(const TmcMessage& other) {
    const auto* multi = other.IsSingleGroup() ? nullptr : dynamic_cast<const TmcMultiMessage*>(&other);
    if (!multi) {
        TmcMessage::CopyFrom(other);
        additionalCount = 0;
        contentStart = 0;
        mainContentEnd = 0;
        groupCount = 0;
        return;
    }
    if (multi == this) return;
    const int n = std::min<int>(multi->groupCount, kMaxGroups);
    bool copy = n > groupCount;
    // Bits 12 and 13 of the second group's third block tell how many groups still follow it. With
    // 3 there the message has 5 groups, so n == 5 means that the set is complete, and a complete
    // repetition renews the times even when its content is the same.
    if (!copy && n >= 2) copy = ((multi->groups[1].block3 >> 12) & 3) + 2 == n;
    for (int i = 0; i < n && !copy; ++i) {
        const TmcGroupRecord& a = multi->groups[i];
        const TmcGroupRecord& b = groups[i];
        copy = a.flags != b.flags || a.block3 != b.block3 || a.block4 != b.block4;
    }
    // An incomplete repetition of groups already held: keep what we have,
    // the times included.
    if (copy) CopyWhole(*multi);
}

// Reads n bits, highest first, from the groups after the first, each of which supplies 28: the low
// 12 of block3, then the 16 of block4. Position 30 falls in groups[2] at bit 2 of its 28, so the
// shift is 25. At most 16 bits are read.
uint16_t TmcMultiMessage::ReadFreeFormatBits(int position, int n) const {
    const int total = FreeFormatBits();
    uint16_t value = 0;
    for (int i = 0; i < n && i < 16; ++i) {
        const int p = position + i;
        value = static_cast<uint16_t>(value << 1);
        // Positions outside the content count as zero bits; value has already been shifted, so the
        // bits that do exist keep their places.
        if (p < 0 || p >= total) continue;
        const TmcGroupRecord& g = groups[1 + p / 28];
        const uint32_t word = static_cast<uint32_t>(g.block3 & 0x0FFF) << 16 | g.block4;
        value |= static_cast<uint16_t>((word >> (27 - p % 28)) & 1);
    }
    return value;
}

// Reads a 4-bit label and the value behind it, and returns the bits used or 0 at the end of the
// content. A success returns at least 4, which is what lets the callers' loops advance and finish.
// The outputs are written only on success.
int TmcMultiMessage::ReadLabel(int position, int* label, uint16_t* value) const {
    const int remaining = FreeFormatBits() - position;
    if (remaining < 4) return 0;
    const int l = ReadFreeFormatBits(position, 4);
    if (l == 15) return 0;
    const int size = kAlertCLabelSizes[l];
    // A label whose value is cut off by the end of the content is not used at all.
    if (4 + size > remaining) return 0;
    const uint16_t v = ReadFreeFormatBits(position + 4, size);
    if (l == 0 && v == 0) return 0;  // the zero fill after the last label
    *label = l;
    *value = v;
    return 4 + size;
}

// Works in three steps: split the content into events and take the duration, merge the additional
// events' properties into flags, then apply the control codes to the merged result. The last step
// adds to and toggles flags, so running this twice without setting them afresh would apply the
// codes twice.
void TmcMultiMessage::DecodeOptionalContent(bool interRoad) {
    // In an inter-road message the first 16 bits hold the location, so the labels start after
    // them.
    contentStart = interRoad ? 16 : 0;
    mainContentEnd = contentStart;
    additionalCount = 0;

    // A separate mark for the main content's end: an additional event may
    // start at the content start itself, and the next one must still close
    // it rather than move the main end.
    bool mainEnded = false;
    bool durationSeen = false;
    AdditionalEvent open;
    // The first call ends the main event's content; each later one ends the additional event then
    // open and stores it. This is why it runs at every label 9 and once more after the loop: the
    // last event has no label behind it to end it.
    auto close = [&](int at) {
        if (!mainEnded) {
            mainContentEnd = static_cast<uint8_t>(at);
            mainEnded = true;
        } else if (open.index != kNoEvent && additionalCount < kMaxAdditional) {
            open.end = static_cast<uint8_t>(at);
            additional[additionalCount++] = open;
        }
    };

    int pos = contentStart;
    int label = 0;
    uint16_t value = 0;
    for (int used; (used = ReadLabel(pos, &label, &value)) != 0; pos += used) {
        if (label == 0) {
            // The last duration label wins, as each one overwrites the field.
            flags = (flags & ~tmcflag::kDurationMask) | static_cast<uint32_t>(value & 7) << tmcflag::kDurationShift;
            if (additionalCount > 0) {
                const int df = EventRecord(additional[additionalCount - 1].index).durationFlags();
                flags = (flags & ~tmcflag::kDurationFlagsMask) | static_cast<uint32_t>(df)
                                                                         << tmcflag::kDurationFlagsShift;
            }
            durationSeen = true;
        } else if (label == 9) {
            close(pos);
            uint16_t index = kNoEvent;
            open = AdditionalEvent{};
            if (FindAlertCEvent(value, &index)) {
                open.index = index;
                open.start = static_cast<uint8_t>(pos + used);
            }
        }
    }
    close(pos);

    for (int k = 0; k < additionalCount; ++k) {
        const AlertCEventRecord& r = EventRecord(additional[k].index);
        // The message takes the highest urgency among its events, and one event that concerns both
        // directions makes the whole message do so.
        if (r.urgency() > urgency()) {
            flags = (flags & ~tmcflag::kUrgencyMask) | static_cast<uint32_t>(r.urgency()) << tmcflag::kUrgencyShift;
        }
        if (r.directionality() == 2) {
            flags = (flags & ~tmcflag::kDirectionalityMask) | 2u << tmcflag::kDirectionalityShift;
        }
        // A stated duration takes precedence; only without one do the additional events add their
        // own duration flags.
        if (!durationSeen) {
            if (r.durationFlags() & 4) flags |= tmcflag::kNotSpoken;
            if (r.durationFlags() & 1) flags |= tmcflag::kDynamic;
        }
    }

    // A second walk over the same labels, needed because the control codes change values that are
    // final only after the merge above.
    for (pos = contentStart;; ) {
        const int used = ReadLabel(pos, &label, &value);
        if (used == 0) break;
        pos += used;
        if (label != 1) continue;
        switch (value) {
            case 0:
            case 1: {
                // Urgency turns in a circle of three: value 0 takes 2 to 0, and value 1 takes 0 to
                // 2, one step backwards.
                const int u = (urgency() + (value == 0 ? 1 : 2)) % 3;
                flags = (flags & ~tmcflag::kUrgencyMask) | static_cast<uint32_t>(u) << tmcflag::kUrgencyShift;
                break;
            }
            case 2:
                // Only a stated directionality turns; an event without one
                // keeps 0.
                if (directionality() == 1 || directionality() == 2) flags ^= tmcflag::kDirectionalityMask;
                break;
            case 3:
                if (flags & tmcflag::kDurationFlagsMask) flags ^= tmcflag::kDynamic | tmcflag::kLongerLasting;
                break;
            case 4:
                if (flags & tmcflag::kDurationFlagsMask) flags ^= tmcflag::kNotSpoken;
                break;
            case 5:
                flags |= tmcflag::kDiversion;
                break;
            default: {  // 6 and 7
                // Adds 8 or 16 to the 3-bit extent of the first group, so extent 5 becomes 13 or
                // 21. Repeated codes add up, and the remainder keeps the sum within the field: 28
                // + 8 gives 4.
                const int e = (extent() + (value == 6 ? 8 : 16)) % 32;
                flags = (flags & ~tmcflag::kExtentMask) | static_cast<uint32_t>(e) << tmcflag::kExtentShift;
                break;
            }
        }
    }
}

uint16_t TmcMultiMessage::GetInterRoadLocation() const { return ReadFreeFormatBits(0, 16); }

// The base result comes first and stands unless a stop time is found. The scan starts at
// contentStart, so DecodeOptionalContent must have run. The first stop time decides and gets no
// ten-minute extension.
void TmcMultiMessage::ComputeExpiry(uint32_t now) {
    TmcMessage::ComputeExpiry(now);
    int label = 0;
    uint16_t value = 0;
    for (int pos = contentStart, used; (used = ReadLabel(pos, &label, &value)) != 0; pos += used) {
        if (label != 8) continue;
        // A stop time that cannot be formed leaves the duration's expiry
        // rather than dropping the message.
        const uint32_t stop = DecodeStopTime(now, value);
        if (stop != 0) expiryTime = stop;
        break;
    }
}

std::unique_ptr<TmcMessage> TmcMultiMessage::Clone() const {
    auto copy = std::make_unique<TmcMultiMessage>();
    copy->CopyWhole(*this);
    copy->x = x;
    copy->y = y;
    copy->CopyLinks(*this);
    return copy;
}

// Only a strictly higher severity replaces the choice, so on a tie the main event stays, and after
// it the earliest additional event. The displayed text and the category both come from the event
// chosen here.
uint16_t TmcMultiMessage::MostSevereEvent() const {
    uint16_t best = event;
    int highest = tmc_msg::Severity(event);
    for (int k = 0; k < additionalCount; ++k) {
        const int s = tmc_msg::Severity(additional[k].index);
        if (s > highest) {
            highest = s;
            best = additional[k].index;
        }
    }
    return best;
}

int TmcMultiMessage::GetDisplayText(uint8_t language, std::u16string* out, int size) const {
    return tmc_msg::ReadText(MostSevereEvent(), language, out, size);
}

int TmcMultiMessage::GetEventCategory() const { return tmc_msg::Category(MostSevereEvent()); }

// Severity and delay class are each the highest over all events, so the delay class may come from
// another event than the displayed text.
int TmcMultiMessage::GetSeverity() const {
    int highest = tmc_msg::Severity(event);
    for (int k = 0; k < additionalCount; ++k) highest = std::max(highest, tmc_msg::Severity(additional[k].index));
    return highest;
}

int TmcMultiMessage::GetDelayClass() const {
    int highest = tmc_msg::DelayClass(event);
    for (int k = 0; k < additionalCount; ++k) highest = std::max(highest, tmc_msg::DelayClass(additional[k].index));
    return highest;
}

int TmcMultiMessage::GetAdditionalEventText(int k, uint8_t language, std::u16string* out, int size) const {
    if (k < 0 || k >= additionalCount) {
        out->clear();
        return 0;
    }
    return tmc_msg::ReadText(additional[k].index, language, out, size);
}

// ---- Stop time ----------------------------------------------------------------

uint32_t DecodeStopTime(uint32_t now, int value) {
    CalendarRecord today;
    if (value < 0 || value > 255 || !BreakUnixTime(now, &today)) return 0;
    CalendarRecord r = today;
    r.second = 0;
    r.minute = 0;
    r.hour = 0;
    if (value <= 95) {
        // Value 95 is 1425 minutes, thus 23:45.
        r.hour = value * 15 / 60;
        r.minute = value * 15 % 60;
        return tmc_msg::ToUnix(r);
    }
    if (value <= 200) {
        const uint32_t midnight = tmc_msg::ToUnix(r);
        if (midnight == 0) return 0;
        // Value 96 is 24 hours after today's midnight, and 200 is 128 hours, five days and eight
        // hours. The 64-bit sum keeps a late date from wrapping round.
        const int64_t t = int64_t{midnight} + int64_t{value - 72} * 3600;
        return t > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(t);
    }
    if (value <= 231) {
        const int day = value - 200;
        // A day number not later than today's means next month. On 30 January, value 229 is day 29
        // and so falls in February, where the minimum below makes it the 28th in a common year.
        // Months count from 0 here, so 12 wraps into January.
        if (day <= today.monthDay) {
            if (++r.month == 12) {
                r.month = 0;
                ++r.year;
            }
        }
        // The 29th to 31st of a shorter month: its last day.
        r.monthDay = std::min(day, tmc_msg::DaysInMonth(r.year, r.month));
        r.hour = 23;
        r.minute = 59;
        r.second = 59;
        return tmc_msg::ToUnix(r);
    }
    // Two codes for each month: the even one gives the 16th at 00:00, the odd one the first of the
    // following month at 00:00. Value 255 is month 11 and odd, so it wraps into January of the
    // year after.
    const int m = (value - 232) / 2;
    r.year = today.year + (m <= today.month ? 1 : 0);
    r.month = m;
    r.monthDay = 16;
    if (value % 2 == 1) {
        r.monthDay = 1;
        if (++r.month == 12) {
            r.month = 0;
            ++r.year;
        }
    }
    return tmc_msg::ToUnix(r);
}

}  // namespace nav

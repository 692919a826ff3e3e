/*
 * Decides whether a local moment falls inside packed time windows, and writes the active windows
 * as text. Moments are plain second counts, and turning calendar fields into seconds carries
 * out-of-range days and months over, which the window code relies on. A record's start and end
 * words become one inclusive range for the query. An expression is a chain of 16-bit words that
 * combines such records, or further chains. The query is passed twice, as seconds and as calendar
 * fields, and both must describe the same moment.
 */
#include "nav/mapdb/time_domain.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "nav/core/civil_time.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_net_level.h"

namespace nav {

namespace {

constexpr int64_t kDay = 86400;
// Sub-expressions may name sub-expressions; a damaged table must not
// recurse for ever.
constexpr int kMaxExpressionDepth = 8;

int64_t AtMinute(int year, int month, int day, int minute) {
    CivilTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.minute = minute;
    return TmToSeconds(t);
}

// The day of the month is kept and any excess carries on: 31 January plus one month becomes 31
// February, which is 3 March, or 2 March in a leap year.
int64_t AddMonths(int64_t seconds, int months) {
    CivilTime t = SecondsToCivil(seconds);
    t.month += months;
    return TmToSeconds(t);
}

struct Moment {
    bool valid = false;
    int64_t at = 0;
};

// The moment of a start or end word of kind 1, 2 or 3.
Moment WordMoment(uint32_t w, int kind, const CivilTime& qt, bool isEnd) {
    // A year, month, day or weekday of zero is taken from qt, so one word can describe a recurring
    // window. The minute sits in bits 0 to 10, the month in bits 18 to 21 and the year, counted
    // from 2000, in bits 22 to 28.
    Moment m;
    const int minute = static_cast<int>(w & 0x7FF);
    if (minute > 1439) return m;
    int year = static_cast<int>((w >> 22) & 0x7F);
    year = year == 0 ? qt.year : 2000 + year;
    if (kind == kTimeDate || kind == kTimeMonthWeekday) {
        int month = static_cast<int>((w >> 18) & 0xF);
        if (month > 12) return m;
        if (month == 0) month = qt.month;
        if (kind == kTimeDate) {
            int day = static_cast<int>((w >> 11) & 0x1F);
            if (day == 0) day = qt.day;
            m.at = AtMinute(year, month, day, minute);
        } else {
            const int weekday = static_cast<int>((w >> 11) & 7);
            const int week = static_cast<int>((w >> 14) & 7);
            const bool last = (w >> 17) & 1;
            CivilTime monthStart;
            monthStart.year = year;
            monthStart.month = month;
            // With neither week nor weekday given, a start at 00:00 or an end at 23:59 means the
            // whole month, so the start takes day 1 and the end the month's last day.
            if (week == 0 && !last && weekday == 0 && minute == (isEnd ? 1439 : 0)) {
                const int day = isEnd ? civil::DaysInMonth(year, month) : 1;
                m.at = AtMinute(year, month, day, minute);
            } else if (week == 0 && !last) {
                const int wd = weekday == 0 ? qt.weekday : weekday - 1;
                // The day may fall outside the month and TmToSeconds carries it. On day 3 with
                // qt.weekday 5, weekday 0 gives day 3 - 5 + 0 = -2, which lies in the previous
                // month.
                m.at = AtMinute(qt.year, qt.month, qt.day - qt.weekday + wd, minute);
            } else {
                const int wd = weekday == 0 ? qt.weekday : weekday - 1;
                // Counted from the end, week 0 is the last such weekday of the month and week 1
                // the one seven days before it. Passing 6 asks NthWeekdayOfMonth for the last one.
                int64_t day0 = last ? NthWeekdayOfMonth(monthStart, 6, wd) - week * 7 * kDay
                                    : NthWeekdayOfMonth(monthStart, week, wd);
                m.at = day0 + int64_t{minute} * 60;
            }
        }
    } else if (kind == kTimeYearWeek) {
        const int weekday = static_cast<int>((w >> 11) & 7);
        const int week = static_cast<int>((w >> 14) & 0x3F);
        const int wd = weekday == 0 ? qt.weekday : weekday - 1;
        CivilTime jan;
        jan.year = year;
        const int64_t first = NthWeekdayOfMonth(jan, 1, wd);
        m.at = first + int64_t{week > 0 ? week - 1 : 0} * 7 * kDay + int64_t{minute} * 60;
    } else {
        return m;
    }
    m.valid = true;
    return m;
}

int MinuteOfDay(int64_t seconds) {
    int64_t r = seconds % kDay;
    if (r < 0) r += kDay;
    return static_cast<int>(r / 60);
}

}  // namespace

// The day is added to the first of the month without a range check, which AddMonths and WordMoment
// depend on. Month 13 has a yearShift of 1 and becomes month 1 of the next year; month 0 becomes
// month 12 of the year before.
int64_t TmToSeconds(const CivilTime& t) {
    // Normalise the month first so that a month of 13 or 0 rolls the year.
    const int64_t yearShift = civil::FloorDiv(int64_t{t.month} - 1, 12);
    const int64_t days =
        civil::DaysFromCivil(t.year + yearShift, t.month - yearShift * 12, 1) + (t.day - 1);
    return days * kDay + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
}

CivilTime SecondsToCivil(int64_t s) {
    const int64_t days = civil::FloorDiv(s, kDay);
    const int64_t rem = s - days * kDay;
    CivilTime t;
    t.hour = static_cast<int>(rem / 3600);
    t.minute = static_cast<int>(rem % 3600 / 60);
    t.second = static_cast<int>(rem % 60);
    t.weekday = civil::WeekdayFromDays(days);
    int64_t year;
    civil::CivilFromDays(days, &year, &t.month, &t.day);
    t.year = static_cast<int>(year);
    return t;
}

// Returns midnight of the chosen day in seconds. A week of 6 or more means the last such weekday,
// and anything below 1 counts as 1.
int64_t NthWeekdayOfMonth(const CivilTime& t, int week, int weekday) {
    const int64_t first = civil::DaysFromCivil(t.year, t.month, 1);
    const int firstWd = civil::WeekdayFromDays(first);
    int day = 1 + (weekday - firstWd + 7) % 7;
    const int len = civil::DaysInMonth(t.year, t.month);
    if (week >= 6) {
        while (day + 7 <= len) day += 7;
    } else {
        // A fifth weekday that the month lacks falls back to the fourth: first day 5 gives 33, and
        // in a 31-day month the loop brings it back to 26.
        day += 7 * ((week < 1 ? 1 : week) - 1);
        while (day > len) day -= 7;
    }
    return (first + day - 1) * kDay;
}

namespace {

int64_t RuleMoment(int year, const ZoneRule& r) {
    CivilTime t;
    t.year = year;
    t.month = r.month;
    int64_t day0;
    if (r.type == 8) {
        day0 = TmToSeconds(CivilTime{year, r.month, r.dayOrWeek, 0, 0, 0, 0});
    } else {
        day0 = NthWeekdayOfMonth(t, r.dayOrWeek, r.type == 0 ? 0 : r.type - 1);
    }
    return day0 + int64_t{r.minute} * 60;
}

}  // namespace

// Returns 0 and leaves *out untouched when the standard time falls in 2000 or earlier, so *out has
// a meaning only after a non-zero result.
int64_t ZoneLocalTime(int64_t utcSeconds, const ZoneTimeDomain& zone, CivilTime* out) {
    const int64_t standard = utcSeconds + int64_t{zone.offsetMinutes} * 60;
    CivilTime t = SecondsToCivil(standard);
    if (t.year <= 2000) return 0;
    *out = t;
    if (!zone.hasRule || zone.shiftMinutes == 0) return standard;
    const int m = t.month;
    const int s = zone.start.month;
    const int e = zone.end.month;
    bool dst;
    if (m != s && m != e) {
        // A start month after the end month means the shifted period spans the new year. With
        // start 10 and end 4, months 11, 12 and 1 to 3 are inside.
        dst = s < e ? (m > s && m < e) : (m > s || m < e);
    } else {
        // In a month of change the side of the change decides.
        dst = true;
        if (m == s) dst = dst && standard >= RuleMoment(t.year, zone.start);
        if (m == e) dst = dst && standard < RuleMoment(t.year, zone.end);
    }
    if (!dst) return standard;
    const int64_t local = standard + int64_t{zone.shiftMinutes} * 60;
    *out = SecondsToCivil(local);
    return local;
}

// Returns 0 when the record cannot be read as a window, and 1 otherwise with the answer in
// *active. The kind, start and end pointers may be null; active may not. The tolerance opens the
// window early but does not extend its end.
int EvaluateTimeDomain(int64_t q, const CivilTime& qt, const TimeDomainWords& rec,
                       int toleranceSeconds, int* active, int* kind, int64_t* start, int64_t* end) {
    *active = 0;
    if (kind) *kind = 0;
    if (rec.start == 0xFFFFFFFFu || rec.invalid != 0) return 0;
    const int sk = static_cast<int>(rec.start >> 29);
    const int ek = static_cast<int>(rec.end >> 29);
    const int startMinute = static_cast<int>(rec.start & 0x7FF);
    if (startMinute > 1439 || sk < 1 || sk > 4) return 0;
    if (kind) *kind = sk;

    // A weekday set holds on the days whose bit is set; a window that
    // starts on such a day may run past midnight, so yesterday's window is
    // tried as well.
    int64_t from = 0, to = 0;
    // Fills from and to for one start moment. It returns false when the end word has no valid
    // moment or the end lies before the start, and the record is then rejected.
    auto window = [&](int64_t startAt, bool isWeekdaySet) -> bool {
        int64_t s = startAt, e = 0;
        if (ek == kTimeDurationAfter || ek == kTimeDurationBefore) {
            const int months = static_cast<int>((rec.end >> 19) & 0x3FF);
            const int64_t minutes = rec.end & 0x7FFFF;
            if (ek == kTimeDurationAfter) {
                e = AddMonths(s, months) + minutes * 60;
            } else {
                e = s;
                s = AddMonths(e, -months) - minutes * 60;
            }
        } else {
            // Zero fields in the end word are filled from the day the window starts on, so that
            // yesterday's window does not get today's date as its end.
            CivilTime base = isWeekdaySet ? SecondsToCivil(startAt) : qt;
            const Moment me = WordMoment(rec.end, ek == 0 ? kTimeDate : ek, base, true);
            if (!me.valid) return false;
            // The end minute is part of the window.
            e = me.at + 59;
        }
        from = s;
        to = e;
        return e >= s;
    };

    if (sk == kTimeWeekdays) {
        const int64_t today = TmToSeconds(CivilTime{qt.year, qt.month, qt.day, 0, startMinute, 0, 0});
        bool any = false;
        // With a start at 22:00 and a duration of 480 minutes, a query at 03:00 is before today's
        // window but inside yesterday's, which ends at 06:00.
        for (int back = 0; back <= 1; ++back) {
            const int wd = (qt.weekday - back + 7) % 7;
            if (!((rec.start >> (11 + wd)) & 1)) continue;
            if (!window(today - back * kDay, true)) return 0;
            // Until an active window is found, the reported one is the first whose weekday bit is
            // set. If neither bit is set, *start and *end stay as they were.
            if (!any && start) *start = from;
            if (!any && end) *end = to;
            any = true;
            if (q >= from - toleranceSeconds && q <= to) {
                *active = 1;
                if (start) *start = from;
                if (end) *end = to;
                return 1;
            }
        }
        return 1;
    }

    const Moment ms = WordMoment(rec.start, sk, qt, false);
    if (!ms.valid || !window(ms.at, false)) return 0;
    if (start) *start = from;
    if (end) *end = to;
    if (q < from - toleranceSeconds || q > to) return 1;
    const int endMinute = MinuteOfDay(to);
    const int qm = qt.hour * 60 + qt.minute;
    // Besides the overall range, the time of day must fit. A record from 1 May 08:00 to 31 August
    // 18:00 is active only between 08:00 and 18:00 on those days, while 00:00 to 23:59 leaves the
    // clock out of it.
    if ((startMinute == 0 && endMinute == 1439) ||
        (qm >= startMinute - toleranceSeconds / 60 && qm <= endMinute)) {
        *active = 1;
    }
    return 1;
}

namespace {

// One query's evaluation of an expression and its sub-expressions. A
// chain from word i on depends only on i, the result so far, whether i is
// the first term and the nesting depth, so each such state is walked at
// most once per query: a table whose chains name shared sub-expressions
// costs its size, not its size to the power of the depth. The top chain
// (depth 0) is never reached again, so a query without sub-expressions
// remembers nothing; one with them keeps a byte per state of the table.
class ExpressionWalk {
public:
    ExpressionWalk(int64_t q, const CivilTime& qt, const RoadNetLevel& level, int tol)
        : q_(q), qt_(qt), level_(level), tol_(tol) {}

    enum Outcome : uint8_t { kInvalid = 0, kInactive = 1, kActive = 2 };

    // Terms apply from left to right without precedence: A or B and C means (A or B) and C. Bit 12
    // of a word says that another follows.
    Outcome Chain(uint32_t x, int result, int depth) {
        if (depth > kMaxExpressionDepth) return kInvalid;
        const bool remember = depth > 0;
        std::vector<size_t> walked;
        if (remember && done_.empty()) {
            try {
                done_.assign(size_t{level_.timeWordCount()} * kStatesPerWord, kUnknown);
            } catch (const std::bad_alloc&) {
                return kInvalid;
            }
        }
        bool firstTerm = true;
        Outcome outcome = kInvalid;  // also when the chain runs off the table
        for (uint32_t idx = x; idx < level_.timeWordCount(); ++idx) {
            if (remember) {
                const size_t state = State(idx, result, firstTerm, depth);
                if (done_[state] != kUnknown) {
                    outcome = static_cast<Outcome>(done_[state]);
                    break;
                }
                if (!Push(walked, state)) return kInvalid;
            }
            const uint16_t w = level_.GetTimeWord(idx);
            const int termKind = (w >> 13) & 3;
            if (firstTerm && termKind == 2) break;
            const Outcome term = Term(w, depth);
            if (term == kInvalid) break;
            firstTerm = false;
            // An active exception ends the chain as inactive whatever came before or would follow;
            // an inactive one leaves the result alone.
            if (termKind == 3) {
                if (term == kActive) {
                    outcome = kInactive;
                    break;
                }
            } else if (termKind == 2) {
                if (term != kActive) result = 0;
            } else if (term == kActive) {
                result = 1;
            }
            if (!(w & 0x1000)) {
                outcome = result ? kActive : kInactive;
                break;
            }
        }
        // Every state on the way leads to the same end.
        for (const size_t state : walked) done_[state] = outcome;
        return outcome;
    }

private:
    static constexpr uint8_t kUnknown = 0xFF;
    static constexpr size_t kStatesPerWord = (kMaxExpressionDepth + 1) * 4;

    static bool Push(std::vector<size_t>& walked, size_t state) {
        try {
            walked.push_back(state);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    static size_t State(uint32_t idx, int result, bool firstTerm, int depth) {
        // Four slots per depth cover firstTerm and result: word 2 at depth 1, first term, result 0
        // is slot 2 * 36 + 4 + 2 = 78.
        return size_t{idx} * kStatesPerWord + static_cast<size_t>(depth) * 4 + (firstTerm ? 2 : 0) +
               (result ? 1 : 0);
    }

    Outcome Term(uint16_t w, int depth) {
        // A sub-expression starts from result 0 rather than inheriting the outer one.
        if (w & 0x8000) return Chain(w & 0xFFF, 0, depth + 1);
        TimeDomainWords rec;
        int active = 0;
        if (!level_.GetTimeRecord(w & 0xFFF, &rec) ||
            !EvaluateTimeDomain(q_, qt_, rec, tol_, &active, nullptr, nullptr, nullptr)) {
            return kInvalid;
        }
        return active ? kActive : kInactive;
    }

    const int64_t q_;
    const CivilTime& qt_;
    const RoadNetLevel& level_;
    const int tol_;
    std::vector<uint8_t> done_;  // per state: an Outcome or kUnknown
};

void Append(char* text, size_t length, size_t* used, const char* piece) {
    if (!text || length == 0) return;
    for (const char* p = piece; *p && *used + 1 < length; ++p) text[(*used)++] = *p;
    text[*used] = 0;
}

}  // namespace

// *active is read as well as written: it seeds the result, so an expression made only of
// exceptions can come out active only if the caller passes 1. It is left as it was when 0 is
// returned.
int EvaluateTimeExpression(uint32_t x, int64_t q, const CivilTime& qt, const RoadNetLevel& level,
                           int toleranceSeconds, int* active) {
    ExpressionWalk walk(q, qt, level, toleranceSeconds);
    const ExpressionWalk::Outcome outcome = walk.Chain(x, *active, 0);
    if (outcome == ExpressionWalk::kInvalid) return 0;
    *active = outcome == ExpressionWalk::kActive ? 1 : 0;
    return 1;
}

// Lists windows rather than evaluating the expression: up to ten terms are tested one by one, and
// a sub-expression or exception ends the scan. Returns the characters written, 0 if nothing is
// active or there is no buffer.
int FormatTimeExpression(uint32_t x, int64_t q, const CivilTime& qt, const RoadNetLevel& level,
                         int toleranceSeconds, char* text, size_t length) {
    size_t used = 0;
    if (text && length > 0) text[0] = 0;
    struct Window {
        int kind;
        int64_t start, end;
    };
    Window act[10];
    int n = 0;
    for (uint32_t idx = x, terms = 0; idx < level.timeWordCount() && terms < 10; ++idx, ++terms) {
        const uint16_t w = level.GetTimeWord(idx);
        if ((w & 0x8000) || ((w >> 13) & 3) == 3) break;
        TimeDomainWords rec;
        int a = 0, kind = 0;
        int64_t s = 0, e = 0;
        if (level.GetTimeRecord(w & 0xFFF, &rec) &&
            EvaluateTimeDomain(q, qt, rec, toleranceSeconds, &a, &kind, &s, &e) && a) {
            act[n++] = {kind, s, e};
        }
        if (!(w & 0x1000)) break;
    }
    if (n == 0) return 0;
    const bool weekdaysFirst = act[0].kind == kTimeWeekdays;
    int written = 0;
    for (int k = 0; k < n; ++k) {
        const Window& win = act[k];
        // Weekday windows are shown only if the first active window is one.
        if (win.kind == kTimeWeekdays && !weekdaysFirst) continue;
        const CivilTime s = SecondsToCivil(win.start);
        const CivilTime e = SecondsToCivil(win.end);
        char piece[80];
        const bool wholeDay = s.hour == 0 && s.minute == 0 && e.hour == 23 && e.minute == 59;
        if (wholeDay && win.kind != kTimeWeekdays) {
            // Whole days that follow each other merge into one range.
            CivilTime last = e;
            // Consecutive days are one second apart, from 23:59:59 to 00:00:00, so three of them
            // print as 05M 01D ~ 05M 03D.
            while (k + 1 < n && act[k + 1].kind != kTimeWeekdays &&
                   act[k + 1].start - act[k].end <= 60) {
                ++k;
                last = SecondsToCivil(act[k].end);
            }
            if (s.year == last.year) {
                std::snprintf(piece, sizeof piece, "%s%02dM %02dD ~ %02dM %02dD", written ? "," : "",
                              s.month, s.day, last.month, last.day);
            } else {
                std::snprintf(piece, sizeof piece, "%s%04dY %02dM %02dD ~ %04dY %02dM %02dD",
                              written ? "," : "", s.year, s.month, s.day, last.year, last.month,
                              last.day);
            }
        } else {
            std::snprintf(piece, sizeof piece, "%s%02d:%02d~%02d:%02d", written ? "," : "", s.hour,
                          s.minute, e.hour, e.minute);
        }
        Append(text, length, &used, piece);
        ++written;
    }
    return static_cast<int>(used);
}

}  // namespace nav

/*
 * Looks up traffic events in a table sorted by code, derives a category and a severity from each
 * record, and reads the event's display text. Lookup by code yields a table index, and the
 * classifiers and the text reader take that index, while the slow-traffic test and the delay class
 * take the code itself. Both classifiers test the speed band first, then closures and slow
 * traffic, then weaker hints, so the first match decides. The text table is shared state behind
 * one mutex and must be set before any text can be read.
 */
#include "nav/traffic/alertc_events.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "nav/core/sys_helpers.h"
#include "nav/mapdb/tmc_tables.h"
#include "alertc_code_range.h"

namespace nav {

// Named, so that the helpers stay apart from those of files compiled in
// the same batch.
namespace event_reads {
namespace {

using alertc::CodeRange;

// Slow traffic: events of slowly moving traffic, ranked with heavy
// congestion before their symbol class is looked at. Ascending.
constexpr CodeRange kSlow[] = {
    {115, 121}, {134}, {229, 237}, {239}, {264, 277}, {292, 300}, {302}, {317, 320}, {322}, {350}, {354}, {358},
    {364, 368}, {383}, {385}, {387, 388}, {390}, {535, 543}, {545}, {550, 553}, {555}, {560, 563}, {565}, {570, 573},
    {575}, {590, 598}, {600}, {608, 611}, {613}, {618, 621}, {623}, {653}, {656}, {724, 732}, {734}, {764, 772},
    {774}, {787, 790}, {792}, {814}, {820}, {829, 832}, {834}, {932, 935}, {937}, {1521, 1524}, {1526}, {1535, 1538},
    {1540}, {1549, 1552}, {1554}, {1575, 1583}, {1740, 1741}, {1811, 1814}, {1816}, {1824, 1827}, {1829},
};

// The search hands over a bare uint16_t as key and a whole record as element, so the two arguments
// are not interchangeable.
int CompareEventCode(const void* key, const void* element) {
    const uint16_t k = *static_cast<const uint16_t*>(key);
    const uint16_t e = static_cast<const AlertCEventRecord*>(element)->code();
    return k < e ? -1 : (k > e ? 1 : 0);
}

// The published text table and the lock that serialises its reads (the
// reader moves one stream and caches the language).
std::mutex gTextMutex;
TmcTextTable* gTextTable = nullptr;

bool ClosureLike(const AlertCEventRecord& r) { return r.closure() || r.restriction(); }

}  // namespace
}  // namespace event_reads

// Does no range check of its own; callers compare the index with kAlertCEventCount first.
const AlertCEventRecord& EventRecord(uint16_t index) { return AlertCEventTable()[index]; }

// Relies on the table being ascending by code. On a miss *index is left untouched, so it may be
// used only after a true result.
bool FindAlertCEvent(uint16_t code, uint16_t* index) {
    const auto table = AlertCEventTable();
    const void* hit = BinarySearch(&code, table.data(), table.size(), sizeof(AlertCEventRecord),
                                   event_reads::CompareEventCode);
    if (hit == nullptr) return false;
    *index = static_cast<uint16_t>(static_cast<const AlertCEventRecord*>(hit) - table.data());
    return true;
}

// Finds the first range whose upper end is not below the code, then checks its lower end. Code
// 1600 lands on {1740, 1741} and fails because 1740 is above it; 1580 lands on {1575, 1583} and
// passes.
bool IsSlowTrafficEvent(uint16_t code) {
    const auto it = std::lower_bound(std::begin(event_reads::kSlow), std::end(event_reads::kSlow), code,
                                     [](const event_reads::CodeRange& r, uint16_t c) { return r.hi < c; });
    return it != std::end(event_reads::kSlow) && it->lo <= code;
}

int ClassifyEventCategory(uint16_t index) {
    if (index >= kAlertCEventCount) return 0;
    const AlertCEventRecord& r = EventRecord(index);
    const int band = r.speedBand();
    if (band != 0) return band <= 2 ? 6 : (band <= 4 ? 7 : 8);
    const int symbol = r.symbolClass();
    // Symbol class 5 is held back here so that slow traffic can still claim the event; if nothing
    // does, the later closure test gives it 3 instead of 4.
    if (event_reads::ClosureLike(r) && symbol != 5) return 4;
    if (IsSlowTrafficEvent(r.code())) return 6;
    switch (symbol) {
        case 2:
        case 3:
            return 6;
        case 4:
            return 2;
        case 6:
            return 5;
        case 7:
            return 1;
        default:
            break;
    }
    if (event_reads::ClosureLike(r)) return 3;
    switch (r.updateClass()) {
        case 3:
        case 4:
            return 1;
        case 11:
            return 2;
        case 12:
            return 5;
        default:
            break;
    }
    const uint16_t code = r.code();
    // Last resort by code alone. Slow codes inside these spans, such as 540, have already returned
    // 6.
    if ((code >= 500 && code <= 575) || (code >= 601 && code <= 624)) return 3;
    return 0;
}

// Follows the same order of tests as ClassifyEventCategory, so a change to the precedence there
// usually has to be made here too.
int ClassifyEventSeverity(uint16_t index) {
    if (index >= kAlertCEventCount) return 0;
    const AlertCEventRecord& r = EventRecord(index);
    const int band = r.speedBand();
    if (band != 0) return band <= 2 ? 2 : (band <= 4 ? 1 : 0);
    const int symbol = r.symbolClass();
    if ((event_reads::ClosureLike(r) && symbol != 5) || IsSlowTrafficEvent(r.code())) return 2;
    switch (symbol) {
        case 2:
        case 3:
            return 2;
        case 4:
            return 1;
        case 6:
        case 7:
            return 0;
        default:
            break;
    }
    return event_reads::ClosureLike(r) ? 1 : 0;
}

uint8_t GetEventDelayClass(uint16_t code) {
    const auto table = AlertCDelayTable();
    return code < table.size() ? table[code].delayClass() : 0;
}

// Waits for a running ReadEventText, so once this returns that function no longer uses the
// previous table. Null makes later reads return 0.
void SetTmcTextTable(TmcTextTable* table) {
    std::lock_guard<std::mutex> lock(event_reads::gTextMutex);
    event_reads::gTextTable = table;
}

TmcTextTable* GetTmcTextTable() {
    std::lock_guard<std::mutex> lock(event_reads::gTextMutex);
    return event_reads::gTextTable;
}

// Returns the text length, 0 with an empty string when there is no text, or -1 with out untouched
// when the buffer is missing or too small.
int ReadEventText(uint8_t language, char* out, int size, uint16_t index) {
    char text[256];
    int n = 0;
    {
        // Held only while the text is copied to the local buffer; the editing below needs no
        // shared state.
        std::lock_guard<std::mutex> lock(event_reads::gTextMutex);
        if (event_reads::gTextTable != nullptr) n = event_reads::gTextTable->GetEventText(language, index, text, sizeof text);
    }
    if (n < 1) {
        if (out != nullptr && size > 0) out[0] = 0;
        return 0;
    }
    // Measured against the full text before the phrase is cut, so the terminator always fits.
    if (out == nullptr || n >= size) return -1;

    // The quantifier phrase: the first bracket that holds a "Q".
    int open = -1;
    int close = -1;
    bool quantifier = false;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '(') {
            open = i;
            quantifier = false;
        } else if (c == 'Q') {
            if (open >= 0) quantifier = true;
        } else if (c == ')') {
            if (quantifier) {
                close = i;
                break;
            }
            open = -1;
        }
    }
    if (close < 0) {
        std::memcpy(out, text, static_cast<size_t>(n));
        out[n] = 0;
        return n;
    }
    // One blank beside the bracket goes with it: the one before, else the
    // one after.
    int cut = open;
    int resume = close + 1;
    // "queue (Q) ahead" has open 6 and close 8; cut drops to 5, resume stays 9, giving "queue
    // ahead". With "(Q) ahead" there is no blank before, so resume moves from 3 to 4, giving
    // "ahead".
    if (cut > 0 && text[cut - 1] == ' ') {
        --cut;
    } else if (resume < n && text[resume] == ' ') {
        ++resume;
    }
    std::memcpy(out, text, static_cast<size_t>(cut));
    std::memcpy(out + cut, text + resume, static_cast<size_t>(n - resume));
    const int length = cut + (n - resume);
    out[length] = 0;
    return length;
}

}  // namespace nav

// The camera warner's point table: reading warn.db, the latitude order,
// the band search and the category mapping.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "nav/core/sys_helpers.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/text_fields.h"
#include "nav/platform/device_fs.h"
#include "nav/traffic/camera_warner.h"
#include "nav/traffic/warn_db_format.h"

namespace nav {

namespace {
namespace warn_database {

// When set, Grow calls it with the capacity it is about to allocate, and a false answer makes the
// growth fail as if memory had run out. Null leaves growth to the allocator alone.
std::atomic<bool (*)(int32_t)> gGrowthHook{nullptr};

// The terminator is ruled out explicitly, because SplitFields relies on it to stop its skipping
// loop at the end of the line.
bool IsSeparator(char c) { return c != '\0' && kWarnDbSeparators.find(c) != std::string_view::npos; }

// Cuts the line in place into at most `max` fields; runs of separators
// count as one, so no field is empty.
int SplitFields(char* line, char* fields[], int max) {
    // The fields point into the caller's buffer, so they last only until the next line is read
    // into it. A count below `max` tells the caller that the line was too short; text after the
    // last wanted field is ignored.
    int n = 0;
    char* p = line;
    while (n < max) {
        while (IsSeparator(*p)) ++p;
        if (*p == '\0') break;
        fields[n++] = p;
        while (*p != '\0' && !IsSeparator(*p)) ++p;
        // Steps on only after cutting at a separator; at the end of the line p must stay on the
        // terminator, or the next round would read past it.
        if (*p != '\0') *p++ = '\0';
    }
    return n;
}

// Decimal with an optional sign, leading blanks skipped; out-of-range
// values saturate.
int64_t ReadInteger(const char* text) { return std::strtoll(text, nullptr, 10); }
// Plain digits and points only: exponents, hexadecimal and "inf"/"nan"
// end the number, and a second point continues the same fraction.
double ReadDecimal(const char* text) { return ParseDecimalText(text); }

uint8_t Unscramble(int64_t stored, uint8_t key) {
    // The subtraction is done in unsigned arithmetic, so any stored number wraps modulo 256
    // without overflow. With key 10, a stored 250 gives 10 - 250 = -240, which is 16.
    return static_cast<uint8_t>((uint64_t{key} - static_cast<uint64_t>(stored)) & 0xFF);
}

uint8_t UnscrambleOrZero(int64_t stored, uint8_t key) {
    // The sentinel is compared with the number as stored, before the key is applied, so it means
    // zero whatever the line's key is.
    return stored == kWarnDbSentinel ? 0 : Unscramble(stored, key);
}

// The byte key of a line from its latitude seconds.
uint8_t ByteKey(double seconds) {
    const double whole = std::trunc(seconds);
    // The remainder is taken before the conversion to int, so a huge value cannot overflow it.
    // Only whole seconds modulo 256 count: 12.7 and 268.2 both give 12 and therefore the same key.
    const int lineKey = std::isfinite(whole) ? static_cast<int>(std::fmod(whole, 256.0)) : 0;
    return static_cast<uint8_t>((kWarnDbByteConstant - lineKey) & 0xFF);
}

// Degrees x 100000 truncated toward zero; a damaged line cannot push the
// conversion outside 32 bits.
int32_t ToUnits(double degrees) {
    const double v = degrees * 100000.0;
    // NaN would pass both range tests below and reach the cast, where the result is undefined.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Hundredths of a value for its 16-bit field. Values above 655.35 are
// held at the top rather than wrapped into a small, wrong limit; the tiny
// addition keeps a written "4.35" from reading back as 4.34.
uint32_t ToHundredths(double value) {
    const double v = std::floor(value * 100.0 + 1e-6);
    // The negated test catches NaN as well as zero and negative values.
    if (!(v > 0)) return 0;
    if (v >= 65535.0) return 65535;
    return static_cast<uint32_t>(v);
}

// Degrees from whole degrees, minutes and seconds.
double Degrees(uint8_t degrees, uint8_t minutes, double seconds) {
    // 48 degrees, 30 minutes and 36 seconds give 48.51. The hemisphere's sign is applied by the
    // caller to the finished sum, so that minutes and seconds are negated along with the degrees.
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

}  // namespace warn_database
}  // namespace

namespace wd = warn_database;

void CameraWarner::SetGrowthHookForTest(bool (*hook)(int32_t capacity)) { wd::gGrowthHook.store(hook); }

// Returns 0 only when the file cannot be opened. A file without usable points, or one cut short by
// lack of memory, still returns 1 with whatever was read.
int CameraWarner::ReadDatabase(std::string_view devicePath) {
    const int fd = platform::DeviceFs::OpenFile(devicePath, O_RDONLY);
    std::FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (f == nullptr) {
        // A failed fdopen leaves the descriptor with us; after a successful one, fclose closes
        // both.
        if (fd >= 0) ::close(fd);
        return 0;
    }
    // Held for the whole read, so another thread's GetPointCount and GetVisibleRange return their
    // empty answers meanwhile instead of waiting.
    platform::CsLock lock(tableLock_);
    char line[kWarnDbLineBuffer];
    bool reading = true;
    while (reading) {
        size_t length = 0;
        int c = 0;
        while (length + 1 < sizeof line && (c = std::getc(f)) != EOF && c != '\n') {
            line[length++] = static_cast<char>(c);
        }
        if (length == 0 && c == EOF) break;
        // A line that exactly fills the buffer comes here too; its newline is then the first
        // character read and nothing is lost.
        if (length + 1 == sizeof line) {
            // A full buffer: the rest of the line is skipped, never read as
            // a line of its own (a rest beginning with a digit would make a
            // point nobody wrote).
            c = std::getc(f);
            while (c != EOF && c != '\n') c = std::getc(f);
        }
        line[length] = '\0';
        // ReadLine runs before the end-of-file test, so a last line without a newline is still
        // used.
        reading = ReadLine(line) && c != EOF;
    }
    std::fclose(f);
    // Published once, after the last growth has moved the table. The release pairs with the
    // acquire in GetPoint, GetRecord and CategoryOf, so whoever sees this count also sees the
    // finished records.
    published_.store(count_, std::memory_order_release);
    return 1;
}

// The very first character decides: a digit starts a point, an L a setting, and anything else, a
// leading blank included, is skipped. False comes only from a point that found no room, and it
// ends the reading.
bool CameraWarner::ReadLine(char* line) {
    if (line[0] >= '0' && line[0] <= '9') return ReadPointLine(line);
    if (line[0] == 'L') {
        char* fields[2] = {};
        if (wd::SplitFields(line, fields, 2) == 2 && kWarnDbLowBridgeField == fields[0] &&
            wd::ReadInteger(fields[1]) == 1) {
            // Affects only the lines that follow, since ReadPointLine drops low bridges while this
            // is still 0.
            lowBridges_.store(1, std::memory_order_release);
        }
    }
    return true;
}

bool CameraWarner::ReadPointLine(char* line) {
    char* f[kWarnDbPointFields] = {};
    if (wd::SplitFields(line, f, kWarnDbPointFields) < kWarnDbPointFields) return true;

    // The latitude seconds are decoded first because they are merely offset, not scrambled, and
    // the key for the line's scrambled fields comes from them.
    const double latSeconds = wd::ReadDecimal(f[3]) - kWarnDbSecondsOffset;
    const uint8_t key = wd::ByteKey(latSeconds);
    double lat = wd::Degrees(wd::UnscrambleOrZero(wd::ReadInteger(f[1]), key),
                             wd::UnscrambleOrZero(wd::ReadInteger(f[2]), key), latSeconds);
    if (wd::Unscramble(wd::ReadInteger(f[0]), key) == kWarnDbSouth) lat = -lat;

    const double lonField = wd::ReadDecimal(f[7]);
    const double lonWhole = std::trunc(lonField);
    // Only the whole part of the longitude seconds is scrambled; the fraction is stored plainly
    // and added back. With key 10, a field of 250.5 gives 16 + 0.5 seconds, unless 250 is the
    // sentinel.
    const double lonFraction = std::isfinite(lonField) ? lonField - lonWhole : 0;
    const int64_t lonStored =
        std::isfinite(lonWhole) && std::fabs(lonWhole) < 9.2e18 ? static_cast<int64_t>(lonWhole) : 0;
    const double lonSeconds = wd::UnscrambleOrZero(lonStored, key) + lonFraction;
    double lon = wd::Degrees(wd::UnscrambleOrZero(wd::ReadInteger(f[5]), key),
                             wd::UnscrambleOrZero(wd::ReadInteger(f[6]), key), lonSeconds);
    if (wd::Unscramble(wd::ReadInteger(f[4]), key) == kWarnDbWest) lon = -lon;

    WarnPoint p;
    p.direction = wd::Unscramble(wd::ReadInteger(f[8]), key) & 15;
    p.type = wd::UnscrambleOrZero(wd::ReadInteger(f[9]), key);
    if (p.type == kWarnTypeLowBridge && lowBridges_.load(std::memory_order_relaxed) == 0) return true;
    p.subKind = wd::UnscrambleOrZero(wd::ReadInteger(f[10]), key);
    // A low bridge carries a plain decimal, other types a scrambled whole byte. A height of 4.35
    // is kept as 435, a decoded 50 as 5000.
    const double value = p.type == kWarnTypeLowBridge ? wd::ReadDecimal(f[11])
                                                      : wd::UnscrambleOrZero(wd::ReadInteger(f[11]), key);
    p.unit = wd::UnscrambleOrZero(wd::ReadInteger(f[12]), key) & 3;
    p.latitude = wd::ToUnits(lat);
    p.longitude = wd::ToUnits(lon);
    p.value = wd::ToHundredths(value);

    if (count_ == capacity_ && !Grow()) {
        DebugPrintf("CameraWarner: no memory for more than %d warning points; the rest of the file is not read",
                    static_cast<int>(count_));
        return false;
    }
    records_[count_++] = p;
    return true;
}

// The old table is replaced only after the copy succeeds, so a failure leaves all earlier points
// usable. Success moves the records, so no pointer into the table may be kept across a call.
bool CameraWarner::Grow() {
    if (capacity_ > INT32_MAX - kTableStep) return false;
    const int32_t capacity = capacity_ + kTableStep;
    bool (*hook)(int32_t) = wd::gGrowthHook.load();
    if (hook != nullptr && !hook(capacity)) return false;
    std::unique_ptr<WarnPoint[]> grown(new (std::nothrow) WarnPoint[static_cast<size_t>(capacity)]);
    if (!grown) return false;
    std::copy(records_.get(), records_.get() + count_, grown.get());
    records_ = std::move(grown);
    capacity_ = capacity;
    return true;
}

// Sorts record indexes and leaves the records in place, so an index keeps its meaning for
// GetRecord and CategoryOf. Latitudes 30, 10, 20 give the order 1, 2, 0. Call it after
// ReadDatabase: once ordered_ is set, the order is not built again. Without memory the flag stays
// false and the band functions refuse.
void CameraWarner::SortByLatitude() {
    const int32_t n = count_;
    if (n == 0 || ordered_.load(std::memory_order_acquire)) return;
    std::unique_ptr<int32_t[]> order(new (std::nothrow) int32_t[static_cast<size_t>(n)]);
    if (!order) {
        DebugPrintf("CameraWarner: no memory for the latitude order of %d points", static_cast<int>(n));
        return;
    }
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    // Shell sort with the gaps 1, 4, 13, 40, ...; ties keep their order
    // within each chain, which the band's tie-breaking depends on.
    int64_t h = 1;
    while (h < n) h = 3 * h + 1;
    // The loop above overshoots, so the first division brings back the largest useful gap: for 10
    // points h reaches 13 and the passes use 4, then 1.
    for (h /= 3; h >= 1; h /= 3) {
        for (int64_t i = h; i < n; ++i) {
            const int32_t moving = order[i];
            const int32_t lat = records_[moving].latitude;
            int64_t j = i;
            while (j >= h && lat < records_[order[j - h]].latitude) {
                order[j] = order[j - h];
                j -= h;
            }
            order[j] = moving;
        }
    }
    order_ = std::move(order);
    // Set last, so a reader that sees the flag can use order_ without a lock.
    ordered_.store(true, std::memory_order_release);
}

// Finds the positions in latitude order, both ends included, that lie within the band's half
// height of the given latitude. With latitudes 10, 20, 30, 40 and a window of 15 to 35, the band
// becomes positions 1 to 2.
bool CameraWarner::FindLatitudeWindow(int32_t latitude) {
    if (!ordered_.load(std::memory_order_acquire)) return false;
    ServiceLoop::Hold hold = loop_.Take();
    // Computed in 64 bits, so a latitude near the 32-bit limits cannot overflow.
    const int64_t lower = int64_t{latitude} - kBandHalfHeight;
    const int64_t upper = int64_t{latitude} + kBandHalfHeight;
    const int32_t n = count_;
    // Leaves the stored band untouched. Position 0 exists here, because an empty table is never
    // marked as ordered.
    if (upper < LatitudeAt(0) || lower > LatitudeAt(n - 1)) return false;
    if (n == 1) {
        bandFirst_ = bandLast_ = 0;
        return true;
    }
    int32_t lo = 0, hi = n - 1;  // the first position not below lower lies in [lo, hi]
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (LatitudeAt(mid) < lower) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // The window falls into a gap between two points: the band is parked on the next point above
    // and reported as not found.
    if (LatitudeAt(lo) > upper) {
        bandFirst_ = bandLast_ = lo;
        return false;
    }
    int32_t last = lo;
    while (last + 1 < n && LatitudeAt(last + 1) <= upper) ++last;
    bandFirst_ = lo;
    bandLast_ = last;
    return true;
}

bool CameraWarner::UpdateBand(int32_t latitude) {
    if (!ordered_.load(std::memory_order_acquire)) return false;
    ServiceLoop::Hold hold = loop_.Take();
    const int64_t lower = int64_t{latitude} - kBandHalfHeight;
    const int64_t upper = int64_t{latitude} + kBandHalfHeight;
    // Searches again only when the band is invalid, touches an end of the table, or has a
    // neighbour that has entered the window. The end tests come first because they keep the two
    // neighbour lookups in range. Points that leave the window do not cause a search, so the band
    // may hold extra points but misses none inside.
    const bool move = !bandValid_ || bandFirst_ == 0 || bandLast_ >= count_ - 1 ||
                      lower <= LatitudeAt(bandFirst_ - 1) || upper >= LatitudeAt(bandLast_ + 1);
    if (move) bandValid_ = FindLatitudeWindow(latitude);
    return bandValid_;
}

int32_t CameraWarner::CategoryOf(int32_t index) {
    if (index < 0 || index >= published_.load(std::memory_order_acquire)) return 0;
    // Has a side effect: outside zone mode, a low bridge with an implausible height sets value_ to
    // 0.
    return CategoryFor(records_[index], zone_.mode != 0, &value_);
}

int32_t CameraWarner::CategoryFor(const WarnPoint& point, bool zoneMode, float* value) {
    const uint8_t t = point.type;
    // School and low bridge are tested before zone mode, so they keep their own categories there
    // while the other types merge into the risk zone.
    if (t == kWarnTypeSchool) return 5;
    if (t == kWarnTypeLowBridge) {
        if (!zoneMode) {
            // A height outside what a low bridge can have is not announced.
            const uint32_t h = point.value;
            // Heights are in hundredths and the bounds are allowed: with unit 1, 435 passes and
            // 520 zeroes the value. Other units are not checked, and the category is returned
            // either way.
            const bool implausible = (point.unit == 1 && (h < 270 || h > 490)) ||
                                     (point.unit == 2 && (h < 900 || h > 1600));
            if (implausible && value != nullptr) *value = 0;
        }
        return kWarnTypeLowBridge;
    }
    if (zoneMode) return kRiskZoneCategory;
    switch (t) {
        case 1: case 2: case 4: case 6: case 7: case 8: case 9:
        case 11: case 12: case 13: case 14: case 15: case 16: case 17:
            return t;
        case kWarnTypeSection:
            // Sub-kinds 1 and 2 have categories of their own; any other falls back to 3.
            return point.subKind == 1 ? 20 : point.subKind == 2 ? 21 : 3;
        case 23:
            return 19;
        case 24:
            return 4;
        case 25:
            return 18;
        default:
            return 0;
    }
}

// Expects a category from CategoryFor, not a raw point type: outside zone mode type 25 becomes
// category 18, which is class 2, whereas 25 itself would give 255, the answer for no class.
uint8_t CameraWarner::ClassOf(int32_t category) {
    switch (category) {
        case 1: case 2: case 3: case 11: case 12: case 14: case 16: case 17: case 19: case 20: case 21:
            return 1;
        case 4: case 5: case 13: case 15: case 18: case 22: case 24:
            return 2;
        default:
            return 255;
    }
}

// Does not wait for the table, so 0 can mean that it is busy as well as empty.
int32_t CameraWarner::GetPointCount() {
    if (!tableLock_.TryEnter()) return 0;
    const int32_t n = count_;
    tableLock_.Leave();
    return n;
}

void CameraWarner::GetVisibleRange(int32_t& first, int32_t& last, bool& inOrder) {
    first = last = 0;
    inOrder = false;
    if (!tableLock_.TryEnter()) return;
    {
        ServiceLoop::Hold hold = loop_.Take();
        // A band of 0 to 0 counts as no band, and the whole table is given in file order. An empty
        // table gives last = -1, so a loop from first to last does nothing.
        if (showAll_ != 0 || (bandFirst_ == 0 && bandLast_ == 0)) {
            last = count_ - 1;
        } else {
            first = bandFirst_;
            last = bandLast_;
            // Tells the caller that the range holds latitude positions; the flag has to be handed
            // on to GetPoint, which otherwise reads them as record indexes.
            inOrder = true;
        }
    }
    tableLock_.Leave();
}

bool CameraWarner::GetPoint(int32_t index, MapPoint& point, int32_t& type, bool inOrder) {
    // Takes no lock: the published count vouches for the records, and ordered_ for the order.
    if (index < 0 || index >= published_.load(std::memory_order_acquire)) return false;
    if (inOrder && !ordered_.load(std::memory_order_acquire)) return false;
    const WarnPoint& p = records_[inOrder ? order_[index] : index];
    DegreesToMap(p.longitude / 100000.0, p.latitude / 100000.0, &point);
    type = p.type;
    return true;
}

void CameraWarner::SetShowAll(uint8_t flag) {
    ServiceLoop::Hold hold = loop_.Take();
    showAll_ = flag;
}

bool CameraWarner::GetRecord(int32_t index, WarnPoint* out) const {
    // The index is a record's place in the file order, not a position in the latitude band.
    if (index < 0 || index >= published_.load(std::memory_order_acquire)) return false;
    *out = records_[index];
    return true;
}

}  // namespace nav

/*
 * Checks one NMEA sentence and spreads its fields over the fix, the DOP block or the sky table.
 * ParseNmeaSentence verifies the checksum, picks a parser by sentence name and passes it a cursor;
 * the parser then pulls its fields by position through NextNmeaField, which cuts the caller's
 * buffer in place, so a sentence can be parsed once. An empty number field reads as 0, while a
 * missing field ends the parser with kNmeaMalformed. Values stored before that point stay stored,
 * so the outputs may be partly updated.
 */
#include <charconv>
#include <cmath>
#include <cstring>

#include "nav/positioning/gps_protocols.h"
#include "number_cast.h"

namespace nav {

namespace {

// A decimal number from the start of the field; 0 for an empty or
// non-numeric field.
double FieldDouble(const char* f) {
    double v = 0;
    const char* end = f + std::strlen(f);
    // from_chars ignores the locale, so the decimal separator is a dot on every system; the fixed
    // format stops at an exponent letter.
    auto r = std::from_chars(f, end, v, std::chars_format::fixed);
    return r.ec == std::errc() ? v : 0;
}

// An integer from the start of the field, stopping at the first non-digit.
int FieldInt(const char* f) {
    int v = 0;
    const char* end = f + std::strlen(f);
    // "84.4" gives 84, and a number too large for int gives 0 through the error code.
    auto r = std::from_chars(f, end, v);
    return r.ec == std::errc() ? v : 0;
}

// Does not check for digits or length; callers test that the field has at least six characters
// first.
int DigitPair(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// ddmm.mmmm or dddmm.mmmm to degrees.
double DegreesMinutes(const char* f) {
    // 4807.038 gives d = 48, then 7.038 minutes / 60, together 48.1173 degrees. Three-digit
    // degrees work the same way, since only the last two integer digits are minutes.
    const double v = FieldDouble(f);
    const double d = std::trunc(v * 0.01);
    return d + (v - 100 * d) * (1.0 / 60);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads time, status, latitude, N/S, longitude, E/W, speed, course and date, in that order. A
// sentence with a status other than 'A' still returns kNmeaRmc, with valid set to 0.
int ParseRmc(char** cur, GpsFix* fix) {
    const char* f = NextNmeaField(nullptr, cur);
    if (!f) return kNmeaMalformed;
    if (std::strlen(f) < 6) {
        fix->hour = fix->minute = fix->second = 0;
    } else {
        fix->hour = DigitPair(f);
        fix->minute = DigitPair(f + 2);
        fix->second = DigitPair(f + 4);
    }
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    fix->valid = f[0] == 'A' ? 1 : 0;
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    fix->latitude = DegreesMinutes(f);
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    // The sign comes from the following field, so the magnitude must be stored first.
    if (f[0] == 'S') fix->latitude = -fix->latitude;
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    fix->longitude = DegreesMinutes(f);
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    if (f[0] == 'W') fix->longitude = -fix->longitude;
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    // Knots to metres per hour: 10 knots give 18520.
    fix->speedMph = CutToInt32(FieldDouble(f) * 1852);
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    fix->course = FieldInt(f);
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    if (std::strlen(f) < 6) {
        // Without a full date the fix gets this fixed one, so the date fields still hold a proper
        // calendar day.
        fix->year = 2006;
        fix->month = 1;
        fix->day = 1;
    } else {
        fix->day = DigitPair(f);
        fix->month = DigitPair(f + 2);
        fix->year = 2000 + DigitPair(f + 4);
    }
    return kNmeaRmc;
}

// Adds satellites, HDOP and altitude to the fix. Success returns kNmeaOther, the same answer as
// for an unhandled sentence.
int ParseGga(char** cur, GpsFix* fix) {
    // Skips time, both coordinates with their hemispheres, and the quality field.
    for (int i = 1; i <= 6; ++i) {
        if (!NextNmeaField(nullptr, cur)) return kNmeaMalformed;
    }
    const char* f = NextNmeaField(nullptr, cur);
    if (!f) return kNmeaMalformed;
    fix->satellitesUsed = FieldInt(f);
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    fix->hdopX10 = CutToByte(FieldDouble(f) * 10);
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    fix->altitudeDmOrNavType = CutToInt32(FieldDouble(f) * 10);
    // Tells readers that altitudeDmOrNavType now holds an altitude in tenths of a metre; the SiRF
    // parser puts a navigation type there.
    fix->detailKind = kGpsDetailNmeaGga;
    return kNmeaOther;
}

int ParseGsa(char** cur, GpsDopBlock* dop) {
    const char* f = NextNmeaField(nullptr, cur);
    if (!f) return kNmeaMalformed;
    dop->mode = f[0];
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    dop->fixType = static_cast<uint8_t>(FieldInt(f));
    // Cleared first, so a sentence that breaks off leaves no satellite numbers from an earlier
    // one.
    dop->satellites.fill(0);
    for (uint8_t& sat : dop->satellites) {
        if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
        sat = static_cast<uint8_t>(FieldInt(f));
    }
    uint8_t* dops[3] = {&dop->pdopX10, &dop->hdopX10, &dop->vdopX10};
    for (uint8_t* value : dops) {
        if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
        *value = CutToByte(FieldDouble(f) * 10);
    }
    return kNmeaGsa;
}

int ParseGsv(char** cur, GpsSkyTable* sky) {
    const char* f = nullptr;
    for (int i = 1; i <= 2; ++i) {
        if (!NextNmeaField(nullptr, cur)) return kNmeaMalformed;
    }
    if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
    sky->inView = static_cast<uint8_t>(FieldInt(f));
    for (int group = 0; group < 4; ++group) {
        if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
        // The mask makes the index non-negative, -1 becoming 255, and the next test keeps it
        // inside the table. An empty group reads as number 0 and lands in entry 0.
        const unsigned number = static_cast<unsigned>(FieldInt(f)) & 0xFF;
        if (number > GpsSkyTable::kMaxSatellite) return kNmeaMalformed;
        GpsSkyEntry& e = sky->entries[number];
        if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
        e.elevation = static_cast<uint8_t>(FieldInt(f));
        if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
        e.azimuth = static_cast<int16_t>(FieldInt(f));
        if (!(f = NextNmeaField(nullptr, cur))) return kNmeaMalformed;
        e.snr = static_cast<uint8_t>(FieldInt(f));
    }
    return kNmeaGsv;
}

}  // namespace

// Unlike strtok, keeps empty fields, which the parsers need because they count positions: "A,,B"
// yields "A", "", "B" and then null. A non-null text starts a new sentence; null continues from
// the cursor.
char* NextNmeaField(char* text, char** cursor) {
    char* p = text ? text : *cursor;
    if (!p) return nullptr;
    char* comma = std::strchr(p, ',');
    if (comma) {
        *comma = '\0';
        *cursor = comma + 1;
    } else {
        *cursor = nullptr;  // this was the last field
    }
    return p;
}

// The loop starts at 1 to leave out the '$'; length counts from the '$' up to, but without, the
// '*'.
uint8_t NmeaChecksum(const char* text, size_t length) {
    uint8_t x = 0;
    for (size_t i = 1; i < length; ++i) x ^= static_cast<uint8_t>(text[i]);
    return x;
}

int ParseNmeaSentence(char* sentence, GpsFix* fix, GpsDopBlock* dop, GpsSkyTable* sky) {
    if (!sentence || sentence[0] != '$') return kNmeaMalformed;
    // A sentence without its checksum cannot be trusted more than one
    // with a wrong checksum: both are dropped and counted alike.
    char* star = std::strchr(sentence + 1, '*');
    if (!star) return kNmeaBadChecksum;
    // The second digit is read only after a valid first one, so a sentence ending right after the
    // '*' is not read past its terminator.
    const int hi = HexDigit(star[1]);
    const int lo = hi < 0 ? -1 : HexDigit(star[2]);
    if (hi < 0 || lo < 0 ||
        NmeaChecksum(sentence, static_cast<size_t>(star - sentence)) != hi * 16 + lo) {
        return kNmeaBadChecksum;
    }
    *star = '\0';

    char* cur = nullptr;
    const char* name = NextNmeaField(sentence, &cur);
    if (std::strcmp(name, "$GPRMC") == 0) return ParseRmc(&cur, fix);
    if (std::strcmp(name, "$GPGGA") == 0) return ParseGga(&cur, fix);
    if (std::strcmp(name, "$GPGSA") == 0) return ParseGsa(&cur, dop);
    if (std::strcmp(name, "$GPGSV") == 0) return ParseGsv(&cur, sky);
    return kNmeaOther;
}

}  // namespace nav

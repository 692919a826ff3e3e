/*
 * Feeds sentences to ParseNmeaSentence and checks two things: the result code and what was written
 * into the fix, the dilution block and the sky table. Parse gives each call fresh targets and can
 * start from a filled fix, which shows the fields a sentence must leave alone. The GSV test calls
 * the parser directly, because its sky table has to carry over from one sentence to the next. The
 * last test checks the field scanner and the checksum on their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "nav/positioning/gps_protocols.h"
#include "nav/test/gps_frames.h"

namespace nav {
namespace {

using test::NmeaSentence;
using test::NmeaSentenceBadChecksum;

// The sentence as the line buffer hands it over: line feed cut off.
struct Parsed {
    int result;
    GpsFix fix;
    GpsDopBlock dop;
    GpsSkyTable sky;
};

// Takes the line by value because the parser is given a writable pointer into it. The start fix is
// copied, so a caller can compare it with the outcome afterwards.
Parsed Parse(std::string line, const GpsFix& start = GpsFix{}) {
    // Cuts one line feed and leaves a carriage return in place. The empty check comes first
    // because back() on an empty string is undefined.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    Parsed p{0, start, {}, {}};
    p.result = ParseNmeaSentence(line.data(), &p.fix, &p.dop, &p.sky);
    return p;
}

TEST(NmeaRmc, FieldsFromTheReferenceSentence) {
    Parsed p = Parse(NmeaSentence("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
    ASSERT_EQ(p.result, kNmeaRmc);
    EXPECT_EQ(p.fix.valid, 1u);
    EXPECT_EQ(p.fix.hour, 12);
    EXPECT_EQ(p.fix.minute, 35);
    EXPECT_EQ(p.fix.second, 19);
    // Degrees and minutes are packed together: 4807.038 is 48 + 7.038 / 60 = 48.1173.
    EXPECT_NEAR(p.fix.latitude, 48.1173, 1e-9);
    EXPECT_NEAR(p.fix.longitude, 11.516666666, 1e-8);
    // Knots become whole metres per hour: 22.4 * 1852 = 41484.8, cut to 41484. The course loses
    // its fraction in the same way, 84.4 to 84.
    EXPECT_EQ(p.fix.speedMph, 41484);
    EXPECT_EQ(p.fix.course, 84);
    // Two-digit years count from 2000, so 94 reads as 2094.
    EXPECT_EQ(p.fix.year, 2094);
    EXPECT_EQ(p.fix.month, 3);
    EXPECT_EQ(p.fix.day, 23);
}

// South and west turn the sign: 3352.128,S is -(33 + 52.128 / 60) = -33.8688. Longitudes carry
// three degree digits, so 07400.360,W is -74.006.
TEST(NmeaRmc, HemispheresStatusAndEmptyFields) {
    struct Row {
        const char* body;
        uint32_t valid;
        double lat, lon;
        int y, mo, d, h, mi, s;
    } rows[] = {
        {"$GPRMC,101112,A,3352.128,S,15112.558,E,0.0,0.0,010224,,", 1, -33.8688, 151.2093, 2024, 2,
         1, 10, 11, 12},
        {"$GPRMC,235959.00,A,4042.768,N,07400.360,W,1.0,270.0,311223,,,A", 1, 40.7128, -74.006,
         2023, 12, 31, 23, 59, 59},
        {"$GPRMC,000000,A,2254.408,S,04310.386,W,,,150624,,", 1, -22.9068, -43.1731, 2024, 6, 15,
         0, 0, 0},
        // Status V still sets time and date.
        {"$GPRMC,081500,V,,,,,,,170509,,", 0, 0, 0, 2009, 5, 17, 8, 15, 0},
        // Empty date and time.
        {"$GPRMC,,V,,,,,,,,,", 0, 0, 0, 2006, 1, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.body);
        Parsed p = Parse(NmeaSentence(r.body));
        ASSERT_EQ(p.result, kNmeaRmc);
        EXPECT_EQ(p.fix.valid, r.valid);
        // The expected values are rounded to four decimals, hence the wider tolerance than in the
        // reference test.
        EXPECT_NEAR(p.fix.latitude, r.lat, 1e-4);
        EXPECT_NEAR(p.fix.longitude, r.lon, 1e-4);
        EXPECT_EQ(p.fix.year, r.y);
        EXPECT_EQ(p.fix.month, r.mo);
        EXPECT_EQ(p.fix.day, r.d);
        EXPECT_EQ(p.fix.hour, r.h);
        EXPECT_EQ(p.fix.minute, r.mi);
        EXPECT_EQ(p.fix.second, r.s);
    }
}

TEST(NmeaSentence, WrongOrMissingChecksumIsDropped) {
    // Values unlike a fresh fix, so that both overwriting and resetting the fix would show up.
    GpsFix before;
    before.latitude = 1.5;
    before.year = 2010;
    const std::string body = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
    const std::string rows[] = {
        NmeaSentenceBadChecksum(body),
        body + "\r\n",  // no checksum at all
        body,
        body + "*\r\n",
        body + "*4\r\n",
        body + "*ZZ\r\n",
        // One flipped bit in a field (line noise) with the old checksum.
        [&] {
            std::string s = NmeaSentence(body);
            // Index 20 is the point in 4807.038; the flip makes it a slash. A single changed bit
            // always changes an XOR checksum.
            s[20] ^= 0x01;
            return s;
        }(),
    };
    for (const std::string& s : rows) {
        SCOPED_TRACE(s);
        Parsed p = Parse(s, before);
        EXPECT_EQ(p.result, kNmeaBadChecksum);
        // The whole fix is compared: a sentence with a bad checksum must not leave even one field
        // behind.
        EXPECT_EQ(p.fix, before);
    }
    // Lower-case hex digits are a valid spelling.
    EXPECT_EQ(Parse("$GPGSA,A,3,,,,,,,,,,,,,2.5,1.3,2.8*3d\r\n").result, kNmeaGsa);
    // The carriage return is optional too: the line may end right after the two digits.
    EXPECT_EQ(Parse("$GPGSA,A,3,,,,,,,,,,,,,2.5,1.3,2.8*3D").result, kNmeaGsa);
}

TEST(NmeaSentence, MalformedAndIgnoredKinds) {
    GpsFix before;
    before.valid = 1;
    before.latitude = 50;
    struct Row {
        std::string line;
        int result;
    } rows[] = {
        {NmeaSentence("$GPRMC,123519,A,4807.038,N"), kNmeaMalformed},
        {NmeaSentence("$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,"), kNmeaOther},
        {NmeaSentence("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"), kNmeaOther},
        {NmeaSentence("$GPGLL,4916.45,N,12311.12,W,225444,A"), kNmeaOther},
        {NmeaSentence("$gprmc,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,"), kNmeaOther},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        Parsed p = Parse(r.line, before);
        EXPECT_EQ(p.result, r.result);
        // Malformed rows are left out here, since fields ahead of the gap have already been stored
        // by then.
        if (r.result == kNmeaOther) {
            EXPECT_EQ(p.fix, before);
        }
    }
    // The short RMC keeps what it wrote before the missing field.
    Parsed p = Parse(NmeaSentence("$GPRMC,123519,A,4807.038,N"), before);
    // A caller that sees kNmeaMalformed can't assume an untouched fix: time and latitude come
    // before the gap and have replaced the old values.
    EXPECT_EQ(p.fix.hour, 12);
    EXPECT_NEAR(p.fix.latitude, 48.1173, 1e-9);
}

TEST(NmeaGga, StoresOnlyItsOwnFields) {
    GpsFix before;
    before.valid = 1;
    before.latitude = 10;
    before.hour = 7;
    Parsed p = Parse(
        NmeaSentence("$GPGGA,123519,4807.038,N,01131.000,E,1,08,1.25,545.4,M,46.9,M,,"), before);
    // GGA reports kNmeaOther although it writes to the fix, so that code doesn't mean that nothing
    // changed.
    ASSERT_EQ(p.result, kNmeaOther);
    EXPECT_EQ(p.fix.satellitesUsed, 8);
    // Tenths are cut, not rounded: 1.25 * 10 = 12.5 gives 12. The altitude is in decimetres, so
    // 545.4 m becomes 5454.
    EXPECT_EQ(p.fix.hdopX10, 12);
    EXPECT_EQ(p.fix.altitudeDmOrNavType, 5454);
    EXPECT_EQ(p.fix.detailKind, kGpsDetailNmeaGga);
    EXPECT_EQ(p.fix.latitude, 10);
    EXPECT_EQ(p.fix.hour, 7);

    // Below sea level cuts toward zero; a dilution that does not fit in a
    // byte is stored as 255.
    p = Parse(NmeaSentence("$GPGGA,,,,,,0,03,99.9,-12.37,M,,M,,"));
    // -12.37 m is -123.7 dm, cut to -123; 99.9 would be 999 tenths, far over 255.
    EXPECT_EQ(p.fix.altitudeDmOrNavType, -123);
    EXPECT_EQ(p.fix.hdopX10, 255);
    // Absurd numbers saturate instead of overflowing.
    p = Parse(NmeaSentence("$GPGGA,,,,,,0,03,1.0,99999999999999.9,M,,M,,"));
    EXPECT_EQ(p.fix.altitudeDmOrNavType, 2147483647);
}

TEST(NmeaGsa, FillsTheDopBlock) {
    Parsed p = Parse(NmeaSentence("$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
    ASSERT_EQ(p.result, kNmeaGsa);
    EXPECT_EQ(p.dop.mode, 'A');
    EXPECT_EQ(p.dop.fixType, 3);
    // Empty slots are stored as 0 and keep their place, so satellite 9 stays in the fourth slot
    // instead of moving up.
    const std::array<uint8_t, 12> sats = {4, 5, 0, 9, 12, 0, 0, 24, 0, 0, 0, 0};
    EXPECT_EQ(p.dop.satellites, sats);
    EXPECT_EQ(p.dop.pdopX10, 25);
    EXPECT_EQ(p.dop.hdopX10, 13);
    EXPECT_EQ(p.dop.vdopX10, 21);
}

TEST(NmeaGsv, UpdatesEntriesAndStopsAtBadNumbers) {
    // Shared by all three sentences below, so each one builds on the entries left by those before
    // it.
    GpsSkyTable sky;
    GpsFix fix;
    GpsDopBlock dop;
    std::string s = NmeaSentence("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
    s.resize(s.size() - 2);
    ASSERT_EQ(ParseNmeaSentence(s.data(), &fix, &dop, &sky), kNmeaGsv);
    EXPECT_EQ(sky.inView, 11);
    // Entries are indexed by satellite number: the group 04,15,270,00 lands in entry 4 as {15,
    // 270, 0}.
    EXPECT_EQ(sky.entries[4], (GpsSkyEntry{15, 270, 0}));
    EXPECT_EQ(sky.entries[13], (GpsSkyEntry{6, 292, 0}));

    // Satellite 40 is beyond the table: -1, the group before it stays.
    s = NmeaSentence("$GPGSV,3,2,11,14,25,170,42,40,57,048,00,22,42,067,42,24,14,311,43");
    s.resize(s.size() - 2);
    EXPECT_EQ(ParseNmeaSentence(s.data(), &fix, &dop, &sky), kNmeaMalformed);
    EXPECT_EQ(sky.entries[14], (GpsSkyEntry{25, 170, 42}));
    // Parsing ends at satellite 40, so the valid group for 22 behind it is never reached.
    EXPECT_EQ(sky.entries[22], GpsSkyEntry{});

    // The last sentence of a cycle with fewer groups: stored, then -1.
    s = NmeaSentence("$GPGSV,3,3,11,22,42,067,42,24,14,311,43");
    s.resize(s.size() - 2);
    EXPECT_EQ(ParseNmeaSentence(s.data(), &fix, &dop, &sky), kNmeaMalformed);
    EXPECT_EQ(sky.entries[24], (GpsSkyEntry{14, 311, 43}));
    // Entries not reported again keep their values.
    EXPECT_EQ(sky.entries[4], (GpsSkyEntry{15, 270, 0}));
}

TEST(NmeaFields, ScannerSplitsAtCommas) {
    // A writable array, since the scanner takes a non-const pointer; cur carries the place between
    // calls, which pass null after the first.
    char text[] = "a,,b,";
    char* cur = nullptr;
    EXPECT_STREQ(NextNmeaField(text, &cur), "a");
    // Neighbouring commas give an empty field, unlike strtok, which would merge them. The comma at
    // the end yields one more empty field before null, so "a,,b," has four.
    EXPECT_STREQ(NextNmeaField(nullptr, &cur), "");
    EXPECT_STREQ(NextNmeaField(nullptr, &cur), "b");
    EXPECT_STREQ(NextNmeaField(nullptr, &cur), "");
    EXPECT_EQ(NextNmeaField(nullptr, &cur), nullptr);
    const char s[] = "$GPGLL,1";
    // The length leaves out the terminating zero. The dollar sign is passed in but doesn't count
    // towards the sum.
    EXPECT_EQ(NmeaChecksum(s, sizeof s - 1), 'G' ^ 'P' ^ 'G' ^ 'L' ^ 'L' ^ ',' ^ '1');
}

}  // namespace
}  // namespace nav

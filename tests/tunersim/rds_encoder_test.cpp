/*
 * Feeds short scripts to the RDS encoder and checks the resulting groups down to their bits.
 * EncodeOk runs a script, GroupsOf reduces the result to the four blocks, and ExpectGroups
 * compares whole sequences, while FreeBits and TakeBits unpack the labelled fields of multi-group
 * messages. Further cases cover repeats and continuity indexes, seeded faults measured against a
 * clean run of the same script, and the exact error texts for bad scripts.
 */
#include "nav/tunersim/rds_encoder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace nav::tunersim {
namespace {

constexpr double kEncStart = 1767225600;

// Uses EXPECT because gtest's fatal ASSERT macros need a void function. A failed encode is
// reported, yet the test goes on with whatever out holds, so check the size before indexing.
std::vector<GroupLine> EncodeOk(const std::string& script, int cycles = 1, EncodeFaults faults = {}) {
    std::vector<GroupLine> out;
    std::string error;
    EXPECT_TRUE(EncodeRdsScript(script, cycles, kEncStart, faults, &out, &error)) << error;
    return out;
}

struct Blocks {
    uint16_t a, b, c, d;
};

std::vector<Blocks> GroupsOf(const std::vector<GroupLine>& lines) {
    std::vector<Blocks> out;
    for (const GroupLine& l : lines) {
        if (!l.tune) out.push_back({l.group.block[0], l.group.block[1], l.group.block[2], l.group.block[3]});
    }
    return out;
}

void ExpectGroups(const std::vector<Blocks>& got, const std::vector<Blocks>& want) {
    // Keeps the loop from indexing past a shorter result. It returns from this helper only; the
    // calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].a, want[k].a) << "group " << k;
        EXPECT_EQ(got[k].b, want[k].b) << "group " << k;
        EXPECT_EQ(got[k].c, want[k].c) << "group " << k;
        EXPECT_EQ(got[k].d, want[k].d) << "group " << k;
    }
}

// The free-format bits of a multi-group message's groups after the first.
std::vector<bool> FreeBits(const std::vector<Blocks>& groups) {
    std::vector<bool> bits;
    for (size_t g = 1; g < groups.size(); ++g) {
        // The top four bits of block C are flags and a group count. The 12 below them and the 16
        // of block D make 28 free bits a group, read from bit 27 down.
        const uint32_t word = static_cast<uint32_t>(groups[g].c & 0x0FFF) << 16 | groups[g].d;
        for (int k = 27; k >= 0; --k) bits.push_back(((word >> k) & 1) != 0);
    }
    return bits;
}

// Reads n bits, most significant first, and moves pos past them, so consecutive calls walk through
// the fields. at() throws if the message is shorter than the test expects.
uint32_t TakeBits(const std::vector<bool>& bits, size_t* pos, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = v << 1 | (bits.at((*pos)++) ? 1u : 0u);
    return v;
}

TEST(RdsEncoder, StationCycleHasTheBasicSystemAndMessageGroups) {
    const auto lines = EncodeOk(
        "station pi=0xD301 ltn=5 sid=7 afi=1 freq=1003 gap=2 ps=AB af=1003\n"
        "repeat=1\n"
        "msg loc=1234 event=101 dir=1 ext=2 dur=3\n");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].tune);
    EXPECT_EQ(lines[0].frequency, 1003);
    EXPECT_DOUBLE_EQ(lines[0].time, kEncStart);
    // A frequency is coded as its number less 875: 1003 gives 128, or 0x80. LTN 5 << 6 is 0x140,
    // plus 0x20 for AFI; SID 7 << 6 is 0x1C0, plus 0x4000 for variant 1. In the message, 0x5065 is
    // direction 0x4000, extent 2 << 11 = 0x1000 and event 101 = 0x65, and 0x04D2 is location 1234.
    ExpectGroups(GroupsOf(lines), {
                                      {0xD301, 0x0408, 0xE180, 0x4142},  // 0A: one AF, 100.3 MHz; "AB"
                                      {0xD301, 0x3410, 0x0160, 0xCD46},  // 3A v0: LTN 5, AFI
                                      {0xD301, 0x3410, 0x41C0, 0xCD46},  // 3A v1: SID 7
                                      {0xD301, 0x0409, 0xE180, 0x2020},  // 0A segment 1
                                      {0xD301, 0x840B, 0x5065, 0x04D2},  // single group
                                  });
    for (size_t k = 1; k < lines.size(); ++k) EXPECT_NEAR(lines[k].time, kEncStart + (k - 1) / 11.4, 1e-6);
}

TEST(RdsEncoder, ProviderAndOtherNetworksGoToTuningVariants) {
    const auto groups = GroupsOf(EncodeOk(
        "station pi=0xD301 ltn=5 sid=7 gap=100 provider=\"TMC INFO\" af=950,960,970\n"
        "other pi=0xD302 freq=950 ltn=6 sid=9\n"
        "other pi=0xD303\n"));
    // Bit 0x10 of block B marks a tuning group and the four bits below it give the variant. In
    // variant 6, 0x4B is 950 - 875 and 0xCD fills the unused half; variant 9 holds LTN << 10 |
    // SID. 0xD303 came without a frequency or LTN, so it shows up in variant 8 alone.
    ExpectGroups(groups, {
                             {0xD301, 0x0408, 0xE34B, 0x2020},  // count 3 and 95.0
                             {0xD301, 0x3410, 0x0140, 0xCD46},
                             {0xD301, 0x3410, 0x41C0, 0xCD46},
                             {0xD301, 0x8414, 0x544D, 0x4320},  // "TMC "
                             {0xD301, 0x8415, 0x494E, 0x464F},  // "INFO"
                             {0xD301, 0x8416, 0x4BCD, 0xD302},  // 95.0 on D302
                             {0xD301, 0x8418, 0xD302, 0xD303},
                             {0xD301, 0x8419, 0x1809, 0xD302},  // LTN 6, SID 9
                         });
    // The second 0A group carries the other two frequencies.
    const auto two = GroupsOf(EncodeOk("station pi=0xD301 ltn=5 sid=7 gap=0 af=950,960,970\nmsg loc=1 event=1\n"));
    ASSERT_GE(two.size(), 4u);
    // 960 - 875 = 85 = 0x55, and 970 - 875 = 95 = 0x5F.
    EXPECT_EQ(two[2].c, 0x555F);  // 96.0 and 97.0
    EXPECT_EQ(two[2].b & 3, 1);
}

TEST(RdsEncoder, MultiGroupMessagesCarryLabelledFields) {
    const auto groups = GroupsOf(EncodeOk(
        "station pi=0xD301 ltn=5 sid=7 gap=100\n"
        "repeat=1\n"
        "msg loc=100 event=200 ext=1 add=9:1500,8:200\n"
        "msg loc=300 event=401 dir=1 dur=2 add=9:1,1:5,9:3,9:4\n"));
    // One 0A and two 3A groups lead. The first message has 15 + 12 = 27 bits of fields, which fit
    // one further group; the second has 7 + 15 + 7 + 15 + 15 = 59 and needs three.
    ASSERT_EQ(groups.size(), 1u + 2 + 2 + 4);
    const std::vector<Blocks> first(groups.begin() + 3, groups.begin() + 5);
    EXPECT_EQ(first[0].b, 0x8401);  // F clear, continuity 1
    EXPECT_EQ(first[0].c, 0x8000 | 1 << 11 | 200);
    EXPECT_EQ(first[0].d, 100);
    EXPECT_EQ(first[1].b, 0x8401);
    EXPECT_EQ(first[1].c & 0xF000, 0x4000);  // second group, none after it
    std::vector<bool> bits = FreeBits(first);
    size_t pos = 0;
    EXPECT_EQ(TakeBits(bits, &pos, 4), 9u);
    EXPECT_EQ(TakeBits(bits, &pos, 11), 1500u);
    EXPECT_EQ(TakeBits(bits, &pos, 4), 8u);
    EXPECT_EQ(TakeBits(bits, &pos, 8), 200u);
    // One of the 28 free bits is left over and must be zero.
    EXPECT_EQ(TakeBits(bits, &pos, 1), 0u);

    const std::vector<Blocks> second(groups.begin() + 5, groups.end());
    for (const Blocks& g : second) EXPECT_EQ(g.b, 0x8402);  // continuity 2
    EXPECT_EQ(second[0].c, 0x8000 | 1 << 14 | 401);
    EXPECT_EQ(second[1].c & 0xF000, 0x6000);  // second group, two to come
    EXPECT_EQ(second[2].c & 0xF000, 0x1000);
    EXPECT_EQ(second[3].c & 0xF000, 0x0000);
    bits = FreeBits(second);
    pos = 0;
    // The dur=2 of a multi-group message travels as a field too: label 0, three bits wide, ahead
    // of the add fields, which keep their script order even where label 9 recurs.
    const struct {
        uint32_t label, value;
        int width;
    } want[] = {{0, 2, 3}, {9, 1, 11}, {1, 5, 3}, {9, 3, 11}, {9, 4, 11}};
    for (const auto& w : want) {
        EXPECT_EQ(TakeBits(bits, &pos, 4), w.label);
        EXPECT_EQ(TakeBits(bits, &pos, w.width), w.value);
    }
    while (pos < bits.size()) EXPECT_FALSE(bits[pos++]);
}

TEST(RdsEncoder, RepeatsAndContinuityIndexes) {
    std::string script = "station pi=0xD301 ltn=5 sid=7 gap=100\nrepeat=3\nmsg loc=1 event=1\n";
    for (int k = 0; k < 7; ++k) script += "repeat=1\nmsg loc=" + std::to_string(10 + k) + " event=1 add=9:2\n";
    const auto groups = GroupsOf(EncodeOk(script, 2));
    std::vector<int> singles, continuity;
    for (const Blocks& g : groups) {
        // The mask covers group type, version and the tuning bit, so only 8A message groups pass;
        // 0A, 3A and tuning groups drop out.
        if ((g.b & 0xF810) != 0x8000) continue;
        if (g.b & 0x08) {
            singles.push_back(g.d);
        } else if (g.c & 0x8000) {
            // Only the first group of a message has the top bit of block C set, so a message adds
            // its index once however many groups it takes.
            continuity.push_back(g.b & 7);
        }
    }
    EXPECT_EQ(singles, (std::vector<int>{1, 1, 1, 1, 1, 1}));
    // Indexes run from 1 to 6 and the seventh message takes 1 again. The second cycle starts over
    // at 1 instead of going on with 2, so a message keeps its index from cycle to cycle.
    EXPECT_EQ(continuity, (std::vector<int>{1, 2, 3, 4, 5, 6, 1, 1, 2, 3, 4, 5, 6, 1}));
}

TEST(RdsEncoder, FaultsFollowTheSeed) {
    const std::string script =
        "station pi=0xD301 ltn=5 sid=7\nmsg loc=1 event=1\nmsg loc=2 event=3 add=9:4\n";
    EncodeFaults faults;
    faults.seed = 7;
    faults.errorPercent = 20;
    faults.versionBPercent = 10;
    faults.lostPercent = 10;
    const auto clean = EncodeOk(script, 100);
    const auto a = EncodeOk(script, 100, faults);
    const auto b = EncodeOk(script, 100, faults);
    faults.seed = 8;
    const auto c = EncodeOk(script, 100, faults);
    auto text = [](const std::vector<GroupLine>& v) {
        std::string s;
        for (const GroupLine& l : v) s += FormatGroupLine(l.time, l.group) + "\n";
        return s;
    };
    EXPECT_EQ(text(a), text(b));
    EXPECT_NE(text(a), text(c));

    size_t errors = 0, versionB = 0;
    for (const GroupLine& l : clean) {
        EXPECT_EQ(l.group.error[0] | l.group.error[1] | l.group.error[2] | l.group.error[3], 0);
        EXPECT_EQ(l.group.block[1] & 0x0800, 0);
    }
    for (size_t k = 0; k < a.size(); ++k) {
        const GroupLine& l = a[k];
        int blocks = 0;
        for (int e : l.group.error) {
            EXPECT_LE(e, 3);
            blocks += e != 0;
        }
        EXPECT_LE(blocks, 1);
        errors += blocks;
        if (l.group.block[1] & 0x0800) {
            ++versionB;
            EXPECT_EQ(l.group.block[2], 0xD301);
            ASSERT_GT(k, 0u);
            // A version B group is an extra one placed right after the group it copies, with the
            // version bit added; that is why sent leaves these out.
            EXPECT_EQ(l.group.block[1], a[k - 1].group.block[1] | 0x0800);
        }
        if (k > 0) {
            EXPECT_GT(l.time, a[k - 1].time);
        }
    }
    // Each fault about as often as asked; lost groups leave their slots.
    const size_t sent = a.size() - versionB;
    EXPECT_GT(errors, a.size() / 10);
    EXPECT_LT(errors, a.size() * 3 / 10);
    EXPECT_GT(versionB, sent / 20);
    EXPECT_LT(versionB, sent * 3 / 20);
    EXPECT_LT(sent, clean.size() * 95 / 100);
    EXPECT_GT(sent, clean.size() * 85 / 100);
    // Of 100 groups about 90 are sent and about 9 copies join them, so the line count hardly
    // changes. The end still comes later, because lost groups keep their slots and copies take
    // additional ones.
    EXPECT_GT(a.back().time, clean.back().time);
}

TEST(RdsEncoder, RejectsBadScripts) {
    struct Case {
        const char* script;
        const char* error;
    } const cases[] = {
        {"msg loc=1 event=1\n", "no station line"},
        {"station pi=1 ltn=1 sid=1\nstation pi=2 ltn=1 sid=1\n", "2: second station"},
        {"station ltn=1 sid=1\n", "1: station needs pi=1..0xFFFF"},
        {"station pi=1 ltn=64 sid=1\n", "1: station needs ltn=0..63"},
        {"station pi=1 ltn=1 sid=1 ps=NINECHARS\n", "1: bad ps"},
        {"station pi=1 ltn=1 sid=1 af=875\n", "1: bad af \"875\""},
        {"station pi=1 ltn=1 sid=1 colour=red\n", "1: unknown key \"colour\""},
        {"station pi=1 ltn=1 sid=1 ps=\"AB\n", "1: unterminated quote"},
        {"station pi=1 ltn=1 sid=1\nbroadcast x=1\n", "2: unknown item \"broadcast\""},
        {"station pi=1 ltn=1 sid=1\nother pi=2 ltn=3\n", "2: other service needs ltn=0..63 and sid=0..63"},
        {"station pi=1 ltn=1 sid=1\nmsg loc=1 event=2048\n", "2: msg needs event=0..2047"},
        {"station pi=1 ltn=1 sid=1\nmsg loc=1 event=1 add=1:8\n", "2: value too wide in \"1:8\""},
        {"station pi=1 ltn=1 sid=1\nmsg loc=1 event=1 add=16:0\n", "2: bad field \"16:0\""},
        {"station pi=1 ltn=1 sid=1\nmsg loc=1 event=1 div=1 add=9:1\n",
         "2: div on a multi-group message (say it with add=1:5)"},
        {"station pi=1 ltn=1 sid=1\nmsg loc=1 event=1 add=10:1,10:1,10:1,10:1,10:1,10:1\n",
         "2: fields need more than five groups"},
        {"station pi=1 ltn=1 sid=1\nrepeat=0\n", "2: bad repeat"},
        {"station pi=1 ltn=1 sid=1 sid=2\n", "1: bad word \"sid=2\""},
    };
    for (const Case& c : cases) {
        std::vector<GroupLine> out;
        std::string error;
        EXPECT_FALSE(EncodeRdsScript(c.script, 1, kEncStart, {}, &out, &error)) << c.script;
        // The whole text must match here. Some limits behind the cases: label 1 has three bits, so
        // 8 is too wide; labels have four bits, so 16 is none; af=875 would be coded as 0; six
        // label 10 fields of 4 + 16 bits need 120 bits, while four follow-up groups offer 112.
        EXPECT_EQ(error, c.error) << c.script;
    }
}

}  // namespace
}  // namespace nav::tunersim

// The guides' picture archives: the detail pages' keys, lookups in
// archives the card builder's writer makes (and in damaged ones made by
// hand), the writer's bytes, mapdump --picture, and the campsite pictures
// of a card built from OpenStreetMap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/picture_archive_writer.h"
#include "nav/mapdb/map_layer.h"
#include "nav/mapdump/picture_dump.h"
#include "nav/platform/device_fs.h"
#include "nav/search/feature_table.h"
#include "nav/search/feature_tile_set.h"
#include "nav/search/picture_archive.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/run_command.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/ui/jpeg_decoder.h"

namespace nav::search::picture_archive_test {
namespace {

using cardbuilder::PictureArchiveForm;
using cardbuilder::PictureArchiveKey;

// A 2 x 2 JPEG whose first pixel has the given red, so that pictures differ.
std::vector<uint8_t> TinyJpeg(uint8_t red) {
    std::vector<uint8_t> rgb(2 * 2 * 3, 40);
    rgb[0] = red;
    std::vector<uint8_t> jpeg;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void. After a failure the caller still gets whatever is in jpeg.
    EXPECT_TRUE(cardbuilder::EncodeJpeg(2, 2, rgb, 90, &jpeg, &error)) << error;
    return jpeg;
}

// The reader's kind and the writer's form are separate enums, so the two are matched by name here
// and not by a cast that would depend on their numeric values.
PictureArchiveForm FormOf(PictureArchiveKind kind) {
    switch (kind) {
        case PictureArchiveKind::kCampsite: return PictureArchiveForm::kCampsite;
        case PictureArchiveKind::kAmenity: return PictureArchiveForm::kAmenity;
        case PictureArchiveKind::kClub: return PictureArchiveForm::kClub;
    }
    // Reached only by a value that is none of the three enumerators above. The switch has no
    // default label, so a compiler that warns about unhandled enumerators can point out a new kind
    // here.
    return PictureArchiveForm::kCampsite;
}

// An archive of the keys, picture i a tiny JPEG of its own, written to a
// file of the test's folder.
struct Archive {
    // A member, so that the folder lives as long as the path below that points into it.
    test::TempDir dir;
    // In the order of the keys given to the constructor, which need not be the order of the index:
    // pictures[i] belongs to keys[i].
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> bytes;
    std::filesystem::path path;

    // A failed encode is reported with EXPECT, since gtest's fatal assertions do not compile in a
    // constructor. The file is written either way, so a test can go on to further failures after
    // the first.
    Archive(PictureArchiveKind kind, const std::vector<std::string>& keys, bool mark) {
        std::vector<PictureArchiveKey> entries;
        for (size_t i = 0; i < keys.size(); ++i) {
            entries.push_back({keys[i], i});
            // The red values run 60, 100, 140 and so on, so a lookup that lands on a neighbour's
            // picture shows up when the bytes are compared.
            pictures.push_back(TinyJpeg(static_cast<uint8_t>(60 + 40 * i)));
        }
        std::string error;
        EXPECT_TRUE(cardbuilder::EncodePictureArchive(FormOf(kind), entries, pictures, mark, &bytes, &error)) << error;
        path = dir.WriteFile("pictures.arc", bytes);
    }
    // Little-endian, lowest byte first. The top byte is widened to unsigned before its shift, as
    // 0x80 or more shifted by 24 would not fit a signed int. The caller makes sure that at + 3
    // lies inside bytes.
    uint32_t Word(size_t at) const {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    }
    // The picture stored for key i, as bytes at the found offset.
    std::vector<uint8_t> StoredAt(int64_t offset, size_t size) const {
        // An index entry holds a key and an offset but no length, so the caller passes the size of
        // the picture it expects. The offset must come from a successful lookup: the -1 of a
        // failed one would start before the buffer.
        return {bytes.begin() + offset, bytes.begin() + offset + static_cast<std::ptrdiff_t>(size)};
    }
};

TEST(PictureKeys, AreBuiltAsTheDetailPagesBuildThem) {
    struct Case {
        PictureArchiveKind kind;
        std::u16string text;
        std::string key;
    };
    // 90 one-byte letters are cut to 75: with ".jpg" that makes 79 bytes, and the NUL fills the
    // 80th.
    const std::string longName(90, 'a');
    // 40 two-byte letters: 80 bytes, cut to 37 letters (74 bytes) so that
    // ".jpg" and the NUL fit the 80.
    std::u16string umlauts(40, u'\u00FC');
    std::string cutUmlauts;
    // 37 letters give 74 + 4 + 1 = 79 bytes with ".jpg" and the NUL. A 38th would need 81, so one
    // byte stays unused rather than half a letter being written.
    for (int k = 0; k < 37; ++k) cutUmlauts += "\xC3\xBC";
    // 16 two-byte letters in the record's 32 bytes: 15 of them (30 bytes).
    std::string cutRecord;
    for (int k = 0; k < 15; ++k) cutRecord += "\xC3\xBC";
    // Campsite texts are kept as they are but cut to 31 bytes, so the 36 characters of the second
    // case end at "01234". Amenity texts have each slash turned into a dot. Club names get ".jpg"
    // after the cut, except that an empty name stays empty instead of becoming ".jpg".
    const Case cases[] = {
        {PictureArchiveKind::kCampsite, u"n501", "n501"},
        {PictureArchiveKind::kCampsite, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        {PictureArchiveKind::kCampsite, umlauts.substr(0, 16), cutRecord},
        {PictureArchiveKind::kCampsite, u"", ""},
        {PictureArchiveKind::kAmenity, u"AB/12", "AB.12"},
        {PictureArchiveKind::kAmenity, u"a/b/c", "a.b.c"},
        {PictureArchiveKind::kClub, u"Abbey Farm", "Abbey Farm.jpg"},
        {PictureArchiveKind::kClub, Utf8ToUtf16String(longName), std::string(75, 'a') + ".jpg"},
        {PictureArchiveKind::kClub, umlauts, cutUmlauts + ".jpg"},
        {PictureArchiveKind::kClub, u"", ""},
    };
    for (const Case& c : cases) {
        const std::string key = PictureKeyFor(c.kind, c.text);
        EXPECT_EQ(c.key, key) << Utf16ToUtf8String(c.text);
        // Strictly less, because the room counts the closing NUL: a club key may have 79 bytes of
        // its 80.
        EXPECT_LT(key.size(), c.kind == PictureArchiveKind::kClub ? kClubPictureKeyRoom : kRecordPictureKeyRoom);
        // Whole characters only: the key converts back without loss.
        EXPECT_EQ(key, Utf16ToUtf8String(Utf8ToUtf16String(key)));
    }
}

TEST(PictureArchive, IndexFollowsTheVersionMarkOrTheCount) {
    struct Case {
        std::vector<std::string> keys;
        bool mark;
        // Either the entry count itself or the mark 1, in which case the count follows in the
        // second word.
        uint32_t firstWord;
        // Where the first index entry starts: byte 4 after a lone count, byte 8 after mark and
        // count.
        size_t indexAt;
    };
    const Case cases[] = {
        {{"aa", "bb", "cc"}, false, 3, 4},
        {{"aa", "bb", "cc"}, true, 1, 8},
        // A first word of 1 is always the mark: one entry carries it.
        {{"aa"}, false, 1, 8},
        {{}, false, 0, 4},
        {{}, true, 1, 8},
    };
    for (const PictureArchiveKind kind : {PictureArchiveKind::kCampsite, PictureArchiveKind::kAmenity}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " keys " << c.keys.size()
                                            << " mark " << c.mark);
            Archive a(kind, c.keys, c.mark);
            // Guards the direct reads of the header below, which do no bounds checks of their own.
            ASSERT_GE(a.bytes.size(), c.indexAt);
            EXPECT_EQ(c.firstWord, a.Word(0));
            if (c.indexAt == 8) {
                EXPECT_EQ(c.keys.size(), a.Word(4));
            }
            // Both sides become 0 for an archive without keys, because its file ends at indexAt
            // and there is no byte to read there.
            EXPECT_EQ(c.keys.empty() ? 0 : 'a', c.keys.empty() ? 0 : a.bytes[c.indexAt]);

            PictureFile file;
            ASSERT_TRUE(file.OpenHost(a.path));
            for (size_t i = 0; i < c.keys.size(); ++i) {
                ASSERT_TRUE(file.Find(kind, c.keys[i])) << c.keys[i];
                // Comparing the picture's bytes, not just the result of Find, proves that the
                // offset belongs to this key and not to another entry.
                EXPECT_EQ(a.pictures[i], a.StoredAt(file.offset(), a.pictures[i].size()));
            }
            // Before the first, between two and after the last entry.
            for (const char* absent : {"0", "ab", "zz"}) {
                EXPECT_FALSE(file.Find(kind, absent)) << absent;
                // A sound archive with no entries must also answer kNotFound, not kDamaged. The
                // status and the offset of -1 replace those of the successful lookups before.
                EXPECT_EQ(PictureStatus::kNotFound, file.status());
                EXPECT_EQ(-1, file.offset());
            }
            // No lookup for an empty key; the file stays open all along.
            EXPECT_FALSE(file.Find(kind, ""));
            // The loop above left kNotFound behind, so this also shows that an empty key resets
            // the status instead of leaving the last one standing.
            EXPECT_EQ(PictureStatus::kNotLooked, file.status());
            EXPECT_TRUE(file.isOpen());
        }
    }
}

TEST(PictureArchive, KeysCompareAsEachArchiveDoes) {
    struct Case {
        PictureArchiveKind kind;
        std::vector<std::string> stored;
        std::u16string text;  // the record's text or the club site's name
        int found;            // index into stored, -1 none
    };
    // The stored keys differ in their 12th byte in the first case, so 13 bytes of text must still
    // pick the right one. The cut does not make a prefix match: 11 bytes do not find a 12-byte
    // campsite entry. For clubs it does work that way: "ABBEY FARM" becomes "ABBEY FARM.jpg",
    // which matches the start of "abbey farm.jpg.old".
    const Case cases[] = {
        // A campsite key past 12 bytes matches on its first 12.
        {PictureArchiveKind::kCampsite, {"ABCDEFGHIJKL", "ABCDEFGHIJKX"}, u"ABCDEFGHIJKLM", 0},
        {PictureArchiveKind::kCampsite, {"ABCDEFGHIJKL"}, u"ABCDEFGHIJK", -1},
        {PictureArchiveKind::kCampsite, {"abc", "n501"}, u"N501", -1},
        // Letter case is ignored for club sites only, and their key is a
        // prefix of the entry.
        {PictureArchiveKind::kClub, {"Aachen.jpg", "abbey farm.jpg", "Zug.jpg"}, u"Abbey Farm", 1},
        {PictureArchiveKind::kClub, {"abbey farm.jpg.old"}, u"ABBEY FARM", 0},
        {PictureArchiveKind::kAmenity, {"AB.11", "AB.12", "AB.13"}, u"AB/12", 1},
        {PictureArchiveKind::kAmenity, {"ab.12"}, u"AB/12", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8String(c.text));
        Archive a(c.kind, c.stored, false);
        PictureFile file;
        ASSERT_TRUE(file.OpenHost(a.path));
        // Takes the text as the record has it, not a finished key, so key building and search are
        // tested together: "AB/12" has to arrive at the entry "AB.12".
        const PictureLookup lookup = LookUpPicture(&file, c.kind, c.text);
        // Fatal, since the offset of a failed lookup must not reach StoredAt below.
        ASSERT_EQ(c.found >= 0, lookup.found());
        if (c.found < 0) continue;
        const auto& picture = a.pictures[static_cast<size_t>(c.found)];
        EXPECT_EQ(picture, a.StoredAt(lookup.offset, picture.size()));
    }
}

TEST(PictureArchive, ThePictureShowsTheSameEveryTime) {
    Archive a(PictureArchiveKind::kClub, {"a.jpg", "b.jpg", "c.jpg"}, true);
    PictureFile file;
    ASSERT_TRUE(file.OpenHost(a.path));
    // Find takes a finished key, extension included, and ignores letter case for clubs here too.
    ASSERT_TRUE(file.Find(PictureArchiveKind::kClub, "B.JPG"));
    int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    // No Rewind is needed before the first decode: a successful Find leaves the file positioned at
    // the picture.
    const auto first = DecodeJpegStream(file.file(), w1, h1);
    ASSERT_NE(first, nullptr);
    // The decoder has read past the picture: the page positions it again.
    ASSERT_TRUE(file.Rewind());
    const auto second = DecodeJpegStream(file.file(), w2, h2);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(2, w1);
    ASSERT_EQ(2, h1);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    // Four 16-bit pixels, the 2 x 2 whose size is checked above. The comparison is on raw memory,
    // so the size has to be known first.
    EXPECT_EQ(0, std::memcmp(first.get(), second.get(), 4 * sizeof(uint16_t)));

    // A failed Find drops the earlier result, so Rewind must refuse rather than go back to
    // "b.jpg".
    EXPECT_FALSE(file.Find(PictureArchiveKind::kClub, "d.jpg"));
    EXPECT_FALSE(file.Rewind());
}

// Little-endian words and index entries, by hand.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first: 0x80000001 is written as 01 00 00 80.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
// entrySize includes the four offset bytes at the end, so a 16-byte entry leaves 12 for the key,
// padded with zeros. The key must fit that room, as nothing here cuts it.
void PutEntry(std::vector<uint8_t>& out, const std::string& key, uint32_t offset, size_t entrySize) {
    std::vector<uint8_t> entry(entrySize, 0);
    std::copy(key.begin(), key.end(), entry.begin());
    // The last four zeros are left out and the offset written by Put32 takes their place, which
    // keeps the entry at exactly entrySize bytes.
    out.insert(out.end(), entry.begin(), entry.end() - 4);
    Put32(out, offset);
}

TEST(PictureArchive, DamagedCountsAndOffsetsFindNothing) {
    const std::vector<uint8_t> jpeg = TinyJpeg(90);
    // Each archive holds the key "k" (when its index is read at all);
    // counts up to 2^32 - 1 would ask for gigabytes if trusted.
    constexpr size_t kAll = SIZE_MAX;
    struct Case {
        const char* what;
        bool mark;
        uint32_t count;
        // Signed, so that an offset can also point back into the index.
        int offsetShift;  // added to the picture's true offset
        // Smaller than the whole file for the truncated cases; kAll leaves the file as built.
        size_t kept;      // bytes of the file kept
        PictureStatus status;
    };
    const size_t cutIndex = 8 + 3;  // the mark, the count and part of the first entry
    // The large counts matter for the size arithmetic. With 16-byte entries, 0x10000000 of them
    // take 2^32 bytes, which is 0 in 32 bits, and 0x80000001 take 2^35 + 16, which is 16, the size
    // of the one real entry. A 32-bit product would accept both. Without the mark, "k" and its
    // three zeros read as the count 107, or 1712 bytes of campsite index.
    const Case cases[] = {
        {"sound", true, 1, 0, kAll, PictureStatus::kFound},
        // Without the mark the word 1 is read as it, and the key as the
        // count.
        {"one entry without the mark", false, 1, 0, kAll, PictureStatus::kDamaged},
        {"count past the file", false, 0xFFFFFFF0u, 0, kAll, PictureStatus::kDamaged},
        {"marked count past the file", true, 0x10000000u, 0, kAll, PictureStatus::kDamaged},
        {"count above 2^31", true, 0x80000001u, 0, kAll, PictureStatus::kDamaged},
        {"index cut short", true, 1, 0, cutIndex, PictureStatus::kDamaged},
        {"offset past the file", true, 1, 1 << 20, kAll, PictureStatus::kDamaged},
        {"offset inside the index", true, 1, -2, kAll, PictureStatus::kDamaged},
        {"mark without its count", true, 1, 0, 6, PictureStatus::kDamaged},
        {"empty file", false, 1, 0, 0, PictureStatus::kDamaged},
    };
    for (const PictureArchiveKind kind : {PictureArchiveKind::kCampsite, PictureArchiveKind::kAmenity,
                                          PictureArchiveKind::kClub}) {
        const size_t entrySize = PictureEntrySize(kind);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ": " << c.what);
            std::vector<uint8_t> bytes;
            if (c.mark) Put32(bytes, 1);
            Put32(bytes, c.count);
            // The header written so far plus the single entry still to come. For a marked campsite
            // archive that is 8 + 16 = 24, so a shift of -2 gives 22, inside the entry's own
            // offset field.
            const auto pictureAt = static_cast<uint32_t>(bytes.size() + entrySize);
            // Added in 64 bits, so that the negative shift is plain signed arithmetic before the
            // result is narrowed to the stored word.
            PutEntry(bytes, "k", static_cast<uint32_t>(static_cast<int64_t>(pictureAt) + c.offsetShift), entrySize);
            bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
            if (c.kept != kAll) bytes.resize(c.kept);
            test::TempDir dir;
            PictureFile file;
            // Opening succeeds even for the empty file. Damage is reported by Find through its
            // status, so a caller cannot take an open file for a readable archive.
            ASSERT_TRUE(file.OpenHost(dir.WriteFile("damaged.arc", bytes)));
            EXPECT_EQ(c.status == PictureStatus::kFound, file.Find(kind, "k"));
            EXPECT_EQ(c.status, file.status());
            if (c.status == PictureStatus::kFound) {
                EXPECT_EQ(pictureAt, file.offset());
            } else {
                EXPECT_EQ(-1, file.offset());
            }
        }
    }
}

TEST(PictureArchive, AMissingFileFindsNothing) {
    test::TempDir dir;
    PictureFile file;
    EXPECT_FALSE(file.OpenHost(dir / "none.arc"));
    // Find may be called after a failed open: it returns false, and kNoFile keeps this apart from
    // a key that is absent from an archive.
    EXPECT_FALSE(file.Find(PictureArchiveKind::kCampsite, "k"));
    EXPECT_EQ(PictureStatus::kNoFile, file.status());
}

TEST(PictureArchive, TheLargeIndexIsProbedNotRead) {
    std::vector<std::string> keys;
    for (int k = 0; k < 1000; ++k) {
        char key[16];
        // Padded to four digits, so that byte order and number order agree: without the zeros
        // "key10" would sort before "key2".
        std::snprintf(key, sizeof key, "key%04d", k);
        keys.push_back(key);
    }
    std::vector<PictureArchiveKey> entries;
    // The 1000 entries share picture 0, which keeps the file small while the index has its full
    // length.
    for (const std::string& k : keys) entries.push_back({k, 0});
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(cardbuilder::EncodePictureArchive(PictureArchiveForm::kAmenity, entries, {TinyJpeg(1)}, false, &bytes,
                                                  &error))
        << error;
    test::TempDir dir;
    PictureFile file;
    ASSERT_TRUE(file.OpenHost(dir.WriteFile("a.arc", bytes)));
    for (const std::string& k : keys) {
        ASSERT_TRUE(file.Find(PictureArchiveKind::kAmenity, k)) << k;
        // Each halving leaves at most half of the entries, and 2^10 = 1024 covers 1000 of them.
        // The bound is checked after each lookup on the same open file, so probes() has to count
        // the last lookup alone.
        EXPECT_LE(file.probes(), 10u) << k;  // ceil(log2(1001))
    }
}

TEST(PictureArchiveWriter, WritesTheFormatByteForByte) {
    // Only the two JPEG start bytes and some filler: the writer accepts them, and the different
    // lengths of 3 and 4 bytes make a wrong offset visible.
    const std::vector<std::vector<uint8_t>> pictures = {{0xFF, 0xD8, 0x01}, {0xFF, 0xD8, 0x02, 0x03}};
    std::string error;
    // Campsite: count 2 (no mark), 16-byte entries in byte order, then the
    // pictures in the order given.
    std::vector<uint8_t> campsite;
    ASSERT_TRUE(cardbuilder::EncodePictureArchive(PictureArchiveForm::kCampsite, {{"n9", 0}, {"ABCDEFGHIJKL", 1}},
                                                  pictures, false, &campsite, &error))
        << error;
    // The index takes 4 + 2 * 16 = 36 bytes, so picture 0 starts at 36 and picture 1 three bytes
    // later at 39. "ABCDEFGHIJKL" comes first though it was given second, as 'A' is below 'n', and
    // it fills its 12 bytes with no NUL behind it.
    const std::vector<uint8_t> expected = {
        2,   0,   0,   0,                                                              // count
        'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 39, 0, 0, 0,      // picture 1 at 39
        'n', '9', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   36, 0, 0, 0,      // picture 0 at 36
        0xFF, 0xD8, 0x01, 0xFF, 0xD8, 0x02, 0x03,
    };
    EXPECT_EQ(expected, campsite);

    // Club: the mark, the count, 260-byte entries in folded order ("a"
    // before "B", though 'B' < 'a' in bytes); one picture named twice is
    // stored once.
    std::vector<uint8_t> club;
    ASSERT_TRUE(cardbuilder::EncodePictureArchive(PictureArchiveForm::kClub, {{"B.jpg", 1}, {"a.jpg", 1}}, pictures,
                                                  true, &club, &error))
        << error;
    std::vector<uint8_t> want;
    Put32(want, 1);
    Put32(want, 2);
    // Both entries point to 8 + 520 = 528, where the shared picture starts. Picture 0 is named by
    // no key, so it is not stored at all.
    PutEntry(want, "a.jpg", 8 + 2 * 260, 260);
    PutEntry(want, "B.jpg", 8 + 2 * 260, 260);
    want.insert(want.end(), pictures[1].begin(), pictures[1].end());
    EXPECT_EQ(want, club);
}

TEST(PictureArchiveWriter, RefusesKeysTheArchiveCannotHold) {
    struct Case {
        PictureArchiveForm form;
        std::vector<std::string> keys;
    };
    // In order: 13 bytes for a 12-byte field, an empty key, the same key twice, 256 bytes for an
    // amenity, a NUL inside a key, and two club names that are equal once letter case is ignored.
    // The length 3 is passed to the string because a plain literal would end at the NUL.
    const Case cases[] = {
        {PictureArchiveForm::kCampsite, {"ABCDEFGHIJKLM"}},
        {PictureArchiveForm::kCampsite, {""}},
        {PictureArchiveForm::kCampsite, {"same", "same"}},
        {PictureArchiveForm::kAmenity, {std::string(256, 'x')}},
        {PictureArchiveForm::kAmenity, {std::string("a\0b", 3)}},
        {PictureArchiveForm::kClub, {"Abbey.jpg", "ABBEY.jpg"}},
    };
    for (const Case& c : cases) {
        std::vector<PictureArchiveKey> keys;
        // Sharing picture 0 is allowed, so a refusal of two keys comes from the keys themselves.
        for (const std::string& k : c.keys) keys.push_back({k, 0});
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(cardbuilder::EncodePictureArchive(c.form, keys, {{0xFF, 0xD8}}, false, &bytes, &error))
            << c.keys[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(PictureArchiveWriter, ReadsAFolderOfPicturesByTheirNames) {
    test::TempDir dir;
    dir.WriteFile("pics/Abbey Farm.jpg", TinyJpeg(10));
    // The extension counts in either letter case. Only the last one is dropped for an amenity key,
    // which keeps the dot inside "AB.12".
    dir.WriteFile("pics/AB.12.JPG", TinyJpeg(20));
    dir.WriteFile("pics/notes.txt", std::string("left out"));
    struct Case {
        PictureArchiveForm form;
        PictureArchiveKind kind;
        std::vector<std::string> keys;
        std::u16string text;
    };
    // Amenity keys lose the extension and club keys keep the whole file name. "AB.12" comes before
    // "Abbey Farm" because 'B' sorts below 'b', whatever order the folder lists its files in.
    const Case cases[] = {
        {PictureArchiveForm::kAmenity, PictureArchiveKind::kAmenity, {"AB.12", "Abbey Farm"}, u"AB/12"},
        {PictureArchiveForm::kClub, PictureArchiveKind::kClub, {"AB.12.JPG", "Abbey Farm.jpg"}, u"abbey farm"},
    };
    for (const Case& c : cases) {
        std::vector<PictureArchiveKey> keys;
        std::vector<std::vector<uint8_t>> pictures;
        std::string error;
        ASSERT_TRUE(cardbuilder::ReadPictureFolder(c.form, dir / "pics", &keys, &pictures, &error)) << error;
        ASSERT_EQ(c.keys.size(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(c.keys[i], keys[i].key);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(cardbuilder::EncodePictureArchive(c.form, keys, pictures, false, &bytes, &error)) << error;
        PictureFile file;
        // Written beside the pics folder, not into it, so the next pass reads the same pictures.
        // That pass writes over the file.
        ASSERT_TRUE(file.OpenHost(dir.WriteFile("out.arc", bytes)));
        EXPECT_TRUE(LookUpPicture(&file, c.kind, c.text).found());
    }
    // Added after the loop because it makes the whole folder fail: a file with another extension
    // is skipped, but one named .jpg has to be a JPEG.
    dir.WriteFile("pics/broken.jpg", std::string("not a JPEG"));
    std::vector<PictureArchiveKey> keys;
    std::vector<std::vector<uint8_t>> pictures;
    std::string error;
    EXPECT_FALSE(cardbuilder::ReadPictureFolder(PictureArchiveForm::kClub, dir / "pics", &keys, &pictures, &error));
    // The message must name the file, as the folder may hold many.
    EXPECT_NE(std::string::npos, error.find("broken.jpg"));
}

TEST(MapdumpPicture, PrintsTheLookupAndExitsByItsResult) {
    Archive a(PictureArchiveKind::kClub, {"abbey farm.jpg", "zug.jpg"}, false);
    test::TempDir dir;
    // The first four letters, "hell", read as the count 0x6C6C6568, far more entries than 19 bytes
    // can hold, so this is a damaged archive and not a missing key.
    const std::string notArchive = dir.WriteFile("text.arc", std::string("hello, not pictures")).string();
    const std::string archive = a.path.string();
    // No mark with two entries, so the index starts at byte 4 and the first picture at 4 + 520 =
    // 524.
    const int64_t abbeyAt = 4 + 2 * 260;
    struct Case {
        std::vector<std::string> args;
        std::string line;
        int rc;
    };
    // 0 means found and 1 means looked up without a picture, an empty name included; both print a
    // line. 2 means there was no lookup to report, for a file that is damaged or missing, an
    // unknown kind or too few arguments, and then the normal output stays empty.
    const Case cases[] = {
        {{archive, "club", "Abbey Farm"},
         "picture key=\"Abbey Farm.jpg\" found=1 offset=" + std::to_string(abbeyAt) + " width=2 height=2\n", 0},
        {{archive, "club", "Vaduz"}, "picture key=\"Vaduz.jpg\" found=0 offset=-1 width=0 height=0\n", 1},
        {{archive, "club", ""}, "picture key=\"\" found=0 offset=-1 width=0 height=0\n", 1},
        {{notArchive, "club", "Abbey Farm"}, "", 2},
        {{(dir / "missing.arc").string(), "amenity", "AB/12"}, "", 2},
        {{archive, "guide", "Abbey Farm"}, "", 2},
        {{archive, "club"}, "", 2},
    };
    // Takes the error messages, so that they cannot mix with the output compared below. The C
    // library removes the file when it is closed.
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"mapdump", "--picture"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Not one of the expected codes, so a run that never sets rc fails the comparison.
        int rc = -1;
        const std::string out = test::RunCommand(
            argv, [err](int argc, char** v, std::FILE* o) { return mapdump::RunPictureDump(argc, v, o, err); }, &rc);
        EXPECT_EQ(c.line, out) << c.args[0];
        EXPECT_EQ(c.rc, rc) << c.args[0];
    }
    std::fclose(err);
}

// The card builder's campsite guide: every guide point's record names its
// picture, and the card's archive finds each one, the same bytes on every
// build.
TEST(CampsitePictures, EveryGuidePointOfAnOsmCardFindsItsPicture) {
    test::OsmTextCardFile card;
    card.withPoints = true;
    std::string error;
    ASSERT_TRUE(card.BuildAndOpen(test::DataPath("osm/campsites.osm"), "", true, &error)) << error;
    const std::vector<cardbuilder::CampsitePictureRef>& refs = card.stats.campsitePictures;
    // The references and the feature table are compared by position below, so the number is fixed
    // first.
    ASSERT_EQ(3u, refs.size());

    TileIndex tileIndex;
    FeatureTileSet tiles;
    FeatureTable table;
    // Opened from the bottom up, as each is handed the one before: the tile set needs the tile
    // index and the table needs the tile set. 0 means success.
    ASSERT_EQ(0, tileIndex.Open(&card.db));
    ASSERT_EQ(0, tiles.Open(&card.db, &tileIndex, 2));
    ASSERT_EQ(0, table.Open(&card.db, &tiles, 2));
    ASSERT_EQ(refs.size(), table.featureCount());
    // Owned copies: each detail ends with its pass of the loop, while the texts are looked up
    // again after the archive is written.
    std::vector<std::u16string> recordKeys;
    for (uint32_t a = 0; a < table.featureCount(); ++a) {
        Type2Detail detail;
        ASSERT_EQ(0, table.GetType2Detail(a, &detail));
        // Text 13, the picture key.
        recordKeys.emplace_back(detail.more[6].view());
        // refs[a] is in range because the sizes were checked as equal above. The match by position
        // also shows that the references come in the order of the records.
        EXPECT_EQ(refs[a].key, Utf16ToUtf8String(recordKeys.back()));
    }
    // The caravan site shows the caravan; the campsites (odd ids) the lake.
    for (const auto& ref : refs) {
        EXPECT_EQ(ref.key == "w502" ? cardbuilder::DemoPicture::kCaravan : cardbuilder::DemoPicture::kLake,
                  ref.picture)
            << ref.key;
    }

    test::TempDir out;
    const std::filesystem::path first = out / "first.arc", second = out / "second.arc";
    ASSERT_TRUE(cardbuilder::WriteCampsitePictureArchive(refs, first, &error)) << error;
    ASSERT_TRUE(cardbuilder::WriteCampsitePictureArchive(refs, second, &error)) << error;
    // Two writes of the same references must agree byte for byte, so nothing such as a time or a
    // memory address may get into the file.
    EXPECT_EQ(test::ReadFileBytes(first), test::ReadFileBytes(second));
    PictureFile file;
    ASSERT_TRUE(file.OpenHost(first));
    // Looks up the texts read back from the records, not the builder's references, so the whole
    // way from card to picture is covered.
    for (const std::u16string& text : recordKeys) {
        ASSERT_TRUE(LookUpPicture(&file, PictureArchiveKind::kCampsite, text).found()) << Utf16ToUtf8String(text);
        int32_t w = 0, h = 0;
        // Decodes right after the lookup, which leaves the file at the start of the picture.
        EXPECT_NE(nullptr, DecodeJpegStream(file.file(), w, h));
        EXPECT_EQ(cardbuilder::kDemoPictureWidth, w);
        EXPECT_EQ(cardbuilder::kDemoPictureHeight, h);
    }
}

TEST(CampsitePictures, ACardFromOsmCarriesTheArchiveInItsProgramFolder) {
    test::TempDir dir;
    cardbuilder::OsmCardOptions options;
    cardbuilder::OsmBuildStats stats;
    std::string error;
    ASSERT_TRUE(cardbuilder::BuildCardFromOsm(test::DataPath("osm/campsites.osm"), dir.path(), options, &stats,
                                              &error))
        << error;
    const auto bytes = test::ReadFileBytes(dir / "tavrin/app/qumarimg.arc");
    ASSERT_FALSE(bytes.empty());
    // Three keys, and the two drawings the sites show, stored once each.
    // The page opens the program folder's archive by its device path.
    ASSERT_TRUE(platform::DeviceFs::SetRoot(dir.path()));
    PictureFile file;
    // The device path has backslashes and upper case, yet it must reach the lower-case file read
    // above. The result is kept in a variable so that ClearRoot runs before an assertion can leave
    // the test and keep the root set for later ones.
    const bool opened = file.Open("\\tavrin\\app\\QUMARIMG.ARC");
    platform::DeviceFs::ClearRoot();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(file.Find(PictureArchiveKind::kCampsite, "n501"));
    // Copied, since the next Find replaces the offset.
    const int64_t lake = file.offset();
    ASSERT_TRUE(file.Find(PictureArchiveKind::kCampsite, "n503"));
    // The same offset for two keys shows that the shared drawing is stored once; w502, with the
    // other drawing, must differ.
    EXPECT_EQ(lake, file.offset());
    ASSERT_TRUE(file.Find(PictureArchiveKind::kCampsite, "w502"));
    EXPECT_NE(lake, file.offset());
    // The unnamed site is in no guide list, so it has no picture.
    EXPECT_FALSE(file.Find(PictureArchiveKind::kCampsite, "n504"));
}

}  // namespace
}  // namespace nav::search::picture_archive_test

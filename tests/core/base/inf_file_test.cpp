/*
 * Pins down the text format that InfFile reads, one key and its values per line. Each test writes
 * a small file under a temporary device root, loads it by its device path, looks entries up with
 * Find and walks their values with NextToken. The caller holds the walking position, so an entry
 * can be read again from the start by using a fresh one.
 */
#include "nav/core/inf_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

// The root must be set before a Load can resolve its path. dir_ outlives TearDown, so the root is
// cleared while the directory still exists.
class InfFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(dir_.path())); }
    void TearDown() override { platform::DeviceFs::ClearRoot(); }

    // Uses one fixed path, so a later call in the same test replaces the earlier file. The result
    // is null when Load gives null, as for empty text.
    std::unique_ptr<InfFile> LoadText(const std::string& text) {
        dir_.WriteFile("tavrin/app/test.inf", text);
        return InfFile::Load("\\tavrin\\app\\test.inf");
    }

    // Every token of the entry, walking with a position.
    static std::vector<std::string> Tokens(const InfFile::Entry* e) {
        std::vector<std::string> out;
        size_t pos = 0;
        while (const char* t = InfFile::NextToken(e, &pos)) out.emplace_back(t);
        return out;
    }

    test::TempDir dir_;
};

const char kDigest[] = "0123456789abcdef0123456789ABCDEF";

TEST_F(InfFileTest, KeyWithValueIsEntryKeyAloneIsNot) {
    // Three lines but two entries: the bare "md5sum" has no value and is dropped, so Find reaches
    // the second line.
    auto inf = LoadText(std::string("md5sum\n") + "md5sum " + kDigest + "\nversion\t3\n");
    ASSERT_TRUE(inf);
    ASSERT_EQ(inf->Entries().size(), 2u);
    const InfFile::Entry* e = InfFile::Find(inf.get(), "md5sum");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->tokenCount, 1);
    // A null position asks for the first token.
    EXPECT_STREQ(InfFile::NextToken(e, nullptr), kDigest);
    EXPECT_EQ(Tokens(InfFile::Find(inf.get(), "version")), std::vector<std::string>{"3"});
}

TEST_F(InfFileTest, CommentsOnlyAtLineStart) {
    // Covers a # in the first column, one after blanks, one in the middle of a line, and a comment
    // that ends with the text instead of a newline.
    auto inf = LoadText("# a comment line\n   \t# indented comment x y\nversion 3 # 4\n#last");
    ASSERT_TRUE(inf);
    ASSERT_EQ(inf->Entries().size(), 1u);
    const InfFile::Entry* e = InfFile::Find(inf.get(), "version");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->tokenCount, 3);
    EXPECT_EQ(Tokens(e), (std::vector<std::string>{"3", "#", "4"}));
}

TEST_F(InfFileTest, SlashesBecomeBackslashesAfterKeyStart) {
    auto inf = LoadText("path a/b/c\n/x/y v/w\n");
    ASSERT_TRUE(inf);
    EXPECT_STREQ(InfFile::NextToken(InfFile::Find(inf.get(), "path"), nullptr), "a\\b\\c");
    // The first character of a key keeps its slash and later ones are converted, so "/x/y" has to
    // be looked up as "/x\y".
    const InfFile::Entry* e = InfFile::Find(inf.get(), "/x\\y");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(InfFile::NextToken(e, nullptr), "v\\w");
}

TEST_F(InfFileTest, FindIsCaseSensitiveAndNullSafe) {
    auto inf = LoadText(std::string("md5sum ") + kDigest + "\n");
    ASSERT_TRUE(inf);
    EXPECT_EQ(InfFile::Find(inf.get(), "MD5SUM"), nullptr);
    // A prefix of a key is no match.
    EXPECT_EQ(InfFile::Find(inf.get(), "md5"), nullptr);
    EXPECT_EQ(InfFile::Find(nullptr, "md5sum"), nullptr);
    EXPECT_EQ(InfFile::NextToken(nullptr, nullptr), nullptr);
}

TEST_F(InfFileTest, CrlfSeparatorsAndNoFinalNewline) {
    // Tab, semicolon, carriage return and runs of spaces all separate tokens. A carriage return
    // left in place would end up in "beta", and the blank line must not become an entry.
    auto inf = LoadText("version\t1.2;beta\r\n\r\nregion EU  west\r\nmd5sum  last");
    ASSERT_TRUE(inf);
    EXPECT_EQ(Tokens(InfFile::Find(inf.get(), "version")),
              (std::vector<std::string>{"1.2", "beta"}));
    EXPECT_EQ(Tokens(InfFile::Find(inf.get(), "region")),
              (std::vector<std::string>{"EU", "west"}));
    const InfFile::Entry* last = InfFile::Find(inf.get(), "md5sum");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Tokens(last), std::vector<std::string>{"last"});
}

TEST_F(InfFileTest, TokensStopAtTheirLine) {
    auto inf = LoadText("a 1\nb 2 3\n");
    ASSERT_TRUE(inf);
    const InfFile::Entry* a = InfFile::Find(inf.get(), "a");
    size_t pos = 0;
    EXPECT_STREQ(InfFile::NextToken(a, &pos), "1");
    EXPECT_EQ(InfFile::NextToken(a, &pos), nullptr);  // not the next line's key
    // Asking past the last line's tokens stays inside the text.
    const InfFile::Entry* b = InfFile::Find(inf.get(), "b");
    pos = 0;
    EXPECT_STREQ(InfFile::NextToken(b, &pos), "2");
    EXPECT_STREQ(InfFile::NextToken(b, &pos), "3");
    EXPECT_EQ(InfFile::NextToken(b, &pos), nullptr);
    // Asking again after the end must keep giving null, not start over.
    EXPECT_EQ(InfFile::NextToken(b, &pos), nullptr);
}

TEST_F(InfFileTest, ManyEntriesKeepTheirKeys) {
    std::string text;
    // Enough lines to make growing storage move; keys or values left pointing at the old place
    // would show up in the first entries.
    for (int i = 0; i < 200; ++i) text += "key" + std::to_string(i) + " v" + std::to_string(i) + "\n";
    auto inf = LoadText(text);
    ASSERT_TRUE(inf);
    ASSERT_EQ(inf->Entries().size(), 200u);
    EXPECT_STREQ(InfFile::NextToken(InfFile::Find(inf.get(), "key0"), nullptr), "v0");
    EXPECT_STREQ(InfFile::NextToken(InfFile::Find(inf.get(), "key199"), nullptr), "v199");
}

TEST_F(InfFileTest, EmptyOrMissingFileGivesNull) {
    // An empty file gives null, while a file holding just comments gives a valid object without
    // entries.
    EXPECT_EQ(LoadText(""), nullptr);
    auto onlyComments = LoadText("# nothing\n\n");
    ASSERT_TRUE(onlyComments);
    EXPECT_TRUE(onlyComments->Entries().empty());
    EXPECT_EQ(InfFile::Find(onlyComments.get(), "md5sum"), nullptr);
    // Free takes ownership, so the pointer is given up here; null is accepted too.
    InfFile::Free(std::move(onlyComments));
    InfFile::Free(nullptr);

    platform::SetDebugCapture(8);
    EXPECT_EQ(InfFile::Load("\\tavrin\\app\\nothere.inf"), nullptr);
    // The log is copied out before the capture is reset, so the checks below still have their
    // text.
    const std::string log = platform::GetDebugCapture();
    platform::SetDebugCapture(0);
    EXPECT_NE(log.find("\\tavrin\\app\\nothere.inf"), std::string::npos) << log;
    EXPECT_NE(log.find("GetLastError no (2)"), std::string::npos) << log;  // ENOENT
}

}  // namespace
}  // namespace nav

/*
 * Reads a hundred known bytes through a temporary file and through memory and expects the same
 * counts and bytes from both, inside, across and past the end, then checks that a missing path and
 * a folder give a null source with an errno value.
 */
#include "nav/platform/byte_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "nav/test/temp_dir.h"

namespace nav::platform {
namespace {

std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> v(n);
    // The values run 1, 8, 15 and wrap after 253 to 4. As 7 is odd, none repeats within 256 bytes,
    // so a read from a wrong offset shows up.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

// A file and memory holding the same bytes answer every read alike, so a
// reader tested on memory behaves the same on a card file.
TEST(ByteSource, FileAndMemoryAnswerAlike) {
    const std::vector<uint8_t> bytes = Counting(100);
    test::TempDir dir;
    int err = 0;
    const std::unique_ptr<ByteSource> file = OpenFileByteSource(dir.WriteFile("b.bin", bytes), &err);
    ASSERT_NE(file, nullptr);
    const MemoryByteSource memory(bytes);
    EXPECT_EQ(file->Size(), 100u);
    EXPECT_EQ(memory.Size(), 100u);
    struct Row {
        uint64_t offset;
        size_t length;
        int64_t got;
    };
    for (const Row& r : {Row{0, 100, 100}, Row{0, 0, 0}, Row{90, 10, 10}, Row{90, 20, 10},
                         Row{99, 5, 1}, Row{100, 1, 0}, Row{1000, 4, 0}}) {
        SCOPED_TRACE(::testing::Message() << r.offset << "+" << r.length);
        const ByteSource* sources[] = {file.get(), &memory};
        for (const ByteSource* s : sources) {
            // One byte more than asked for, so that the byte after the last one read exists even
            // for a full read. For 90+20 the buffer has 21 bytes and index 10 must still hold
            // 0xEE, a value that Counting(100) does not contain.
            std::vector<uint8_t> out(r.length + 1, 0xEE);
            ASSERT_EQ(s->ReadAt(out.data(), r.length, r.offset), r.got);
            for (int64_t i = 0; i < r.got; ++i) {
                EXPECT_EQ(out[static_cast<size_t>(i)], bytes[static_cast<size_t>(r.offset) + i]);
            }
            EXPECT_EQ(out[static_cast<size_t>(r.got)], 0xEE);  // nothing past what was read
        }
    }
}

TEST(ByteSource, OnlyRegularFilesOpen) {
    test::TempDir dir;
    int err = 0;
    EXPECT_EQ(OpenFileByteSource(dir / "missing.bin", &err), nullptr);
    EXPECT_EQ(err, ENOENT);
    EXPECT_EQ(OpenFileByteSource(dir.path(), &err), nullptr);
    EXPECT_EQ(err, EISDIR);
}

}  // namespace
}  // namespace nav::platform

// The headless sink's recording on its clock's timeline: the quiet time
// between buffers and up to the close is silence in the file, so the file
// lasts as long as the device was open.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "nav/platform/audio_out.h"
#include "nav/test/temp_dir.h"

namespace nav::platform {
namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

// The stereo frames of the recording, as left samples.
std::vector<int16_t> LeftSamples(const std::filesystem::path& p) {
    const std::vector<uint8_t> b = test::ReadFileBytes(p);
    std::vector<int16_t> left;
    if (b.size() < 44) return left;
    EXPECT_EQ(Le32(b, 40), b.size() - 44);
    for (size_t i = 44; i + 3 < b.size(); i += 4) left.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
    return left;
}

TEST(HeadlessSinkRecording, QuietTimeBetweenBuffersAndUpToTheCloseIsSilence) {
    test::TempDir dir;
    const auto wav = dir / "drive.wav";
    AudioClock clock;
    auto sink = CreateHeadlessAudioOut({SinkPace::kClock, &clock, wav});
    const AudioFormat format;  // 16000 Hz stereo
    ASSERT_TRUE(sink->Open(format, [] {}));

    // A priming buffer, then 100 ms of sound at 1 s, another 100 ms at
    // 4 s, and the device closed at 6 s.
    std::vector<int16_t> quiet(2 * 1600, 0), loud(2 * 1600, 1000);
    WaveBuffer priming;
    priming.data = reinterpret_cast<uint8_t*>(quiet.data());
    priming.length = static_cast<uint32_t>(quiet.size() * 2);
    priming.priming = true;
    ASSERT_TRUE(sink->Write(&priming));
    clock.Advance(1000);
    WaveBuffer a, b;
    a.data = b.data = reinterpret_cast<uint8_t*>(loud.data());
    a.length = b.length = static_cast<uint32_t>(loud.size() * 2);
    ASSERT_TRUE(sink->Write(&a));
    clock.Advance(3000);
    ASSERT_TRUE(sink->Write(&b));
    clock.Advance(2000);
    sink->Close();
    EXPECT_TRUE(sink->recordingOk());

    const std::vector<int16_t> left = LeftSamples(wav);
    ASSERT_EQ(left.size(), 6u * 16000u);
    auto loudAt = [&](size_t from, size_t to) {
        size_t n = 0;
        for (size_t i = from; i < to; ++i) n += left[i] != 0;
        return n;
    };
    EXPECT_EQ(loudAt(0, 16000), 0u);
    EXPECT_EQ(loudAt(16000, 17600), 1600u);
    EXPECT_EQ(loudAt(17600, 64000), 0u);
    EXPECT_EQ(loudAt(64000, 65600), 1600u);
    EXPECT_EQ(loudAt(65600, left.size()), 0u);
}

TEST(HeadlessSinkRecording, BuffersWrittenAheadFollowEachOtherWithoutAGap) {
    test::TempDir dir;
    const auto wav = dir / "queued.wav";
    AudioClock clock;
    auto sink = CreateHeadlessAudioOut({SinkPace::kClock, &clock, wav});
    ASSERT_TRUE(sink->Open(AudioFormat{}, [] {}));
    std::vector<int16_t> loud(2 * 1600, 500);
    WaveBuffer a, b;
    a.data = b.data = reinterpret_cast<uint8_t*>(loud.data());
    a.length = b.length = static_cast<uint32_t>(loud.size() * 2);
    ASSERT_TRUE(sink->Write(&a));
    ASSERT_TRUE(sink->Write(&b));
    clock.Advance(200);
    sink->Close();
    const std::vector<int16_t> left = LeftSamples(wav);
    ASSERT_EQ(left.size(), 3200u);
    for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], 500) << i;
}

}  // namespace
}  // namespace nav::platform

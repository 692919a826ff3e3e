// mp3play run as a program on folders of MP3 files made by lame: what it
// prints, and the WAV it records against lame's own decoding.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "mp3_files.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using mp3test::Db;
using mp3test::Mp3Kind;
using mp3test::Rms;

// Runs the player as a child process on a temporary music folder and checks its exit code, its
// printed lines and its recording. MusicFolder copies the prepared MP3s and remembers their
// references in play order; RunMp3Play starts the program and parses its output and WAV into an
// Mp3PlayRun. Mp3PlayExpected joins the references at this rate, and the tests compare lengths and
// levels with them, not single samples, so small shifts between two decoders do not matter.
constexpr int kPlayRate = 16000;

struct TrackLine {
    int position;
    std::string name;
    long long durationMs;
};

struct Mp3PlayRun {
    int exitCode = -1;
    std::vector<TrackLine> tracks;
    // Stays -1, like the two fields below, when no summary line was printed, which differs from a
    // printed 0.
    int played = -1;
    long long frames = -1;
    int rate = -1;
    mp3test::Wav wav;
    std::string out;
};

Mp3PlayRun RunMp3Play(const test::TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), NAV_MP3PLAY_EXE);
    Mp3PlayRun r;
    const test::ProgramRun p = test::RunProgram(args, dir / "mp3play.out", test::ErrorOutput::kApart);
    r.exitCode = p.exitCode;
    r.out = p.out;
    // The name is matched greedily up to the last quote that fits, so a name with quotes in it
    // still parses. Lines that match neither pattern are passed over and remain only in out.
    const std::regex track(R"re(track position=(\d+) name="(.*)" duration_ms=(\d+))re");
    const std::regex played(R"(played tracks=(\d+) frames=(\d+) rate=(\d+))");
    std::istringstream lines(p.out);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, track)) {
            r.tracks.push_back({std::stoi(m[1]), m[2], std::stoll(m[3])});
        } else if (std::regex_match(line, m, played)) {
            r.played = std::stoi(m[1]);
            r.frames = std::stoll(m[2]);
            r.rate = std::stoi(m[3]);
        }
    }
    const auto wav = std::find(args.begin(), args.end(), "--wav");
    // The argument tests pass --wav without a value, and a run that fails may leave no file; in
    // both cases wav stays empty with rate 0.
    if (wav != args.end() && wav + 1 != args.end() && std::filesystem::exists(*(wav + 1))) {
        r.wav = mp3test::ReadWav(*(wav + 1));
    }
    return r;
}

// A music folder: files sorted by name, the sub-folder last.
struct MusicFolder {
    // Holds the music folder and, beside it, out.wav and the program's output, so the recording
    // does not land among the songs.
    test::TempDir dir;
    std::filesystem::path music;
    // These point into the Mp3Files object, which lasts until the program ends. The constructor
    // does not sort: songs must be listed in the order the player is expected to take them.
    std::vector<const mp3test::Mp3Case*> tracks;  // the playable ones, in play order

    MusicFolder(mp3test::Mp3Files* files, const std::vector<std::pair<std::string, Mp3Kind>>& songs,
                const std::vector<std::string>& damaged = {}) {
        music = dir / "music";
        std::filesystem::create_directories(music);
        for (const auto& [name, kind] : songs) {
            // A name may contain a sub-folder, as in "zz/3 mono.MP3", and copy_file does not
            // create it.
            std::filesystem::create_directories((music / name).parent_path());
            std::filesystem::copy_file(files->at(kind).mp3, music / name);
            tracks.push_back(&files->at(kind));
        }
        // Damaged files are left out of tracks, so they add nothing to the expected sound.
        for (const std::string& name : damaged) std::filesystem::copy_file(files->Damaged(), music / name);
    }
    std::string wav() const { return (dir / "out.wav").string(); }
};

// The references one after the other, resampled to the output's rate.
std::vector<int16_t> Mp3PlayExpected(const std::vector<const mp3test::Mp3Case*>& tracks) {
    std::vector<int16_t> all;
    for (const mp3test::Mp3Case* c : tracks) {
        const std::vector<int16_t> one = mp3test::ResampleLinear(c->reference, kPlayRate);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// Measures one side alone, 0 for left and 1 for right, since a level over both could hide a side
// that is too quiet behind one that is too loud.
double Mp3PlaySideRms(const std::vector<int16_t>& s, int side) {
    std::vector<int16_t> one;
    for (size_t i = static_cast<size_t>(side); i < s.size(); i += 2) one.push_back(s[i]);
    return Rms(one);
}

TEST(Mp3Play, PlaysTheFolderToItsEndIntoTheWav) {
    NAV_NEED_MP3_FILES();
    MusicFolder f(mp3Files, {{"1 stereo.mp3", Mp3Kind::kStereo44},
                             {"2 tagged.mp3", Mp3Kind::kTagged},
                             {"zz/3 mono.MP3", Mp3Kind::kMono22}});
    const Mp3PlayRun r = RunMp3Play(f.dir, {f.music.string(), "--wav", f.wav()});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(r.tracks.size(), 3u) << r.out;
    const std::vector<std::string> names = {"1 stereo", "2 tagged", "3 mono"};
    double tolerance = 0;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const mp3test::Mp3Case& c = *f.tracks[i];
        EXPECT_EQ(r.tracks[i].position, static_cast<int>(i));
        EXPECT_EQ(r.tracks[i].name, names[i]);
        // The duration may be off by one MPEG frame: 1152 samples at 44100 Hz and 576 at 22050 Hz
        // both last about 26.1 ms. The extra 1 ms covers rounding.
        const double frameMs = 1000.0 * c.samplesPerFrame / c.reference.rate;
        EXPECT_NEAR(static_cast<double>(r.tracks[i].durationMs), 1000.0 * c.reference.frames() / c.reference.rate,
                    frameMs + 1);
        // The same frame of slack in output frames, 1152 * 16000 / 44100 or about 418 per track,
        // adds up to about 1254 for the three.
        tolerance += static_cast<double>(c.samplesPerFrame) * kPlayRate / c.reference.rate;
    }
    EXPECT_EQ(r.played, 3);
    EXPECT_EQ(r.rate, kPlayRate);
    ASSERT_EQ(r.wav.rate, kPlayRate);
    ASSERT_EQ(r.wav.channels, 2);
    EXPECT_EQ(static_cast<long long>(r.wav.frames()), r.frames);

    const std::vector<int16_t> want = Mp3PlayExpected(f.tracks);
    EXPECT_NEAR(static_cast<double>(r.wav.frames()), static_cast<double>(want.size() / 2), tolerance);
    for (int side = 0; side < 2; ++side) {
        // 0.5 dB is about 6 % in amplitude.
        EXPECT_NEAR(Db(Mp3PlaySideRms(r.wav.samples, side) / Mp3PlaySideRms(want, side)), 0.0, 0.5) << "side " << side;
    }
}

// Ducked, the music is 12.5 dB down; muted, silent for as long.
TEST(Mp3Play, DuckingAndMuteSetTheLevel) {
    NAV_NEED_MP3_FILES();
    MusicFolder f(mp3Files, {{"song.mp3", Mp3Kind::kStereo44}});
    const Mp3PlayRun plain = RunMp3Play(f.dir, {f.music.string(), "--wav", f.wav()});
    ASSERT_EQ(plain.exitCode, 0) << plain.out;
    // Makes sure there is music to compare with; a silent recording would make the ratio below
    // meaningless.
    ASSERT_GT(Rms(plain.wav.samples), 1000);
    const Mp3PlayRun ducked = RunMp3Play(f.dir, {f.music.string(), "--wav", f.wav(), "--duck"});
    ASSERT_EQ(ducked.exitCode, 0) << ducked.out;
    ASSERT_EQ(ducked.wav.frames(), plain.wav.frames());
    EXPECT_NEAR(Db(Rms(ducked.wav.samples) / Rms(plain.wav.samples)), -12.5, 0.05);
    // Both switches together: mute has to win over the ducked level.
    const Mp3PlayRun muted = RunMp3Play(f.dir, {f.music.string(), "--wav", f.wav(), "--mute", "--duck"});
    ASSERT_EQ(muted.exitCode, 0) << muted.out;
    ASSERT_EQ(muted.wav.frames(), plain.wav.frames());
    // The level is exactly 0 only if every sample is 0.
    EXPECT_EQ(Rms(muted.wav.samples), 0.0);
}

// A damaged file fails to render and the player goes on to the next one
// (repeat mode 0 moves on; the run ends with --seconds).
TEST(Mp3Play, ADamagedFileIsPassedOverAndTheNextPlays) {
    NAV_NEED_MP3_FILES();
    MusicFolder f(mp3Files, {{"a.mp3", Mp3Kind::kStereo44}, {"c.mp3", Mp3Kind::kMono22}}, {"b.mp3"});
    const Mp3PlayRun r = RunMp3Play(f.dir, {f.music.string(), "--wav", f.wav(), "--repeat", "0", "--seconds", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_EQ(r.tracks.size(), 2u) << r.out;
    EXPECT_EQ(r.tracks[0].name, "a");
    // Positions count from 0 and b.mp3 keeps its place in the list, so c is at 2 although it is
    // the second track printed.
    EXPECT_EQ(r.tracks[1].position, 2);
    EXPECT_EQ(r.tracks[1].name, "c");
    // Stopped within the output buffer that reached 5 s.
    EXPECT_GE(r.frames, 5 * kPlayRate);
    // 0x4800 bytes at 4 bytes per stereo frame are 4608 frames, so the count stays below 84608.
    EXPECT_LT(r.frames, 5 * kPlayRate + 0x4800 / 4);
    // What was heard of c is c.
    const std::vector<int16_t> want = Mp3PlayExpected(f.tracks);
    ASSERT_EQ(r.wav.frames(), static_cast<size_t>(r.frames));
    // The references must be at least as long as the recording, or this range would run past their
    // end: 3 s and 2.5 s of source give about 88000 frames against fewer than 84608.
    std::vector<int16_t> head(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(r.wav.samples.size()));
    EXPECT_NEAR(Db(Rms(r.wav.samples) / Rms(head)), 0.0, 0.5);

    // Played to the end of the list (the default mode), the damaged file
    // does not end the list either.
    const Mp3PlayRun all = RunMp3Play(f.dir, {f.music.string(), "--wav", f.wav()});
    ASSERT_EQ(all.exitCode, 0) << all.out;
    ASSERT_EQ(all.tracks.size(), 2u) << all.out;
    EXPECT_EQ(all.tracks[1].name, "c");
}

TEST(Mp3Play, ExitCodes) {
    NAV_NEED_MP3_FILES();
    MusicFolder good(mp3Files, {{"a.mp3", Mp3Kind::kMono22}});
    MusicFolder bad(mp3Files, {}, {"only.mp3"});
    MusicFolder empty(mp3Files, {});
    const std::string m = good.music.string();
    const std::string w = good.wav();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // 2 stands for arguments that are refused, 1 for a run with nothing to play, 0 for success.
    // "--from 1" is well formed but gives 1, as the only song is at position 0.
    const std::vector<Case> cases = {
        {{}, 2},
        {{m}, 2},
        {{m, "--wav"}, 2},
        {{m, "--wav", w, "--repeat", "3"}, 2},
        {{m, "--wav", w, "--from", "x"}, 2},
        {{m, "--wav", w, "--from", "-1"}, 2},
        {{m, "--wav", w, "--seconds", "0"}, 2},
        {{m, "--wav", w, "--loud"}, 2},
        {{m, m, "--wav", w}, 2},
        {{(good.dir / "missing").string(), "--wav", w}, 1},
        {{empty.music.string(), "--wav", w}, 1},
        {{bad.music.string(), "--wav", w}, 1},
        {{bad.music.string(), "--wav", w, "--repeat", "0"}, 1},
        {{m, "--wav", w, "--from", "1"}, 1},
        {{m, "--wav", w}, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const Mp3PlayRun r = RunMp3Play(good.dir, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        // Some failing runs may end without a summary line, leaving played at -1; where there is
        // one, it must report no track.
        if (c.exitCode == 1 && r.played >= 0) {
            EXPECT_EQ(r.played, 0);
        }
    }
}

}  // namespace
}  // namespace nav

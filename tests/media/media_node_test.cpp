/*
 * Scans small folder trees from a temporary card and checks the nodes they give, then the play
 * order laid over them. Each test writes empty files, scans the device path \music and compares
 * names, kinds and paths with literal lists. The playlist tests go two steps further: the tree's
 * files are collected into a flat list, and that list is appended to a Playlist, whose order array
 * turns a position into a track number. The nodes stay the tree's own throughout, so the tree must
 * outlive each use of the lists. The card's root is set before a scan and cleared after each test.
 */
#include "nav/media/media_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

namespace fs = std::filesystem;

// Cuts each UTF-16 unit down to one char, which is right for ASCII names only; the names in these
// tests are all ASCII.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::vector<std::string> Names(const MediaNode& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(Narrow(list.GetChild(i)->name()));
    return out;
}

class MediaTreeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path())); }
    void TearDown() override { platform::DeviceFs::ClearRoot(); }

    // The music folder of the card with the files named.
    void MakeMusic(const std::vector<std::string>& files) {
        // A name may hold a subfolder, as in "sub/a.mp3". Empty contents will do, since the scan
        // is checked on names and paths alone.
        for (const std::string& f : files) root_.WriteFile("music/" + f, "");
    }

    test::TempDir root_;
};

// The extension is matched in any case and only the last one counts: "Song.MP3" is kept as "Song"
// and "track.live.mp3" as "track.live", while "song.mp3.txt" and "readme" are left out.
TEST_F(MediaTreeTest, ScanKeepsFoldersAndMp3FilesAndSkipsHiddenFoldersAndLinks) {
    MakeMusic({"Song.MP3", "song.mp3.txt", "readme", "sub/a.mp3", "track.live.mp3", ".dot/hidden.mp3"});
    // A loop back to the music folder and a link to a file: neither is
    // followed.
    fs::create_directory_symlink("..", root_.path() / "music" / "sub" / "loop");
    // The target is relative to the link's own folder. If the scan followed it, a fourth child
    // named "link" would turn up between "Song" and "sub" in the list below.
    fs::create_symlink("Song.MP3", root_.path() / "music" / "link.mp3");

    MediaNode root;
    ASSERT_TRUE(root.ScanFolder("\\music", u"music"));
    EXPECT_EQ(root.kind(), MediaNode::kFolder);
    EXPECT_EQ(Narrow(root.name()), "music");
    EXPECT_EQ(root.path(), "\\music");
    // The folder is listed by name, byte order: "Song.MP3" < "sub" < "track...".
    ASSERT_EQ(Names(root), (std::vector<std::string>{"Song", "sub", "track.live"}));
    EXPECT_EQ(root.GetChild(0)->kind(), MediaNode::kFile);
    EXPECT_EQ(root.GetChild(0)->path(), "\\music\\Song.MP3");
    const MediaNode* sub = root.GetChild(1);
    EXPECT_EQ(sub->kind(), MediaNode::kFolder);
    EXPECT_EQ(sub->path(), "\\music\\sub");
    ASSERT_EQ(Names(*sub), (std::vector<std::string>{"a"}));
    EXPECT_EQ(sub->GetChild(0)->path(), "\\music\\sub\\a.mp3");
    // Three children make 3 the first index past the end; an index outside the range gives null on
    // either side.
    EXPECT_EQ(root.GetChild(3), nullptr);
    EXPECT_EQ(root.GetChild(-1), nullptr);

    MediaNode files;
    // The walk goes depth first, so "a" from the subfolder stands where "sub" stood, between the
    // two direct files.
    EXPECT_EQ(root.CollectFiles(&files, true), 3);
    EXPECT_EQ(Names(files), (std::vector<std::string>{"Song", "a", "track.live"}));
    MediaNode direct;
    EXPECT_EQ(root.CollectFiles(&direct, false), 2);
    EXPECT_EQ(Names(direct), (std::vector<std::string>{"Song", "track.live"}));
    // A plain list collects nothing; a file collects itself.
    MediaNode none;
    EXPECT_EQ(files.CollectFiles(&none, true), 0);
    EXPECT_EQ(root.GetChild(0)->CollectFiles(&none, true), 1);

    MediaNode folders;
    // The folder that is asked counts too and comes before its subfolders, hence two: "music" and
    // "sub".
    EXPECT_EQ(root.CollectFolders(&folders, true), 2);
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"music", "sub"}));
    MediaNode directFolders;
    EXPECT_EQ(root.CollectFolders(&directFolders, false), 1);
    // directFolders already holds one entry from the call above, so the 0 is what this call added,
    // not the length of the list.
    EXPECT_EQ(root.GetChild(0)->CollectFolders(&directFolders, true), 0);

    // The collected lists are not read after this, because their nodes belonged to the tree.
    root.FreeTree();
    EXPECT_EQ(root.count(), 0);
}

TEST_F(MediaTreeTest, ScanOfOnePath) {
    MakeMusic({"one.Mp3", "notes.txt", "noext"});
    struct Row {
        const char* path;
        bool ok;
        MediaNode::Kind kind;
        const char* name;
    };
    const Row rows[] = {
        {"\\music\\one.Mp3", true, MediaNode::kFile, "one"},
        {"\\music\\notes.txt", false, MediaNode::kList, ""},
        {"\\music\\noext", false, MediaNode::kList, ""},
        {"\\music\\missing.mp3", false, MediaNode::kList, ""},
        {"\\nowhere", false, MediaNode::kList, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        MediaNode node;
        const std::string path = r.path;
        // The name handed to the scan is the last part of the path, extension included; the "one"
        // expected for "one.Mp3" shows that the scan cuts it.
        const std::string file = path.substr(path.rfind('\\') + 1);
        const std::u16string given(file.begin(), file.end());
        EXPECT_EQ(node.ScanFolder(r.path, given), r.ok);
        // A refused path must leave a plain list without a name, although a name was passed in.
        EXPECT_EQ(node.kind(), r.kind);
        EXPECT_EQ(Narrow(node.name()), r.name);
    }
}

// A list of n tracks "t0".."t<n-1>" scanned from the card.
class PlaylistTest : public MediaTreeTest {
protected:
    // Names are "ta", "tb", "tc" and so on, so byte order agrees with i and track i is the i-th
    // name. One letter per track limits n to 26.
    void Fill(int n) {
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) names.push_back("t" + std::string(1, static_cast<char>('a' + i)) + ".mp3");
        MakeMusic(names);
        ASSERT_TRUE(tree_.ScanFolder("\\music", u"music"));
        ASSERT_EQ(tree_.CollectFiles(&files_, true), n);
        ASSERT_EQ(list_.AppendNodes(files_), n);
    }
    // The tree is freed before the base clears the root. files_ and list_ still refer to its
    // nodes, so nothing may read them from here on.
    void TearDown() override {
        tree_.FreeTree();
        MediaTreeTest::TearDown();
    }
    // Element p is the track at position p, so {1, 0} means that track 1 plays first.
    std::vector<int> Order() const {
        std::vector<int> out;
        for (int p = 0; p < list_.count(); ++p) out.push_back(list_.TrackAt(p));
        return out;
    }
    static std::vector<int> Sequential(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) out.push_back(i);
        return out;
    }

    MediaNode tree_;
    MediaNode files_;
    Playlist list_;
};

TEST_F(PlaylistTest, EmptyListHasNoCurrentTrack) {
    EXPECT_EQ(list_.GetCurrentPath(), nullptr);
    EXPECT_EQ(list_.GetCurrentName(), nullptr);
    list_.SetCurrent(3);
    // With no tracks the last position is count - 1 = -1, and the clamp ends there.
    EXPECT_EQ(list_.current(), -1);
    list_.SetOrder(1);  // nothing to shuffle
    EXPECT_EQ(list_.orderMode(), 1);
    EXPECT_EQ(list_.count(), 0);
}

TEST_F(PlaylistTest, SetCurrentAndSelectTrackClamp) {
    Fill(3);
    struct Row {
        int position;
        int want;
    };
    for (const Row& r : {Row{5, 2}, Row{-4, 0}, Row{1, 1}, Row{3, 2}}) {
        SCOPED_TRACE(r.position);
        list_.SetCurrent(r.position);
        EXPECT_EQ(list_.current(), r.want);
    }
    list_.SetCurrent(1);
    ASSERT_NE(list_.GetCurrentName(), nullptr);
    EXPECT_EQ(Narrow(*list_.GetCurrentName()), "tb");
    EXPECT_EQ(*list_.GetCurrentPath(), "\\music\\tb.mp3");

    // SelectTrack goes by track, through the order array.
    list_.ShuffleWithSeed(7);
    // A track out of range ends at the first or last position, not at track 0 or 2. The two differ
    // here, since after a shuffle no track sits at its own position.
    for (const Row& r : {Row{-1, 0}, Row{99, 2}}) {
        list_.SelectTrack(r.position);
        EXPECT_EQ(list_.current(), r.want);
    }
    for (int track = 0; track < 3; ++track) {
        list_.SelectTrack(track);
        EXPECT_EQ(list_.TrackAt(list_.current()), track);
    }
}

TEST_F(PlaylistTest, TwoTracksAlwaysSwap) {
    Fill(2);
    // With two tracks {1, 0} is the only order in which neither keeps its place, so the seed must
    // make no difference.
    for (uint32_t seed = 0; seed < 100; ++seed) {
        list_.SetOrder(0);
        list_.ShuffleWithSeed(seed);
        ASSERT_EQ(Order(), (std::vector<int>{1, 0})) << seed;
    }
}

TEST_F(PlaylistTest, ShuffleMovesEveryTrackKeepsTheCurrentOneAndSequentialRestores) {
    Fill(7);
    for (uint32_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        list_.SetOrder(0);
        // The order is sequential at this point, so position and track number are the same; the
        // remainder makes each of the seven tracks current in turn.
        const int currentTrack = static_cast<int>(seed % 7);
        list_.SetCurrent(currentTrack);
        list_.ShuffleWithSeed(seed);
        EXPECT_EQ(list_.orderMode(), 1);
        const std::vector<int> order = Order();
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        // Sorting back to 0..6 proves that no track was lost or doubled; the next check proves
        // that each one moved.
        ASSERT_EQ(sorted, Sequential(7));
        for (int p = 0; p < 7; ++p) ASSERT_NE(order[static_cast<size_t>(p)], p) << "position " << p;
        // The current position follows the track: if track 3 was current and moved to position 5,
        // current() must now be 5.
        EXPECT_EQ(list_.TrackAt(list_.current()), currentTrack);

        // Back to sequential: order[i] = i, the same track current.
        list_.SetOrder(0);
        EXPECT_EQ(Order(), Sequential(7));
        EXPECT_EQ(list_.current(), currentTrack);
    }
    // The clock-seeded shuffle is a derangement too.
    list_.SetOrder(1);
    for (int p = 0; p < 7; ++p) EXPECT_NE(list_.TrackAt(p), p);
}

TEST_F(PlaylistTest, AppendedTracksTakeSequentialPlacesAndClearEmpties) {
    Fill(3);
    list_.ShuffleWithSeed(3);
    const std::vector<int> shuffled = Order();
    MediaNode more;
    more.Append(files_.GetChild(0));
    // The result is the new length, 4, not the number added. The node appended is already in the
    // list as track 0; a second entry for it is allowed.
    EXPECT_EQ(list_.AppendNodes(more), 4);
    EXPECT_EQ(list_.TrackAt(3), 3);
    EXPECT_EQ(Order().front(), shuffled.front());
    list_.Clear();
    EXPECT_EQ(list_.count(), 0);
    // Clear resets the position to 0, unlike SetCurrent on an empty list, which gives -1.
    EXPECT_EQ(list_.current(), 0);
    EXPECT_EQ(list_.NodeAt(0), nullptr);
    // The nodes belong to the tree: still there.
    EXPECT_EQ(Narrow(files_.GetChild(2)->name()), "tc");
}

}  // namespace
}  // namespace nav

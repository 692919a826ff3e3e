// vehicles on device roots holding the demo town's card (built by mkcard
// with the repository's texts): each action through the real program, the
// lines it prints against the stored ones and against lines put together
// here from the card's own texts, the save files written only on a
// change, the refusals (an eleventh profile, a profile beyond the list, a
// malformed FIELDS, bad arguments, no card), and the region and edition taken
// from the card and the feature bytes. Every FIELDS form, option row and
// command line is checked without a device in profile_fields_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text_table.h"
#include "profile_line.h"

namespace {
namespace vehicles_test {

namespace fs = std::filesystem;
using Fields = nav::test::ProfileLineFields;

struct ToolRun {
    int rc = -1;
    std::string out;
    std::string err;
    std::vector<Fields> lines;  // the profile lines
};

struct Device {
    nav::test::TempDir dir;
    fs::path root() const { return dir.path() / "device"; }
    // Platform 1 keeps its save files in the device's \Temp.
    fs::path saveFile() const { return root() / "Temp" / "ext"; }
    fs::path backupFile() const { return root() / "Temp" / "bext"; }
};

// The card without voices and with image archives of no sets (the tool
// reads neither): a fifth of a full build's time.
bool BuildDevice(Device* d, const std::vector<std::string>& mkcardOptions, std::string* out) {
    const fs::path repo = fs::path(NAV_DEMO_OSM).parent_path().parent_path();
    const fs::path texts = repo / "tools" / "cardbuilder" / "texts";
    const fs::path images = d->dir.path() / "images";
    d->dir.WriteFile("images/sets.txt", std::string());
    for (const char* layout : {"480", "800"}) {
        fs::create_directories(images / layout);
        fs::copy_file(repo / "tools" / "cardbuilder" / "images" / layout / "logo.png", images / layout / "logo.png");
    }
    std::vector<std::string> args = {NAV_MKCARD_EXE, "--quiet", "--voices=none", "--images=" + images.string(),
                                     "--texts=" + (texts / "en.txt").string() + "," + (texts / "fr.txt").string() +
                                         "," + (texts / "de.txt").string()};
    args.insert(args.end(), mkcardOptions.begin(), mkcardOptions.end());
    args.push_back(NAV_DEMO_OSM);
    args.push_back((d->root() / "Storage Card").string());
    const nav::test::ProgramRun r = nav::test::RunProgram(args, d->dir.path() / "mkcard.txt");
    *out = r.out;
    return r.exitCode == 0;
}

class VehiclesTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plain_ = new Device();
        na_ = new Device();
        std::string out;
        ASSERT_TRUE(BuildDevice(plain_, {}, &out)) << out;
        ASSERT_TRUE(BuildDevice(na_, {"--region=na"}, &out)) << out;
        // The expected lines come from the texts of the card itself.
        nav::FreeTextTable();
        ASSERT_TRUE(nav::platform::DeviceFs::SetRoot(plain_->root()));
        nav::SetStringArchivePath("\\Storage Card\\tavrin\\app\\string.arc");
        nav::SetUiLanguage(0);
        nav::AcquireTextSection(4);
        // Lines put together from missing texts would match anything.
        for (int i : {210, 213, 215}) ASSERT_STRNE(nav::GetText(i), "") << i;
        for (int i = 0; i <= 28; ++i) ASSERT_STRNE(nav::GetTextE(i), "") << i;
        ASSERT_STRNE(nav::GetDemandText4(154), "");
    }
    static void TearDownTestSuite() {
        nav::ReleaseTextSection(4);
        nav::FreeTextTable();
        nav::SetStringArchivePath("");
        nav::platform::DeviceFs::ClearRoot();
        delete plain_;
        delete na_;
        plain_ = na_ = nullptr;
    }
    // Every test starts with no save files: no profile stored.
    void SetUp() override {
        fs::remove_all(plain_->root() / "Temp");
        fs::remove_all(na_->root() / "Temp");
    }

    static ToolRun Vehicles(const Device& d, std::vector<std::string> args) {
        args.insert(args.begin(), {NAV_VEHICLES_EXE, d.root().string()});
        const nav::test::ProgramRun r =
            nav::test::RunProgram(args, d.dir.path() / "vehicles.txt", nav::test::ErrorOutput::kApart);
        ToolRun run;
        run.rc = r.exitCode;
        run.out = r.out;
        std::ifstream errFile(d.dir.path() / "vehicles.txt.err");
        run.err.assign(std::istreambuf_iterator<char>(errFile), std::istreambuf_iterator<char>());
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("profile=", 0) == 0) run.lines.push_back(nav::test::ParseProfileLine(line));
        }
        return run;
    }
    static std::vector<Fields> List(const Device& d) {
        const ToolRun r = Vehicles(d, {"--list"});
        EXPECT_EQ(r.rc, 0) << r.out;
        return r.lines;
    }
    // Adds a profile and answers its line (empty after a failure).
    static Fields Add(const Device& d, const std::string& fieldArg) {
        const ToolRun r = Vehicles(d, {"--add", fieldArg});
        EXPECT_EQ(r.rc, 0) << fieldArg << "\n" << r.out;
        EXPECT_EQ(r.lines.size(), 1u) << r.out;
        return r.lines.empty() ? Fields{} : r.lines[0];
    }

    // Dates the save files far back; Saved tells whether a run wrote them since.
    static void DateBack(const Device& d) {
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
        fs::last_write_time(d.saveFile(), old);
        fs::last_write_time(d.backupFile(), old);
        dated_ = fs::last_write_time(d.saveFile());
    }
    static bool Saved(const Device& d) { return fs::last_write_time(d.saveFile()) != dated_; }

    static std::string T(int i) { return nav::GetText(i); }
    static std::string E(int i) { return nav::GetTextE(i); }

    static Device* plain_;
    static Device* na_;
    static fs::file_time_type dated_;
};
Device* VehiclesTool::plain_ = nullptr;
Device* VehiclesTool::na_ = nullptr;
fs::file_time_type VehiclesTool::dated_;

TEST_F(VehiclesTool, AddReplaceAndListAgree) {
    const std::string h = T(210), w = T(213), l = T(215);
    const Fields a = Add(*plain_, "name=Zürich \"7\\5\";len1=4.1m;w1=7.5t;w2=12t;o1=3;o2=1;o3=1");
    EXPECT_EQ(a.at("profile"), "0");
    EXPECT_EQ(a.at("current"), "1");
    EXPECT_EQ(a.at("name"), "Zürich \"7\\5\"");
    EXPECT_EQ(a.at("d1"), "410");
    EXPECT_EQ(a.at("w1"), "750");
    EXPECT_EQ(a.at("o2"), "20");
    EXPECT_EQ(a.at("lengths"), h + ":4.1m/ " + w + ":0/ " + l + ":0");
    EXPECT_EQ(a.at("weights"), "7.5t(12t)");
    EXPECT_EQ(a.at("options"), E(3) + " / " + E(15) + " ");
    EXPECT_EQ(a.at("option3"), E(18) + " ");
    EXPECT_EQ(a.at("row"), a.at("lengths") + "/ 7.5t(12t)");

    const Fields b = Add(*plain_, "len2=12ft6in;len3=12.5ft");
    EXPECT_EQ(b.at("profile"), "1");
    EXPECT_EQ(b.at("current"), "0");
    EXPECT_EQ(b.at("name"), "TRUCK 2");
    EXPECT_EQ(b.at("lengths"), h + ":0/ " + w + ":12ft6\"/ " + l + ":12.5ft");

    const ToolRun r = Vehicles(*plain_, {"--replace", "1", "len1=3.7m;w2=1.5t;name=Deux"});
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 1u) << r.out;
    Fields replaced = b;
    for (const auto& [key, value] : Fields{{"name", "Deux"}, {"d1", "370"}, {"w2", "150"},
                                            {"lengths", h + ":3.7m/ " + w + ":12ft6\"/ " + l + ":12.5ft"},
                                            {"weights", "0(1.5t)"}}) {
        replaced[key] = value;
    }
    replaced["row"] = replaced.at("lengths") + "/ 0(1.5t)";
    EXPECT_EQ(r.lines[0], replaced);

    // Malformed FIELDS arguments and a profile beyond the list change nothing.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--add", "len1=4.1"}, std::vector<std::string>{"--replace", "0", "o3=12"}}) {
        const ToolRun bad = Vehicles(*plain_, args);
        EXPECT_EQ(bad.rc, 2) << args.back() << "\n" << bad.out;
        EXPECT_TRUE(bad.lines.empty()) << bad.out;
        EXPECT_NE(bad.err.find("malformed FIELDS"), std::string::npos) << bad.err;
    }
    DateBack(*plain_);
    const ToolRun beyond = Vehicles(*plain_, {"--replace", "2", "len1=1m"});
    EXPECT_EQ(beyond.rc, 1);
    EXPECT_NE(beyond.out.find("no profile 2"), std::string::npos) << beyond.out;
    EXPECT_FALSE(Saved(*plain_));

    EXPECT_EQ(List(*plain_), (std::vector<Fields>{a, replaced}));
}

// Ten adds (the most the store takes), then the refused eleventh, the
// current vehicle chosen and a profile deleted: every printed line against
// the stored ones.
TEST_F(VehiclesTool, TenProfilesTheEleventhRefusedThenCurrentAndDelete) {
    const std::vector<std::string> fieldArgs = {"",          "len1=4.05m",    "len1=4m",          "len3=12ft",
                                            "len1=6in",  "len1=0;len2=0", "w1=0;w2=1.5t",     "name=Kipper",
                                            "o1=1;o2=2;o3=11", "len1=10m"};
    std::vector<Fields> added;
    for (const std::string& fieldArg : fieldArgs) {
        SCOPED_TRACE(fieldArg);
        added.push_back(Add(*plain_, fieldArg));
        const Fields& f = added.back();
        const size_t i = added.size() - 1;
        EXPECT_EQ(f.at("profile"), std::to_string(i));
        EXPECT_EQ(f.at("current"), i == 0 ? "1" : "0");
        EXPECT_EQ(f.at("name"), fieldArg == "name=Kipper" ? "Kipper" : "TRUCK " + std::to_string(i + 1));
    }
    ASSERT_EQ(added.size(), 10u);
    const Fields& first = added[0];
    for (const char* key : {"d1", "d1_in", "u1", "d2", "d3", "w1", "w2", "o1", "o2", "o3"}) {
        EXPECT_EQ(first.at(key), "0") << key;
    }
    EXPECT_EQ(first.at("options"), E(0) + " / " + E(4) + " ");
    EXPECT_EQ(added[4].at("lengths"), T(210) + ":6\"/ " + T(213) + ":0/ " + T(215) + ":0");

    DateBack(*plain_);
    ToolRun r = Vehicles(*plain_, {"--add", "name=Eleven"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("10 profiles"), std::string::npos) << r.out;
    EXPECT_TRUE(r.lines.empty());
    EXPECT_FALSE(Saved(*plain_));

    // Choosing the current vehicle again writes nothing.
    r = Vehicles(*plain_, {"--current", "0"});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_FALSE(Saved(*plain_));
    EXPECT_EQ(r.lines, added);

    std::vector<Fields> expected = added;
    expected[0]["current"] = "0";
    expected[2]["current"] = "1";
    r = Vehicles(*plain_, {"--current", "2"});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_TRUE(Saved(*plain_));
    EXPECT_EQ(r.lines, expected);

    DateBack(*plain_);
    r = Vehicles(*plain_, {"--current", "10"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("no profile 10"), std::string::npos) << r.out;
    EXPECT_FALSE(Saved(*plain_));

    // The rest move up; the current vehicle stays the same one.
    r = Vehicles(*plain_, {"--delete", "0"});
    ASSERT_EQ(r.rc, 0) << r.out;
    expected.erase(expected.begin());
    for (size_t i = 0; i < expected.size(); ++i) expected[i]["profile"] = std::to_string(i);
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(r.lines.at(1).at("current"), "1");

    DateBack(*plain_);
    const ToolRun beyond = Vehicles(*plain_, {"--delete", "9"});
    EXPECT_EQ(beyond.rc, 1);
    EXPECT_NE(beyond.out.find("no profile 9"), std::string::npos) << beyond.out;
    EXPECT_FALSE(Saved(*plain_));
    EXPECT_EQ(List(*plain_), expected);
}

// The card's region "na" gives option 2 its longer list.
TEST_F(VehiclesTool, NorthAmericanCardsTakeTheLongerList) {
    const Fields f = Add(*na_, "o2=10");
    EXPECT_EQ(f.at("o2"), "21");
    EXPECT_EQ(f.at("options"), E(0) + " / " + E(14) + " ");
}

TEST_F(VehiclesTool, CaravanEditionNamesAndOptionOne) {
    const ToolRun r = Vehicles(*plain_, {"--feature=435:1", "--add", "o1=1;len1=2.6m"});
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].at("name"), "CARAVAN 1");
    EXPECT_EQ(r.lines[0].at("o1"), "1");
    EXPECT_EQ(r.lines[0].at("d1"), "260");
    EXPECT_EQ(r.lines[0].at("options"), std::string(nav::GetDemandText4(154)) + " ");
    EXPECT_EQ(r.lines[0].at("option3"), "");
}

TEST_F(VehiclesTool, BadArgumentsAndMissingCards) {
    // A bad command line, and a host configuration the reader refuses.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--current", "x"}, std::vector<std::string>{"--list", "--screen=tiny"}}) {
        const ToolRun r = Vehicles(*plain_, args);
        EXPECT_EQ(r.rc, 2) << args.back();
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
    const std::vector<std::string> none = {NAV_VEHICLES_EXE};
    EXPECT_EQ(nav::test::RunProgram(none, plain_->dir.path() / "usage.txt").exitCode, 2);

    nav::test::TempDir empty;
    const nav::test::ProgramRun r =
        nav::test::RunProgram({NAV_VEHICLES_EXE, empty.path().string(), "--list"}, empty.path() / "out.txt",
                              nav::test::ErrorOutput::kApart);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("no card"), std::string::npos) << r.out;
}

}  // namespace vehicles_test
}  // namespace

// vehicles on device roots holding the demo town's card (built by mkcard
// with the repository's texts): profiles added from every form the
// keyboards hand back, replaced, chosen and deleted, the lines they print
// against lines put together here from the card's own texts, the refusals
// and the malformed SPECs, and option 2's rows in region "na" and outside.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text_table.h"

namespace {
namespace vehicles_test {

namespace fs = std::filesystem;
using Fields = std::map<std::string, std::string>;

struct ToolRun {
    int rc = -1;
    std::string out;
    std::vector<Fields> lines;  // the profile lines
};

// A line's TAB-parted key=value fields, quoted values unescaped.
Fields ParseLine(const std::string& line) {
    Fields f;
    std::istringstream in(line);
    for (std::string item; std::getline(in, item, '\t');) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string v = item.substr(eq + 1);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            std::string plain;
            for (size_t i = 1; i + 1 < v.size(); ++i) {
                if (v[i] == '\\' && i + 2 < v.size()) {
                    ++i;
                    plain += v[i] == 'n' ? '\n' : v[i] == 't' ? '\t' : v[i];
                } else {
                    plain += v[i];
                }
            }
            v = plain;
        }
        f[item.substr(0, eq)] = v;
    }
    return f;
}

struct Device {
    nav::test::TempDir dir;
    fs::path root() const { return dir.path() / "device"; }
    // Platform 1 keeps its save files in the device's \Temp.
    fs::path saveFile() const { return root() / "Temp" / "ext"; }
    fs::path backupFile() const { return root() / "Temp" / "bext"; }
};

bool BuildDevice(Device* d, const std::vector<std::string>& mkcardOptions, std::string* out) {
    const fs::path texts = fs::path(NAV_DEMO_OSM).parent_path().parent_path() / "tools" / "cardbuilder" / "texts";
    std::vector<std::string> args = {NAV_MKCARD_EXE, "--quiet",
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
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("profile=", 0) == 0) run.lines.push_back(ParseLine(line));
        }
        return run;
    }
    static std::vector<Fields> List(const Device& d) {
        const ToolRun r = Vehicles(d, {"--list"});
        EXPECT_EQ(r.rc, 0) << r.out;
        return r.lines;
    }
    // Adds a profile and answers its line (empty after a failure).
    static Fields Add(const Device& d, const std::string& spec) {
        const ToolRun r = Vehicles(d, {"--add", spec});
        EXPECT_EQ(r.rc, 0) << spec << "\n" << r.out;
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

TEST_F(VehiclesTool, AddStoresEachKeyboardFormAndPrintsThePagesLines) {
    const std::string h = T(210), w = T(213), l = T(215);
    struct Case {
        std::string spec;
        Fields stored;          // fields the line must hold
        std::string lengths;    // "" = not checked
        std::string weights;
    };
    const std::vector<Case> cases = {
        // Nearest hundredth: 4.1 is 409.99... in binary.
        {"len1=4.1m", {{"d1", "410"}, {"d1_in", "0"}, {"u1", "0"}}, h + ":4.1m/ " + w + ":0/ " + l + ":0", ""},
        {"len1=4.05m", {{"d1", "405"}, {"u1", "0"}}, h + ":4m/ " + w + ":0/ " + l + ":0", ""},
        {"len1=4m", {{"d1", "400"}, {"u1", "0"}}, h + ":4m/ " + w + ":0/ " + l + ":0", ""},
        {"len2=12ft6in", {{"d2", "1200"}, {"d2_in", "6"}, {"u2", "1"}}, h + ":0/ " + w + ":12ft6\"/ " + l + ":0", ""},
        {"len3=12ft", {{"d3", "1200"}, {"d3_in", "0"}, {"u3", "1"}}, h + ":0/ " + w + ":0/ " + l + ":12ft", ""},
        {"len3=12.5ft", {{"d3", "1250"}, {"u3", "1"}}, h + ":0/ " + w + ":0/ " + l + ":12.5ft", ""},
        {"len1=6in", {{"d1", "0"}, {"d1_in", "6"}, {"u1", "1"}}, h + ":6\"/ " + w + ":0/ " + l + ":0", ""},
        {"len1=0;len2=0", {{"d1", "0"}, {"d1_in", "0"}, {"u1", "0"}, {"d2", "0"}}, h + ":0/ " + w + ":0/ " + l + ":0", ""},
        {"w1=7.5t;w2=12t", {{"w1", "750"}, {"w2", "1200"}}, "", "7.5t(12t)"},
        {"w1=0;w2=1.5t", {{"w1", "0"}, {"w2", "150"}}, "", "0(1.5t)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        SetUp();
        const Fields f = Add(*plain_, c.spec);
        for (const auto& [key, value] : c.stored) EXPECT_EQ(f.at(key), value) << key;
        if (!c.lengths.empty()) {
            EXPECT_EQ(f.at("lengths"), c.lengths);
        }
        if (!c.weights.empty()) {
            EXPECT_EQ(f.at("weights"), c.weights);
        }
        // The list row continues the length line with the weights.
        EXPECT_EQ(f.at("row").rfind(f.at("lengths") + "/ ", 0), 0u) << f.at("row");
        EXPECT_EQ(f.at("name"), "TRUCK 1");
        // What was printed is what is stored.
        const std::vector<Fields> listed = List(*plain_);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0], f);
    }
}

TEST_F(VehiclesTool, NewProfilesTakeTheDefaultNameAndZeroes) {
    const Fields first = Add(*plain_, "");
    EXPECT_EQ(first.at("name"), "TRUCK 1");
    EXPECT_EQ(first.at("current"), "1");
    for (const char* key : {"d1", "d1_in", "u1", "d2", "d3", "w1", "w2", "o1", "o2", "o3"}) {
        EXPECT_EQ(first.at(key), "0") << key;
    }
    // Option 2 code 0 shows "none"; option 3 code 0 shows no line.
    EXPECT_EQ(first.at("options"), E(0) + " / " + E(4) + " ");
    EXPECT_EQ(first.at("option3"), "");
    EXPECT_EQ(first.at("weights"), "0(0)");
    EXPECT_EQ(first.at("row"), first.at("lengths") + "/ 0(0)");
    Add(*plain_, "name=Kipper");
    EXPECT_EQ(Add(*plain_, "").at("name"), "TRUCK 3");
    EXPECT_EQ(Add(*plain_, "name=Zürich \"7\\5\"").at("name"), "Zürich \"7\\5\"");
    // The name record holds 30 characters.
    EXPECT_EQ(Add(*plain_, "name=" + std::string(40, 'x')).at("name"), std::string(30, 'x'));
}

TEST_F(VehiclesTool, OptionRowsStoreTheEditorsCodes) {
    struct Case {
        const Device* device;
        std::string spec;
        std::string o1, o2, o3;
        std::string options, option3;
    };
    const std::vector<Case> cases = {
        {plain_, "o1=3;o2=1;o3=1", "3", "20", "24", E(3) + " / " + E(15) + " ", E(18) + " "},
        {plain_, "o1=1;o2=2;o3=11", "1", "23", "34", E(1) + " / " + E(16) + " ", E(28) + " "},
        {plain_, "o2=3;o3=5", "0", "22", "28", E(0) + " / " + E(17) + " ", E(22) + " "},
        {na_, "o2=10", "0", "21", "0", E(0) + " / " + E(14) + " ", ""},
        {na_, "o2=1;o3=2", "0", "1", "25", E(0) + " / " + E(5) + " ", E(19) + " "},
        {na_, "o2=9", "0", "9", "0", E(0) + " / " + E(13) + " ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec + (c.device == na_ ? " (na)" : ""));
        SetUp();
        const Fields f = Add(*c.device, c.spec);
        EXPECT_EQ(f.at("o1"), c.o1);
        EXPECT_EQ(f.at("o2"), c.o2);
        EXPECT_EQ(f.at("o3"), c.o3);
        EXPECT_EQ(f.at("options"), c.options);
        EXPECT_EQ(f.at("option3"), c.option3);
    }
    // Rows that only the other region's list has.
    SetUp();
    EXPECT_EQ(Vehicles(*plain_, {"--add", "o2=4"}).rc, 2);
    EXPECT_EQ(Vehicles(*plain_, {"--add", "o2=10"}).rc, 2);
    EXPECT_EQ(Vehicles(*na_, {"--add", "o2=11"}).rc, 2);
    EXPECT_TRUE(List(*plain_).empty());
    EXPECT_TRUE(List(*na_).empty());
}

TEST_F(VehiclesTool, CaravanEditionNamesAndOptionOne) {
    const ToolRun r = Vehicles(*plain_, {"--feature=435:1", "--add", "o1=1;len1=2.6m"});
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].at("name"), "CARAVAN 1");
    EXPECT_EQ(r.lines[0].at("o1"), "1");
    EXPECT_EQ(r.lines[0].at("options"), std::string(nav::GetDemandText4(154)) + " ");
    EXPECT_EQ(r.lines[0].at("option3"), "");
    // Its option list has two rows and no lists for options 2 and 3.
    for (const char* spec : {"o1=2", "o2=0", "o3=1"}) {
        EXPECT_EQ(Vehicles(*plain_, {"--feature=435:1", "--add", spec}).rc, 2) << spec;
    }
    EXPECT_EQ(List(*plain_).size(), 1u);
}

TEST_F(VehiclesTool, ReplaceKeepsWhatTheSpecLeavesOut) {
    Add(*plain_, "name=One");
    Add(*plain_, "name=Two;len1=4m;len2=8ft6in;w1=12t;o1=2;o2=1;o3=3");
    const ToolRun r = Vehicles(*plain_, {"--replace", "1", "len1=3.7m;w2=1.5t;name=Deux"});
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 1u);
    const Fields& f = r.lines[0];
    EXPECT_EQ(f.at("profile"), "1");
    EXPECT_EQ(f.at("name"), "Deux");
    EXPECT_EQ(f.at("d1"), "370");
    EXPECT_EQ(f.at("d2"), "800");
    EXPECT_EQ(f.at("d2_in"), "6");
    EXPECT_EQ(f.at("u2"), "1");
    EXPECT_EQ(f.at("w1"), "1200");
    EXPECT_EQ(f.at("w2"), "150");
    EXPECT_EQ(f.at("o1"), "2");
    EXPECT_EQ(f.at("o2"), "20");
    EXPECT_EQ(f.at("o3"), "26");
    EXPECT_EQ(f.at("lengths"), T(210) + ":3.7m/ " + T(213) + ":8ft6\"/ " + T(215) + ":0");
    EXPECT_EQ(f.at("weights"), "12t(1.5t)");
    const std::vector<Fields> listed = List(*plain_);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].at("name"), "One");
    EXPECT_EQ(listed[1], f);

    // A metric length replacing one in feet drops its inches.
    const ToolRun metric = Vehicles(*plain_, {"--replace", "1", "len2=2.5m"});
    ASSERT_EQ(metric.rc, 0) << metric.out;
    EXPECT_EQ(metric.lines[0].at("d2"), "250");
    EXPECT_EQ(metric.lines[0].at("d2_in"), "0");
    EXPECT_EQ(metric.lines[0].at("u2"), "0");

    DateBack(*plain_);
    const ToolRun beyond = Vehicles(*plain_, {"--replace", "2", "len1=1m"});
    EXPECT_EQ(beyond.rc, 1);
    EXPECT_NE(beyond.out.find("no profile 2"), std::string::npos) << beyond.out;
    EXPECT_FALSE(Saved(*plain_));
}

TEST_F(VehiclesTool, CurrentSavesOnlyOnAChange) {
    Add(*plain_, "name=A");
    Add(*plain_, "name=B");
    DateBack(*plain_);
    ToolRun r = Vehicles(*plain_, {"--current", "0"});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_FALSE(Saved(*plain_));
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].at("current"), "1");

    r = Vehicles(*plain_, {"--current", "1"});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_TRUE(Saved(*plain_));
    const std::vector<Fields> listed = List(*plain_);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].at("current"), "0");
    EXPECT_EQ(listed[1].at("current"), "1");

    DateBack(*plain_);
    r = Vehicles(*plain_, {"--current", "2"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("no profile 2"), std::string::npos) << r.out;
    EXPECT_FALSE(Saved(*plain_));
    EXPECT_EQ(List(*plain_)[1].at("current"), "1");
}

TEST_F(VehiclesTool, DeleteShiftsTheRestAndKeepsTheCurrentVehicle) {
    Add(*plain_, "name=A");
    Add(*plain_, "name=B");
    Add(*plain_, "name=C");
    ASSERT_EQ(Vehicles(*plain_, {"--current", "2"}).rc, 0);
    ToolRun r = Vehicles(*plain_, {"--delete", "0"});
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].at("name"), "B");
    EXPECT_EQ(r.lines[1].at("name"), "C");
    EXPECT_EQ(r.lines[1].at("current"), "1");
    EXPECT_EQ(List(*plain_).size(), 2u);

    DateBack(*plain_);
    r = Vehicles(*plain_, {"--delete", "2"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_FALSE(Saved(*plain_));
    EXPECT_EQ(List(*plain_).size(), 2u);
}

TEST_F(VehiclesTool, AnEleventhProfileIsRefused) {
    for (int i = 0; i < 10; ++i) Add(*plain_, "len1=" + std::to_string(i + 1) + "m");
    const std::vector<Fields> before = List(*plain_);
    ASSERT_EQ(before.size(), 10u);
    EXPECT_EQ(before[9].at("name"), "TRUCK 10");
    DateBack(*plain_);
    const ToolRun r = Vehicles(*plain_, {"--add", "name=Eleven"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("10 profiles"), std::string::npos) << r.out;
    EXPECT_TRUE(r.lines.empty());
    EXPECT_FALSE(Saved(*plain_));
    EXPECT_EQ(List(*plain_), before);
}

TEST_F(VehiclesTool, MalformedSpecsChangeNothing) {
    Add(*plain_, "name=Kept;len1=4m");
    const std::vector<Fields> before = List(*plain_);
    const std::vector<std::string> bad = {
        "len1=4.1",       // no unit
        "len1=4.1cm",
        "len1=4..1m",
        "len1=-1m",
        "len1=12.5ft6in",  // the keyboard takes no inches after a decimal point
        "len1=6.5in",
        "len1=ftin",
        "len4=1m",
        "w1=7.5",
        "w1=7.5kg",
        "w1=7,5t",
        "o1=4",            // the truck edition's list has four rows
        "o1=-1",
        "o3=12",
        "o3=x",
        "bogus=1",
        "name",
        "len1=1m;len1=2m",
        "len1=1m;;w1=1t",
        "name=\xff\xfe",
    };
    for (const std::string& spec : bad) {
        SCOPED_TRACE(spec);
        const ToolRun add = Vehicles(*plain_, {"--add", spec});
        EXPECT_EQ(add.rc, 2) << add.out;
        EXPECT_TRUE(add.lines.empty());
    }
    for (const char* spec : {"len1=4.1", "o3=12", "len1=1m;len1=2m"}) {
        EXPECT_EQ(Vehicles(*plain_, {"--replace", "0", spec}).rc, 2) << spec;
    }
    EXPECT_EQ(List(*plain_), before);
}

TEST_F(VehiclesTool, BadArgumentsAndMissingCards) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--add"},
        {"--replace", "0"},
        {"--current", "x"},
        {"--delete", "-1"},
        {"--list", "--delete", "0"},
        {"--list", "stray"},
        {"--list", "--feature=12:1"},
        {"--list", "--screen=tiny"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const std::string& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(Vehicles(*plain_, args).rc, 2);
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

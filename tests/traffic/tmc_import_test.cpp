// Traffic files imported into the fixture map's TMC table, renumbered to
// the traffic files' service (12, 10): what is stored, what is skipped,
// and documents that store nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "nav/core/sys_helpers.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"
#include "nav/traffic/alertc_events.h"
#include "nav/traffic/tmc_mgr.h"
#include "tmc_fixture.h"

namespace nav {
namespace {

// The country sits above six bits of table number, so the 12 and 10 give 12 * 64 + 10 = 778.
// ImportCard puts this number into the map, and stored messages are expected to carry it as their
// service.
constexpr uint16_t kFileService = kAlertCFileCountry << 6 | kAlertCFileTable;

// The fixture card with its main TMC table numbered `service`.
class ImportCard {
public:
    // Builds the card step by step instead of calling WriteTmcCard, because the table number has
    // to change before the location section is built from the spec. A failed write is reported
    // here, but a failed open shows only in the return value, so the caller must check it.
    bool Open(uint16_t service) {
        const test::RoadSketch sketch = test::TmcRoadSketch();
        cardbuilder::TmcSpec spec = test::TmcCardSpec(test::TmcLinksOf(sketch));
        // Only the first table is renumbered; the second keeps service 992, so the map never holds
        // the same service twice in these tests.
        spec.tables[0].code = service;
        cardbuilder::MapHeaderFields header;
        header.featureFlags = cardbuilder::kNoOptionalGroups;
        cardbuilder::RoadMapWriter writer = test::GraphToCard(sketch.g, nullptr, nullptr, header);
        writer.SetLayerSection(32, cardbuilder::BuildTmcLocationSection(spec));
        writer.SetLayerSection(33, cardbuilder::BuildTmcTextSection(test::TmcCardTexts()));
        std::string error;
        const auto path = dir_ / "tmc.zfs";
        if (!writer.WriteFile(path, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return test::OpenTmcMap(path, &file_, &db_) == 0;
    }
    MapDb& db() { return db_; }

private:
    // Members are destroyed in reverse order: the database goes before the file it was opened on,
    // and the directory holding that file goes last.
    test::TempDir dir_;
    ContainerFile file_{1};
    MapDb db_;
};

// One AlertC child: empty fields are left out of it.
struct Alert {
    std::string location, event, direction, extent, duration;
};

// Values go in unescaped, so they must not contain markup characters. Location 1001 with event 101
// and the rest empty yields just a Location_Code and an Event_Code element.
std::string AlertXml(const Alert& a) {
    std::string x = "<AlertC>";
    const auto field = [&x](const char* tag, const std::string& value) {
        if (!value.empty()) x += std::string("<") + tag + ">" + value + "</" + tag + ">";
    };
    field("Location_Code", a.location);
    field("Event_Code", a.event);
    field("Direction", a.direction);
    field("Extent", a.extent);
    field("Duration", a.duration);
    return x + "</AlertC>";
}

// An empty list yields an incident with a time stamp and no AlertC child, which one of the skip
// cases relies on. The stamp is fixed and plays no part in the received times the tests expect.
std::string IncidentXml(const std::vector<Alert>& alerts) {
    std::string x = "<Incident><TimeStamp>2026-12-17T10:00:00</TimeStamp>";
    for (const Alert& a : alerts) x += AlertXml(a);
    return x + "</Incident>\n";
}

// The outer list has one entry per incident, the inner one an entry per AlertC child. No XML
// declaration is written, since a document starting with one is expected to import nothing.
std::string Document(const std::vector<std::vector<Alert>>& incidents) {
    std::string x = "<Incidents>\n";
    for (const auto& i : incidents) x += IncidentXml(i);
    return x + "</Incidents>\n";
}

// Stored messages hold an event's index, not its code, so expected codes pass through here before
// comparing. An unknown code fails the test but still returns, with kNoEvent.
uint16_t EventIndex(uint16_t code) {
    uint16_t index = kNoEvent;
    EXPECT_TRUE(FindAlertCEvent(code, &index)) << code;
    return index;
}

// A code the event list does not hold.
uint16_t UnknownEventCode() {
    for (uint16_t code = 1; code < 2048; ++code) {
        uint16_t index = 0;
        if (!FindAlertCEvent(code, &index)) return code;
    }
    // Zero means every code from 1 to 2047 is known; the caller asserts against it.
    return 0;
}

class TmcImportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path())); }
    void TearDown() override {
        // The manager was started with a pointer to the card's database, so it goes first, while
        // the card and the device root are still in place.
        mgr_.reset();
        platform::DeviceFs::ClearRoot();
    }

    void StartOn(uint16_t service) {
        ASSERT_TRUE(card_.Open(service));
        Restart();
    }
    // A new manager with an empty database on the card.
    void Restart() {
        // Without this reset the assignment would build the new manager while the old one still
        // lived.
        mgr_.reset();
        mgr_ = std::make_unique<TmcMgr>();
        // No expiry while the test looks.
        ASSERT_EQ(mgr_->Start(&card_.db(), TmcMgr::PromptPlayer{}, -1), 1);
    }

    // Writes a gzip file into the device root: its device path.
    std::string WriteGz(const std::string& name, const std::string& text) {
        // The file is written through its host path, while the importer gets the device path: the
        // same name behind one backslash, resolved against the root set in SetUp.
        const std::string host = (root_.path() / name).string();
        gzFile f = gzopen(host.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f == nullptr) return {};
        EXPECT_EQ(gzwrite(f, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
        // Closing flushes the remaining compressed data, so it must come before the path is handed
        // to an import.
        gzclose(f);
        return "\\" + name;
    }

    std::vector<std::unique_ptr<TmcMessage>> Stored() {
        // The lock is held only while the copies are made; the caller owns them and can read them
        // without it.
        std::lock_guard<std::mutex> guard(mgr_->GetDatabase()->lock());
        return mgr_->GetDatabase()->CollectClones();
    }

    test::TempDir root_;
    ImportCard card_;
    std::unique_ptr<TmcMgr> mgr_;
    // Read once per test, so received times can be compared for equality even if the clock ticks
    // meanwhile.
    const uint32_t now_ = GetUnixTime(nullptr);
};

struct StoredFields {
    uint16_t location;
    uint16_t eventCode;
    int direction, extent, duration;
};

// The imported count is what ImportAlertC returns, checked separately from the messages found in
// the database. Expected messages are looked up by location, so a case must not list one location
// twice.
struct ImportCase {
    const char* name;
    std::string document;
    int imported;
    std::vector<StoredFields> stored;  // in any order
};

TEST_F(TmcImportTest, ImportsIncidentsOfTheFileService) {
    StartOn(kFileService);
    const std::string unknown = std::to_string(UnknownEventCode());
    ASSERT_NE(unknown, "0");
    const std::string good = Document({{{"1001", "101", "", "", ""}}});
    // In the two-children case the second child has no location, extent or duration, so 1001, 2
    // and 1 stay from the first, while event 401 replaces 101 and the explicit direction 0
    // replaces 1.
    const std::vector<ImportCase> cases = {
        {"one incident", good, 1, {{1001, 101, 0, 0, 0}}},
        // Both children fill one message; the later one's fields win.
        {"two AlertC children",
         Document({{{"1001", "101", "1", "2", "1"}, {"", "401", "0", "", ""}}}),
         1,
         {{1001, 401, 0, 2, 1}}},
        {"unknown event skipped",
         Document({{{"1002", unknown, "", "", ""}}, {{"1003", "401", "", "", ""}}}),
         1,
         {{1003, 401, 0, 0, 0}}},
        {"location not in the table, zero location and no AlertC skipped",
         Document({{{"4711", "101", "", "", ""}}, {{"0", "101", "", "", ""}}, {}, {{"1004", "101", "", "", ""}}}),
         1,
         {{1004, 101, 0, 0, 0}}},
        // Only the low bits count: 3 -> direction 1, 40 * 8 -> extent 8,
        // 9 * 256 -> duration 1.
        {"field bits", Document({{{"1005", "101", "3", "40", "9"}}}), 1, {{1005, 101, 1, 8, 1}}},
        {"blanks around values",
         "<Incidents><Incident><AlertC><Location_Code>  1006  </Location_Code>"
         "<Event_Code>\t 401 </Event_Code><Direction>   </Direction></AlertC></Incident></Incidents>",
         1,
         {{1006, 401, 0, 0, 0}}},
        {"bad closing tag",
         "<Incidents><Incident><AlertC><Location_Code>1001</Location_Code><Event_Code>101</Event_Code>"
         "</AlertX></Incident></Incidents>",
         0,
         {}},
        {"leading declaration", "<?xml version=\"1.0\"?>\n" + good, 0, {}},
        {"no incidents", "<Incidents><Other>1</Other></Incidents>", 0, {}},
    };
    int n = 0;
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty database, so messages of earlier cases cannot count
        // towards its result.
        Restart();
        const std::string path = WriteGz("case" + std::to_string(n++) + ".xml.gz", c.document);
        EXPECT_EQ(mgr_->ImportAlertC(path, now_), c.imported);
        const auto stored = Stored();
        // Comparing sizes also catches unexpected extra messages, which the lookup by location
        // below would miss.
        ASSERT_EQ(stored.size(), c.stored.size());
        for (const StoredFields& want : c.stored) {
            const TmcMessage* found = nullptr;
            for (const auto& m : stored)
                if (m->location == want.location) found = m.get();
            ASSERT_NE(found, nullptr) << want.location;
            EXPECT_EQ(found->source, kTmcSourceDecoded);
            EXPECT_EQ(found->serviceId, kFileService);
            EXPECT_EQ(found->event, EventIndex(want.eventCode));
            EXPECT_EQ(found->direction(), want.direction);
            EXPECT_EQ(found->extent(), want.extent);
            EXPECT_EQ(found->duration(), want.duration);
            EXPECT_EQ(found->receivedTime, now_);
        }
    }
}

TEST_F(TmcImportTest, MissingFileImportsNothing) {
    StartOn(kFileService);
    EXPECT_EQ(mgr_->ImportAlertC("\\no such file.xml.gz", now_), 0);
    EXPECT_EQ(mgr_->ImportAlertC("\\no such file.xml.gz"), 0);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(TmcImportTest, WithoutATimeEachIncidentTakesTheClock) {
    StartOn(kFileService);
    const std::string path =
        WriteGz("now.xml.gz", Document({{{"1001", "101", "", "", ""}}, {{"1002", "401", "", "", ""}}}));
    // The clock may tick during the import, so the received times are checked against a range, not
    // one value.
    const uint32_t before = GetUnixTime(nullptr);
    EXPECT_EQ(mgr_->ImportAlertC(path), 2);
    const uint32_t after = GetUnixTime(nullptr);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& m : stored) {
        EXPECT_GE(m->receivedTime, before);
        EXPECT_LE(m->receivedTime, after);
    }
}

TEST_F(TmcImportTest, MapWithoutTheFileServiceImportsNothing) {
    // The table keeps number 5 * 64 + 1 = 321 and does contain point 1001, so the service alone
    // decides that nothing is imported.
    StartOn(test::kTmcService);
    const std::string path = WriteGz("other.xml.gz", Document({{{"1001", "101", "", "", ""}}}));
    EXPECT_EQ(mgr_->ImportAlertC(path, now_), 0);
    EXPECT_TRUE(Stored().empty());
}

}  // namespace
}  // namespace nav

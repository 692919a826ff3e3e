// rdsreplay: the TMC manager and the RDS decoder on a card over recorded
// or simulated traffic; prints what they hold.
//
//   rdsreplay CARD FILE [--at UNIX] [--lang CODE] [--links]
// FILE ending in ".xml.gz" is a traffic file, imported at --at. A FILE of
// group lines ("<t> <PI> <B> <C> <D> [<eA> <eB> <eC> <eD>]", "tune <t>
// <freq>", nav/tunersim/band.h) goes through the RDS decoder with no
// hardware, on the card's services; the tool prints the station table,
// the services and a count line first. Any other FILE is text, one action
// per line ('#' starts a comment; numbers are decimal or 0x hex):
//   tmc <t> <cc> <ltn> <sid> <flags>,<block3>,<block4> [...]
//       one message's groups (first first) as the RDS decoder hands them
//   event <t> <loc> <event> <dir> <dur> <ext> <cc> <ltn>
//       one record of the receiver module
//   expire <t>     drops what has expired at t
//   dump <t>       the messages still valid at t
//
//   rdsreplay CARD --band BAND --driver serial|module|port|port-cmd|words
//             [--seconds N] [--manual FREQ] [--start UNIX]
// Opens the driver of that kind, through the tuner factory, on a simulated
// tuner playing the band, for N simulated seconds (120); prints every
// command it sends ("cmd ...") and every change of tuning state or
// frequency ("state=... freq=... t=..."), then the tables. "driver=none"
// when it does not open.
//
//   rdsreplay CARD --library EVENTS [--start UNIX]
// The receiver-module link on a simulated module reporting the events
// file's records: "ltns=..." (what the link gave the module), then the
// messages.
//
//   rdsreplay --encode SCRIPT [--cycles N] [--start UNIX] [--errors P]
//             [--version-b P] [--lost P] [--seed S] [-o OUT]
// Writes the group lines of a station script (nav/tunersim/rds_encoder.h).
//
// At the end every message held, sorted by service, location and event,
// then "messages=<n> services=<n> stored=<n> refused=<n>".
// Exit 1 for an unreadable card (or one without TMC tables), band or file,
// or a driver that does not open; 2 for usage or a bad line.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nav/core/system_clock.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdump/card_open.h"
#include "nav/platform/device_fs.h"
#include "nav/text/text.h"
#include "nav/text/xml.h"
#include "nav/traffic/alertc_events.h"
#include "nav/traffic/tmc_message.h"
#include "nav/traffic/tmc_message_db.h"
#include "nav/traffic/tmc_mgr.h"
#include "replay_common.h"

namespace rdsreplay {

namespace {

std::atomic<int64_t> gClockMs{0};
int64_t ReplayClock() { return gClockMs.load(); }
void SetClock(uint32_t t) { gClockMs.store(int64_t{t} * 1000); }

const char* KindName(int kind) {
    switch (kind) {
        case 0: return "point";
        case 1: return "linear";
        case 2: return "area";
        default: return "-";
    }
}

// Halfway along the link's shape, by length.
bool LinkMiddle(nav::RoadView& view, uint32_t tile, uint16_t word, int16_t* column, int16_t* row,
                nav::DegreePoint* mid) {
    if (view.LoadTileNo(static_cast<int32_t>(tile)) != 0) return false;
    *column = view.tileColumn();
    *row = view.tileRow();
    std::vector<nav::DegreePoint> pts;
    if (view.GetLinkPolylineDegrees(word & 0x3FFFu, &pts) < 2) return false;
    auto metres = [](const nav::DegreePoint& a, const nav::DegreePoint& b) {
        const double k = std::cos((a.latDeg + b.latDeg) * 0.5 * M_PI / 180.0);
        const double dx = (b.lonDeg - a.lonDeg) * k, dy = b.latDeg - a.latDeg;
        return std::sqrt(dx * dx + dy * dy) * 111195.0;
    };
    double total = 0;
    for (size_t k = 1; k < pts.size(); ++k) total += metres(pts[k - 1], pts[k]);
    double left = total / 2;
    for (size_t k = 1; k < pts.size(); ++k) {
        const double d = metres(pts[k - 1], pts[k]);
        if (d >= left || k + 1 == pts.size()) {
            const double f = d > 0 ? std::min(1.0, left / d) : 0.0;
            mid->lonDeg = pts[k - 1].lonDeg + (pts[k].lonDeg - pts[k - 1].lonDeg) * f;
            mid->latDeg = pts[k - 1].latDeg + (pts[k].latDeg - pts[k - 1].latDeg) * f;
            return true;
        }
        left -= d;
    }
    return false;
}

}  // namespace

void InstallReplayClock() { nav::SetHostClockSource(&ReplayClock); }
void SetReplayClockMs(int64_t ms) { gClockMs.store(ms); }

bool ParseNumber(const std::string& s, uint64_t* out) {
    if (s.empty()) return false;
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* p = s.c_str() + (hex ? 2 : 0);
    if (*p == 0 || *p == '-' || *p == '+' || std::isspace(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(p, &end, hex ? 16 : 10);
    if (errno != 0 || *end != 0) return false;
    *out = v;
    return true;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    *text = ss.str();
    return true;
}

int ReplayTmcMgr::SelectService(int country, int table, int serviceId, uint32_t time, int count,
                                const nav::TmcGroupRecord* groups) {
    const int ok = nav::TmcMgr::SelectService(country, table, serviceId, time, count, groups);
    handed.fetch_add(1);
    (ok ? stored : refused).fetch_add(1);
    return ok;
}

bool ReplayTmcMgr::AddRdsMessage(const nav::GpsTmcEvent& record) {
    const bool ok = nav::TmcMgr::AddRdsMessage(record);
    (ok ? stored : refused).fetch_add(1);
    return ok;
}

int Card::Open(const std::string& where) {
    if (!nav::mapdump::OpenTextMap(nav::mapdump::MapPath(where), true, &file, &db, "rdsreplay")) return 1;
    mgr.Start(&db, nav::TmcMgr::PromptPlayer{}, -1);
    if (mgr.locationTable().tables().empty()) {
        std::fputs("rdsreplay: no TMC tables\n", stderr);
        return 1;
    }
    view.Open(&db);
    return 0;
}

void Card::Close() { view.Close(); }

// The messages held, valid at `at` (0: all), in the order the tool prints
// them; `services` gets the number of services they belong to.
int Dump(Replay& r, uint32_t at, int* services) {
    nav::TmcMessageDb* db = r.mgr->GetDatabase();
    std::vector<std::unique_ptr<nav::TmcMessage>> all;
    std::vector<int> kinds;
    {
        std::lock_guard lk(db->lock());
        all = db->CollectClones();
        for (const auto& m : all) {
            nav::TmcMessageStore* store = db->StoreOf(*m);
            kinds.push_back(store != nullptr ? store->GetLocationKind(*m) : -1);
        }
    }
    struct Row {
        const nav::TmcMessage* m;
        int kind;
    };
    std::vector<Row> rows;
    for (size_t k = 0; k < all.size(); ++k) {
        if (at != 0 && all[k]->expiryTime <= at) continue;
        rows.push_back({all[k].get(), kinds[k]});
    }
    auto code = [](const nav::TmcMessage& m) { return nav::EventRecord(m.event).code(); };
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        if (a.m->serviceId != b.m->serviceId) return a.m->serviceId < b.m->serviceId;
        if (a.m->location != b.m->location) return a.m->location < b.m->location;
        if (code(*a.m) != code(*b.m)) return code(*a.m) < code(*b.m);
        return a.m->direction() < b.m->direction();
    });
    std::set<uint16_t> seen;
    for (const Row& row : rows) {
        const nav::TmcMessage& m = *row.m;
        seen.insert(m.serviceId);
        std::string add;
        if (m.IsSingleGroup() == 0) {
            const auto& mm = static_cast<const nav::TmcMultiMessage&>(m);
            for (int k = 0; k < mm.additionalCount; ++k) {
                const uint16_t index = mm.additional[static_cast<size_t>(k)].index;
                if (index >= nav::kAlertCEventCount) continue;
                if (!add.empty()) add += ',';
                add += std::to_string(nav::EventRecord(index).code());
            }
        }
        size_t linkCount = 0;
        for (const auto& g : m.linkGroups) linkCount += g.words.size();
        std::u16string text16;
        m.GetDisplayText(r.language, &text16);
        const std::string text = nav::Utf16ToUtf8String(text16);
        char far[16] = "-";
        if (m.farLocation != 0xFFFF) std::snprintf(far, sizeof far, "%u", m.farLocation);
        std::printf(
            "msg service=%u,%u loc=%u far=%s event=%u add=%s src=%u dir=%d ext=%d dur=%d urg=%d cat=%d sev=%d "
            "delay=%d expires=%u kind=%s links=%zu text=\"%s\"\n",
            m.serviceId >> 6, m.serviceId & 63u, m.location, far, code(m), add.empty() ? "-" : add.c_str(),
            m.source, m.direction(), m.extent(), m.duration(), m.urgency(), m.GetEventCategory(), m.GetSeverity(),
            m.GetDelayClass(), m.expiryTime, KindName(row.kind), linkCount, text.c_str());
        if (!r.links) continue;
        for (const auto& g : m.linkGroups) {
            for (uint16_t w : g.words) {
                int16_t column = 0, rowNo = 0;
                nav::DegreePoint mid;
                if (LinkMiddle(*r.view, g.tile, w, &column, &rowNo, &mid)) {
                    std::printf("link=%d,%d,0x%04X mid=%.6f,%.6f\n", column, rowNo, w, mid.latDeg, mid.lonDeg);
                } else {
                    std::printf("link=?,?,0x%04X mid=-\n", w);
                }
            }
        }
    }
    if (services) *services = static_cast<int>(seen.size());
    return static_cast<int>(rows.size());
}

void PrintSummary(Replay& r) {
    int services = 0;
    const int n = Dump(r, 0, &services);
    std::printf("messages=%d services=%d stored=%d refused=%d\n", n, services, r.stored, r.refused);
    std::fflush(stdout);
}

bool LooksLikeGroupLines(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        return w[0] == "tune" || std::isdigit(static_cast<unsigned char>(w[0][0])) != 0;
    }
    return false;
}

}  // namespace rdsreplay

namespace {

using namespace rdsreplay;

int Usage() {
    std::fputs(
        "usage: rdsreplay CARD FILE [--at UNIX] [--lang CODE] [--links]\n"
        "       rdsreplay CARD --band BAND --driver serial|module|port|port-cmd|words [--seconds N]\n"
        "                 [--manual FREQ] [--start UNIX]\n"
        "       rdsreplay CARD --library EVENTS [--start UNIX]\n"
        "       rdsreplay --encode SCRIPT [--cycles N] [--start UNIX] [--errors P] [--version-b P]\n"
        "                 [--lost P] [--seed S] [-o OUT]\n",
        stderr);
    return 2;
}

bool ParseLanguage(const std::string& s, uint8_t* out) {
    static const std::pair<const char*, uint8_t> kCodes[] = {{"en", 0}, {"fr", 7}, {"de", 9}};
    for (const auto& [code, n] : kCodes) {
        if (s == code) {
            *out = n;
            return true;
        }
    }
    return ParseField(s, 31, out);
}

// One action line; false for a bad one.
bool RunLine(Replay& r, const std::vector<std::string>& w) {
    uint32_t t = 0;
    if (w.size() < 2 || !ParseField(w[1], 0xFFFFFFFEu, &t)) return false;
    SetClock(t);
    if (w[0] == "tmc") {
        int cc = 0, ltn = 0, sid = 0;
        if (w.size() < 6 || w.size() > 10 || !ParseField(w[2], 15, &cc) || !ParseField(w[3], 63, &ltn) ||
            !ParseField(w[4], 255, &sid)) {
            return false;
        }
        std::vector<nav::TmcGroupRecord> groups;
        for (size_t k = 5; k < w.size(); ++k) {
            std::vector<std::string> parts;
            std::stringstream ss(w[k]);
            std::string p;
            while (std::getline(ss, p, ',')) parts.push_back(p);
            nav::TmcGroupRecord g;
            if (parts.size() != 3 || !ParseField(parts[0], 0x1F, &g.flags) || !ParseField(parts[1], 0xFFFF, &g.block3) ||
                !ParseField(parts[2], 0xFFFF, &g.block4)) {
                return false;
            }
            groups.push_back(g);
        }
        const int ok = r.mgr->SelectService(cc, ltn, sid, t, static_cast<int>(groups.size()), groups.data());
        (ok ? r.stored : r.refused) += 1;
        return true;
    }
    if (w[0] == "event") {
        nav::GpsTmcEvent e;
        if (w.size() != 9 || !ParseField(w[2], 0xFFFF, &e.location) || !ParseField(w[3], 0xFFFF, &e.event) ||
            !ParseField(w[4], 255, &e.direction) || !ParseField(w[5], 255, &e.duration) ||
            !ParseField(w[6], 255, &e.extent) || !ParseField(w[7], 255, &e.country) || !ParseField(w[8], 255, &e.table)) {
            return false;
        }
        (r.mgr->AddRdsMessage(e, t) ? r.stored : r.refused) += 1;
        return true;
    }
    if (w[0] == "expire" && w.size() == 2) {
        nav::TmcMessageDb* db = r.mgr->GetDatabase();
        std::lock_guard lk(db->lock());
        db->ExpireAll(t);
        return true;
    }
    if (w[0] == "dump" && w.size() == 2) {
        std::printf("dump at=%u\n", t);
        Dump(r, t, nullptr);
        return true;
    }
    return false;
}

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The number of Incident elements of a traffic file, -1 when it does not
// load.
int CountIncidents(const std::string& devicePath) {
    nav::XmlTree tree;
    if (!tree.LoadGzFile(devicePath)) return -1;
    int n = 0;
    for (nav::XmlNode* node = tree.SelectFirst("Incident"); node != nullptr; node = tree.cursor().Next()) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--encode") == 0) return RunEncode(argc, argv);
    if (argc < 3) return Usage();
    TunerArgs t;
    t.card = argv[1];
    std::string file;
    uint32_t at = 0;
    bool haveAt = false;
    bool tunerOption = false;
    Replay r;
    for (int k = 2; k < argc; ++k) {
        const std::string a = argv[k];
        const bool more = k + 1 < argc;
        if (k == 2 && a.rfind("--", 0) != 0) {
            file = a;
        } else if (a == "--at" && more) {
            if (!ParseField(argv[++k], 0xFFFFFFFEu, &at)) return Usage();
            haveAt = true;
        } else if (a == "--lang" && more) {
            if (!ParseLanguage(argv[++k], &r.language)) return Usage();
        } else if (a == "--links") {
            r.links = true;
        } else if (a == "--band" && more) {
            t.band = argv[++k];
        } else if (a == "--driver" && more) {
            t.driver = argv[++k];
        } else if (a == "--library" && more) {
            t.library = argv[++k];
        } else if (a == "--seconds" && more) {
            if (!ParseField(argv[++k], 86400u * 365, &t.seconds) || t.seconds == 0) return Usage();
            tunerOption = true;
        } else if (a == "--manual" && more) {
            if (!ParseField(argv[++k], 1080, &t.manual) || t.manual < 875) return Usage();
            tunerOption = true;
        } else if (a == "--start" && more) {
            if (!ParseField(argv[++k], 0xFFFFFFFEu, &t.start)) return Usage();
            t.haveStart = true;
        } else {
            return Usage();
        }
    }
    const int modes = !file.empty() + !t.band.empty() + !t.library.empty();
    if (modes != 1) return Usage();
    if (!t.band.empty() && (t.driver.empty() || haveAt)) return Usage();
    if (t.band.empty() && (!t.driver.empty() || tunerOption)) return Usage();
    if (!t.library.empty() && haveAt) return Usage();
    if (!file.empty() && t.haveStart) return Usage();

    if (!t.band.empty() || !t.library.empty()) {
        Card card;
        if (const int rc = card.Open(t.card); rc != 0) return rc;
        r.mgr = &card.mgr;
        r.view = &card.view;
        const int rc = !t.band.empty() ? RunBand(t, r, card) : RunLibrary(t, r, card);
        card.Close();
        return rc;
    }

    const bool traffic = EndsWith(file, ".xml.gz");
    std::string text;
    if (traffic ? !std::filesystem::is_regular_file(file) : !ReadWholeFile(file, &text)) {
        std::fprintf(stderr, "rdsreplay: %s: cannot open\n", file.c_str());
        return 1;
    }
    const bool groups = !traffic && LooksLikeGroupLines(text);

    InstallReplayClock();
    SetClock(haveAt ? at : 0);
    Card card;
    if (const int rc = card.Open(t.card); rc != 0) return rc;
    r.mgr = &card.mgr;
    r.view = &card.view;

    int rc = 0;
    if (groups) {
        t.groups = file;
        rc = RunGroups(t, r, card, text);
    } else if (traffic) {
        // The traffic file is read as a device file from its own folder.
        const std::filesystem::path host = std::filesystem::absolute(file);
        nav::platform::DeviceFs::SetRoot(host.parent_path());
        const std::string devicePath = "\\" + host.filename().string();
        const int incidents = CountIncidents(devicePath);
        const int stored = card.mgr.ImportAlertC(devicePath, at);
        std::printf("import incidents=%d stored=%d\n", std::max(incidents, 0), stored);
        r.stored += stored;
        r.refused += std::max(incidents, 0) - stored;
        PrintSummary(r);
    } else {
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            const size_t hash = line.find('#');
            if (hash != std::string::npos) line.resize(hash);
            const std::vector<std::string> w = Words(line);
            if (w.empty()) continue;
            if (!RunLine(r, w)) {
                std::fprintf(stderr, "rdsreplay: %s:%d: bad line\n", file.c_str(), number);
                rc = 2;
                break;
            }
        }
        if (rc == 0) PrintSummary(r);
    }
    card.Close();
    nav::SetHostClockSource(nullptr);
    return rc;
}

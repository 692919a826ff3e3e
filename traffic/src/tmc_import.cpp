// Traffic files: gzip XML of <Incident> elements, each with one or more
// <AlertC> children whose Location_Code, Event_Code, Direction, Extent and
// Duration fill one decoded message of the fixed file service.
#include <cstdlib>
#include <mutex>

#include "nav/core/sys_helpers.h"
#include "nav/text/xml.h"
#include "nav/traffic/tmc_mgr.h"

namespace nav {

namespace {

// The C library's decimal reading (blanks skipped, stops at the first
// non-digit, nothing gives 0), kept as its low bits: only those are used.
uint32_t AlertCValue(const XmlNode& element) {
    if (!element.text) return 0;
    return static_cast<uint32_t>(std::strtol(element.text->c_str(), nullptr, 10));
}

// Every AlertC child of the incident into message; later children
// overwrite what earlier ones gave.
void ReadAlertCIncident(const XmlNode& incident, TmcMessage* message) {
    for (const XmlNode* alert = incident.firstChild; alert != nullptr; alert = alert->next) {
        if (alert->name != "AlertC") continue;
        for (const XmlNode* field = alert->firstChild; field != nullptr; field = field->next) {
            const uint32_t value = AlertCValue(*field);
            if (field->name == "Location_Code") {
                message->location = static_cast<uint16_t>(value);
            } else if (field->name == "Event_Code") {
                message->event = static_cast<uint16_t>(value);
            } else if (field->name == "Direction") {
                message->flags = (message->flags & ~tmcflag::kDirection) | (value & 1u);
            } else if (field->name == "Extent") {
                message->flags = (message->flags & ~tmcflag::kExtentMask) | ((value << 3) & tmcflag::kExtentMask);
            } else if (field->name == "Duration") {
                message->flags = (message->flags & ~tmcflag::kDurationMask) | ((value << 8) & tmcflag::kDurationMask);
            }
        }
    }
}

int ImportAlertCFile(TmcMessageDb* db, std::string_view devicePath, const uint32_t* fixedNow) {
    if (db == nullptr) return 0;
    XmlTree tree;
    if (!tree.LoadGzFile(devicePath)) return 0;
    XmlNode* incident = tree.SelectFirst("Incident");
    if (incident == nullptr) return 0;

    int stored = 0;
    std::lock_guard<std::mutex> guard(db->lock());
    int position = 0;
    if (!db->FindStore(kAlertCFileCountry, kAlertCFileTable, &position)) return 0;
    TmcMessage message;
    for (; incident != nullptr; incident = tree.cursor().Next()) {
        const uint32_t now = fixedNow != nullptr ? *fixedNow : GetUnixTime(nullptr);
        message.Clear();
        message.source = kTmcSourceDecoded;
        ReadAlertCIncident(*incident, &message);
        if (db->AddMessage(position, now, message) == 1) ++stored;
    }
    return stored;
}

}  // namespace

int TmcMgr::ImportAlertC(std::string_view devicePath) { return ImportAlertCFile(db_.get(), devicePath, nullptr); }

int TmcMgr::ImportAlertC(std::string_view devicePath, uint32_t now) {
    return ImportAlertCFile(db_.get(), devicePath, &now);
}

}  // namespace nav

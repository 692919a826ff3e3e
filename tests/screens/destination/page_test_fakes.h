// What the destination pages' tests share: the map-browse control as a
// plain widget that notes how it was opened, the string archive the pages
// read their texts from, the report lines and the number of the message
// box on top.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/screens/map/browse/ctrl_host_page.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/text_label.h"

namespace nav::test {

// The map-browse control as a plain widget: tests read how it was opened
// and close it themselves.
class NoteBrowse final : public Widget, public HostedMapBrowse {
public:
    NoteBrowse(Widget* parent, int32_t w, int32_t h) : Widget(parent, 0, 0, w, h, true) {}
    Widget* widget() override { return this; }
    int GetPickedPosition(LinkRef*, int32_t*, MapPoint*) override { return 0; }
    void ShowLinkOverlay(int32_t, const LinkRef*, uint16_t, bool) override {}
};

class NoteFactory final : public MapControlFactory {
public:
    HostedMapBrowse* CreateMapBrowse(Widget* parent, int32_t, int32_t, int32_t w, int32_t h,
                                     const MapBrowseArgs& args) override {
        ++opened;
        lastArgs = args;
        last = new NoteBrowse(parent, w, h);
        return last;
    }
    Widget* CreatePointView(Widget*, int32_t, int32_t, int32_t, int32_t, MapPoint, uint32_t, int32_t) override {
        return nullptr;
    }
    NoteBrowse* last = nullptr;
    MapBrowseArgs lastArgs;
    int opened = 0;
};

// English with every main text "t" and the messages "<messagePrefix><n>",
// so a test tells which message a box shows; the caller sets the texts its
// page's layout reads.
inline cardbuilder::StringArcLanguage TestLanguage(const std::string& messagePrefix) {
    cardbuilder::StringArcLanguage en;
    en.code = "en";
    en.region = "gb";
    en.separator = ",";
    en.resident[0].resize(300, "t");
    en.resident[3].resize(60);
    for (size_t i = 0; i < en.resident[3].size(); ++i) en.resident[3][i] = messagePrefix + std::to_string(i);
    return en;
}

// Writes the language as the device's string archive and loads it.
inline void InstallStringArc(const TempDir& root, const cardbuilder::StringArcLanguage& language) {
    root.WriteFile("app/string.arc", cardbuilder::BuildStringArc({language}));
    FreeTextTable();
    SetStringArchivePath("\\app\\string.arc");
    SetUiLanguage(0);
}

// The save files of a fresh device: both record files erased, two
// records each.
inline void WriteBlankSaveFiles(const TempDir& root) {
    constexpr size_t kRecordBytes = 0x10000;
    std::filesystem::create_directories(root.path() / "save");
    for (const char* name : {"ext", "bext"}) {
        std::ofstream(root.path() / "save" / name, std::ios::binary | std::ios::trunc)
            << std::string(2 * kRecordBytes, '\xFF');
    }
}

// The report lines that start with the prefix.
inline std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// The number of the message box on top when its text is "m<n>", or -1.
inline int TopMessage() {
    auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
    if (box == nullptr || box->textLabel == nullptr) return -1;
    const std::string text = Utf16ToUtf8String(box->textLabel->text());
    return text.size() > 1 && text[0] == 'm' ? std::stoi(text.substr(1)) : -1;
}

}  // namespace nav::test

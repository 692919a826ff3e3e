// The detail pages of one guide entry: campsite (kind 2), motorhome
// stopover (3), amenity (4), contact (5) and club site (6). One family: a
// header with the guide's logo and the entry's name, two columns of headed
// lines (InfoTextView), and buttons for the picture, the description (club
// sites), saving the entry as a position memo and showing it as a position.
// Each kind turns its detail record into lines by one fill operation per
// field group; the registered makers call them in order.
//
// Page targets (GuideDetailPageName): "CampsiteDetailPage",
// "StopoverDetailPage", "AmenityDetailPage", "ContactDetailPage",
// "GuideSetDetailPage", each with a GuideDetailRequest as
// PageRequest::data. Report line when a page is filled:
// detail kind=<k> title="…" lat= lon= link=<col>,<row>,0x<word>
// left=<lines> right=<lines> picture=<0|1>
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nav/mapdb/map_point.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/screens/destination/guide_detail_request.h"
#include "nav/screens/map/position_payloads.h"
#include "nav/search/picture_archive.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class InfoTextView;
class TextLabel;

namespace search {
struct MapReaders;
}

class GuideDetailPage : public Page {
public:
    enum Action : int32_t { kPicture, kDescription, kSave, kPosition, kSelect };

    GuideDetailPage(Widget* parent, int32_t kind, const char16_t* title, int32_t titleLength, const LinkRef* link,
                    const MapPoint* point, uint8_t roadSide);
    ~GuideDetailPage() override;

    // Both views repainted whole; the last call of the fill.
    void RepaintViews();
    // The report line of the filled page.
    void ReportFilled() const;
    void OnButton(int32_t index);

    InfoTextView* leftView = nullptr;
    InfoTextView* rightView = nullptr;
    TextLabel* titleLabel = nullptr;
    std::vector<ImageButton*> buttons;
    std::vector<Action> actions;
    int32_t savedDepth = 0;
    std::u16string title;
    MapPoint point;
    LinkRef linkRef;
    uint8_t roadSide = 3;
    int32_t kind = 0;
    // The picture archive of the kinds that have one.
    search::PictureFile pictureFile;
    int64_t pictureOffset = -1;
    // The name id of linkRef's road (-1 none), looked up once.
    int32_t NameId();

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    // Header form: box (campsite, amenity) or bar (the others).
    void BuildFrame(bool boxForm, int32_t leftX, int32_t rightY);
    void BuildButtons(const std::vector<std::pair<int32_t, Action>>& captions);
    void LookUpPicture(search::PictureArchiveKind archiveKind, std::string_view archiveName,
                       std::u16string_view key);
    virtual void PaintHeader() = 0;
    virtual void OnPictureClosedExtra() {}
    virtual void OpenDescription() {}
    virtual void Select() {}
    search::MapReaders* Readers();

    // Line helpers over the record's UTF-16 fields.
    static void Heading(InfoTextView* view, const char* text);
    static void Line(InfoTextView* view, const char* label, std::u16string_view text);
    static std::string Labelled(const char* text, const char* format = "%s: ");

    bool big_ = false;
    int32_t half_ = 0;
    int32_t row_ = 0;

private:
    static void OnButtonEvent(void* user, const char* name, void* payload, intptr_t extra);
    static int32_t OnChildClosed(void* user, const WndMsg& msg, intptr_t extra);
    static int32_t OnPictureClosed(void* user, const WndMsg& msg, intptr_t extra);
    static void OnFavSelected(void* user, const char* name, void* payload, intptr_t extra);
    void OpenPicture();
    void OpenSave();
    void OpenPosition();

    std::unique_ptr<search::MapReaders> readers_;
    int32_t nameId_ = -2;
};

class CampsiteDetailPage final : public GuideDetailPage {
public:
    CampsiteDetailPage(Widget* parent, const char16_t* title, int32_t titleLength, const LinkRef* link,
                       const MapPoint* point, uint8_t roadSide);

    void ShowAddress();
    void AddPhoneFax(std::u16string_view phone, std::u16string_view fax);
    void AddLines(std::u16string_view line1, std::u16string_view line2);
    void AddDatesAndPrices(std::u16string_view date1, std::u16string_view date2, std::u16string_view price1,
                           std::u16string_view price2);
    void AddCards(uint32_t w1);
    void AddArea(std::u16string_view area, uint16_t count1, uint16_t count2);
    void AddDistances(std::u16string_view distance1, std::u16string_view distance2, std::u16string_view metres);
    void SetPictureKey(std::u16string_view key);

protected:
    void PaintHeader() override;
};

class StopoverDetailPage final : public GuideDetailPage {
public:
    static constexpr int32_t kIconCount = 28;

    StopoverDetailPage(Widget* parent, const char16_t* title, int32_t titleLength, const LinkRef* link,
                       const MapPoint* point, uint8_t roadSide);

    void AddLines(std::u16string_view first, std::u16string_view second);
    void AddLine(std::u16string_view text);
    void AddLineAndSpace(std::u16string_view text);
    void AddLabelledLine(std::u16string_view text);
    void AddCodedLine(uint32_t w2);
    void AddCountLine(uint32_t w2);
    void SetIconFlags(uint32_t w1, uint32_t w2);
    void AddRightLine1(std::u16string_view text);
    void AddRightLine2(std::u16string_view text);
    void AddRightLine3(std::u16string_view text);
    void AddFlagList(uint32_t w2);

    // The frames the last paint drew.
    const std::vector<int32_t>& drawnIcons() const { return drawnIcons_; }

    int32_t iconTop = 0;
    std::array<uint8_t, kIconCount> iconFlags{};
    // The "YOSK" set to draw from; -1: the one the results page opened.
    int32_t iconSet = -1;

protected:
    void PaintHeader() override;

private:
    std::vector<int32_t> drawnIcons_;
};

class AmenityDetailPage final : public GuideDetailPage {
public:
    static constexpr int32_t kRightIconCount = 21;

    AmenityDetailPage(Widget* parent, const char16_t* title, int32_t titleLength, const LinkRef* link,
                      const MapPoint* point, uint8_t roadSide, const uint32_t* words);
    ~AmenityDetailPage() override;

    // texts[i] is the record's text i + 1.
    using Texts = std::array<std::u16string, 21>;
    void SetPictureKey(std::u16string_view key);
    void AddAddress(const Texts& t);
    void AddLeftGroup(const Texts& t);
    void AddRightGroup(const Texts& t);
    void AddDetails(const Texts& t);
    void AddNote(const Texts& t);

    int32_t iconSet = -1;
    uint32_t w1 = 0, w2 = 0;

protected:
    void PaintHeader() override;
};

class ContactDetailPage final : public GuideDetailPage {
public:
    ContactDetailPage(Widget* parent, const char16_t* title, int32_t titleLength, const LinkRef* link,
                      const MapPoint* point, uint8_t roadSide);

    using Texts = std::array<std::u16string_view, 11>;
    void AddAddress(const Texts& t);
    void AddFlagLines(uint8_t flags);
    void AddHeadedText(std::u16string_view text1);
    void AddPhoneFax(std::u16string_view phone, std::u16string_view fax);

protected:
    void PaintHeader() override;
};

class GuideSetDetailPage final : public GuideDetailPage {
public:
    static constexpr int32_t kMaxSummaryUnits = 400;
    static constexpr int32_t kMaxDescriptionUnits = 2500;

    GuideSetDetailPage(Widget* parent, const char16_t* title, int32_t titleLength, const LinkRef* link,
                       const MapPoint* point, uint8_t roadSide, int32_t mode);

    // t[i] is the record's text i (0 to 17).
    using Texts = std::array<std::u16string_view, 18>;
    void AddAddress(const Texts& t);
    void AddLine(std::u16string_view text);
    void AddLabelledLines(const Texts& t, uint32_t w);
    void AddRightLines(const Texts& t);
    void AddFeatures1(uint32_t w);
    void AddFeatures2(uint32_t w);
    void AddFeatures3(uint32_t w);
    void AddTwoLines(const Texts& t);
    void SetDescription(std::u16string_view summaryText, std::u16string_view descriptionText);

    int32_t mode = 0;
    std::u16string summary;
    std::u16string description;

protected:
    void PaintHeader() override;
    void OnPictureClosedExtra() override;
    void OpenDescription() override;
    void Select() override;

private:
    static int32_t OnDescriptionClosed(void* user, const WndMsg& msg, intptr_t extra);
    void AddFeatures(int32_t heading, const std::vector<std::pair<int, int>>& paired,
                     const std::vector<std::pair<int, int>>& single, bool copySingles, uint32_t w);
};

// Builds and fills the kind's page from the request as the guide lists
// open it (null for a request of another kind).
GuideDetailPage* MakeGuideDetailPage(const GuideDetailRequest& request);
// Registers the five targets.
void RegisterGuideDetailPages();

}  // namespace nav

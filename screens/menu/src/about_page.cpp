/*
 * Lists device, version, map and camera data as rows, with a caption button on the left and a
 * value label on the right. BuildLayout makes the rows once, and OnPaint draws the frame and
 * separators around them. Two tap sequences are hidden in the rows: clicks on captions go to
 * ResetGps, pen-downs on values go to StartFileCheck, and the two counters are independent. A
 * completed sequence hides the page and opens a two-button question, whose MSG_DESTROY hook
 * delivers the answer. While that box is open, question_ points to it, which blocks a second
 * question and lets OnDestroy detach the hooks.
 */
#include "nav/screens/menu/about_page.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/screens/menu/file_check.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/traffic/camera_warner.h"
#include "nav/ui/entry_pages.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {
namespace about {

constexpr const char* kBold = "VERA_SANS_B";


constexpr int32_t kDeviceText = 99;
constexpr int32_t kVersionText = 100;
constexpr int32_t kMapText = 45;
constexpr int32_t kCameraText = 160;
constexpr int32_t kCameraDataMissingText = 169;
constexpr int32_t kCameraCompanionMissingText = 163;
constexpr int32_t kCameraDataUnreadableText = 164;
constexpr int32_t kDistributorText = 202;
constexpr const char* kDistributorName = "Norvel";

// The size of this frame is measured once in BuildLayout and used for the caption buttons. It also
// sets how much width is left for the values.
constexpr int32_t kRowFrame = 16;
constexpr uint32_t kTwoButtons = 2;

constexpr const char* kRegKey = "version";
// Limits in bytes of UTF-16 including the terminator, not in characters: 20 bytes hold 9 two-byte
// characters and the terminator, 40 bytes hold 19.
constexpr size_t kNationBytes = 20;
constexpr size_t kVerBytes = 40;

// The files the receiver's own state and the last position live in on
// these hosts; the reset removes them so the receiver starts cold.
constexpr const char* kPlatform5Files[] = {
    "\\ResidentFlash\\gpspara0.bin", "\\ResidentFlash\\gpspara1.bin", "\\ResidentFlash\\gpspara2.bin",
    "\\ResidentFlash\\gpspara3.bin", "\\ResidentFlash\\save\\pos",     "\\ResidentFlash\\save\\ext",
    "\\Windows\\gpspara0.bin",       "\\Windows\\gpspara1.bin",       "\\Windows\\gpspara2.bin",
    "\\Windows\\gpspara3.bin",
};
constexpr const char* kPlatform1Files[] = {"\\ResidentFlash\\save\\pos", "\\ResidentFlash\\save\\ext"};


// Asked both for the top margin and for the fifth row, so that the tighter margin on a 272-high
// screen and the extra row come together.
bool HasDistributorRow(int32_t platform) { return platform == 9 || platform == 11 || platform == 12; }

// Deletes a device file, failures ignored. Only what the device path map
// resolves inside the device root is ever touched.
void DeleteDeviceFile(const char* devicePath) {
    const platform::ResolvedPath resolved = platform::DeviceFs::Resolve(devicePath);
    if (!resolved.ok()) return;
    std::error_code ec;
    // symlink_status does not follow links, so a link is not a regular file here and stays, as
    // does a directory. A missing file gives a status that fails the same test. Both calls take
    // ec, so file system errors are not thrown.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(resolved.host, ec))) {
        std::filesystem::remove(resolved.host, ec);
    }
}

}  // namespace about
}  // namespace

std::string AboutVersionText() {
    std::string v = "2.0.2.25";
    if (gPlatformCode == 3 || gPlatformCode == 8) v += " OXU";
    if (gAppRecord.features.truck != 0) {
        if (gAppRecord.features.editionCaravan != 0) {
            v += " CARAVAN";
        } else if (gAppRecord.features.editionQumar != 0) {
            v += " Qumar";
        } else if (gAppRecord.features.editionZevrik != 0) {
            v += " TRUCK Zevrik";
        } else {
            v += " TRUCK";
        }
    }
    v += " CE";
    return v;
}

// Returns 1 when the stored text was delivered and 0 when the default was used. The value is read
// twice: the raw bytes serve only the size check, the string supplies the text. On failure out is
// still written, with an empty string if defaultText is null; only a null out leaves nothing
// behind.
int AboutPage::ReadRegVersion(platform::RegRoot root, std::string_view subkey, std::string_view name,
                              const char* defaultText, std::string* out, size_t bufferBytes) {
    if (out == nullptr) return 0;
    // The device hands strings over as UTF-16 with their terminator: a
    // value longer than the buffer is not read at all.
    const std::optional<std::vector<uint8_t>> raw = platform::RegQueryBytes(root, subkey, name);
    const std::optional<std::string> text = platform::RegGetString(root, subkey, name);
    if (!raw || !text || raw->size() > bufferBytes) {
        *out = defaultText != nullptr ? defaultText : "";
        return 0;
    }
    *out = *text;
    return 1;
}

uint32_t AboutPage::ReadBootVersion(platform::RegRoot root, std::string_view subkey, std::string_view name,
                                    uint32_t defaultValue) {
    // A value that cannot be read as a DWORD ends up as defaultValue, so the caller cannot tell it
    // from a stored value of the same number.
    return platform::RegGetDword(root, subkey, name).value_or(defaultValue);
}

// Joins the parts as nation_ver-high.low. Missing strings become a single space, so with nothing
// readable the result is " _ -0.0", never an empty text.
std::string AboutRegistryVersionText() {
    using platform::RegRoot;
    std::string nation, ver;
    AboutPage::ReadRegVersion(RegRoot::kLocalMachine, about::kRegKey, "nation", " ", &nation, about::kNationBytes);
    AboutPage::ReadRegVersion(RegRoot::kLocalMachine, about::kRegKey, "ver", " ", &ver, about::kVerBytes);
    const uint32_t boot = AboutPage::ReadBootVersion(RegRoot::kLocalMachine, about::kRegKey, "BootVer", 0);
    char numbers[32];
    // The upper 16 bits are the first number and the lower 16 the second: 0x00020005 prints as
    // "-2.5". The longest case, "-65535.65535", has 12 characters and fits the buffer.
    std::snprintf(numbers, sizeof numbers, "-%d.%d", static_cast<int>(boot >> 16), static_cast<int>(boot & 0xFFFF));
    return nation + "_" + ver + numbers;
}

// Vertical measures follow the height and horizontal ones the width, so the two are chosen
// independently. An 800 by 480 screen gets top 50, row step 64, captions at 30 and values at 173.
// For heights other than 480 and 272, top keeps the default of AboutLayout.
AboutLayout AboutLayoutFor(int32_t W, int32_t H, int32_t platform) {
    AboutLayout l;
    if (H == 480) {
        l.top = 50;
    } else if (H == 272) {
        l.top = about::HasDistributorRow(platform) ? 3 : 14;
    }
    l.rowStep = H == 480 ? 64 : 42;
    l.captionX = W == 800 ? 30 : 10;
    l.valueX = W == 800 ? 173 : 103;
    l.valueHeight = W == 800 ? 30 : 18;
    l.captionFont = H == 480 ? 26 : 16;
    l.valueFont = W == 800 ? 24 : 14;
    return l;
}

// Gives the y positions of the lines between the rows. The offset a moves the whole set, and must
// stay in step with the top margin of AboutLayoutFor. On 480 by 272, platform 9 has a = 3 and gets
// lines at 50, 92, 134, 176 and 218, while platform 1 has a = 14 and gets 61, 103, 145 and 187. At
// most five entries are written, so y needs room for five.
AboutSeparators AboutSeparatorsFor(int32_t W, int32_t H, int32_t platform) {
    AboutSeparators s;
    int32_t a = 0;
    if (platform == 9 || platform == 11) {
        a = 3;
    } else if (W == 800 || (W == 480 && H == 272)) {
        a = 14;
    }
    if (W == 800) {
        s.dashLength = 10;
        for (int i = 0; i < 4; ++i) s.y[s.count++] = a + 100 + 65 * i;
        if (platform == 12) s.y[s.count++] = a + 360;
    } else {
        s.dashLength = 2;
        for (int i = 0; i < 4; ++i) s.y[s.count++] = a + 47 + 42 * i;
        if (platform == 9 || platform == 11) s.y[s.count++] = a + 215;
    }
    return s;
}

// ---- AboutPage -----------------------------------------------------------------------

AboutPage::AboutPage(Widget* parent) : Page(parent, true, true) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    BuildLayout();
    // Row numbers in the order they must be tapped: 0 is device, 1 version, 2 map. The reset
    // sequence applies to the captions and the check sequence to the values, so the same row can
    // count for either, depending on which half is touched.
    resetSequence_ = {0, 1, 2, 1, 2};
    checkSequence_ = {2, 1, 0, 1, 0};
    resetCount_ = 0;
    checkCount_ = 0;
    ShowBusyIcon(false, -1, -1);
}

AboutPage::~AboutPage() = default;

// Returns either the version or a message saying why there is none. A missing warner is treated
// like a missing database. The buffer starts zeroed, so the default case returns an empty text if
// nothing was written to it.
std::string AboutCameraDataText() {
    char version[256] = {};
    const int32_t status = pgCameraWarner != nullptr ? pgCameraWarner->GetDataVersion(version, sizeof version)
                                                     : CameraWarner::kStatusNoDatabase;
    switch (status) {
        case CameraWarner::kStatusUnreadable: return GetText(about::kCameraDataUnreadableText);
        case CameraWarner::kStatusNoCompanion: return GetText(about::kCameraCompanionMissingText);
        case CameraWarner::kStatusNoDatabase: return GetText(about::kCameraDataMissingText);
        default: return version;
    }
}

void AboutPage::BuildLayout() {
    const int32_t W = width(), H = height();
    const AboutLayout l = AboutLayoutFor(W, H, gPlatformCode);
    int32_t w16 = 0, h16 = 0;
    GetImageSize(gMenuImageSet, about::kRowFrame, &w16, &h16);

    std::string device = gAppRecord.displayName;
    // Only platform 5 shows the registry version, in brackets after the device name.
    if (gPlatformCode == 5) device += "(" + AboutRegistryVersionText() + ")";
    std::string map = std::string(MapRegion()) + "-" + gMapProduct.data();

    struct Row {
        int32_t caption;
        std::string value;
    };
    std::vector<Row> rows = {
        {about::kDeviceText, device},
        {about::kVersionText, AboutVersionText()},
        {about::kMapText, map},
        {about::kCameraText, AboutCameraDataText()},
    };
    // Added last, so the row numbers used by the tap sequences are the same on every platform. The
    // page's arrays must have room for this fifth entry.
    if (about::HasDistributorRow(gPlatformCode)) rows.push_back({about::kDistributorText, about::kDistributorName});

    for (int32_t k = 0; k < static_cast<int32_t>(rows.size()); ++k) {
        const int32_t top = l.RowTop(k);
        auto* caption = new ImageButton(this, l.captionX, top, w16, h16, gMenuImageSet, 0, true);
        caption->SetImages(about::kRowFrame, about::kRowFrame, about::kRowFrame, about::kRowFrame);
        caption->SetTextColours(kWhite565, kWhite565, kWhite565, kWhite565);
        for (auto& c : caption->captionColours) c = kWhite565;
        caption->SetFont(about::kBold, l.captionFont, l.captionFont);
        caption->SetText(GetText(rows[k].caption), nullptr);
        caption->Show();
        // Rows from kRows on get no handlers, so a tap there neither advances nor clears a
        // sequence.
        if (k < kRows) caption->AddEventHandler("clicked", this, &AboutPage::OnCaptionClicked, k);
        captions_[k] = caption;

        auto* value = new TextLabel(this, l.valueX, top + 5, W - w16 - 30, l.valueHeight, rows[k].value.c_str());
        value->SetFont(about::kBold, l.valueFont, l.valueFont);
        value->textColour = kBlack565;
        // The value line runs to the screen's edge: drawn without a
        // background of its own, it leaves the page's frame in place.
        value->noBackground = true;
        value->align = 1;
        value->SetEnabled(true);
        value->Show();
        if (k < kRows) value->AddMessageHook(MSG_PENDOWN, this, &AboutPage::OnValuePenDown, k);
        values_[k] = value;
        // The rows vector ends with this method, so the page keeps its own copy of the text.
        valueTexts_[k] = rows[k].value;
    }
}

int32_t AboutPage::OnPaint(const WndMsg&) {
    const int32_t W = width(), H = height();
    SetColour(kWhite565);
    FillRect(0, 0, W, H);
    DrawSkinFrame(this, 1);
    SetColour(kBlack565);
    const AboutSeparators s = AboutSeparatorsFor(W, H, gPlatformCode);
    for (int32_t i = 0; i < s.count; ++i) {
        // Dashes start every 5 pixels. With length 10 they overlap into a solid line on 800-wide
        // screens; with length 2 they leave gaps and look dotted.
        for (int32_t x = 11; x < W - 20; x += 5) DrawHLine(x, x + s.dashLength - 1, s.y[i]);
    }
    return 0;
}

int32_t AboutPage::OnDestroy(const WndMsg& msg) {
    // A question still open must not call back into this page.
    if (question_ != nullptr) {
        // question_ does not record which answer was hooked, so both are taken off. The hook value
        // has to be the box address, as passed in AskQuestion.
        question_->RemoveMessageHook(MSG_DESTROY, this, &AboutPage::OnResetAnswer, reinterpret_cast<intptr_t>(question_));
        question_->RemoveMessageHook(MSG_DESTROY, this, &AboutPage::OnFileCheckAnswer,
                                     reinterpret_cast<intptr_t>(question_));
        question_ = nullptr;
    }
    return Page::OnDestroy(msg);
}

namespace {
namespace about {

// One tap of a five-tap sequence: true when it completes the sequence.
bool CountTap(int32_t& count, const std::array<int32_t, AboutPage::kSequenceLength>& sequence, int32_t row) {
    // The range test comes first because count indexes the sequence. A wrong tap clears the count
    // and is not itself taken as a first tap: with 0,1,2,1,2 the taps 0,1,0 leave the count at 0,
    // and the user has to start with 0 again.
    if (count >= 0 && count < AboutPage::kSequenceLength && row == sequence[count]) {
        ++count;
    } else {
        count = 0;
    }
    if (count < AboutPage::kSequenceLength) return false;
    // Cleared on completion too, so repeating the question takes all five taps again.
    count = 0;
    return true;
}

}  // namespace about
}  // namespace

// Static entry points for the toolkit: the page arrives as an untyped pointer and the row as the
// number given at registration.
void AboutPage::OnCaptionClicked(void* page, const char*, void*, intptr_t row) {
    static_cast<AboutPage*>(page)->ResetGps(static_cast<int32_t>(row));
}

int32_t AboutPage::OnValuePenDown(void* page, const WndMsg&, intptr_t row) {
    static_cast<AboutPage*>(page)->StartFileCheck(static_cast<int32_t>(row));
    return 0;
}

void AboutPage::ResetGps(int32_t row) {
    if (!about::CountTap(resetCount_, resetSequence_, row)) return;
    // The reset wipes the settings and the user's data: asked first.
    AskQuestion(kAboutResetQuestionText, &AboutPage::OnResetAnswer);
}

void AboutPage::StartFileCheck(int32_t row) {
    if (!about::CountTap(checkCount_, checkSequence_, row)) return;
    AskQuestion(kAboutFileCheckQuestionText, &AboutPage::OnFileCheckAnswer);
}

// Allows one question at a time; a request while a box is open is dropped. The page stays hidden
// until an answer handler shows it again.
void AboutPage::AskQuestion(int32_t textId, MessageHookFn answer) {
    if (question_ != nullptr) return;
    Hide();
    MessageBoxPage* box = MessageBoxPage::ById(textId, about::kTwoButtons, 0, gMessageBoxWidth);
    box->Show();
    // The handler gets the box address as its value and reads answered and result from it, so the
    // box must still exist while its MSG_DESTROY hooks run.
    box->AddMessageHook(MSG_DESTROY, this, answer, reinterpret_cast<intptr_t>(box));
    question_ = box;
}

int32_t AboutPage::OnResetAnswer(void* user, const WndMsg&, intptr_t boxValue) {
    auto* page = static_cast<AboutPage*>(user);
    const auto* box = reinterpret_cast<const MessageBoxPage*>(boxValue);
    // Cleared first, because the box is going away and OnDestroy must not touch it afterwards.
    page->question_ = nullptr;
    page->Show();
    // A box that was closed without an answer counts as a refusal, as does a result other than 1.
    if (box != nullptr && box->answered && box->result == 1) page->RunReset();
    return 0;
}

int32_t AboutPage::OnFileCheckAnswer(void* user, const WndMsg&, intptr_t boxValue) {
    auto* page = static_cast<AboutPage*>(user);
    const auto* box = reinterpret_cast<const MessageBoxPage*>(boxValue);
    page->question_ = nullptr;
    if (box == nullptr || !box->answered || box->result != 1) {
        page->Show();
        return 0;
    }
    // On consent the page stays hidden, unlike after a reset answer. ShowPageHook is tied to the
    // end of the check page, with this page as its target.
    auto* check = new FileCheckPage(nullptr);
    check->Show();
    check->AddMessageHook(MSG_DESTROY, page, &ShowPageHook, 0);
    return 0;
}

// Runs on the calling thread and holds it for at least half a second because of the pause. The
// receiver and the settings are skipped when absent, and files are deleted on platforms 5 and 1
// only.
void AboutPage::RunReset() {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);
    if (pgGpsReceiver != nullptr) pgGpsReceiver->RequestColdStart();
    if (gPlatformCode == 5) {
        for (const char* path : about::kPlatform5Files) about::DeleteDeviceFile(path);
    } else if (gPlatformCode == 1) {
        for (const char* path : about::kPlatform1Files) about::DeleteDeviceFile(path);
    }
    if (pgSettings != nullptr) pgSettings->SetDefaults();
    ResetUserData(pgUserDataStore);
    // The host reads the files again only after a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Sent after the pause, once the files are gone and the settings and user data have been
    // reset.
    if (gPlatformCode == 5) BroadcastOemNotice(0);
    ++resetsRun_;
    ShowBusyIcon(false, -1, -1);
}

}  // namespace nav

// The traffic filter page: a check list with an "all" row and one row per
// traffic event category, each with its symbol. The choices are the
// settings' category flags (1 hides a category) that the event list's
// filter reads. A second button opens the tuner status page; apply stores
// the flags and closes every page.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "nav/ui/page.h"

namespace nav {

class IconList;
class ImageButton;
class TextLabel;
class TmcStatusPage;

class TmcFilterPage : public Page {
public:
    static constexpr int kEntryCount = 8;
    static constexpr uint8_t kAllKey = 255;

    struct Entry {
        uint8_t key = 0;        // event category, kAllKey for the "all" row
        uint8_t flagIndex = 0;  // index into the settings' category flags
        uint8_t shown = 0;      // the stored state: 1 checked
        int32_t iconFrame = -1; // "MENU" frame, -1 none
        std::string text;
    };

    explicit TmcFilterPage(Page* parent);
    ~TmcFilterPage() override;

    // Rebuilds the entries from the settings and the list from the entries.
    void Fill();
    // The toggling rules for a selected row; nothing for an index outside
    // the rows.
    void ToggleRow(int32_t index);
    // Stores the changed rows (and saves once when anything changed), then
    // closes every page.
    void Apply();
    // Hides this page and opens the status page; this page shows again
    // when that one closes.
    void OpenStatus();

    const Entry& entry(int i) const { return entries_[static_cast<size_t>(i)]; }
    // The check mark a row shows now (0 outside the rows).
    int32_t RowChecked(int32_t index) const;
    IconList* list() const { return list_; }
    TextLabel* title() const { return title_; }
    ImageButton* statusButton() const { return statusButton_; }
    ImageButton* applyButton() const { return applyButton_; }
    TmcStatusPage* statusPage() const { return status_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;

private:
    static void OnItemSelected(void* page, const char* name, void* payload, intptr_t extra);
    static void OnStatusClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void OnApplyClicked(void* page, const char* name, void* payload, intptr_t extra);
    static int32_t OnStatusClosed(void* page, const WndMsg& msg, intptr_t extra);

    void SetRowChecked(int32_t index, int32_t checked);

    std::array<Entry, kEntryCount> entries_{};
    TextLabel* title_ = nullptr;
    IconList* list_ = nullptr;
    ImageButton* statusButton_ = nullptr;
    ImageButton* applyButton_ = nullptr;
    TmcStatusPage* status_ = nullptr;
};

}  // namespace nav

// The scrolling list underneath every list of the program, and its rows.
//
// ListBox owns its rows, keeps one selected row and a first visible row,
// and turns pen and key input into selection changes and named events
// ("item_selchanged", "item_selected", "subitem_selected",
// "list_area_pressed", "scrollbar_up_clicked", "scrollbar_dn_clicked",
// "esc_clicked", "btn_pageup_clicked", "btn_pagedn_clicked"). It draws
// nothing itself: the derived lists paint (DrawContent) and set the
// geometry (margins, header, arrows, page size, sub-area).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/ui/text_controls.h"
#include "nav/ui/widget.h"

namespace nav {

// A row: a text and the selected mark.
class TextItem {
public:
    TextItem() = default;
    TextItem(const char16_t* text, int32_t length);
    // Converted into at most 255 UTF-16 units.
    explicit TextItem(const char* text);
    virtual ~TextItem() = default;
    TextItem(const TextItem&) = delete;
    TextItem& operator=(const TextItem&) = delete;

    void SetSelected(bool value) { selected = value; }

    const char16_t* text() const { return text_.c_str(); }
    int32_t length() const { return static_cast<int32_t>(text_.size()); }
    const std::u16string& textString() const { return text_; }

    bool selected = false;

protected:
    std::u16string text_;
};

// The row of the list painters: text parts, a data string with a tag, a
// second text and the mask of typed letters drawn highlighted.
class ListItem : public TextItem {
public:
    static constexpr int32_t kMaxSubText = 255;

    ListItem() { Reset(); }
    ListItem(const char16_t* text, int32_t length) : TextItem(text, length) { Reset(); }
    explicit ListItem(const char* text) : TextItem(text) { Reset(); }

    // Main part = the whole text, no parts, data or second text, the two
    // further words -1, painter words 0, highlight mask empty.
    void Reset();
    void SetTextParts(const TextParts* parts);
    // A copy of the C string's bytes (without the terminator) and the tag.
    void SetData(const char* bytes, int32_t tag);
    // Nothing for length 0; a longer text keeps its first 255 units.
    void SetSubTextW(const char16_t* text, int32_t length);
    std::unique_ptr<ListItem> Clone() const;

    bool HasParts() const { return mainPart.length < length(); }
    bool HasData() const { return !data.empty(); }
    bool HasSubText() const { return !subText.empty(); }

    // The five painter words by number (1 normal colour, 2 pressed
    // colour, 3 selected colour, 4 and 5 further colours of derived rows);
    // element 0 is not used.
    int32_t painterWords[6] = {0, 0, 0, 0, 0, 0};
    MainPart mainPart;
    TextParts parts;
    std::string data;
    int32_t tag = 0;
    BitSet highlight;
    std::u16string subText;
    // For derived rows and painters; the list control reads them as the
    // row's icon (image set, frame).
    int32_t further[2] = {-1, -1};
};

class ListBox : public Widget {
public:
    static constexpr int32_t kRowStep = 256;

    ListBox(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, bool enabled);
    ~ListBox() override;

    int32_t GetCount() const { return static_cast<int32_t>(rows_.size()); }
    // Null outside the rows.
    TextItem* GetItem(int32_t index) const;
    TextItem* GetSelectedItem() const { return GetItem(selected); }

    // Takes ownership; the first row of an empty list becomes selected.
    // The new count.
    int32_t AddItem(TextItem* row);
    // Takes ownership and deletes the old row: index, or -1 (row not
    // taken) outside the rows.
    int32_t SetItem(int32_t index, TextItem* row);
    // 0, or -1 when either index is outside the rows.
    int32_t SwapItems(int32_t i, int32_t j);
    // Takes the row out without deleting it (the caller owns it again):
    // index, or -1 outside the rows.
    int32_t RemoveItem(int32_t index);
    void Clear();
    void SetSelection(int32_t index);
    // 1 a page up, 2 a page down, 0 only recomputes the scroll position.
    void PageScroll(int32_t kind);
    void SetScrollPos(int32_t percent);
    void SetAutoRepaint(bool on);
    void SetFontSize(int32_t cellWidth, int32_t cellHeight);
    using Widget::SetFontSize;
    void SetMarkFlag(int32_t value) { markFlag = value; }
    bool HitSubArea(int32_t x, int32_t y) const;

    // The painter of the derived lists, in the window's coordinates.
    virtual void DrawContent(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    int32_t firstVisible = 0;
    int32_t selected = -1;
    bool repeat = false;
    bool armed = false;
    int32_t font = -1;
    int32_t rowHeight = 16;
    int32_t scrollColumnWidth = 0;
    int32_t rightMargin = 0;
    int32_t topMargin = 0;
    int32_t headerHeight = 0;
    int32_t rowsPerPage = 1;
    bool autoRepaint = true;
    int32_t listAreaHeight = 0;
    bool upPressed = false;
    bool downPressed = false;
    int32_t upArrowHeight = 0;
    int32_t downArrowHeight = 0;
    int32_t scrollPos = 0;
    int32_t markFlag = 0;
    bool subAreaEnabled = false;
    int32_t subX = 0, subY = 0, subWidth = 0, subHeight = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;
    int32_t OnKeyDown(const WndMsg& msg) override;
    int32_t OnKeyUp(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenMove(const WndMsg& msg) override;
    int32_t OnPenLeave(const WndMsg& msg) override;
    int32_t OnPenEnter(const WndMsg& msg) override;

    // After the pen pressed or moved onto a row.
    virtual void OnRowPressed(int32_t x, int32_t y) { HitSubArea(x, y); }
    virtual bool IsSubItemHit(int32_t x, int32_t y) { return HitSubArea(x, y); }
    // Before the pen moves the selection, and when the pen leaves.
    virtual void OnSelectionChanging() {}

private:
    // The row under the pen, or -1.
    int32_t RowAt(int32_t py, const WndRect& r) const;
    bool InScrollColumn(int32_t px, const WndRect& r) const;
    // 1 up arrow, 2 down arrow, 0 neither; `move` selects the bounds of
    // pen move and pen enter.
    int32_t ArrowAt(int32_t py, const WndRect& r, bool move) const;
    void PenOnList(const WndMsg& msg, bool enter);
    void Mark(int32_t index, bool on);
    void Repaint() { if (autoRepaint) Invalidate(); }

    std::vector<std::unique_ptr<TextItem>> rows_;
};

}  // namespace nav

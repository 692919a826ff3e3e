/*
 * Provides the full-screen base page, the stack of open pages and the font fitting that page
 * layouts use. A page puts itself on the stack when constructed and takes itself off when
 * destroyed, so the last entry is the newest page still open. The stack holds plain pointers in
 * global variables without a lock, so pages must be created, destroyed and looked up on one
 * thread.
 */
#include "nav/ui/page.h"

#include <cstdlib>
#include <cstring>

#include "nav/ui/image_button.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

int32_t gPageCount = 0;
int32_t gPageCapacity = 0;
Page** gPageStack = nullptr;

// Leaves gPageCount alone, so it may be called only once the count is 0.
void FreeStack() {
    gPageCapacity = 0;
    std::free(gPageStack);
    gPageStack = nullptr;
}

void PushPage(Page* page) {
    // Grows one push before it is full, as the stack always has.
    if (gPageCount + 1 >= gPageCapacity) {
        // The first push makes room for 5; the fifth push finds 4 + 1 >= 5 and grows to 10.
        const int32_t capacity = gPageCapacity + 5;
        auto* grown = static_cast<Page**>(
            std::realloc(gPageStack, sizeof(Page*) * static_cast<size_t>(capacity)));
        if (grown == nullptr) std::abort();
        gPageStack = grown;
        gPageCapacity = capacity;
    }
    gPageStack[gPageCount++] = page;
}

// Takes a page out at any depth and keeps the order of the rest. A page that PopPage has already
// removed is not found, and nothing happens.
void RemovePage(Page* page) {
    for (int32_t i = 0; i < gPageCount; ++i) {
        if (gPageStack[i] != page) continue;
        std::memmove(gPageStack + i, gPageStack + i + 1,
                     sizeof(Page*) * static_cast<size_t>(gPageCount - i - 1));
        gPageStack[--gPageCount] = nullptr;
        if (gPageCount == 0) FreeStack();
        return;
    }
}

}  // namespace

Page::Page(Widget* parent, bool withCloseButton, bool enabled)
    : Panel(parent, 0, 0, gScreenWidth, gScreenHeight, enabled) {
    // The page is already the top one while the constructors of derived classes still run.
    PushPage(this);
    dividerX = 0;
    if (withCloseButton) {
        int32_t w = 0, h = 0;
        GetImageSize(gMenuImageSet, 13, &w, &h);
        closeButton_ = new ImageButton(this, width() - w, height() - h, w, h, gMenuImageSet, 0, true);
        closeButton_->SetImages(13, 14, 13, 13);
        closeButton_->captionColours[ImageButton::kNormal] = kWhite565;
        closeButton_->captionColours[ImageButton::kPressed] = kBlue565;
        closeButton_->captionColours[ImageButton::kFocused] = kWhite565;
        closeButton_->captionColours[ImageButton::kDisabled] = kGrey565;
        closeButton_->backgroundColour = kWhite565;
        closeButton_->Show();
        closeButton_->AddEventHandler("clicked", this, &Page::OnCloseClicked, 0);
    }
}

Page::~Page() { RemovePage(this); }

void Page::AddChild(Widget* child) {
    Panel::AddChild(child);
    child->AddMessageHook(MSG_KEYDOWN, this, &Page::OnChildKey, 0);
}

int32_t Page::OnChildKey(void* page, const WndMsg& msg, intptr_t) {
    // Unlike the close button, the back key leaves closedByUser unset.
    if (msg.param2 == kKeyBack) static_cast<Page*>(page)->Destroy();
    return 0;
}

void Page::OnCloseClicked(void* user, const char*, void*, intptr_t) {
    auto* page = static_cast<Page*>(user);
    page->closedByUser = true;
    page->Destroy();
}

void Page::SetCloseButtonState(bool on) {
    // The button is null on pages built without one.
    if (closeButton_ == nullptr || closeButton_->enabled() == on) return;
    closeButton_->SetEnabled(on);
}

void Page::SetFitBox(int32_t w, int32_t h) {
    fitWidth = w;
    fitHeight = h;
}

// Starts a fitting session: the font is held until ReleaseFitFont, and the cell size is kept as
// the one each fit starts from.
void Page::SelectFitFont(const char* key, int32_t cellWidth, int32_t cellHeight) {
    fitFontWidth = cellWidth;
    fitFontHeight = cellHeight;
    fitFont = GetFont(key);
    SetFontSize(fitFont, cellWidth, cellHeight);
}

void Page::MeasureFitText(const char* text, int32_t length, int32_t* w, int32_t* h) {
    int32_t tw = 0, th = 0;
    MeasureText(text, length, fitFont, &tw, &th);
    // Reports the box itself unless the text is wider; the height is the box's in either case.
    if (w != nullptr) *w = tw > fitWidth ? tw : fitWidth;
    if (h != nullptr) *h = fitHeight;
}

// Finds one cell width for all lines of the text. The shrink carries over from line to line: from
// 14, a first line that needs 12 leaves 12 even if the next would fit at 13.
void Page::FitFontToText(const char* text, int32_t length, int32_t* outW, int32_t* outH) {
    int32_t shrink = 0;
    auto fitPiece = [&](const char* piece, int32_t n) {
        int32_t tw = 0, th = 0;
        MeasureText(piece, n, fitFont, &tw, &th);
        // Text exactly as wide as the box still shrinks. At kSmallestCellWidth the loop gives up,
        // so the text may remain too wide.
        while (tw >= fitWidth && fitFontWidth - shrink - 1 >= kSmallestCellWidth) {
            ++shrink;
            SetFontSize(fitFont, fitFontWidth - shrink, fitFontHeight);
            MeasureText(piece, n, fitFont, &tw, &th);
        }
    };
    if (text != nullptr && length > 0) {
        const char* end = text + length;
        const char* start = text;
        if (std::memchr(text, '\n', static_cast<size_t>(length)) == nullptr) {
            fitPiece(text, length);
        } else {
            while (start < end) {
                const char* nl = static_cast<const char*>(
                    std::memchr(start, '\n', static_cast<size_t>(end - start)));
                const char* pieceEnd = nl != nullptr ? nl : end;
                fitPiece(start, static_cast<int32_t>(pieceEnd - start));
                if (nl == nullptr) break;
                start = nl + 1;
            }
        }
    }
    // Back to the full size, so the next text is not measured with this one's font.
    if (shrink > 0) SetFontSize(fitFont, fitFontWidth, fitFontHeight);
    if (outW != nullptr) *outW = fitFontWidth - shrink;
    if (outH != nullptr) *outH = fitFontHeight;
}

void Page::ReleaseFitFont() {
    ReleaseFont(fitFont);
    fitFont = -1;
    fitWidth = 0;
    fitHeight = 0;
    fitFontWidth = 0;
    fitFontHeight = 0;
}

int PopPage() {
    if (gPageCount <= 0) return 0;
    // Taken off the stack before Destroy, so the page's destructor finds no entry and cannot
    // remove another.
    --gPageCount;
    Page* top = gPageStack[gPageCount];
    gPageStack[gPageCount] = nullptr;
    if (gPageCount == 0) FreeStack();
    top->Destroy();
    return gPageCount;
}

int GetPageCount() { return gPageCount; }

Page* GetTopPage() {
    if (gPageStack == nullptr || gPageCount == 0) return nullptr;
    return gPageStack[gPageCount - 1];
}

Page* GetPageBelowTop() {
    if (gPageStack == nullptr || gPageCount < 2) return nullptr;
    return gPageStack[gPageCount - 2];
}

int GetPageCapacity() { return gPageCapacity; }

Page* GetPageAt(int index) {
    if (gPageStack == nullptr || index < 0 || index >= gPageCount) return nullptr;
    return gPageStack[index];
}

void ShowPageBusy(bool on) {
    if (on) Widget::SetBusyImage(gCommonImageSet, 0);
    Widget::ShowBusyIcon(on, -1, -1);
}

// Compares addresses without following them, so a pointer to a page already deleted may be passed.
bool IsPageOnStack(const Page* page) {
    for (int i = gPageCount - 1; i >= 0 && gPageStack != nullptr; --i) {
        if (gPageStack[i] == page) return true;
    }
    return false;
}

}  // namespace nav

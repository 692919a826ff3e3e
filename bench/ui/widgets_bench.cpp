// Building and painting screens of controls on 800 x 480: a message box
// with two buttons, and a page of buttons in every frame style and text
// labels in every mode, each made, shown, painted and closed per round;
// a full page of the framed list repainted, 100,000 list rows added and
// paged through, and a typed character repainting the entry field.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/platform/byte_source.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/image_button.h"
#include "nav/ui/keyboard_page.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"

namespace {

// Times widgets drawn into a 16-bit pixel buffer in memory, driven by the real message queue. One
// Toolkit, built on first use and shared by every benchmark, holds the fonts, images, window
// manager and widget registry and publishes them through the toolkit's globals. Showing or
// invalidating a widget queues messages, and Pump dispatches them, so painting is timed only where
// Pump runs inside the loop. Three benchmarks make and destroy their widgets in each round; the
// other four build once before the loop and time only the change. Each ends with Destroy and a
// Pump, so the next one finds the queue empty.
constexpr int32_t kScreenW = 800, kScreenH = 480;

// The toolkit over an in-memory screen with the card's 800 image sets.
struct Toolkit {
    // Declared before screen, so it is destroyed after the surface that was attached to its
    // memory. It must not be resized once attached, because that could move the pixels.
    std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t{kScreenW} * kScreenH, 0);
    nav::TextContext text;
    nav::Surface screen;
    nav::FontMgr fonts{nav::LayoutFontConfig(kScreenW, kScreenH)};
    nav::BitmapArchive archive;
    nav::WndMgr mgr;
    std::unique_ptr<nav::WidgetRegistry> registry;
    bool ready = false;

    Toolkit() {
        // The pitch is in bytes: 800 pixels of 2 bytes make 1600 per row.
        screen.Attach(&text, pixels.data(), kScreenW, kScreenH, kScreenW * 2, 0, 0);
        std::string error;
        std::vector<nav::cardbuilder::SetListEntry> list;
        std::vector<nav::cardbuilder::ArchiveSet> sets;
        std::vector<uint8_t> bytes;
        const std::filesystem::path images = NAV_CARD_IMAGES_DIR;
        // The chain stops at the first step that fails, so error holds that step's message. ready
        // then stays false, and each benchmark skips with an error instead of running.
        if (!nav::cardbuilder::ReadSetLists(images, &list, &error) ||
            !nav::cardbuilder::LoadLayoutSets(images, "800", list, &sets, &error) ||
            !nav::cardbuilder::EncodeImageArchive(sets, &bytes, &error)) {
            std::fprintf(stderr, "widgets_bench: %s\n", error.c_str());
            return;
        }
        // Moving the bytes hands them to the source, so the archive does not depend on this local
        // vector after the constructor returns.
        archive.OpenSource(std::make_unique<nav::platform::MemoryByteSource>(std::move(bytes)));
        // The globals point at members of this object, so they are set before widgets or image
        // sets are asked for and cleared in the destructor before those members go.
        nav::pgFontMgr = &fonts;
        nav::pgBitmapArchive = &archive;
        mgr.Init([](bool, int32_t, int32_t) {}, &screen);
        nav::WmAttach(&mgr);
        registry = std::make_unique<nav::WidgetRegistry>();
        nav::gScreenWidth = kScreenW;
        nav::gScreenHeight = kScreenH;
        nav::gMenuImageSet = nav::OpenImageSet("MENU");
        nav::gCommonImageSet = nav::OpenImageSet("COMMON");
        ready = fonts.HasFaces() && nav::gMenuImageSet >= 0;
    }
    // The order matters: queued messages are dispatched while the registry still exists, then the
    // widgets go, then the registry, and only then is the window manager detached. The font and
    // archive globals are cleared last, so widgets being destroyed can still reach them.
    ~Toolkit() {
        Pump();
        registry->DestroyAll();
        registry.reset();
        nav::WmDetach();
        nav::pgBitmapArchive = nullptr;
        nav::pgFontMgr = nullptr;
    }
    // Dispatches everything queued: the paints of what was shown.
    void Pump() {
        // The queue is tested again after each message, so messages posted by a handler are also
        // handled before Pump returns. A result of -1 or a quit message is dropped without ending
        // the loop.
        while (mgr.Queue().HasMessages()) {
            nav::WndMsg m;
            const int r = mgr.GetMessage(&m);
            if (r == -1 || r == static_cast<int>(nav::MSG_QUIT)) continue;
            registry->Dispatch(m);
        }
    }
};

// The static is built on the first call, which every benchmark makes before its loop, so loading
// fonts and images is not part of a measured time.
Toolkit& TheToolkit() {
    static Toolkit toolkit;
    return toolkit;
}

void BM_MessageBox(benchmark::State& state) {
    Toolkit& t = TheToolkit();
    if (!t.ready) {
        state.SkipWithError("no fonts or image sets");
        return;
    }
    for (auto _ : state) {
        auto* box = new nav::MessageBoxPage("The route is ready.\nStart the guidance now?", 2, 0, 0);
        box->Show();
        t.Pump();
        box->Destroy();
        // This second Pump is inside the loop so that whatever Destroy queued is paid for in the
        // same round and does not pile up for the next.
        t.Pump();
    }
    state.SetLabel("two lines, two buttons, sized to the text");
}
BENCHMARK(BM_MessageBox)->Unit(benchmark::kMicrosecond);

// The same frame serves for all four images, so a button's states differ only in what the style
// and flags draw. The caller may still change the returned button, as its paint waits for the next
// Pump. Rows start 66 apart, leaving a gap of 4 below the height of 62.
nav::ImageButton* Button(nav::Page* page, int32_t y, int32_t style, int32_t frame, const char* caption) {
    auto* b = new nav::ImageButton(page, 8, y, 240, 62, nav::gMenuImageSet, style, true);
    b->SetImages(frame, frame, frame, frame);
    b->SetTextColours(0, 0, 0, 0);
    b->SetFont("VERA_SANS_B", 24, 24);
    b->captionColours[0] = 0xFFFF;
    b->backgroundColour = 0xFFFF;
    if (caption != nullptr) b->SetText(caption, nullptr);
    b->Show();
    page->AddChild(b);
    return b;
}

nav::TextLabel* Label(nav::Page* page, int32_t x, int32_t y, int32_t h, const char* text) {
    auto* l = new nav::TextLabel(page, x, y, 240, h, text);
    l->SetFont("VERA_SANS_N", 24, 24);
    l->Show();
    return l;
}

void BM_WidgetPage(benchmark::State& state) {
    Toolkit& t = TheToolkit();
    if (!t.ready) {
        state.SkipWithError("no fonts or image sets");
        return;
    }
    for (auto _ : state) {
        auto* page = new nav::Page(nullptr, true, true);
        auto* push = new nav::PushButton(page, 8, 8, 240, 62, "Push", true);
        push->Show();
        page->AddChild(push);
        Button(page, 74, 0, 13, nullptr);
        // The flags on this and the next three buttons are set before the page is pumped, so the
        // first paint already shows them.
        Button(page, 140, 3, 196, "Day")->latched = true;
        Button(page, 206, 1, 55, "Style 1")->SetSelected(true);
        Button(page, 272, 2, 17, "Style 2")->SetEnabled(false);
        Button(page, 338, 3, 196, "Entry")->SetEntryLook(true);
        Label(page, 266, 8, 62, "Shrunk to fit its box");
        Label(page, 266, 74, 128, "Market Square, Old Town Quarter, Springfield upon Avon, District Seven");
        Label(page, 266, 206, 128, "First line\nSecond line");
        nav::TextLabel* bar = Label(page, 533, 8, 62, "60 %");
        bar->percentBar = true;
        bar->percent = 60;
        Label(page, 533, 74, 340,
              "A long text scrolls a line at a time with the two arrows on its right, and the lower "
              "arrow moves on only while more text lies below what the label shows.")
            ->SetSpinMode(2);
        page->Show();
        t.Pump();
        page->Destroy();
        t.Pump();
    }
    state.SetLabel("push button, image buttons in styles 0-3, text labels in every mode");
}
BENCHMARK(BM_WidgetPage)->Unit(benchmark::kMicrosecond);

void BM_ListCtrlPage(benchmark::State& state) {
    Toolkit& t = TheToolkit();
    if (!t.ready) {
        state.SkipWithError("no fonts or image sets");
        return;
    }
    // The list is 480 - 52 = 428 high, and 8 rows of 51 take 408, so every row fits on one page.
    auto* list = new nav::ListCtrl(nullptr, 0, 52, kScreenW, kScreenH - 52, nav::gMenuImageSet, 8, 0, true, true);
    list->rowHeight = 51;
    list->SetFontSize(24, 24);
    list->SetHighlightMode(1, "VERA_SANS_N", 16, 16, 0x8410);
    list->SetHighlightColour(0xF800);
    list->SetAutoRepaint(false);
    for (int i = 0; i < 8; ++i) {
        auto* row = new nav::ListItem(("Lindenau-Ost, Bahnhofstrasse " + std::to_string(i + 1)).c_str());
        row->SetData("12.5 km", 0);
        // The count is given in UTF-16 units and must match the literal, which has 21.
        row->SetSubTextW(u"Lindenau, Rhein-Kreis", 21);
        // The range has to come first, because a BitSet without range ignores Set. For 0 to 31 it
        // takes (31 - 0 + 8) / 8 = 4 bytes, and indexes 0 to 3 then mark the first four letters.
        row->highlight.SetRange(0, 31);
        for (uint32_t k = 0; k < 4; ++k) row->highlight.Set(k);
        row->painterWords[1] = 0x0000;
        row->painterWords[2] = 0x045F;
        list->AddItem(row);
    }
    list->Show();
    // The first paint happens here, outside the timing, so the loop measures repaints alone.
    t.Pump();
    for (auto _ : state) {
        list->Invalidate();
        t.Pump();
    }
    list->Destroy();
    t.Pump();
    state.SetLabel("800 x 428, 8 two-line rows with highlighted letters (target < 4 ms)");
}
BENCHMARK(BM_ListCtrlPage)->Unit(benchmark::kMillisecond);

void BM_ListHundredThousandRows(benchmark::State& state) {
    Toolkit& t = TheToolkit();
    if (!t.ready) {
        state.SkipWithError("no fonts or image sets");
        return;
    }
    for (auto _ : state) {
        auto* list = new nav::ListCtrl(nullptr, 0, 52, kScreenW, kScreenH - 52, nav::gMenuImageSet, 8, 0, false, true);
        list->rowHeight = 51;
        list->SetAutoRepaint(false);
        for (int i = 0; i < 100000; ++i) list->AddItem(new nav::ListItem(u"Row", 3));
        list->Show();
        while (list->selected < list->GetCount() - 1) list->PageScroll(2);
        // Nothing is dispatched while paging, so the pages passed on the way are not painted one
        // by one.
        t.Pump();
        // Reading the scroll position as a result keeps the optimiser from discarding the paging
        // work.
        benchmark::DoNotOptimize(list->firstVisible);
        list->Destroy();
        t.Pump();
    }
    state.SetLabel("added, paged through a page at a time, the last page painted");
}
BENCHMARK(BM_ListHundredThousandRows)->Unit(benchmark::kMillisecond);

void BM_EditFieldTypedCharacter(benchmark::State& state) {
    Toolkit& t = TheToolkit();
    if (!t.ready) {
        state.SkipWithError("no fonts or image sets");
        return;
    }
    const char16_t prefix[] = u"Street";
    auto* field = new nav::EditField(nullptr, 10, 10, 780, 60, prefix, 6, true);
    field->SetFont("VERA_SANS_N", 24, 24);
    field->Show();
    t.Pump();
    for (auto _ : state) {
        // Emptying the field at 15 characters keeps its length in the same short range however
        // many iterations the library runs, so the figure does not drift with the count.
        if (field->GetLength() >= 15) field->Clear();
        field->InputChar(u'A');
        t.Pump();
    }
    field->Destroy();
    t.Pump();
    state.SetLabel("780 x 60 field with a caption box");
}
BENCHMARK(BM_EditFieldTypedCharacter)->Unit(benchmark::kMicrosecond);

// The Russian entry screen (46 keys, field, match list with two rows).
nav::KeyboardPage* RussianKeyboard(Toolkit& t) {
    auto* page = new nav::KeyboardPage(nullptr, true, true);
    const char16_t caption[] = u"Москва";
    // The 6 is the length of the caption in UTF-16 units, without the terminator.
    page->BuildEntryScreen(643, caption, 6, 8);
    for (const char16_t* n : {u"Тверская", u"Тверской бульвар"}) {
        // The length is counted rather than written out because the names differ: 8 units for the
        // first, 16 for the second.
        page->matchList->AddItem(new nav::ListItem(n, static_cast<int32_t>(std::char_traits<char16_t>::length(n))));
    }
    page->Show();
    t.Pump();
    return page;
}

void BM_KeyboardPagePaint(benchmark::State& state) {
    Toolkit& t = TheToolkit();
    if (!t.ready) {
        state.SkipWithError("no fonts or image sets");
        return;
    }
    nav::KeyboardPage* page = RussianKeyboard(t);
    for (auto _ : state) {
        page->Invalidate();
        // Page, keys, field and list are all marked before the one Pump, so a round is a single
        // repaint of the whole screen.
        for (int i = 0; i < page->keyCount; ++i) page->keys[i]->Invalidate();
        page->entryField->Invalidate();
        page->matchList->Invalidate();
        t.Pump();
    }
    page->Destroy();
    t.Pump();
    state.SetLabel("800 x 480, 46 keys, entry field and match list repainted");
}
BENCHMARK(BM_KeyboardPagePaint)->Unit(benchmark::kMillisecond);

void BM_KeyboardAlphabetSwitch(benchmark::State& state) {
    Toolkit& t = TheToolkit();
    if (!t.ready) {
        state.SkipWithError("no fonts or image sets");
        return;
    }
    nav::KeyboardPage* page = RussianKeyboard(t);
    // The page starts out Russian, so the first switch goes to 4, then 5, then 4 again, and no
    // round sets the alphabet already shown. A round is one switch, so the reported time averages
    // both directions.
    int32_t next = 4;
    for (auto _ : state) {
        page->SetAlphabet(next);  // Greek and Russian in turn, keys rebuilt and painted
        t.Pump();
        next = next == 4 ? 5 : 4;
    }
    page->Destroy();
    t.Pump();
    state.SetLabel("Russian to Greek and back: 46 and 38 keys made and painted");
}
BENCHMARK(BM_KeyboardAlphabetSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

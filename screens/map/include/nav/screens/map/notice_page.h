// The notice page: a small full-screen page the map screen opens over
// itself with a fixed notice (a title, a few lines of text and two
// buttons, both of which close it). While one exists gNoticePageOpen is
// 1, so other screens hold back their own pop-ups.
//
// Thread: the user-interface thread.
#pragma once

#include <cstdint>

#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class TextLabel;

extern uint8_t gNoticePageOpen;

class NoticePage final : public Page {
public:
    // Kind 1 shows the first notice text, every other kind the second (the
    // map screen passes 0).
    explicit NoticePage(int32_t kind);
    ~NoticePage() override;

    int32_t kind() const { return kind_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* bodyLabel() const { return body_; }
    ImageButton* button(int i) const { return buttons_[i & 1]; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void CreateControls(const char16_t* text, int32_t length);
    static void OnButtonClicked(void* page, const char* name, void* payload, intptr_t extra);

    int32_t kind_;
    TextLabel* title_ = nullptr;
    TextLabel* body_ = nullptr;
    ImageButton* buttons_[2] = {nullptr, nullptr};
};

}  // namespace nav

// A page whose screen does not exist yet: a black page with its title and
// a close button. The state line names it after the class it stands for.
#pragma once

#include <string>

#include "nav/ui/page.h"

namespace nav {

class PlaceholderPage final : public Page {
public:
    // No parent: under the root window, like every page opened from a screen.
    PlaceholderPage(std::string className, std::string title);
    const char* className() const { return className_.c_str(); }
    const std::string& title() const { return title_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    std::string className_;
    std::string title_;
};

}  // namespace nav

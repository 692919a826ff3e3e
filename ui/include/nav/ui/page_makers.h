// Pages opened by class name. A library opens a page of a library above it
// (or of a screen not built yet) through this one table, which the program
// fills at start; tests fill it with the makers they need.
//
// A target without a maker, or whose maker answers null, is reported as
// "missing page=<target> from=<opener>" and MakePage answers null: the
// opener then carries on as if that page had opened and closed at once.
//
// Page reports: lines that pages write for the program's script output
// (route results, summaries, missing pages). Without a sink they go
// nowhere.
//
// User-interface thread only.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "nav/ui/page.h"

namespace nav {

class Widget;

struct PageRequest {
    std::string target;              // the class name, e.g. "RouteOptionsPage"
    std::array<int32_t, 8> args{};   // the target's number arguments, in order
    int32_t argCount = 0;
    Widget* owner = nullptr;         // the page that opens it (may be null)
    std::string opener;              // the opener's class name, for the report
    std::any data;                   // richer arguments, the target's own type
};

// Makes the page with no parent; null when it cannot be made.
using PageMakerFn = std::function<Page*(const PageRequest&)>;

// Installs the maker of one target; an empty maker removes it.
void SetPageMakerFor(std::string_view target, PageMakerFn maker);
bool HasPageMaker(std::string_view target);
// Every maker removed (tests, and a second run in one process).
void ResetPageMakers();
// The target's page from its maker; null (reported) when there is none.
Page* MakePage(const PageRequest& request);

using PageReportSink = std::function<void(std::string_view line)>;
// Installs the sink (empty: none); answers the previous one.
PageReportSink SetPageReportSink(PageReportSink sink);
void PageReport(std::string_view line);

}  // namespace nav

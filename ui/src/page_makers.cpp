/*
 * Keeps one program-wide table from target name to page maker, which MakePage consults to build a
 * requested page, and a replaceable sink that takes report lines such as the one for a page that
 * could not be made.
 */
#include "nav/ui/page_makers.h"

#include <map>
#include <utility>

namespace nav {

namespace {

std::map<std::string, PageMakerFn, std::less<>>& Makers() {
    static std::map<std::string, PageMakerFn, std::less<>> makers;
    return makers;
}

PageReportSink& Sink() {
    static PageReportSink sink;
    return sink;
}

}  // namespace

void SetPageMakerFor(std::string_view target, PageMakerFn maker) {
    auto& makers = Makers();
    // An empty maker removes the entry, so MakePage can call whatever it finds in the table.
    if (!maker) {
        auto it = makers.find(target);
        if (it != makers.end()) makers.erase(it);
        return;
    }
    makers[std::string(target)] = std::move(maker);
}

bool HasPageMaker(std::string_view target) { return Makers().find(target) != Makers().end(); }

void ResetPageMakers() { Makers().clear(); }

Page* MakePage(const PageRequest& request) {
    auto& makers = Makers();
    auto it = makers.find(request.target);
    Page* page = it != makers.end() ? it->second(request) : nullptr;
    // A maker that returns null is reported just like a target with no maker.
    if (page == nullptr) {
        PageReport("missing page=" + request.target + " from=" + (request.opener.empty() ? "-" : request.opener));
    }
    return page;
}

PageReportSink SetPageReportSink(PageReportSink sink) {
    PageReportSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

void PageReport(std::string_view line) {
    if (Sink()) Sink()(line);
}

}  // namespace nav

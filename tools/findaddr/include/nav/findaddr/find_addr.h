// findaddr CARD [--region R] [--state DIR] STEP...
//
// Drives the search engine as a destination form does: a headless window
// holding a ResultView of real controls (child 0 the short list, 1 the
// full list or city field, 2 the street field, 3 a detail label), the
// window manager's queue for worker messages, the card's readers opened
// as the forms open them and a recent-search store (in memory, or over
// the save files ext and bext under DIR with --state). The region comes
// from --region R (a region number or a name, compared folded) through
// PickRegion; without it SelectStartRegion(1, 0, 0): region 0 on a card
// of one region, otherwise none, so every region's cities are searched.
//
// Steps, in this order whatever the order given:
//   --regions            row=<i> region=<n> code=<ISO numeric|-> name=<text>
//   --recent             restored=<1|2> region=<r|-> city=<text|->
//   --cities TEXT [--short]
//                        row=<i> kind=<k> id=<n|-> name=<text>
//                        qualifier=<text|-> region=<r|->
//                        (--short: the two type-ahead rows; an empty TEXT
//                        the recent and first cities)
//   --city NAME [--parts] [--city-part K]
//                        city=<text> kind=<k> id=<n> region=<r|-> parts=<n>
//                        part=<i> name=<text> parent=<text|->   (--parts)
//                        selected=<K> area=<n> name=<text> parent=<text|->
//   --street TEXT [--part K|TEXT]  (with --city, --postcode or neither)
//   --number N | --crossing TEXT   (after --street)
//   --postcode CODE                (alone: the code's own position)
//                        link=<col>,<row>,0x<word> percent=<p> side=<1|2|3>
//                        lat=<deg> lon=<deg> way=<OSM id|-> city= street=
//                        number= crossing= postcode= region= parts=<n>
//                        (a crossing adds node=<lat>,<lon>; --city alone
//                        prints this line too, at the city's position,
//                        when the card gives the city one)
//   --list streets|numbers|crossings|parts
//                        row=<i> text=<text> sub=<text|-> instead of the
//                        choice (numbers: the ranges hint)
//   --keystrokes         typed=<prefix> row0=<text|-> row1=<text|-> for
//                        each prefix of the street (or crossing) text
// The street lists come from the real street worker: its pages travel
// through the window manager's queue to ShowStreetPage, and a choice is
// made only once the worker is idle and every page is shown. Without
// --region and city on a card of several regions, the regions are tried
// in order and the first that finds the street is kept.
// findaddr CARD [--state DIR] --batch FILE runs the queries of a file on
// one open card (the steps of a query on each line, TAB-separated), each
// followed by query=<i> rc=<code>.
// UTF-8, one TAB-separated record per line. Exit 0 with a result; 1 when
// a step finds nothing (the message on err names it); 2 for bad usage, an
// unreadable card or a card without search data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nav/headless_search/headless_search.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {
class ContainerFile;
class LinkRefLayer;
class MapDb;
class RecentSearches;
class Widget;
}  // namespace nav

namespace nav::search {
class AreaTable;
class CodePage;
class HouseNumberTable;
class ResultView;
class SearchEngine;
class StreetPageMessage;
struct MapReaders;
}  // namespace nav::search

namespace nav::findaddr {

inline constexpr int kFound = 0;
inline constexpr int kNothing = 1;
inline constexpr int kUsage = 2;

// A destination form without a screen: its window, its controls in a
// result view, the card's readers and an engine over them.
class AddressForm {
public:
    AddressForm();
    // Deletes the engine (which saves a changed store) before the readers
    // it borrows, then the controls and the window manager.
    ~AddressForm();
    AddressForm(const AddressForm&) = delete;
    AddressForm& operator=(const AddressForm&) = delete;

    // Opens the card (a card folder or its map file) and its search
    // readers: 0, or kUsage with the reason in error (unreadable card, no
    // area table).
    int Open(const std::filesystem::path& card, std::string* error);
    // Creates the engine over the readers and attaches the view; the store
    // is borrowed (null: nothing is remembered). After Open.
    void Start(RecentSearches* store);

    // Dispatches what the queue holds, as the form's loop would; street
    // pages go to the engine when their text is what the street page
    // shows now.
    void Pump();
    // The street page's state: the list child its pages fill (0 short, 1
    // full) and the text typed.
    void SetStreetPage(int child, std::u16string typed);
    // Dispatches until the street worker is idle and every queued page is
    // shown.
    void WaitForStreetPages();
    // The window the worker's pages are posted to.
    uint16_t windowId() const;
    // Called with every street page as it is taken from the queue (shown
    // or not), for measurements.
    void SetPageObserver(std::function<void(const search::StreetPageMessage&)> observer) {
        pageObserver_ = std::move(observer);
    }

    search::MapReaders& readers() { return *readers_; }
    // The OSM way of a link, -1 when the card keeps none.
    int64_t WayOf(const LinkRef& link);

    search::SearchEngine& engine() { return *engine_; }
    search::ResultView& view() { return *view_; }
    // The map header's region code and product (edition) tag.
    std::string regionCode() const;
    std::string productCode() const;

    // The rows of a list child: text and sub-text, as UTF-8.
    int RowCount(int child) const;
    std::string RowText(int child, int row) const;
    std::string RowSubText(int child, int row) const;

private:
    // First, so that it goes last: the controls outlive all but the window
    // manager.
    headless_search::HeadlessScreen screen_;
    std::unique_ptr<ContainerFile> file_;
    std::unique_ptr<MapDb> db_;
    std::unique_ptr<search::MapReaders> readers_;
    std::unique_ptr<search::CodePage> page_;
    std::unique_ptr<search::AreaTable> areas_;
    std::unique_ptr<search::HouseNumberTable> streets_;
    std::unique_ptr<LinkRefLayer> wayRefs_;
    Widget* frame_ = nullptr;
    int pageChild_ = 1;
    std::function<void(const search::StreetPageMessage&)> pageObserver_;
    std::u16string typed_;
    std::unique_ptr<search::SearchEngine> engine_;
    search::ResultView* view_ = nullptr;  // owned by the engine once attached
    bool attached_ = false;
};

// The command; argv[0] is the program's name. Records go to out, messages
// to err.
int RunFindAddr(int argc, char** argv, std::FILE* out, std::FILE* err = stderr);

}  // namespace nav::findaddr

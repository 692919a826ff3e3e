// findpoi CARD [options]
//
// Drives the search engine's point searches as the point screens do: a
// headless window holding a ResultView of real controls (child 0 the
// two-row list, which the nearby pass also fills, child 1 the full list,
// child 2 the category field), the window manager's queue for the list
// workers' pages (message 280) and the address threads' pages (281: each
// page copied into its rows, then the thread resumed until its final
// message), and the card's readers opened as the screens open them.
//
//   --categories         category=<key> text=<text> parent=<key|->, one per
//                        sorted entry (the any-category row is key 0)
//   --category C         a category key or text, typed as a user types it;
//                        the row that folds equal to C (else the first)
//                        is chosen
//   --near LAT,LON       the one pass: the nearest points, at most --limit
//                        (210) within --radius (10) km, or miles with
//                        --miles
//   --near LAT,LON --name TEXT [--pages K]
//                        the stepped search by name, K pages of 25
//   --name TEXT          the name search of the region (--region R as
//                        findaddr takes it, --city NAME, --category C);
//                        without a region or city on a card of several
//                        regions each region in turn, each row with
//                        region=<r>
//   --source set:NAME    the card's point set NAME (upidb/NAME.upi) instead
//                        of the map's points; it has no stepped search:
//                        --near with --name is its one pass narrowed to
//                        the names with a word beginning with TEXT
//   --guide T [--filter W1[,W2[,W3]]]
//                        the points of guide type T (2, 3, 5, 6, 7) whose
//                        attribute words hold every bit of the masks, by
//                        --name or --near
//   --details            after each row its detail texts:
//                        detail=<i> field=<n> text=<text>
//   --keystrokes         before the rows, for each typed prefix of TEXT the
//                        list worker's two best:
//                        typed=<prefix> row0=<text|-> row1=<text|->
// Rows, in list order:
//   rank=<i> name=<text> distance_m=<m.m|-> label=<text|-> lat=<deg|->
//   lon=<deg|-> category=<key|-> address=<text|-> [region=<r>]
// then rows=<n> more=<0|1>.
// findpoi CARD --batch FILE runs the queries of a file on one open card
// (the options of a query on each line, TAB-separated), each followed by
// query=<i> rc=<code>.
// UTF-8, one TAB-separated record per line. Exit 0 with rows; 1 with none
// (the message on err names the search); 2 for bad usage, an unreadable
// card or a card without the point data asked for.
#pragma once

#include <cstdio>

namespace nav::findpoi {

inline constexpr int kFound = 0;
inline constexpr int kNothing = 1;
inline constexpr int kUsage = 2;

// The command; argv[0] is the program's name. Records go to out, messages
// to err.
int RunFindPoi(int argc, char** argv, std::FILE* out, std::FILE* err = stderr);

}  // namespace nav::findpoi

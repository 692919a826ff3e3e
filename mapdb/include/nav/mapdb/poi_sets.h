// Point-of-interest sets: the paged container files "<set>.upi" of the
// point-of-interest folder, each with an optional icon "<set>.bmp".
// PoiSetList lists the sets of the folder with their names and icons and
// keeps at most one of them open; the point-of-interest screens hand the
// open container to the map database as its extra file.
//
// Set names come from file names on the card and go back into paths: a
// name with a path separator, a NUL, or that is "." or "..", is not
// listed. File names and extensions match without regard to case, as on
// the card's FAT file system; the listing is in byte order of the names.
//
// Thread: the user-interface thread only. The open container is read by
// the map database and the renderer under their own locks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nav {

class ContainerFile;

// A set's icon: its picture's first width columns of its first height
// rows, at most 255 x 255 (the picture's sizes are kept in a byte each:
// a 300-wide picture gives a 44-wide icon), as RGB565, top row first.
struct PoiIcon {
    uint8_t present = 0;  // 1 when loaded
    uint8_t width = 0;
    uint8_t height = 0;
    std::vector<uint16_t> pixels;
};

// The two guide sets and the names the screens show for them.
inline constexpr std::string_view kGuideSetUk = "Halvek_UK";
inline constexpr std::string_view kGuideSetEurope = "Brisel_EU";
inline constexpr std::string_view kGuideSetUkDisplay = "Halvek UK";
inline constexpr std::string_view kGuideSetEuropeDisplay = "Brisel Europe";

// At most this many sets are listed (the count is a byte).
inline constexpr size_t kMaxPoiSets = 255;

class PoiSetList final {
public:
    // Scan modes.
    static constexpr int kAllSets = 0;
    static constexpr int kListedSets = 1;    // only the files named in the list
    static constexpr int kUnlistedSets = 2;  // only the files not named in it

    PoiSetList();
    ~PoiSetList();
    PoiSetList(const PoiSetList&) = delete;
    PoiSetList& operator=(const PoiSetList&) = delete;

    // Clears the list and lists the ".upi" files of the folder (a device
    // path): every one (kAllSets), or by full file names with extension
    // ("Halvek_UK.upi"), compared without regard to case; with an empty
    // list neither kListedSets nor kUnlistedSets keeps a file. Loads each
    // set's icon. Answers the number of sets (0 for a folder that cannot
    // be read). The open set is not touched.
    int Scan(std::string_view folder, int mode, std::span<const std::string_view> fileNames);

    // Loads "<folder>\<name>.bmp" into the icon: 0, or -1 (icon empty)
    // when the picture cannot be read.
    static int LoadIcon(std::string_view folder, std::string_view setName, PoiIcon* icon);

    // Opens set i as the open container (closing the one before) and
    // copies its icon as the current icon. 0; 0 without opening anything
    // when i is already current; -1 for an index outside the list; the
    // container's error (-105, -104, -101) when it does not open, with no
    // set current then.
    int OpenSet(std::string_view folder, int index);
    // The first set whose name equals the given one without regard to
    // case, opened unless current: its index, -1 when no set has the
    // name, or the container's error.
    int OpenSetByName(std::string_view folder, std::string_view name);
    // Closes and frees the open container and the current icon.
    void CloseSet();

    // The current set's name as the screens show it: the fixed names of
    // the two guide sets (matched without regard to case), else the set's
    // own; "" with no set current.
    std::string_view GetDisplayName() const;

    // Frees every name and icon; no sets. The open set stays open (its
    // index then names no listed set).
    void Clear();
    // CloseSet, then Clear.
    void Free();

    int count() const { return static_cast<int>(names_.size()); }
    // Set i's name (its file name without ".upi"); "" outside the list.
    std::string_view name(int i) const;
    // Set i's icon; an empty one outside the list.
    const PoiIcon& icon(int i) const;
    int currentIndex() const { return current_; }
    ContainerFile* openSet() const { return open_.get(); }
    const PoiIcon& currentIcon() const { return currentIcon_; }

private:
    std::vector<std::string> names_;
    std::vector<PoiIcon> icons_;
    int current_ = -1;
    std::string currentName_;
    std::unique_ptr<ContainerFile> open_;
    PoiIcon currentIcon_;
};

// Whether two UTF-8 names are equal without regard to case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace nav

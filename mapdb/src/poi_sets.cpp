/*
 * Keeps the list of point-of-interest sets found in a folder, with an icon for each, and at most
 * one set open at a time. Scan fills names_ and icons_ in step, so one index serves both, and
 * OpenSet uses that index to open the matching container. The open set keeps its own copy of name
 * and icon, which lets it outlast a new Scan; CloseSet or Free ends it.
 */
#include "nav/mapdb/poi_sets.h"

#include <string>

#include "nav/core/bmp_image.h"
#include "nav/mapdb/container_file.h"
#include "nav/platform/device_fs.h"
#include "nav/text/text.h"

namespace nav {

namespace {

constexpr std::string_view kSetExtension = ".upi";
constexpr std::string_view kIconExtension = ".bmp";

// A set name that is safe to put into a path under the folder.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 4 is needed because the list contains a NUL, at which a plain literal
    // would be cut short.
    return name.find_first_of(std::string_view("\\/\0:", 4)) == std::string_view::npos;
}

bool EndsWithIgnoringCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualIgnoringCase(s.substr(s.size() - suffix.size()), suffix);
}

std::string PathOf(std::string_view folder, std::string_view name, std::string_view extension) {
    std::string path(folder);
    path += '\\';
    path += name;
    path += extension;
    return path;
}

const PoiIcon& EmptyIcon() {
    // icon() returns a reference, so the fallback must be an object that outlives the call.
    static const PoiIcon kEmpty;
    return kEmpty;
}

// The picture's first width columns of its first height rows in the
// order the file stores them, upright.
int IconFromPicture(std::string_view path, PoiIcon* icon) {
    BmpImage image;
    if (image.Load(path) != 0) return -1;
    const int32_t pictureWidth = image.Width();
    const int32_t pictureHeight = image.Height();
    const std::vector<uint16_t> rgb = image.ToRgb565();  // top row first
    const uint8_t w = static_cast<uint8_t>(pictureWidth & 0xFF);
    const uint8_t h = static_cast<uint8_t>(pictureHeight & 0xFF);
    // Bottom-up files store the last rows of the picture first.
    const int32_t firstRow = image.TopDown() ? 0 : pictureHeight - h;
    icon->pixels.resize(size_t{w} * h);
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) {
            icon->pixels[static_cast<size_t>(r) * w + static_cast<size_t>(c)] =
                rgb[static_cast<size_t>(firstRow + r) * static_cast<size_t>(pictureWidth) + static_cast<size_t>(c)];
        }
    }
    icon->width = w;
    icon->height = h;
    icon->present = 1;
    return 0;
}

}  // namespace

// Compares code point by code point rather than by byte length, because the two cases of a letter
// can differ in size in UTF-8.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = 0, cb = 0;
        const int na = DecodeUtf8CodePoint(a.data() + i, a.size() - i, ca);
        const int nb = DecodeUtf8CodePoint(b.data() + j, b.size() - j, cb);
        if (na == 0 || nb == 0) {
            // Not UTF-8 here: the bytes themselves, ASCII letters folded.
            auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
            if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[j]))) return false;
            ++i;
            ++j;
            continue;
        }
        if (ToLowerCodePoint(ca) != ToLowerCodePoint(cb)) return false;
        i += static_cast<size_t>(na);
        j += static_cast<size_t>(nb);
    }
    // Both strings must be used up, so a mere prefix does not match.
    return i == a.size() && j == b.size();
}

PoiSetList::PoiSetList() = default;

PoiSetList::~PoiSetList() { Free(); }

// The view points into names_, so it is good only until the next Scan or Free.
std::string_view PoiSetList::name(int i) const {
    return i >= 0 && static_cast<size_t>(i) < names_.size() ? std::string_view(names_[static_cast<size_t>(i)])
                                                             : std::string_view();
}

const PoiIcon& PoiSetList::icon(int i) const {
    return i >= 0 && static_cast<size_t>(i) < icons_.size() ? icons_[static_cast<size_t>(i)] : EmptyIcon();
}

int PoiSetList::Scan(std::string_view folder, int mode, std::span<const std::string_view> fileNames) {
    // Only the list is dropped here; a set that is open stays open. If the folder cannot be
    // listed, the list remains empty.
    Clear();
    const auto entries = platform::DeviceFs::ListDirectory(folder);
    if (!entries) return 0;
    for (const platform::DeviceDirEntry& e : *entries) {
        if (e.isDirectory || !EndsWithIgnoringCase(e.name, kSetExtension)) continue;
        if (mode != kAllSets) {
            bool listed = false;
            // The names are compared with their extension, as they stand in the folder.
            for (std::string_view n : fileNames) listed = listed || EqualIgnoringCase(e.name, n);
            // With an empty fileNames neither filter keeps anything, not even kUnlistedSets, where
            // every set would count as unlisted.
            const bool keep = !fileNames.empty() && ((mode == kListedSets && listed) || (mode == kUnlistedSets && !listed));
            if (!keep) continue;
        }
        const std::string_view setName = std::string_view(e.name).substr(0, e.name.size() - kSetExtension.size());
        if (!IsPlainName(setName)) continue;
        if (names_.size() == kMaxPoiSets) break;
        names_.emplace_back(setName);
    }
    // Icons are loaded once the names are final. A set whose picture fails to load stays in the
    // list with an empty icon, which keeps the indexes aligned.
    icons_.resize(names_.size());
    for (size_t i = 0; i < names_.size(); ++i) LoadIcon(folder, names_[i], &icons_[i]);
    return count();
}

int PoiSetList::LoadIcon(std::string_view folder, std::string_view setName, PoiIcon* icon) {
    *icon = PoiIcon();
    if (!IsPlainName(setName)) return -1;
    if (IconFromPicture(PathOf(folder, setName, kIconExtension), icon) != 0) {
        *icon = PoiIcon();
        return -1;
    }
    return 0;
}

int PoiSetList::OpenSet(std::string_view folder, int index) {
    if (index < 0 || index >= count()) return -1;
    // The same set still open (the list may have been scanned again since).
    if (index == current_ && open_ && names_[static_cast<size_t>(index)] == currentName_) return 0;
    // The old set is closed before the new one is tried, so a failed open leaves no set open.
    CloseSet();
    const std::string& setName = names_[static_cast<size_t>(index)];
    auto file = std::make_unique<ContainerFile>(1);
    const int rc = file->Open(PathOf(folder, setName, kSetExtension));
    // Failures are always returned as negative numbers, because OpenSetByName passes them on and
    // uses zero and above for the index.
    if (rc != 0) return rc < 0 ? rc : -1;
    open_ = std::move(file);
    current_ = index;
    currentName_ = setName;
    currentIcon_ = icons_[static_cast<size_t>(index)];
    return 0;
}

// The first name that matches decides the result; if it fails to open, later entries are not
// tried.
int PoiSetList::OpenSetByName(std::string_view folder, std::string_view setName) {
    for (int i = 0; i < count(); ++i) {
        if (!EqualIgnoringCase(names_[static_cast<size_t>(i)], setName)) continue;
        const int rc = OpenSet(folder, i);
        return rc == 0 ? i : rc;
    }
    return -1;
}

void PoiSetList::CloseSet() {
    if (open_) open_->Close();
    open_.reset();
    current_ = -1;
    currentName_.clear();
    currentIcon_ = PoiIcon();
}

std::string_view PoiSetList::GetDisplayName() const {
    if (!open_) return {};
    if (EqualIgnoringCase(currentName_, kGuideSetUk)) return kGuideSetUkDisplay;
    if (EqualIgnoringCase(currentName_, kGuideSetEurope)) return kGuideSetEuropeDisplay;
    // This view refers to currentName_ and ends with CloseSet, which OpenSet also calls when it
    // changes sets.
    return currentName_;
}

void PoiSetList::Clear() {
    names_.clear();
    icons_.clear();
}

void PoiSetList::Free() {
    CloseSet();
    Clear();
}

}  // namespace nav

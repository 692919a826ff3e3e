/*
 * Builds a tree of folder and MP3 nodes from a device path, then gathers flat lists from it.
 * ScanFolder fills the root, ScanDirectory descends, and MakeFile decides whether an entry becomes
 * a track. CollectFiles and CollectFolders append the tree's own node pointers to a list node, so
 * lists borrow what the tree owns. That is why Clear only drops pointers and FreeTree, called on
 * the root, is what deletes nodes.
 */
#include "nav/media/media_node.h"

#include <memory>
#include <optional>

#include "nav/platform/device_fs.h"
#include "nav/text/text.h"

namespace nav {

namespace {

bool EndsInMp3(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot);
    if (ext.size() != 4) return false;
    const char want[] = ".mp3";
    for (size_t i = 0; i < 4; ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

// An empty folder still gets a leading backslash; a folder already ending in either slash gets no
// second one.
std::string ChildPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    path += name;
    return path;
}

}  // namespace

MediaNode::~MediaNode() { Clear(); }

// A path that cannot be listed is tried as a single file, so the root may itself be one track.
bool MediaNode::ScanFolder(std::string_view devicePath, std::u16string_view name) {
    if (const auto entries = platform::DeviceFs::ListDirectory(devicePath)) {
        ScanDirectory(devicePath, name, *entries);
        return true;
    }
    if (!platform::DeviceFs::Resolve(devicePath).ok()) return false;
    return MakeFile(devicePath, name);
}

void MediaNode::ScanDirectory(std::string_view devicePath, std::u16string_view name,
                              const std::vector<platform::DeviceDirEntry>& entries) {
    kind_ = kFolder;
    name_ = name;
    path_ = devicePath;
    for (const platform::DeviceDirEntry& e : entries) {
        // A link may lead back up the tree; the card has none, so none is
        // followed.
        if (e.isSymlink) continue;
        const std::string path = ChildPath(devicePath, e.name);
        const std::u16string childName = Utf8ToUtf16String(e.name);
        auto child = std::make_unique<MediaNode>();
        if (e.isDirectory) {
            if (e.name.starts_with('.')) continue;
            const auto inner = platform::DeviceFs::ListDirectory(path);
            // A subfolder that cannot be listed is left out, while an empty one stays as a folder
            // node.
            if (!inner) continue;
            child->ScanDirectory(path, childName, *inner);
        } else if (!child->MakeFile(path, childName)) {
            continue;
        }
        // Ownership passes to the tree here; entries skipped above are deleted by the unique_ptr.
        Append(child.release());
    }
}

bool MediaNode::MakeFile(std::string_view devicePath, std::u16string_view name) {
    const size_t cut = devicePath.find_last_of("\\/");
    if (!EndsInMp3(cut == std::string_view::npos ? devicePath : devicePath.substr(cut + 1))) return false;
    kind_ = kFile;
    // Only the last dot cuts the name: "01. Intro.mp3" becomes "01. Intro".
    const size_t dot = name.rfind(u'.');
    name_ = dot == std::u16string_view::npos ? name : name.substr(0, dot);
    path_ = devicePath;
    return true;
}

int MediaNode::CollectFiles(MediaNode* list, bool recursive) {
    if (list == nullptr) return 0;
    switch (kind_) {
    case kFile:
        list->Append(this);
        return 1;
    case kFolder: {
        int n = 0;
        for (MediaNode* child : entries_) {
            if (child->kind_ == kFile) {
                list->Append(child);
                ++n;
            } else if (recursive && child->kind_ == kFolder) {
                n += child->CollectFiles(list, true);
            }
        }
        return n;
    }
    default:
        return 0;
    }
}

// With folders A (holding A1) and B under the root, the recursive form gives root, A, A1, B; the
// other gives A and B, without the root.
int MediaNode::CollectFolders(MediaNode* list, bool recursive) {
    if (list == nullptr || kind_ != kFolder) return 0;
    int n = 0;
    if (recursive) {
        list->Append(this);
        n = 1;
        for (MediaNode* child : entries_) n += child->CollectFolders(list, true);
    } else {
        for (MediaNode* child : entries_) {
            if (child->kind_ != kFolder) continue;
            list->Append(child);
            ++n;
        }
    }
    return n;
}

void MediaNode::Append(MediaNode* node) {
    // The entry array grows from 16 entries by doubling.
    if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.empty() ? 16 : entries_.size() * 2);
    entries_.push_back(node);
}

MediaNode* MediaNode::GetChild(int i) const {
    if (i < 0 || i >= count()) return nullptr;
    return entries_[static_cast<size_t>(i)];
}

void MediaNode::Clear() {
    name_.clear();
    name_.shrink_to_fit();
    path_.clear();
    path_.shrink_to_fit();
    entries_.clear();
    entries_.shrink_to_fit();
}

// Must not be called on a collected list, whose nodes belong to the tree. Resetting the kind makes
// later collects on the emptied root return 0.
void MediaNode::FreeTree() {
    for (MediaNode* child : entries_) {
        child->FreeTree();
        delete child;
    }
    Clear();
    kind_ = kList;
}

}  // namespace nav

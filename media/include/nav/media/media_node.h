// The music folder as a tree, and the play list drawn from it.
//
// MediaNode is at once a node of the folder tree (a folder or an MP3 file)
// and a plain list of node pointers. A folder owns its children; a plain
// list owns nothing. The tree keeps the order in which ScanFolder met the
// entries: the device lists a folder by name, so two scans of one folder
// give the same tree and the same play order.
//
// Playlist is the file nodes of one folder with an order array (sequential
// or shuffled) and a current position. "Position" is a place in the order
// array; "track" is a place in the track list (order[position] = track).
//
// Threads: the tree is built once and then only read; the play list
// belongs to whoever holds the media player's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nav {

namespace platform {
struct DeviceDirEntry;
}

class MediaNode {
public:
    enum Kind : int32_t { kList = 0, kFolder = 1, kFile = 2 };

    MediaNode() = default;
    virtual ~MediaNode();
    MediaNode(const MediaNode&) = delete;
    MediaNode& operator=(const MediaNode&) = delete;

    // Fills this node from the device path: a folder becomes a folder node
    // named `name` with every folder and MP3 file below it; a file whose
    // name ends in ".mp3" (any case) becomes a file node named after `name`
    // cut at its last '.'. Below the given path, folders whose name starts
    // with '.' (hidden) are not entered and links are never followed (host
    // links can loop). False for anything else (the node stays as it was).
    bool ScanFolder(std::string_view devicePath, std::u16string_view name);

    // Appends the file nodes below (recursive: the whole subtree, depth
    // first in tree order) to the list; a file appends itself. The count
    // appended; a plain list appends nothing.
    int CollectFiles(MediaNode* list, bool recursive);
    // Appends folders: recursive, this folder then those of each child in
    // turn; not recursive, the direct folder children. Files and lists: 0.
    int CollectFolders(MediaNode* list, bool recursive);

    void Append(MediaNode* node);
    // Null outside 0..count-1.
    MediaNode* GetChild(int i) const;
    // Forgets name, path and entries (entries are not freed).
    void Clear();
    // Frees the name, the path and every entry's whole tree.
    void FreeTree();

    Kind kind() const { return kind_; }
    const std::u16string& name() const { return name_; }
    const std::string& path() const { return path_; }
    int count() const { return static_cast<int>(entries_.size()); }

private:
    // Makes this node the folder at devicePath, whose entries are given.
    void ScanDirectory(std::string_view devicePath, std::u16string_view name,
                       const std::vector<platform::DeviceDirEntry>& entries);
    bool MakeFile(std::string_view devicePath, std::u16string_view name);

    Kind kind_ = kList;
    std::u16string name_;
    std::string path_;  // device path
    std::vector<MediaNode*> entries_;
};

class Playlist {
public:
    Playlist() = default;
    virtual ~Playlist();
    Playlist(const Playlist&) = delete;
    Playlist& operator=(const Playlist&) = delete;

    void Clear();
    // Appends the list's nodes as tracks in sequential places; the new
    // count.
    int AppendNodes(const MediaNode& list);
    // Clamped to 0..count-1; -1 for an empty list.
    void SetCurrent(int position);
    // Null when the list is empty.
    const std::string* GetCurrentPath() const;
    const std::u16string* GetCurrentName() const;
    // Makes the position holding the track current (negative: position 0,
    // past the end: the last position; unchanged when no entry holds it).
    void SelectTrack(int track);
    // 1 shuffles (Sattolo: no track keeps its place; seeded from the Unix
    // time), anything else restores order[i] = i. The current track stays
    // current.
    void SetOrder(int mode);
    // As SetOrder(1) with a given seed (tests).
    void ShuffleWithSeed(uint32_t seed);

    int count() const { return static_cast<int>(order_.size()); }
    int current() const { return current_; }
    int orderMode() const { return orderMode_; }
    // The track index at a position; -1 outside the list.
    int TrackAt(int position) const;
    // The node of the track at a position; null outside the list.
    const MediaNode* NodeAt(int position) const;

private:
    int current_ = 0;
    std::vector<int32_t> order_;
    MediaNode tracks_;  // a plain list: not owned
    uint8_t orderMode_ = 0;
};

}  // namespace nav

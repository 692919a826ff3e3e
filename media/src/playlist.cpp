/*
 * Keeps tracks in list order and, apart from them, a playing order of track indices, so shuffling
 * moves no nodes. current_ is a position in that order, not a track number; TrackAt and NodeAt
 * translate it. The nodes are borrowed from the media tree, and locking is left to the caller.
 */
#include "nav/media/media_node.h"

#include <cstdlib>
#include <utility>

#include "nav/core/sys_helpers.h"

namespace nav {

Playlist::~Playlist() = default;

void Playlist::Clear() {
    current_ = 0;
    tracks_.Clear();
    order_.clear();
    order_.shrink_to_fit();
}

int Playlist::AppendNodes(const MediaNode& list) {
    const int n = list.count();
    order_.reserve(order_.size() + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        tracks_.Append(list.GetChild(i));
        // New tracks join the end of the playing order, even after a shuffle.
        order_.push_back(static_cast<int32_t>(order_.size()));
    }
    return count();
}

void Playlist::SetCurrent(int position) {
    if (order_.empty()) {
        current_ = -1;
        return;
    }
    current_ = position < 0 ? 0 : position >= count() ? count() - 1 : position;
}

const std::string* Playlist::GetCurrentPath() const {
    const MediaNode* node = NodeAt(current_);
    return node != nullptr ? &node->path() : nullptr;
}

const std::u16string* Playlist::GetCurrentName() const {
    const MediaNode* node = NodeAt(current_);
    return node != nullptr ? &node->name() : nullptr;
}

// Finds where the track sits in the playing order and makes that position current.
void Playlist::SelectTrack(int track) {
    if (track < 0) {
        current_ = 0;
    } else if (track >= count()) {
        current_ = count() - 1;
    } else {
        for (int p = 0; p < count(); ++p) {
            if (order_[static_cast<size_t>(p)] == track) {
                current_ = p;
                break;
            }
        }
    }
}

void Playlist::SetOrder(int mode) {
    if (mode == 1) {
        uint32_t now = 0;
        GetUnixTime(&now);
        ShuffleWithSeed(now);
        return;
    }
    orderMode_ = static_cast<uint8_t>(mode);
    if (order_.empty()) return;
    // Read before the order is reset. With order {2, 0, 1} and position 1 the track is 0, so
    // position 0 becomes current.
    const int track = TrackAt(current_);
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int32_t>(i);
    if (track >= 0) current_ = track;
}

void Playlist::ShuffleWithSeed(uint32_t seed) {
    orderMode_ = 1;
    if (order_.empty()) return;
    const int track = TrackAt(current_);
    // Sattolo's shuffle: j < i always, so every track leaves its place.
    std::srand(seed);
    // For {0, 1, 2}, i=2 with j=0 gives {2, 1, 0}, then i=1 with j=0 gives {1, 2, 0}.
    for (int i = count() - 1; i >= 1; --i) {
        const int j = std::rand() % i;
        std::swap(order_[static_cast<size_t>(i)], order_[static_cast<size_t>(j)]);
    }
    if (track >= 0) SelectTrack(track);
}

// The -1 becomes a null node, path and name further up, which Play counts as a failed try.
int Playlist::TrackAt(int position) const {
    if (position < 0 || position >= count()) return -1;
    return order_[static_cast<size_t>(position)];
}

const MediaNode* Playlist::NodeAt(int position) const {
    const int track = TrackAt(position);
    return track >= 0 ? tracks_.GetChild(track) : nullptr;
}

}  // namespace nav

/*
 * Keeps the current traffic messages in one store per service and ties them to the road links they
 * affect. RDS groups come in through AddRdsGroups, are decoded by the service's store and end in
 * Store, as do messages handed over decoded; Store drops, cancels, refreshes or inserts. A store
 * chains its messages in buckets by location, and all stores share one location table, whose
 * current record moves with each lookup, and one link index. Init must come first, as it sets up
 * the service list and the timer that removes expired messages. Init, the destructor and the timer
 * callback take lock_ themselves; the other methods do not.
 */
#include "nav/traffic/tmc_message_db.h"

#include <algorithm>
#include <array>
#include <string>

#include "nav/core/sys_helpers.h"
#include "nav/mapdb/road_view.h"
#include "nav/mapdb/tile_grid.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/text/text.h"
#include "nav/traffic/alertc_events.h"

namespace nav {

namespace {

// Events that carry no traffic information of their own (message
// management and the like): accepted and dropped.
constexpr std::array<uint16_t, 6> kDbIgnoredEvents = {1907, 1909, 1910, 1915, 2041, 2047};
// Store takes an event of this nature as a cancellation: the matching message goes and nothing is
// stored.
constexpr int kDbSilentNature = 3;
// Locations from here on are reserved (inter-road and special codes).
constexpr uint16_t kDbFirstReservedLocation = 0xF800;
// From here up, the low ten bits of a location word hold a service id and the real location
// follows in the free-format bits.
constexpr uint16_t kDbInterRoadLocation = 0xFC00;
// Stands for the whole service: Cancel then removes an update class at every location.
constexpr uint16_t kDbAllLocations = 0xFFFF;
// Service ids pack the country above the six-bit table number, so this is 15 * 64 + 30 = 990.
constexpr uint16_t kDbService990 = 15 << 6 | 30;
constexpr uint16_t kDbService992 = 15 << 6 | 32;
// Lies just above the three low bits of the group flags, which hold the duration in a single-group
// message.
constexpr uint8_t kDbSingleGroupFlag = 0x08;
// Limits the walk in ResolvePointLink, which would not end by itself if a point's links formed a
// ring.
constexpr int kDbPointWalkSteps = 256;
constexpr uint16_t kDbMainWordBit = 0x8000;

// Reads the record without checking the index, so the event must be a valid index; Store makes
// sure of that before any message is kept or compared.
int DbUpdateClassOf(const TmcMessage& m) { return EventRecord(m.event).updateClass(); }

// The update rules' notion of the same message: location, direction and
// update class, and for the classes from 32 on the duration too.
bool DbSameMessage(const TmcMessage& a, const TmcMessage& b) {
    if (a.location != b.location || a.direction() != b.direction()) return false;
    const int cls = DbUpdateClassOf(a);
    if (cls != DbUpdateClassOf(b)) return false;
    // Two messages of class 35 with durations 2 and 3 are therefore kept side by side, while in
    // class 5 the later one updates the earlier.
    return cls < 32 || a.duration() == b.duration();
}

// A link word with exactly one direction bit: 0x4000 when it has bit 14,
// else 0x8000 (as the road steps answer arms).
uint16_t DbNormalisedWord(uint16_t w) {
    return static_cast<uint16_t>((w & kLinkIndexMask) | ((w & kDirEndToStart) ? kDirEndToStart : kDirStartToEnd));
}

// Packs the event's default properties into their places in flags. The result is combined by OR,
// so the three fields must be zero in the target beforehand, as Add ensures with its mask.
uint32_t DbEventFlags(const AlertCEventRecord& rec) {
    return static_cast<uint32_t>(rec.durationFlags()) << tmcflag::kDurationFlagsShift |
           static_cast<uint32_t>(rec.directionality()) << tmcflag::kDirectionalityShift |
           static_cast<uint32_t>(rec.urgency()) << tmcflag::kUrgencyShift;
}

}  // namespace

// ---------------------------------------------------------------------------
// TmcMessageStore

TmcMessageStore::~TmcMessageStore() { Purge(0); }

// Can be called again for another service or table. A false return leaves codes_ empty, and with
// it Locate fails and Store refuses every message that needs a location.
bool TmcMessageStore::Init(uint16_t serviceId, TmcLocationTable* table, RoadView* roads, TmcLocationIndex* index) {
    // Must come before index_ is replaced: the old messages' links have to be taken out of the
    // index they were entered in.
    Purge(0);
    serviceId_ = serviceId;
    table_ = table;
    roads_ = roads;
    index_ = index;
    codes_.clear();
    if (table_ == nullptr) return false;
    uint32_t count = 0;
    if (table_->GetCodes(serviceId, &count, &codes_) != 0 || codes_.empty()) {
        codes_.clear();
        return false;
    }
    return true;
}

// On success table_->current() is the location asked for. The helpers below read that shared
// record, so each needs its own successful Locate first and must take what it needs before the
// next one moves it.
bool TmcMessageStore::Locate(uint16_t code) {
    // Without its code list the store is unusable: a lookup then would
    // search another table's section by itself.
    if (table_ == nullptr || codes_.empty()) return false;
    return table_->FindLocation(serviceId_, code, codes_) == 0;
}

int TmcMessageStore::Add(uint32_t now, TmcMessage& candidate) {
    // Such a message arrives with an event code, which is replaced here by its index in the
    // caller's object. The same object must not be added twice, since the second call would look
    // up the index as a code. Messages from other sources go to Store as they are, with their
    // index and expiry already set.
    if (candidate.source == kTmcSourceDecoded) {
        uint16_t index = 0;
        if (!FindAlertCEvent(candidate.event, &index)) return 0;
        candidate.event = index;
        candidate.serviceId = serviceId_;
        const uint32_t keep = tmcflag::kDurationFlagsMask | tmcflag::kDirectionalityMask | tmcflag::kUrgencyMask;
        candidate.flags = (candidate.flags & ~keep) | DbEventFlags(EventRecord(index));
        candidate.ComputeExpiry(now);
    }
    return Store(candidate);
}

// Returns 1 when the message was dealt with, which includes ignored events and cancellations that
// found nothing, and 0 when it was refused. At most one stored message matches a candidate,
// because a match is either updated in place or removed before the new one goes in.
int TmcMessageStore::Store(const TmcMessage& candidate) {
    // A candidate handed in with an index outside the event list has no
    // record to ask: refused rather than read past the list.
    if (candidate.event >= kAlertCEventCount) return 0;
    const AlertCEventRecord& rec = EventRecord(candidate.event);
    if (std::find(kDbIgnoredEvents.begin(), kDbIgnoredEvents.end(), rec.code()) != kDbIgnoredEvents.end()) return 1;
    // Checked before the location, because a cancellation may carry the all-locations code, which
    // the range check below would refuse.
    if (rec.nature() == kDbSilentNature) {
        Cancel(candidate);
        return 1;
    }
    if (candidate.location == 0 || candidate.location >= kDbFirstReservedLocation) return 0;

    // The mask picks a bucket correctly only while kBuckets is a power of two.
    const int bucket = candidate.location & (kBuckets - 1);
    TmcMessage* previous = nullptr;
    for (TmcMessage* m = buckets_[static_cast<size_t>(bucket)]; m != nullptr; previous = m, m = m->next) {
        if (!DbSameMessage(*m, candidate)) continue;
        if (m->IsSingleGroup() == candidate.IsSingleGroup()) {
            const uint32_t shape = tmcflag::kExtentMask | tmcflag::kDirectionalityMask;
            // Compared before CopyFrom overwrites the old flags. Location and direction are equal
            // by the match, so only extent and directionality can change which links are covered;
            // without such a change the costly lookup is skipped.
            const bool reshaped = ((m->flags ^ candidate.flags) & shape) != 0;
            m->CopyFrom(candidate);
            if (reshaped) {
                // Must run before FreeLinks, since it walks the link list to know what to take out
                // of the index.
                Unindex(m);
                m->FreeLinks();
                ResolveLinks(m, false);
                if (m->directionality() == 2) ResolveLinks(m, true);
            }
            return 1;
        }
        // A repetition of the other kind replaces the stored message.
        Remove(bucket, previous, m);
        // m is deleted by now, so the loop must end before its step expression touches m again.
        break;
    }

    // Checked before anything is allocated: a location that the table does not know is refused.
    if (!Locate(candidate.location)) return 0;
    TmcMessage* m = candidate.IsSingleGroup() ? new TmcMessage() : new TmcMultiMessage();
    m->CopyFrom(candidate);
    const TmcLocation& loc = table_->current();
    // Read at once, because ResolveLinks moves the table's current record. These coordinates also
    // serve as the position when ResolveLinks gives up early.
    m->x = static_cast<int32_t>(loc.value8);
    m->y = static_cast<int32_t>(loc.value12);
    ResolveLinks(m, false);
    // A message for both directions needs a second pass for the links of the opposite carriageway.
    if (m->directionality() == 2) ResolveLinks(m, true);

    TmcMessage*& head = buckets_[static_cast<size_t>(bucket)];
    // activeBuckets_ lists each bucket that holds messages exactly once, so an entry is added only
    // when the bucket was empty. Remove and CompactActive keep the other half of this rule.
    if (head == nullptr) activeBuckets_.push_back(static_cast<uint16_t>(bucket));
    m->next = head;
    head = m;
    ++messageCount_;
    return 1;
}

// Removes the one stored message that matches, or for the all-locations code the whole update
// class. It is not an error when nothing matches.
void TmcMessageStore::Cancel(const TmcMessage& candidate) {
    if (candidate.location == kDbAllLocations) {
        // Class 0 would mean every message; no event has it, so such a
        // cancel removes nothing rather than everything.
        const int cls = DbUpdateClassOf(candidate);
        if (cls != 0) Purge(cls);
        return;
    }
    const int bucket = candidate.location & (kBuckets - 1);
    TmcMessage* previous = nullptr;
    for (TmcMessage* m = buckets_[static_cast<size_t>(bucket)]; m != nullptr; previous = m, m = m->next) {
        if (DbSameMessage(*m, candidate)) {
            Remove(bucket, previous, m);
            return;
        }
    }
}

// previous must be the message just before this one in the same bucket, or null when it is the
// head. The message is deleted, so the caller must not use it afterwards.
void TmcMessageStore::Remove(int bucket, TmcMessage* previous, TmcMessage* message) {
    // The index holds pointers to messages, so its entries must go before the message is deleted.
    Unindex(message);
    TmcMessage*& head = buckets_[static_cast<size_t>(bucket)];
    if (previous == nullptr) {
        head = message->next;
    } else {
        previous->next = message->next;
    }
    delete message;
    --messageCount_;
    if (head == nullptr) {
        const auto it = std::find(activeBuckets_.begin(), activeBuckets_.end(), static_cast<uint16_t>(bucket));
        if (it != activeBuckets_.end()) activeBuckets_.erase(it);
    }
}

// Removes each message the predicate picks, in one pass over the buckets in use. link points at
// the pointer that leads to the current message, so the head and later messages are unlinked in
// the same way. After a removal link stays put, since it already leads to the next message.
template <class Pred>
void TmcMessageStore::RemoveIf(Pred doomed) {
    int left = 0;
    for (const uint16_t bucket : activeBuckets_) {
        TmcMessage** link = &buckets_[bucket];
        while (*link != nullptr) {
            TmcMessage* m = *link;
            if (doomed(*m)) {
                Unindex(m);
                *link = m->next;
                delete m;
            } else {
                ++left;
                link = &m->next;
            }
        }
    }
    // The count is taken anew from the survivors. Emptied buckets leave the list only now, because
    // erasing entries inside the loop would disturb its iteration.
    messageCount_ = left;
    CompactActive();
}

void TmcMessageStore::CompactActive() {
    std::erase_if(activeBuckets_, [this](uint16_t b) { return buckets_[b] == nullptr; });
    // An empty store thus asks for its list's memory to be released too.
    if (activeBuckets_.empty()) activeBuckets_.shrink_to_fit();
}

void TmcMessageStore::Purge(int updateClass) {
    // Class 0 picks every message, which Init and the destructor use to empty the store.
    RemoveIf([updateClass](const TmcMessage& m) { return updateClass == 0 || DbUpdateClassOf(m) == updateClass; });
}

void TmcMessageStore::Expire(uint32_t now) {
    // A message goes in the very second of its expiry time, not one later.
    RemoveIf([now](const TmcMessage& m) { return m.expiryTime <= now; });
}

// The first group's flag decides the form. For a single-group message the groups after the first
// are not looked at.
int TmcMessageStore::DecodeGroups(uint32_t now, int count, const TmcGroupRecord* groups) {
    if (count < 1 || groups == nullptr) return 0;
    if (groups[0].flags & kDbSingleGroupFlag) return DecodeSingleGroup(now, groups[0]);
    return DecodeMultiGroup(now, count, groups);
}

// block3 holds, from the top, the diversion bit, the direction bit, three bits of extent and
// eleven of event code. 0xD865 thus reads as diversion set, direction 1, extent 3 and code 101.
int TmcMessageStore::DecodeSingleGroup(uint32_t now, const TmcGroupRecord& group) {
    const uint16_t c = group.block3;
    uint16_t index = 0;
    if (!FindAlertCEvent(c & 0x7FF, &index)) return 0;
    if (group.block4 == 0) return 0;
    const AlertCEventRecord& rec = EventRecord(index);
    TmcMessage m;
    m.source = kTmcSourceRds;
    m.serviceId = serviceId_;
    m.event = index;
    m.location = group.block4;
    m.flags = static_cast<uint32_t>((c >> 14) & 1) | static_cast<uint32_t>((c >> 11) & 7) << tmcflag::kExtentShift |
              static_cast<uint32_t>(group.flags & 7) << tmcflag::kDurationShift |
              static_cast<uint32_t>((c >> 15) & 1) * tmcflag::kDiversion | DbEventFlags(rec);
    // Comes after the flags, as it reads the duration and the longer-lasting bit from them.
    m.ComputeExpiry(now);
    return Store(m);
}

// The header differs from the single-group form: no diversion or duration is taken from the first
// group. Both come from the labels in the optional content, if at all.
int TmcMessageStore::DecodeMultiGroup(uint32_t now, int count, const TmcGroupRecord* groups) {
    if (count < 1 || groups == nullptr) return 0;
    const uint16_t c = groups[0].block3;
    uint16_t index = 0;
    if (!FindAlertCEvent(c & 0x7FF, &index)) return 0;
    // A message has at most five groups; more would overrun the copy.
    const int n = std::min(count, TmcMultiMessage::kMaxGroups);
    TmcMultiMessage m;
    m.source = kTmcSourceRds;
    m.serviceId = serviceId_;
    m.event = index;
    m.location = groups[0].block4;
    m.flags = static_cast<uint32_t>((c >> 14) & 1) | static_cast<uint32_t>((c >> 11) & 7) << tmcflag::kExtentShift |
              DbEventFlags(EventRecord(index));
    // The groups and their count must be in place before the next steps, because the inter-road
    // location and the labels are read from them.
    std::copy(groups, groups + n, m.groups.begin());
    m.groupCount = static_cast<uint8_t>(n);
    const bool interRoad = m.location >= kDbInterRoadLocation;
    // The header's location word only named the service, so it is replaced by the first 16
    // free-format bits. Bits that did not arrive read as zero, and a location of 0 is refused
    // below.
    if (interRoad) m.location = m.GetInterRoadLocation();
    m.DecodeOptionalContent(interRoad);
    if (m.location == 0) return 0;
    m.ComputeExpiry(now);
    return Store(m);
}

// Enters one tile's link words both in the index and in the message's own list, which must stay in
// step: Unindex later works from the list alone.
void TmcMessageStore::AddGroup(TmcMessage* message, uint32_t tile, std::vector<uint16_t> words) {
    if (words.empty()) return;
    // Sorted, so that the pairs removed later are exactly those added.
    std::sort(words.begin(), words.end());
    // The index reads words here, before the next line moves them away.
    if (index_ != nullptr) index_->AddLinks(static_cast<int32_t>(tile), words, message);
    message->linkGroups.push_back(TmcLinkGroup{tile, std::move(words)});
}

// Finds the links a message covers by stepping from its location along the table's neighbours.
// Both passes step the same way, but the one for the other direction begins one location further
// on: with extent 2 from A through B to C, the first covers A and B and the second B and C. Only
// the first sets the far location and the position.
void TmcMessageStore::ResolveLinks(TmcMessage* message, bool otherDirection) {
    if (message->location == kDbAllLocations || !Locate(message->location)) return;
    const int direction = message->direction();
    const uint8_t listBit = static_cast<uint8_t>(otherDirection ? direction : 1 - direction);
    // Works from the table's current record, so it gives the neighbour of the location found last.
    // Only records of kind 0 have one here.
    const auto nextCode = [this, direction] {
        const TmcLocation& loc = table_->current();
        if (loc.kind != 0) return kTmcNone;
        return direction == 0 ? loc.positive : loc.negative;
    };
    // Adds the links listed at the current location for this pass's direction and returns the
    // number of tiles that had some. directions runs parallel to words, entry by entry.
    const auto addLinks = [this, message, listBit](bool mainWordsOnly) {
        int added = 0;
        for (const TmcPointGroup& g : table_->LinkGroups()) {
            std::vector<uint16_t> words;
            for (size_t k = 0; k < g.words.size(); ++k) {
                if (g.directions[k] != listBit) continue;
                if (mainWordsOnly && !(g.words[k] & kDbMainWordBit)) continue;
                words.push_back(g.words[k]);
            }
            if (words.empty()) continue;
            AddGroup(message, g.tile, std::move(words));
            ++added;
        }
        return added;
    };

    int32_t x = static_cast<int32_t>(table_->current().value8);
    int32_t y = static_cast<int32_t>(table_->current().value12);
    uint16_t last = message->location;
    const int extent = message->extent();
    if (extent == 0) {
        // With extent 0 only the point itself is affected: its links with the main bit are used,
        // and if there are none, a single link is chosen by following the road.
        if (addLinks(true) == 0) ResolvePointLink(message, listBit);
    } else {
        if (otherDirection) {
            const uint16_t first = nextCode();
            // At the end of the road there is no further location, so the other direction gets no
            // links.
            if (first == kTmcNone || !Locate(first)) return;
            last = first;
        }
        addLinks(false);
        // The starting location counts as the first, so an extent of 3 makes two steps. If the
        // road ends sooner, the message covers just the locations that exist.
        for (int step = 1; step < extent; ++step) {
            const uint16_t code = nextCode();
            if (code == kTmcNone || !Locate(code)) break;
            last = code;
            addLinks(false);
            x = static_cast<int32_t>(table_->current().value8);
            y = static_cast<int32_t>(table_->current().value12);
        }
    }
    if (otherDirection) return;

    // The far end: one step beyond the last location covered.
    message->farLocation = last;
    // Looked up again because a failed step or ResolvePointLink may have left the table at another
    // record.
    if (Locate(last)) {
        const uint16_t beyond = nextCode();
        if (beyond != kTmcNone) {
            message->farLocation = beyond;
            // A message with an extent is placed at its far end, and one without keeps its own
            // location's coordinates. If the location beyond cannot be found, the last one reached
            // stands.
            if (extent != 0 && Locate(beyond)) {
                x = static_cast<int32_t>(table_->current().value8);
                y = static_cast<int32_t>(table_->current().value12);
            }
        }
    }
    message->x = x;
    message->y = y;
}

// Picks one link for a point without main links. It registers exactly one link word, or nothing
// when the point lists no links for this direction.
void TmcMessageStore::ResolvePointLink(TmcMessage* message, int listBit) {
    if (!Locate(message->location)) return;
    struct Candidate {
        uint32_t tile;
        uint16_t word;
    };
    std::vector<Candidate> links;
    for (const TmcPointGroup& g : table_->LinkGroups()) {
        for (size_t k = 0; k < g.words.size(); ++k) {
            if (g.directions[k] == listBit) links.push_back({g.tile, g.words[k]});
        }
    }
    if (links.empty()) return;

    // Follow the road from the first link while it runs on into another
    // of the point's links: the last one reached is the point's link.
    size_t current = 0;
    // Without open road data the loop does not run and the first link is taken. A tile or road
    // step that fails ends the walk where it stands.
    for (int step = 0; step < kDbPointWalkSteps && roads_ != nullptr && roads_->isOpen(); ++step) {
        const Candidate& at = links[current];
        if (roads_->LoadTileNo(static_cast<int32_t>(at.tile)) != 0) break;
        LinkStepRecord answer;
        if (roads_->NextRoadLink(DbNormalisedWord(at.word), true, &answer) != 0) break;
        // The first arm is looked at even when the count is 0, and a count beyond the array is cut
        // to its size.
        const size_t arms = std::clamp<size_t>(answer.armCount, 1, answer.arms.size());
        size_t found = links.size();
        for (size_t k = 0; k < links.size() && found == links.size(); ++k) {
            // The current link is left out so that the walk cannot stay in place, and a word
            // identifies a link only within its own tile.
            if (k == current || static_cast<int32_t>(links[k].tile) != answer.tileNo) continue;
            const uint16_t w = DbNormalisedWord(links[k].word);
            for (size_t a = 0; a < arms; ++a) {
                if (answer.arms[a] == w) {
                    found = k;
                    break;
                }
            }
        }
        if (found == links.size()) break;
        current = found;
    }
    // The word is stored as the table gives it, not in the normalised form, which serves only the
    // comparison with the road steps.
    AddGroup(message, links[current].tile, {links[current].word});
}

// Takes out exactly the pairs AddGroup entered. The message's own list stays, so a caller that
// keeps the message must free it before resolving links again.
void TmcMessageStore::Unindex(TmcMessage* message) {
    if (index_ == nullptr) return;
    for (const TmcLinkGroup& g : message->linkGroups) {
        index_->RemoveLinks(static_cast<int32_t>(g.tile), g.words, message);
    }
}

// Appends to out without clearing it; capacity limits only the clones made by this call. The
// clones are independent of the store and stay usable after their originals expire.
int TmcMessageStore::CollectClones(std::vector<std::unique_ptr<TmcMessage>>* out, int capacity) const {
    int count = 0;
    for (const uint16_t bucket : activeBuckets_) {
        for (const TmcMessage* m = buckets_[bucket]; m != nullptr; m = m->next) {
            if (count >= capacity) return count;
            out->push_back(m->Clone());
            ++count;
        }
    }
    return count;
}

// This and the getters below move the table's current record, and all answer -1 when the location
// cannot be found.
int TmcMessageStore::GetLocationKind(const TmcMessage& message) {
    return Locate(message.location) ? table_->current().kind : -1;
}

int TmcMessageStore::GetLocationName(const TmcMessage& message, int language, std::u16string* out) {
    return Locate(message.location) ? table_->GetPrimaryName(language, out) : -1;
}

int TmcMessageStore::GetFarLocationName(const TmcMessage& message, int language, std::u16string* out) {
    // farLocation is set by ResolveLinks and may equal the message's own location when the road
    // has no further point.
    if (message.farLocation == kTmcNone) return -1;
    return Locate(message.farLocation) ? table_->GetPrimaryName(language, out) : -1;
}

// This getter and the next two all look up the message's own location and differ only in which of
// the table's linear names they pass on; none of them steps to a neighbouring location.
int TmcMessageStore::GetLocationNameByType(const TmcMessage& message, int language, std::u16string* out) {
    return Locate(message.location) ? table_->GetLinearFirstName(language, out) : -1;
}

int TmcMessageStore::GetNegNeighbourName(const TmcMessage& message, int language, std::u16string* out) {
    return Locate(message.location) ? table_->GetLinearSecondName(language, out) : -1;
}

int TmcMessageStore::GetPosNeighbourName(const TmcMessage& message, int language, std::u16string* out) {
    return Locate(message.location) ? table_->GetLinearRoadName(language, out) : -1;
}

// Returns the length in UTF-16 units. An empty road number gives 0, which is not a failure.
int TmcMessageStore::GetRoadText(const TmcMessage& message, std::u16string* out) {
    if (!Locate(message.location)) return -1;
    std::string number;
    if (table_->GetRoadNumber(&number) < 0) return -1;
    *out = Utf8ToUtf16String(number);
    return static_cast<int>(out->size());
}

// ---------------------------------------------------------------------------
// TmcMessageDb

TmcMessageDb::~TmcMessageDb() {
    // The timer's callback takes the lock: stop it before taking the lock.
    expiryTimer_.reset();
    std::lock_guard<std::mutex> hold(lock_);
    FreeStores();
    // The text table is shared beyond this object, so it is taken back only if it is still the one
    // set by Init.
    if (texts_ != nullptr && GetTmcTextTable() == texts_) SetTmcTextTable(nullptr);
}

void TmcMessageDb::FreeStores() {
    // The stores go first, because each one removes its messages' links from index_ while it is
    // destroyed. Callers hold lock_.
    stores_.clear();
    usedStores_.clear();
    serviceIds_.clear();
    index_.FreeAll();
}

void TmcMessageDb::Init(TmcLocationTable* table, TmcTextTable* texts, RoadView* roads, int32_t expiryPeriodMs) {
    // Stopped outside the lock, as in the destructor: the callback waits for the same lock, so
    // ending the timer while holding it could block both.
    expiryTimer_.reset();
    {
        std::lock_guard<std::mutex> hold(lock_);
        FreeStores();
        table_ = table;
        texts_ = texts;
        roads_ = roads;
        SetTmcTextTable(texts);
        // The location table's table codes are the service ids.
        if (table_ != nullptr) {
            for (const TmcTableDescriptor& d : table_->tables()) serviceIds_.push_back(d.code);
        }
        // GetStore uses a binary search, which needs the ids in order. Removing duplicates gives
        // each service one position.
        std::sort(serviceIds_.begin(), serviceIds_.end());
        serviceIds_.erase(std::unique(serviceIds_.begin(), serviceIds_.end()), serviceIds_.end());
        // Position for position the same as serviceIds_. The stores stay null until a service is
        // first used, and positions given out hold until the next Init.
        stores_.resize(serviceIds_.size());
    }
    // Started last, after the lock is released and the members are set, so that the first callback
    // finds a complete state.
    expiryTimer_ = std::make_unique<WaitTimer>(expiryPeriodMs, this, &TmcMessageDb::OnExpiryTimer);
}

void TmcMessageDb::OnExpiryTimer(void* self) {
    auto* db = static_cast<TmcMessageDb*>(self);
    std::lock_guard<std::mutex> hold(db->lock_);
    db->ExpireAll();
}

// Finds the position of a service and creates its store on first use. An id missing from the
// location table gives false and leaves position untouched.
bool TmcMessageDb::GetStore(uint16_t serviceId, int* position) {
    // Service 990 shares the store of 992, so messages of both are kept and compared together.
    const uint16_t id = serviceId == kDbService990 ? kDbService992 : serviceId;
    const auto it = std::lower_bound(serviceIds_.begin(), serviceIds_.end(), id);
    if (it == serviceIds_.end() || *it != id) return false;
    const size_t p = static_cast<size_t>(it - serviceIds_.begin());
    *position = static_cast<int>(p);
    if (stores_[p] != nullptr) return true;
    stores_[p] = std::make_unique<TmcMessageStore>();
    // A store whose table cannot be read still exists; it refuses every
    // message.
    (void)stores_[p]->Init(id, table_, roads_, &index_);
    // Recorded once, at creation, so the loops over usedStores_ never meet a null store.
    usedStores_.push_back(static_cast<uint8_t>(p));
    return true;
}

bool TmcMessageDb::FindStore(int country, int table, int* position) {
    // Country 1 and table 9 give 64 + 9 = 73. The mask keeps four bits of the country and six of
    // the table.
    return GetStore(static_cast<uint16_t>(((country << 6) & 0x3FF) | (table & 0x3F)), position);
}

// Gives null for a position out of range and also for a service that has not been used yet.
TmcMessageStore* TmcMessageDb::StoreAt(int position) {
    if (position < 0 || static_cast<size_t>(position) >= stores_.size()) return nullptr;
    return stores_[static_cast<size_t>(position)].get();
}

int TmcMessageDb::AddMessage(int position, uint32_t now, TmcMessage& candidate) {
    TmcMessageStore* store = StoreAt(position);
    return store != nullptr ? store->Add(now, candidate) : 0;
}

int TmcMessageDb::AddRdsGroups(int position, uint32_t now, int count, const TmcGroupRecord* groups) {
    if (count < 1 || groups == nullptr) return 0;
    // An inter-road message names its service in its location word.
    if (!(groups[0].flags & kDbSingleGroupFlag) && groups[0].block4 >= kDbInterRoadLocation) {
        // The real location sits in the second group, so a lone first group cannot be used.
        if (count < 2) return 0;
        // This replaces the caller's position: 0xFC49 has 0x49 in its low ten bits and goes to
        // service 73, whichever service it was received on.
        if (!GetStore(groups[0].block4 & 0x3FF, &position)) return 0;
    }
    TmcMessageStore* store = StoreAt(position);
    return store != nullptr ? store->DecodeGroups(now, count, groups) : 0;
}

TmcMessageStore* TmcMessageDb::StoreOf(const TmcMessage& message) {
    int position = 0;
    // May create the service's store as a side effect, so null is returned only for a service the
    // table does not have.
    return GetStore(message.serviceId, &position) ? StoreAt(position) : nullptr;
}

void TmcMessageDb::ExpireAll() {
    // Without a clock every message would look expired: keep them.
    const uint32_t now = GetUnixTime(nullptr);
    if (now == kUnixTimeFailed) return;
    ExpireAll(now);
}

void TmcMessageDb::ExpireAll(uint32_t now) {
    for (const uint8_t p : usedStores_) stores_[p]->Expire(now);
}

std::vector<std::unique_ptr<TmcMessage>> TmcMessageDb::CollectClones() {
    std::vector<std::unique_ptr<TmcMessage>> out;
    const int total = messageCount();
    out.reserve(static_cast<size_t>(total));
    for (const uint8_t p : usedStores_) {
        // The remaining room is passed on so that all stores together stay within the reserved
        // size.
        const int room = total - static_cast<int>(out.size());
        if (room <= 0) break;
        stores_[p]->CollectClones(&out, room);
    }
    return out;
}

// Splits each id back into the country and table that FindStore takes, so 73 gives 1 and 9. When
// the arrays are too small it returns -1 and writes nothing.
int TmcMessageDb::GetServiceTables(uint8_t* countries, uint8_t* tables, int capacity) const {
    const int n = static_cast<int>(serviceIds_.size());
    if (capacity < n) return -1;
    for (size_t k = 0; k < serviceIds_.size(); ++k) {
        countries[k] = static_cast<uint8_t>((serviceIds_[k] >> 6) & 0x0F);
        tables[k] = static_cast<uint8_t>(serviceIds_[k] & 0x3F);
    }
    return n;
}

int TmcMessageDb::messageCount() const {
    int total = 0;
    for (const uint8_t p : usedStores_) total += stores_[p]->messageCount();
    return total;
}

}  // namespace nav

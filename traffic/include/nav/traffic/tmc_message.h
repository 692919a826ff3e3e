// TMC traffic messages: one carried by a single RDS group or handed over
// already decoded (TmcMessage), and the ALERT-C multi-group message that
// keeps its raw groups and decodes their optional content
// (TmcMultiMessage): duration, control codes, stop time and additional
// events.
//
// Flag word (bits 17-31 unused and left as they are by Clear):
//   0 direction   1-2 directionality (1 one, 2 both)   3-7 extent 0..31
//   8-10 duration/persistence   11-13 duration flags (11 dynamic,
//   12 longer-lasting, 13 not spoken)   14 diversion   15-16 urgency
//
// Times are Unix seconds (UTC), compared unsigned.
//
// Thread: a message belongs to the store that holds it (under the message
// database's lock); clones belong to whoever asked for them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nav {

// One RDS-TMC group as the RDS decoder hands it over: the five low bits of
// block 2, block 3 and block 4. Bits 0-2 of flags are the duration or the
// continuity index, bit 3 the single-group flag.
struct TmcGroupRecord {
    uint8_t flags = 0;
    uint16_t block3 = 0;
    uint16_t block4 = 0;
};

// One event decoded by the receiver module library.
struct GpsTmcEvent {
    uint16_t location = 0;
    uint16_t event = 0;      // ALERT-C event code
    uint8_t direction = 0;   // bit 0
    uint8_t duration = 0;    // low 3 bits
    uint8_t extent = 0;      // low 5 bits
    uint8_t country = 0;
    uint8_t table = 0;
};

inline constexpr uint16_t kTmcSourceRds = 1;
inline constexpr uint16_t kTmcSourceDecoded = 2;

namespace tmcflag {
inline constexpr uint32_t kDirection = 1u << 0;
inline constexpr int kDirectionalityShift = 1;
inline constexpr uint32_t kDirectionalityMask = 3u << 1;
inline constexpr int kExtentShift = 3;
inline constexpr uint32_t kExtentMask = 31u << 3;
inline constexpr int kDurationShift = 8;
inline constexpr uint32_t kDurationMask = 7u << 8;
inline constexpr int kDurationFlagsShift = 11;
inline constexpr uint32_t kDurationFlagsMask = 7u << 11;
inline constexpr uint32_t kDynamic = 1u << 11;
inline constexpr uint32_t kLongerLasting = 1u << 12;
inline constexpr uint32_t kNotSpoken = 1u << 13;
inline constexpr uint32_t kDiversion = 1u << 14;
inline constexpr int kUrgencyShift = 15;
inline constexpr uint32_t kUrgencyMask = 3u << 15;
inline constexpr uint32_t kUsedBits = 0x1FFFFu;
}  // namespace tmcflag

// The links of one tile that a message covers: link words with the map's
// direction bits (0x4000, 0x8000), as the location table gives them.
struct TmcLinkGroup {
    uint32_t tile = 0;  // tile number (22 significant bits)
    std::vector<uint16_t> words;
};

// The label field lengths of ISO 14819-1, labels 0..15.
inline constexpr std::array<uint8_t, 16> kAlertCLabelSizes = {3, 3, 5, 5, 5, 8, 8, 8, 8, 11, 16, 16, 16, 16, 0, 0};

class TmcMessage {
public:
    TmcMessage() = default;
    virtual ~TmcMessage() = default;
    TmcMessage(const TmcMessage&) = delete;
    TmcMessage& operator=(const TmcMessage&) = delete;

    // Frees the links and clears every field, next included; flag bits
    // 17-31 and the far location stay.
    virtual void Clear();
    virtual int IsSingleGroup() const { return 1; }
    // Times, source, service id, location, event and flag bits 0-16; not
    // the far location, the position or the links.
    virtual void CopyFrom(const TmcMessage& other);
    // Own links freed; other's link groups and far location deep-copied.
    void CopyLinks(const TmcMessage& other);
    void FreeLinks() { linkGroups.clear(); }
    // received = now; expiry by source, duration and duration flags.
    virtual void ComputeExpiry(uint32_t now);
    // An independent copy: CopyFrom, position and CopyLinks.
    virtual std::unique_ptr<TmcMessage> Clone() const;

    // The event's text in UTF-16 (at most min(size, 256) bytes of UTF-8
    // read): its length, 0 (empty) without a text, -1 when it does not
    // fit.
    int GetEventText(uint8_t language, std::u16string* out, int size = 256) const;
    virtual int GetDisplayText(uint8_t language, std::u16string* out, int size = 256) const;
    virtual int GetEventCategory() const;
    virtual int GetSeverity() const;
    virtual int GetDelayClass() const;

    // ---- Flag word fields ----
    int direction() const { return flags & tmcflag::kDirection ? 1 : 0; }
    int directionality() const { return static_cast<int>((flags & tmcflag::kDirectionalityMask) >> 1); }
    int extent() const { return static_cast<int>((flags & tmcflag::kExtentMask) >> 3); }
    int duration() const { return static_cast<int>((flags & tmcflag::kDurationMask) >> 8); }
    int durationFlags() const { return static_cast<int>((flags & tmcflag::kDurationFlagsMask) >> 11); }
    bool diversion() const { return (flags & tmcflag::kDiversion) != 0; }
    int urgency() const { return static_cast<int>((flags & tmcflag::kUrgencyMask) >> 15); }

    TmcMessage* next = nullptr;  // hash chain of the holding store
    uint32_t receivedTime = 0;
    uint32_t expiryTime = 0;
    uint16_t source = 0;
    uint16_t serviceId = 0;  // country << 6 | table
    uint16_t location = 0;
    uint16_t farLocation = 0xFFFF;
    // The event code while a source-2 candidate, else the event index.
    uint16_t event = 0;
    uint32_t flags = 0;
    int32_t x = 0, y = 0;  // map point of the location
    std::vector<TmcLinkGroup> linkGroups;
};

class TmcMultiMessage final : public TmcMessage {
public:
    struct AdditionalEvent {
        uint16_t index = 0xFFFF;  // event index; 0xFFFF for a code not listed
        uint8_t start = 0;        // bit position of its own content
        uint8_t end = 0;
    };
    static constexpr int kMaxGroups = 5;
    static constexpr int kMaxAdditional = 8;

    void Clear() override;
    int IsSingleGroup() const override { return 0; }
    // The repetition rule: an incomplete repetition of groups already held
    // copies nothing.
    void CopyFrom(const TmcMessage& other) override;
    void ComputeExpiry(uint32_t now) override;
    std::unique_ptr<TmcMessage> Clone() const override;
    int GetDisplayText(uint8_t language, std::u16string* out, int size = 256) const override;
    int GetEventCategory() const override;
    int GetSeverity() const override;
    int GetDelayClass() const override;

    // Walks the labels of the free format: duration, additional events,
    // then the control codes. Inter-road messages start at bit 16.
    void DecodeOptionalContent(bool interRoad);
    // The first 16 free-format bits.
    uint16_t GetInterRoadLocation() const;
    // The text of additional event k (0-based, below additionalCount), read
    // as GetEventText reads the main event's.
    int GetAdditionalEventText(int k, uint8_t language, std::u16string* out, int size = 256) const;

    // ---- Free format (groups 1 .. count-1, 28 bits each, MSB first) ----
    int FreeFormatBits() const {
        const int held = groupCount < kMaxGroups ? groupCount : kMaxGroups;
        return held > 1 ? (held - 1) * 28 : 0;
    }
    uint16_t ReadFreeFormatBits(int position, int n) const;
    // 0 when the walk stops here, else 4 + the field length.
    int ReadLabel(int position, int* label, uint16_t* value) const;

    uint8_t additionalCount = 0;
    std::array<AdditionalEvent, kMaxAdditional> additional{};
    uint8_t contentStart = 0;
    uint8_t mainContentEnd = 0;
    uint8_t groupCount = 0;
    std::array<TmcGroupRecord, kMaxGroups> groups{};

private:
    // The event index of the most severe event (main or additional).
    uint16_t MostSevereEvent() const;
    // Every field of other, without the repetition rule.
    void CopyWhole(const TmcMultiMessage& other);
};

// The stop time of label 8 on the UTC date of now: Unix seconds, 0 when
// the date cannot be formed.
uint32_t DecodeStopTime(uint32_t now, int value);

}  // namespace nav

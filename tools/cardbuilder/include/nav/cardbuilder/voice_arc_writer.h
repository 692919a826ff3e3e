// Writes voice.arc: voices of prompt keys over shared recorded segments,
// each segment stored as Speex wideband frames.
//
// Layout (little-endian): a 4096-byte header ("VOICE.ARC v1" in bytes
// 0..11, voice count at 12, table page count T at 13, prompt count N at
// 16, decoding growth step at 20, key string area size at 24, segment-list
// length F at 28, segment count S at 32 (16-bit), largest segment at 34
// (16-bit), total segment bytes at 40; voice v at 256 + 32v: language
// code at 0 and region code at 3, each zero-terminated, first prompt at
// 24, prompt count at 28 (16-bit), unit flags at 30), then T pages of
// tables (N key offsets into the string area, N prompt entries of first
// segment-list element (24 bits) and segment count (8 bits), the keys
// zero-terminated and padded to an even size, F 16-bit segment indexes
// padded to 4 bytes, S segment offsets from the start of the data, S
// 16-bit counts of bytes to drop at the end of a decoded segment), zeros
// up to (T + 1) x 4096 and the segment data: for each segment, frames of
// a 16-bit length and that many bytes.
//
// A segment of n samples takes ceil(n / 320) frames (the last padded with
// silence); its drop count is the padding in bytes, so decoding gives back
// exactly n samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nav::cardbuilder {

inline constexpr uint32_t kVoiceFrameSamples = 320;

struct VoiceArcPrompt {
    std::string key;
    std::vector<uint32_t> segments;  // indexes into VoiceArcContent::segments
};

struct VoiceArcVoice {
    std::string language;  // at most 2 characters
    std::string region;    // at most 20 characters
    uint8_t units = 0;     // bit 0 metric, bit 1 miles and feet, bit 2 miles and yards
    std::vector<VoiceArcPrompt> prompts;
};

struct VoiceArcContent {
    std::vector<VoiceArcVoice> voices;
    std::vector<std::vector<int16_t>> segments;  // 16000 Hz mono
    uint32_t growthStep = 0x24000;
    int speexQuality = 8;
};

// Unit flags of a voice from the distance keys it has: metre or kilometre
// keys give bit 0, feet keys bit 1, yard keys bit 2.
uint8_t UnitFlagsFromKeys(const std::vector<VoiceArcPrompt>& prompts);

// The archive's bytes. False with a message when the content does not fit
// the format (too many voices, prompts, segments, or a segment over 65535
// bytes once encoded).
bool BuildVoiceArc(const VoiceArcContent& content, std::vector<uint8_t>* out, std::string* error);

// Builds and writes the file (through a temporary file beside it, so a
// failure leaves nothing half-written).
bool WriteVoiceArc(const std::filesystem::path& path, const VoiceArcContent& content,
                   std::string* error);

}  // namespace nav::cardbuilder

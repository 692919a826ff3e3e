// The prompt sources of voice.arc and their speech.
//
// One source file per language (tools/cardbuilder/voices/<lang>.txt):
//
//   # a comment
//   @language en          language code of the voice in the archive
//   @region gb            its region code
//   @espeak gmw/en        the espeak-ng voice (its file name) that speaks it
//   @rate 160             words per minute (espeak-ng's default when absent)
//   key<TAB>text          a prompt: its text, with '|' between segments
//
// A segment "!tone HZ MS" is a sine tone of that pitch and length (with
// 5 ms fades) instead of speech; the touch beep is one. Every distinct
// segment text of a voice is spoken once: prompts that share a text share
// its recording.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/voice_arc_writer.h"

namespace nav::cardbuilder {

struct VoiceSource {
    std::string language;
    std::string region;
    std::string espeakVoice;
    int rate = 0;
    struct Prompt {
        std::string key;
        std::vector<std::string> segments;
    };
    std::vector<Prompt> prompts;
};

bool ParseVoiceSource(std::string_view text, VoiceSource* out, std::string* error);
bool LoadVoiceSource(const std::filesystem::path& path, VoiceSource* out, std::string* error);

// espeak-ng's rendering of a text in a voice, resampled to 16000 Hz, with
// the silence before and after the speech cut to 40 ms. False with a
// message when espeak-ng or the voice is missing.
bool SpeakText(const std::string& espeakVoice, int rate, const std::string& text,
               std::vector<int16_t>* out, std::string* error);

// The samples of one segment text (speech or tone), 16000 Hz mono.
bool RenderSegment(const VoiceSource& source, const std::string& text, std::vector<int16_t>* out,
                   std::string* error);

// Speaks every source and fills the archive content: one voice per source
// in their order, with unit flags from the distance keys present.
bool BuildVoiceContent(const std::vector<VoiceSource>& sources, VoiceArcContent* out,
                       std::string* error);

// The espeak-ng library's version text.
std::string EspeakVersion();

}  // namespace nav::cardbuilder

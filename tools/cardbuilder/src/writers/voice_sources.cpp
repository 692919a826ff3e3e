/*
 * Turns voice source texts into the samples and prompts of a voice archive. ParseVoiceSource reads
 * settings and keyed prompts, and BuildVoiceContent renders each distinct segment text of a voice
 * once, either as a tone or through espeak-ng. Speech is captured by a callback, scaled down if
 * too loud, resampled to 16 kHz and trimmed of silence, in that order. The espeak-ng state is
 * global to the process, so SpeakText holds one mutex throughout. Errors are returned as false
 * with a message.
 */
#include "nav/cardbuilder/voice_sources.h"

#include <espeak-ng/speak_lib.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace {

constexpr int kRate = 16000;
constexpr int16_t kSilence = 64;       // below this a sample counts as silence
constexpr int kKeptSilenceMs = 40;     // silence kept before and after speech
// The loudest speech sample, about 5 dB below full scale: espeak-ng speaks
// near full scale, and the resampler and the speech codec both overshoot
// the peaks they are given, so without this room the played prompt clips.
constexpr int kSpeechPeak = 18000;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// espeak-ng keeps global state: one user at a time, initialised once.
std::mutex gEspeakMutex;
int gEspeakRate = 0;  // its output rate once initialised, -1 when that failed

// Receives the speech of one espeak_Synth call, which hands its address to the callback as user
// data.
struct Capture {
    std::vector<int16_t> samples;
};

// espeak-ng delivers speech in pieces, so each call appends. A null wav marks the end of synthesis
// and adds nothing. Returning 0 tells the library to go on; 1 would stop it.
int OnSynth(short* wav, int count, espeak_EVENT* events) {
    if (wav && count > 0 && events) {
        auto* c = static_cast<Capture*>(events->user_data);
        if (c) c->samples.insert(c->samples.end(), wav, wav + count);
    }
    return 0;
}

// Call with gEspeakMutex held, as it reads and sets gEspeakRate. The first call decides the
// outcome: after a failure the stored -1 makes later calls fail without another try. DONT_EXIT
// makes missing data an error return instead of ending the process.
bool InitEspeak(std::string* error) {
    if (gEspeakRate == 0) {
        gEspeakRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (gEspeakRate <= 0) gEspeakRate = -1;
        if (gEspeakRate > 0) espeak_SetSynthCallback(&OnSynth);
    }
    if (gEspeakRate < 0) return Fail(error, "espeak-ng does not start (is espeak-ng-data installed?)");
    return true;
}

// Gives a result of the same duration at kRate, with the filter's delay taken out. Input already
// at that rate is copied.
bool Resample(const std::vector<int16_t>& in, int inRate, std::vector<int16_t>* out) {
    if (inRate == kRate) {
        *out = in;
        return true;
    }
    int err = 0;
    SpeexResamplerState* st = speex_resampler_init(1, static_cast<spx_uint32_t>(inRate), kRate, 8, &err);
    if (!st) return false;
    const int inLatency = speex_resampler_get_input_latency(st);
    const int outLatency = speex_resampler_get_output_latency(st);
    std::vector<int16_t> padded(in);
    // The filter holds back its last input samples, so zeros of that length are added to push the
    // end of the speech out.
    padded.resize(in.size() + static_cast<size_t>(inLatency), 0);
    // Rounds to the nearest count: 1000 samples at 22050 Hz would be 725.6 and become 726. The
    // 64-bit product avoids overflow on long input.
    const size_t wanted = static_cast<size_t>((uint64_t{in.size()} * kRate + inRate / 2) / inRate);
    std::vector<int16_t> all(wanted + static_cast<size_t>(outLatency) + 64, 0);
    spx_uint32_t inLen = static_cast<spx_uint32_t>(padded.size());
    spx_uint32_t outLen = static_cast<spx_uint32_t>(all.size());
    speex_resampler_process_int(st, 0, padded.data(), &inLen, all.data(), &outLen);
    speex_resampler_destroy(st);
    all.resize(outLen);
    // The first outLatency samples are the filter's delay, not speech. The minimum keeps the
    // iterator in range if fewer came out, and the resize below then fills up with zeros or cuts
    // to the wanted count.
    out->assign(all.begin() + std::min<size_t>(outLatency, all.size()), all.end());
    out->resize(wanted, 0);
    return true;
}

// Keeps 16000 * 40 / 1000 = 640 samples of quiet on either side, or less where the input has less.
// With 2000 quiet samples in front, the result starts at 1360. Input that is quiet throughout
// becomes empty.
void TrimSilence(std::vector<int16_t>* s) {
    const size_t keep = static_cast<size_t>(kRate * kKeptSilenceMs / 1000);
    size_t first = 0;
    while (first < s->size() && std::abs((*s)[first]) < kSilence) ++first;
    if (first == s->size()) {
        s->clear();
        return;
    }
    // Here last is one past the last loud sample, so it serves directly as an end position.
    size_t last = s->size();
    while (last > first && std::abs((*s)[last - 1]) < kSilence) --last;
    const size_t begin = first > keep ? first - keep : 0;
    const size_t end = std::min(s->size(), last + keep);
    *s = std::vector<int16_t>(s->begin() + static_cast<std::ptrdiff_t>(begin),
                              s->begin() + static_cast<std::ptrdiff_t>(end));
}

// Only ever turns down: quieter speech stays as it is. A peak of 30000 gives a gain of 0.6, and no
// scaled sample exceeds 18000, so the cast back to 16 bits cannot overflow.
void LeaveHeadroom(std::vector<int16_t>* s) {
    int peak = 0;
    for (const int16_t v : *s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    if (peak <= kSpeechPeak) return;
    const double gain = static_cast<double>(kSpeechPeak) / peak;
    for (int16_t& v : *s) v = static_cast<int16_t>(std::lround(v * gain));
}

bool Tone(std::string_view args, std::vector<int16_t>* out, std::string* error) {
    std::istringstream in{std::string(args)};
    double hz = 0, ms = 0;
    // Frequencies from half the sample rate up cannot be represented, hence the limit of 8000 Hz.
    if (!(in >> hz >> ms) || hz <= 0 || hz >= kRate / 2 || ms <= 0 || ms > 5000) {
        return Fail(error, "bad tone '" + std::string(args) + "' (want !tone HZ MS)");
    }
    const size_t n = static_cast<size_t>(ms * kRate / 1000);
    // Ramps of 5 ms, 80 samples, at both ends avoid clicks. A tone of 200 ms has 3200 samples, the
    // first and last of which are zero. In tones shorter than two ramps the smaller gain applies.
    const size_t fade = static_cast<size_t>(kRate * 5 / 1000);
    out->resize(n);
    for (size_t i = 0; i < n; ++i) {
        double gain = 1.0;
        if (i < fade) gain = static_cast<double>(i) / fade;
        if (n - 1 - i < fade) gain = std::min(gain, static_cast<double>(n - 1 - i) / fade);
        (*out)[i] = static_cast<int16_t>(std::lround(16000.0 * gain * std::sin(2 * M_PI * hz * i / kRate)));
    }
    return true;
}

}  // namespace

// Resets the result, then goes line by line: blank lines and # comments are skipped, @ lines are
// settings, and the rest must be key, tab, text. After an error the result may be partly filled.
bool ParseVoiceSource(std::string_view text, VoiceSource* out, std::string* error) {
    *out = VoiceSource();
    int lineNo = 0;
    std::map<std::string, int> seen;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // Removing the line together with its newline makes the loop end on empty text, with or
        // without a final newline.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (Trim(line).empty() || Trim(line).front() == '#') continue;
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        // Tests the untrimmed line, so a setting must start in the first column; a # comment may
        // be indented.
        if (line.front() == '@') {
            const size_t sp = line.find(' ');
            // The name runs from after the @ to the first space: in "@rate 150" the space is at 5
            // and four characters are taken. Without a space the value is empty.
            const std::string_view name = line.substr(1, sp == std::string_view::npos ? line.size() : sp - 1);
            const std::string value(Trim(sp == std::string_view::npos ? std::string_view() : line.substr(sp)));
            if (name == "language") {
                out->language = value;
            } else if (name == "region") {
                out->region = value;
            } else if (name == "espeak") {
                out->espeakVoice = value;
            } else if (name == "rate") {
                // Text that is not a number gives 0, which SpeakText replaces with the normal
                // rate.
                out->rate = std::atoi(value.c_str());
            } else {
                return Fail(error, where + "unknown setting @" + std::string(name));
            }
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return Fail(error, where + "want key<TAB>text");
        VoiceSource::Prompt p;
        p.key = std::string(Trim(line.substr(0, tab)));
        if (p.key.empty()) return Fail(error, where + "empty key");
        if (seen.count(p.key)) return Fail(error, where + "key '" + p.key + "' given twice");
        seen[p.key] = lineNo;
        std::string_view rest = line.substr(tab + 1);
        // Splits at each bar, and a piece without a bar after it is the last. "Turn left|then
        // right" makes two segments, while a trailing bar leaves an empty piece and is refused.
        while (true) {
            const size_t bar = rest.find('|');
            const std::string_view seg = Trim(rest.substr(0, bar));
            if (seg.empty()) return Fail(error, where + "empty segment in '" + p.key + "'");
            p.segments.emplace_back(seg);
            if (bar == std::string_view::npos) break;
            rest.remove_prefix(bar + 1);
        }
        out->prompts.push_back(std::move(p));
    }
    // Checked after the loop because settings may stand anywhere in the text, even after the
    // prompts.
    if (out->language.empty() || out->language.size() > 2) return Fail(error, "@language must be 1 or 2 letters");
    if (out->region.empty() || out->region.size() > 20) return Fail(error, "@region must be 1 to 20 characters");
    if (out->espeakVoice.empty()) return Fail(error, "@espeak is missing");
    return true;
}

bool LoadVoiceSource(const std::filesystem::path& path, VoiceSource* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "cannot read " + path.string());
    std::stringstream ss;
    ss << in.rdbuf();
    if (!ParseVoiceSource(ss.str(), out, error)) {
        if (error) *error = path.string() + ": " + *error;
        return false;
    }
    return true;
}

bool SpeakText(const std::string& espeakVoice, int rate, const std::string& text, std::vector<int16_t>* out,
               std::string* error) {
    // Held until the return, because the voice, the parameters and the running synthesis are
    // shared by the whole process.
    std::lock_guard lk(gEspeakMutex);
    if (!InitEspeak(error)) return false;
    if (espeak_SetVoiceByName(espeakVoice.c_str()) != EE_OK) {
        return Fail(error, "espeak-ng has no voice '" + espeakVoice + "'");
    }
    // Every parameter set each time, so one text's rendering never depends
    // on what was spoken before it.
    espeak_SetParameter(espeakRATE, rate > 0 ? rate : espeakRATE_NORMAL, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    espeak_SetParameter(espeakRANGE, 50, 0);
    espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_NONE, 0);
    Capture capture;
    // The size includes the closing zero byte. Waiting in espeak_Synchronize matters because
    // capture is a local variable that the callback writes to; it must be finished before the
    // samples are used.
    if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &capture) !=
            EE_OK ||
        espeak_Synchronize() != EE_OK) {
        return Fail(error, "espeak-ng cannot speak '" + text + "'");
    }
    // Scaled before resampling, whose filter would clip the peaks.
    LeaveHeadroom(&capture.samples);
    if (!Resample(capture.samples, gEspeakRate, out)) return Fail(error, "cannot resample speech");
    TrimSilence(out);
    return true;
}

bool RenderSegment(const VoiceSource& source, const std::string& text, std::vector<int16_t>* out,
                   std::string* error) {
    // Drops the five characters of "!tone" and passes the rest on, so "!tone 800 200" hands over "
    // 800 200". Tones skip the scaling and trimming done for speech.
    if (text.rfind("!tone", 0) == 0) return Tone(std::string_view(text).substr(5), out, error);
    return SpeakText(source.espeakVoice, source.rate, text, out, error);
}

// Segment numbers run on across all voices, as they index the one shared list. On failure the
// output keeps what was built so far.
bool BuildVoiceContent(const std::vector<VoiceSource>& sources, VoiceArcContent* out, std::string* error) {
    *out = VoiceArcContent();
    for (const VoiceSource& src : sources) {
        VoiceArcVoice voice;
        voice.language = src.language;
        voice.region = src.region;
        // Starts empty for each source, since the same text sounds different in another voice.
        // Within a voice, a text used by ten prompts is rendered once and its number repeated.
        std::map<std::string, uint32_t> segmentOf;  // text -> segment, within this voice
        for (const VoiceSource::Prompt& p : src.prompts) {
            VoiceArcPrompt prompt;
            prompt.key = p.key;
            for (const std::string& text : p.segments) {
                auto it = segmentOf.find(text);
                if (it == segmentOf.end()) {
                    std::vector<int16_t> samples;
                    if (!RenderSegment(src, text, &samples, error)) return false;
                    // The number is taken before the push, so it equals the index the samples are
                    // about to get.
                    it = segmentOf.emplace(text, static_cast<uint32_t>(out->segments.size())).first;
                    out->segments.push_back(std::move(samples));
                }
                prompt.segments.push_back(it->second);
            }
            voice.prompts.push_back(std::move(prompt));
        }
        voice.units = UnitFlagsFromKeys(voice.prompts);
        out->voices.push_back(std::move(voice));
    }
    return true;
}

std::string EspeakVersion() {
    const char* path = nullptr;
    const char* v = espeak_Info(&path);
    // Building a std::string from a null pointer is undefined, so null becomes an empty string.
    return v ? v : "";
}

}  // namespace nav::cardbuilder

// The GPS module with its FM/RDS receiver on "COM9:": takes "$PSRF"
// input sentences, acknowledges them with "$PSRFTXT", reports the tuned
// frequency and level with "$RTRDS" and every RDS group with "$RTTMC".
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "pty_sim_device.h"

namespace nav::tunersim {

namespace {

constexpr const char* kSirfSimPort = "COM9:";
constexpr size_t kSirfSimMaxLine = 256;

// XOR of the characters after the leading '$', which is why the loop starts at 1. The caller
// passes the length up to, but not including, the '*'. For "$AB" the result is 0x41 ^ 0x42 = 0x03.
uint8_t SirfSimChecksum(const char* text, size_t length) {
    uint8_t sum = 0;
    for (size_t i = 1; i < length; ++i) sum = static_cast<uint8_t>(sum ^ static_cast<uint8_t>(text[i]));
    return sum;
}

// "$<body>*CS\r\n" from "$<body>".
std::string SirfSimSentence(const std::string& body) {
    // '*', two digits, CR, LF and the terminator take six bytes.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", SirfSimChecksum(body.data(), body.size()));
    return body + tail;
}

int SirfSimHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "M" or "M.D" in MHz to 0.1 MHz; false for anything else.
bool SirfSimParseMhz(const std::string& text, uint16_t* out) {
    // "101.7" gives 101 * 10 + 7 = 1017 and "98" gives 980, while "98.75" and "98." fail because
    // exactly one digit must follow the point.
    unsigned whole = 0;
    unsigned tenth = 0;
    size_t i = 0;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
        // Stops long digit strings before they overflow; the largest accepted value, 1000.9, gives
        // 10009 and still fits 16 bits. The FM band itself is not checked here, since Tune clamps
        // to it.
        if (whole > 1000) return false;
    }
    if (i < text.size()) {
        if (text[i] != '.' || i + 2 != text.size() || text[i + 1] < '0' || text[i + 1] > '9') return false;
        tenth = static_cast<unsigned>(text[i + 1] - '0');
    }
    *out = static_cast<uint16_t>(whole * 10 + tenth);
    return true;
}

// TakeCommands cuts the input into lines, Apply checks a line and drives the radio, and the
// answers leave through AnswerSentence, which adds the checksum. GroupUnit goes the other way and
// turns a group of the tuned station into a sentence.
class SimSirfDevice final : public PtySimDevice {
public:
    SimSirfDevice(SimRadio& radio, const SimOptions& options) : PtySimDevice(radio, options, kSirfSimPort) {}

private:
    void TakeCommands() override {
        size_t lf;
        // Only complete lines are taken; an unfinished one stays in input_ for a later call. Text
        // before the first '$' is dropped, and a line without '$' is neither logged nor applied.
        while ((lf = input_.find('\n')) != std::string::npos) {
            std::string line = input_.substr(0, lf);
            input_.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t dollar = line.find('$');
            if (dollar == std::string::npos) continue;
            line.erase(0, dollar);
            LogCommand(line);
            Apply(line);
        }
        // A line that never ends is noise; keep the buffer bounded.
        if (input_.size() > kSirfSimMaxLine) input_.clear();
    }

    void AnswerSentence(const std::string& body) { Answer(SirfSimSentence(body)); }

    void Acknowledge(bool ok, int message) {
        AnswerSentence(std::string(ok ? "$PSRFTXT,Ack Input " : "$PSRFTXT,Nak Input ") + std::to_string(message));
    }

    void ReportTuned() {
        const uint16_t f = radio_.frequency();
        char body[48];
        // The level is halved and rounded up, so a weak level of 1 is still reported as 1 and only
        // 0 as 0. Frequency 1017 prints as "101.7".
        std::snprintf(body, sizeof body, "$RTRDS,%d.%d,%d", f / 10, f % 10, (radio_.Level() + 1) / 2);
        AnswerSentence(body);
    }

    void Apply(const std::string& sentence) {
        // "$PSRFnnn[,arguments]*CS" with a good checksum.
        const size_t star = sentence.find('*');
        // Exactly two characters must follow the '*', which also keeps the two reads below inside
        // the string.
        if (star == std::string::npos || star + 3 != sentence.size()) return;
        const int high = SirfSimHex(sentence[star + 1]);
        const int low = SirfSimHex(sentence[star + 2]);
        // A sentence with a bad checksum gets no answer at all; Nak is kept for well-formed
        // sentences whose message or arguments are refused.
        if (high < 0 || low < 0 || SirfSimChecksum(sentence.data(), star) != ((high << 4) | low)) return;
        const std::string body = sentence.substr(0, star);
        // Eight characters are "$PSRF" and the three digits of the message number, so the digit
        // loop cannot run past the end.
        if (body.size() < 8 || body.compare(0, 5, "$PSRF") != 0) return;
        int message = 0;
        for (size_t i = 5; i < 8; ++i) {
            if (body[i] < '0' || body[i] > '9') return;
            message = message * 10 + (body[i] - '0');
        }
        if (body.size() > 8 && body[8] != ',') return;
        const std::string arguments = body.size() > 8 ? body.substr(9) : std::string();

        switch (message) {
            // These are acknowledged without touching the radio.
            case 121:
            case 126:
            case 128:
                Acknowledge(true, message);
                break;
            case 122: {
                uint16_t f = 0;
                if (!SirfSimParseMhz(arguments, &f)) {
                    Acknowledge(false, message);
                    break;
                }
                // Tuning comes before the report so that the report shows where the radio really
                // landed: a request for 120.0 is parsed as 1200, clamped to 1080 and reported as
                // 108.0.
                radio_.Tune(f);
                Acknowledge(true, message);
                ReportTuned();
                break;
            }
            case 123: {
                // The arguments are two flags such as "1,0": the first picks up (1) or down (0),
                // the second a seek (1) or a single 0.1 MHz step (0).
                if (arguments.size() != 3 || arguments[1] != ',' || (arguments[0] != '0' && arguments[0] != '1') ||
                    (arguments[2] != '0' && arguments[2] != '1')) {
                    Acknowledge(false, message);
                    break;
                }
                const bool up = arguments[0] == '1';
                if (arguments[2] == '1') {
                    bool wrapped = false;
                    // Fails only when no station on the band has a level above 0; the frequency is
                    // then unchanged, so no report follows the Nak.
                    if (!radio_.Seek(up, &wrapped)) {
                        Acknowledge(false, message);
                        break;
                    }
                } else {
                    const uint16_t f = radio_.frequency();
                    uint16_t next;
                    if (up) {
                        // The step wraps by hand because Tune clamps: passing 1081 would leave the
                        // radio stuck at 1080 instead of going round to 875.
                        next = f >= 1080 ? 875 : static_cast<uint16_t>(f + 1);
                    } else {
                        next = f <= 875 ? 1080 : static_cast<uint16_t>(f - 1);
                    }
                    radio_.Tune(next);
                }
                Acknowledge(true, message);
                ReportTuned();
                break;
            }
            default:
                Acknowledge(false, message);
                break;
        }
    }

    std::string GroupUnit(const RdsGroup& group) override {
        // Only cleanly decoded groups are reported: the sentence has no room
        // for error levels.
        if (group.error[0] != 0 || group.error[1] != 0 || group.error[2] != 0 || group.error[3] != 0) return {};
        char body[64];
        std::snprintf(body, sizeof body, "$RTTMC,1,%04X,%04X,%04X,%04X", group.block[0], group.block[1],
                      group.block[2], group.block[3]);
        return SirfSimSentence(body);
    }
};

}  // namespace

std::unique_ptr<SimDevice> MakeSirfDevice(SimRadio& radio, const SimOptions& options) {
    return std::make_unique<SimSirfDevice>(radio, options);
}

}  // namespace nav::tunersim

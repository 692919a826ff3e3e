/*
 * Controls a radio tuner over a serial port with checksummed text sentences and feeds what it
 * reports to the shared tuning logic. Open binds the manager, opens the port and starts a reader
 * thread, which sends the set-up sentences, starts a seek and then reads until told to stop.
 * Received bytes are cut into sentences, checked, and passed on as RDS groups, frequencies,
 * quality samples or refused seeks, with Tick run after reports and empty reads. portMutex guards
 * the port and ackMutex the seek flags; where both are needed, portMutex is taken first.
 */
#include "nav/traffic/sirf_tmc_tuner.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "nav/core/sys_helpers.h"
#include "nav/platform/device_pacer.h"
#include "nav/platform/serial_port.h"
#include "nav/positioning/gps_protocols.h"
#include "tuner_serial_port.h"

namespace nav {

namespace {

constexpr size_t kSirfLineSize = 256;
// The reader holds portMutex during a read, so a sender may have to wait about this long.
constexpr uint32_t kSirfReadTimeoutMs = 100;
constexpr uint32_t kSirfStartWaitMs = 1000;
constexpr uint32_t kSirfSentencePauseMs = 100;
constexpr int kSirfMsgTune = 122;
constexpr int kSirfMsgSeek = 123;

enum SirfAck : uint8_t { kSirfAckNone = 0, kSirfAckInput = 1, kSirfNakInput = 2, kSirfAckOther = 3 };

int SirfHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hex number of any length, kept to 16 bits; false when the field is
// empty or holds anything but hex digits.
bool SirfParseHex16(const char* text, uint16_t* out) {
    if (text == nullptr || *text == '\0') return false;
    uint16_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const int d = SirfHexDigit(*p);
        if (d < 0) return false;
        // The cast drops the upper digits: "12345" becomes 0x2345.
        value = static_cast<uint16_t>((value << 4) | d);
    }
    *out = value;
    return true;
}

// The frequency field: digits with at most one '.'. With the point the
// digits are the frequency in 0.1 MHz as written ("90.9" is 909), without
// it the value is whole MHz.
bool SirfParseFrequency(const char* text, uint16_t* out) {
    if (text == nullptr) return false;
    uint32_t value = 0;
    int digits = 0;
    bool point = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '.') {
            if (point) return false;
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        // Checked at each digit, so the 32-bit value cannot wrap however long the field is.
        if (value > 0xFFFF) return false;
        ++digits;
    }
    if (digits == 0) return false;
    // "98" becomes 980. "7000" passes the check in the loop but becomes 70000 here, which is why
    // the range is tested again.
    if (!point) value *= 10;
    if (value > 0xFFFF) return false;
    *out = static_cast<uint16_t>(value);
    return true;
}

// A decimal level, optionally signed; false when the field holds no number.
bool SirfParseLevel(const char* text, long* out) {
    if (text == nullptr || *text == '\0') return false;
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p == '\0') return false;
    long value = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Digits past the seventh significant one are still checked but no longer added, so a long
        // field cannot overflow.
        if (value < 1000000) value = value * 10 + (*p - '0');
    }
    *out = negative ? -value : value;
    return true;
}

// The number after "Ack Input" / "Nak Input": leading blanks, then digits.
uint16_t SirfAckNumber(const char* text) {
    while (*text == ' ') ++text;
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<uint32_t>(*text - '0');
        // Held at 65535 so that a long number cannot wrap round to a valid message number. Text
        // without digits gives 0.
        if (value > 0xFFFF) value = 0xFFFF;
    }
    return static_cast<uint16_t>(value);
}

}  // namespace

// The tuner's private state on top of the shared serial link. The line buffer needs no lock,
// because only the reader thread touches it.
struct SirfTmcTuner::State : TunerSerialLink {
    // Acknowledgements and the seek in progress: the reader sets the
    // result, the user interface starts moves; both under ackMutex.
    std::mutex ackMutex;
    std::condition_variable ackChanged;
    uint8_t ackResult = kSirfAckNone;
    uint16_t ackNumber = 0;
    bool seeking = false;
    bool upward = false;

    // The reader's line buffer.
    char line[kSirfLineSize] = {};
    // Stays below kSirfLineSize between reads, since TakeSentences drops a full buffer that holds
    // no complete sentence; each read therefore has room for at least one byte.
    size_t lineLength = 0;
};

SirfTmcTuner::SirfTmcTuner() : s_(new State) {}

SirfTmcTuner::~SirfTmcTuner() {
    // The stop request comes first so that the reader leaves its loop, and the state is deleted
    // only after the join because the reader uses it to the end.
    s_->RequestStop();
    {
        std::lock_guard lk(s_->ackMutex);
        s_->ackChanged.notify_all();
    }
    s_->JoinAndClose();
    delete s_;
}

bool SirfTmcTuner::Open(const std::string& portName, uint32_t baudRate, TmcMgr* manager, int count,
                        const uint8_t* pairs) {
    if (!BindTmcManager(manager, count, pairs)) return false;
    if (!s_->OpenPort(portName, baudRate)) return false;
    // State and seek count are set before the thread exists: the reader looks at the state to
    // decide on its first seek. If binding or opening fails, no thread is started.
    SetTuningState(kRdsSearching);
    SetSeekCount(0);
    s_->reader = std::thread([this] { ReaderLoop(); });
    return true;
}

std::string SirfTmcTuner::FormatSentence(int message, const char* arguments) {
    char head[16];
    std::snprintf(head, sizeof head, "$PSRF%03d", message);
    std::string text = head;
    if (arguments != nullptr && *arguments != '\0') {
        text += ',';
        text += arguments;
    }
    uint8_t sum = 0;
    // The checksum is the XOR of everything between '$' and '*', so the loop skips the first
    // character. Message 123 with "1,1" gives "$PSRF123,1,1*27" and the line end.
    for (size_t i = 1; i < text.size(); ++i) sum ^= static_cast<uint8_t>(text[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return text + tail;
}

int SirfTmcTuner::SendMessage(int message, const char* arguments) {
    const std::string sentence = FormatSentence(message, arguments);
    std::lock_guard lk(s_->portMutex);
    if (!s_->port.IsOpen()) return 0;
    // A partly written sentence counts as a failure. No reply is awaited: 1 only means that the
    // bytes went out.
    return s_->port.Write(sentence.data(), sentence.size()) == sentence.size() ? 1 : 0;
}

// Sends a command that moves the tuner and records what kind of move it is. Tuning or stepping
// clears the flags of a seek under way, so the next frequency report is not counted as that seek's
// result.
int SirfTmcTuner::SendMove(int message, const char* arguments, bool seeking, bool upward) {
    const std::string sentence = FormatSentence(message, arguments);
    std::lock_guard port(s_->portMutex);
    if (!s_->port.IsOpen()) return 0;
    {
        // Set before the write: the answer may come at once.
        std::lock_guard lk(s_->ackMutex);
        s_->seeking = seeking;
        s_->upward = upward;
    }
    return s_->port.Write(sentence.data(), sentence.size()) == sentence.size() ? 1 : 0;
}

// The first argument gives the direction, the second chooses between a seek (1) and a single step
// (0). Only SeekUp sets the upward flag, which a report needs to raise the seek count.
int SirfTmcTuner::SeekUp() { return SendMove(kSirfMsgSeek, "1,1", true, true); }
int SirfTmcTuner::SeekDown() { return SendMove(kSirfMsgSeek, "0,1", true, false); }
int SirfTmcTuner::StepFrequencyUp() { return SendMove(kSirfMsgSeek, "1,0", false, false); }
int SirfTmcTuner::StepFrequencyDown() { return SendMove(kSirfMsgSeek, "0,0", false, false); }

int SirfTmcTuner::SetFrequency(int frequency) {
    char argument[16];
    // The frequency is in units of 0.1 MHz: 909 is sent as "90.9".
    std::snprintf(argument, sizeof argument, "%d.%d", frequency / 10, frequency % 10);
    return SendMove(kSirfMsgTune, argument, false, false);
}

void SirfTmcTuner::OnResume() {
    // The three sentences are sent twice with a pause after each, about 600 ms in all. Failed
    // sends are ignored.
    for (int round = 0; round < 2; ++round) {
        SendMessage(121, "0");
        platform::PacedSleep(kSirfSentencePauseMs);
        SendMessage(126, "0");
        platform::PacedSleep(kSirfSentencePauseMs);
        SendMessage(128, "1,1");
        platform::PacedSleep(kSirfSentencePauseMs);
    }
}

void SirfTmcTuner::ReaderLoop() {
    platform::PacedSleep(kSirfStartWaitMs);
    // Stop is tested after each long pause, so that closing the tuner does not start more traffic.
    if (s_->stop.load()) return;
    OnResume();
    if (s_->stop.load()) return;
    // Start-up may have switched the control off and tuned the user's own
    // frequency meanwhile: a seek now would lose it.
    if (state() != kRdsManual) SeekUp();
    while (!s_->stop.load()) {
        int n = 0;
        // If the pacer refuses, the read is skipped and n stays 0, so the round still runs Tick.
        if (platform::PaceBeforeWait(kSirfReadTimeoutMs)) {
            // The lock covers the read alone. Handling a sentence or Tick may send a command,
            // which takes portMutex again.
            std::lock_guard lk(s_->portMutex);
            n = s_->port.Read(s_->line + s_->lineLength, kSirfLineSize - s_->lineLength, kSirfReadTimeoutMs);
        }
        const uint32_t now = GetUnixTime(nullptr);
        // A timeout and a read error are treated alike: Tick keeps the decision step going while
        // nothing arrives.
        if (n <= 0) {
            Tick(now);
            continue;
        }
        s_->lineLength += static_cast<size_t>(n);
        TakeSentences(now);
    }
}

// Handles every complete sentence in the buffer and keeps an unfinished one for the next read.
// Bytes before a '$' are dropped: from "x$A\r\n$B" it parses "$A" and leaves "$B" at the front.
void SirfTmcTuner::TakeSentences(uint32_t now) {
    char* buf = s_->line;
    for (;;) {
        char* dollar = static_cast<char*>(std::memchr(buf, '$', s_->lineLength));
        if (dollar == nullptr) {
            s_->lineLength = 0;
            return;
        }
        const size_t start = static_cast<size_t>(dollar - buf);
        char* lf = static_cast<char*>(std::memchr(dollar, '\n', s_->lineLength - start));
        if (lf == nullptr) {
            const size_t rest = s_->lineLength - start;
            // A full buffer without a line end would leave no room to read
            // into: the overlong sentence is dropped.
            if (rest >= kSirfLineSize) {
                s_->lineLength = 0;
                return;
            }
            std::memmove(buf, dollar, rest);
            s_->lineLength = rest;
            return;
        }
        *lf = '\0';
        size_t length = static_cast<size_t>(lf - dollar);
        if (length > 0 && dollar[length - 1] == '\r') dollar[length - 1] = '\0';
        ParseSentence(dollar, now);
        // Counts the line end too, so the next pass starts with the byte after it.
        const size_t after = static_cast<size_t>(lf - buf) + 1;
        std::memmove(buf, buf + after, s_->lineLength - after);
        s_->lineLength -= after;
    }
}

void SirfTmcTuner::ParseSentence(const char* sentence, uint32_t now) {
    if (sentence == nullptr || sentence[0] != '$') return;
    const char* star = std::strchr(sentence, '*');
    if (star == nullptr) return;
    const int high = SirfHexDigit(star[1]);
    // The second digit is read only if the first is valid; a sentence that ends right after '*' is
    // thus not read past its terminator.
    const int low = high < 0 ? -1 : SirfHexDigit(star[2]);
    if (high < 0 || low < 0) return;
    const size_t bodyLength = static_cast<size_t>(star - sentence);
    if (NmeaChecksum(sentence, bodyLength) != ((high << 4) | low)) return;

    // The fields are split in a writable copy that ends before the '*', so the checksum never
    // becomes part of the last field.
    char text[kSirfLineSize + 1];
    if (bodyLength >= sizeof text) return;
    std::memcpy(text, sentence, bodyLength);
    text[bodyLength] = '\0';
    char* cursor = nullptr;
    const char* kind = NextNmeaField(text, &cursor);
    if (kind == nullptr) return;

    if (std::strcmp(kind, "$PSRFTXT") == 0) {
        const char* what = NextNmeaField(nullptr, &cursor);
        // Text that is neither an Ack nor a Nak keeps number 0. It cannot match the seek message,
        // so it never counts as a refusal.
        uint8_t result = kSirfAckOther;
        uint16_t number = 0;
        if (what != nullptr && std::strncmp(what, "Ack Input", 9) == 0) {
            result = kSirfAckInput;
            number = SirfAckNumber(what + 9);
        } else if (what != nullptr && std::strncmp(what, "Nak Input", 9) == 0) {
            result = kSirfNakInput;
            number = SirfAckNumber(what + 9);
        }
        // Carries the result out of the locked block, so that AddSeekCount runs without ackMutex.
        bool refusedSeek = false;
        {
            std::lock_guard lk(s_->ackMutex);
            s_->ackResult = result;
            s_->ackNumber = number;
            if (number == kSirfMsgSeek && s_->seeking && result != kSirfAckInput) {
                s_->seeking = false;
                s_->upward = false;
                refusedSeek = true;
            }
            s_->ackChanged.notify_all();
        }
        // A refused seek counts as a searched band: the decoder tries its
        // known stations next.
        if (refusedSeek) AddSeekCount(2);
        return;
    }

    if (std::strcmp(kind, "$RTTMC") == 0) {
        // The first field is skipped but must be there. The next four are the blocks of one group,
        // and a single bad block drops the whole group.
        if (NextNmeaField(nullptr, &cursor) == nullptr) return;
        uint16_t blocks[4];
        for (uint16_t& block : blocks) {
            if (!SirfParseHex16(NextNmeaField(nullptr, &cursor), &block)) return;
        }
        OnRdsGroup(now, blocks[0], blocks[1], blocks[2], blocks[3], 0, 0, 0, 0);
        RepeatQualitySample();
        // A module that reports without pause leaves no read empty: the
        // decision step follows every group as it follows every report.
        Tick(now);
        return;
    }

    if (std::strcmp(kind, "$RTRDS") == 0) {
        uint16_t reported = 0;
        long level = 0;
        if (!SirfParseFrequency(NextNmeaField(nullptr, &cursor), &reported)) return;
        if (!SirfParseLevel(NextNmeaField(nullptr, &cursor), &level)) return;
        const long doubled = level * 2;
        // Doubled and limited to 0 to 15: level 5 gives 10, level 9 gives 15 and level -3 gives 0.
        const uint8_t quality = static_cast<uint8_t>(doubled < 0 ? 0 : (doubled > 15 ? 15 : doubled));
        bool seeking = false;
        bool upward = false;
        {
            // Cleared before the decision step: a seek it starts keeps its
            // flags, so that its report counts.
            std::lock_guard lk(s_->ackMutex);
            seeking = s_->seeking;
            upward = s_->upward;
            s_->seeking = false;
            s_->upward = false;
        }
        // Counts an upward seek that ended on a different frequency while still searching. The
        // test stands before OnTuned, so that the report is compared with the frequency known
        // until now.
        if (seeking && upward && state() == kRdsSearching && reported != frequency()) AddSeekCount(1);
        OnTuned(now, reported);
        AddQualitySample(quality, now);
        Tick(now);
    }
}

}  // namespace nav

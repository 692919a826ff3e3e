// navclient [--root DIR] [--wait MS] [--seq N] REQUEST...
//
// Sends requests to a running tavrin on the same device root through its
// client queues and prints one line per request. REQUEST is one of
// B C F S T U V X, R:LAT,LON,ID (degrees) or HEX:BYTES (sent as given).
// Exit 0 when every request got a well-formed reply, 1 otherwise, 3 when
// nothing listens on that root, 2 on usage.
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/platform/p2p_queue.h"
#include "nav/shell/client_queue.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// One entry per request, at the same index as its bytes in messages. A bad reply sets answered but
// not wellFormed: that ends the wait and still makes the exit code 1.
struct Pending {
    char command = 0;
    uint16_t sequence = 0;
    bool answered = false;
    bool wellFormed = false;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: navclient [--root DIR] [--wait MS] [--seq N] REQUEST...\n"
                 "  REQUEST: B C F S T U V X, R:LAT,LON,ID (degrees) or HEX:BYTES\n"
                 "  --root DIR  the device root of the tavrin to reach (default " NAV_DEFAULT_DEVICE_ROOT
                 ")\n"
                 "  --wait MS   how long to wait for each reply (default 2000)\n"
                 "  --seq N     sequence number of the first request (default 1)\n");
}

// The whole string must be one decimal number within min and max, and *out keeps its old value on
// failure. errno is cleared first because strtoll sets it on overflow but does not reset it on
// success.
bool ParseNumber(const char* s, long long min, long long max, long long* out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < min || v > max) return false;
    *out = v;
    return true;
}

// Separators are dropped before the digits are paired, so "1 2" and "12" both give the byte 0x12.
// An odd digit count, no digits, or more bytes than one queue message holds is refused before
// anything is appended.
bool ParseHex(const std::string& text, Bytes* out) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '-') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits += c;
    }
    if (digits.empty() || digits.size() % 2 != 0 || digits.size() / 2 > nav::MsgQueue::kMaxMessage) {
        return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        out->push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}

// The request's bytes; false for a request that is not understood.
bool BuildRequest(const std::string& arg, uint16_t sequence, Bytes* out) {
    uint8_t buf[64];
    if (arg.size() == 1 && std::strchr("BCFSTUVX", arg[0]) != nullptr) {
        out->assign(buf, buf + nav::BuildClientRequest(arg[0], sequence, nullptr, buf, sizeof buf));
        return true;
    }
    if (arg.rfind("R:", 0) == 0) {
        double lat = 0, lon = 0;
        long long id = 0;
        // The id is read as text so that ParseNumber can check its range. Signed and unsigned
        // spellings are both accepted: -1 and 4294967295 end up as the same 32 bits in id32.
        char idText[32] = {};
        if (std::sscanf(arg.c_str() + 2, "%lf,%lf,%31s", &lat, &lon, idText) != 3 ||
            !ParseNumber(idText, INT32_MIN, UINT32_MAX, &id) || !std::isfinite(lat) ||
            !std::isfinite(lon)) {
            return false;
        }
        // Longitude goes first, in millionths of a degree: R:52.5,13.4,7 gives x = 13400000 and y
        // = 52500000. The payload is two 8-byte doubles and the 4-byte id, 20 bytes in all.
        const double x = lon * 1e6, y = lat * 1e6;
        const uint32_t id32 = static_cast<uint32_t>(id);
        uint8_t payload[20];
        std::memcpy(payload, &x, 8);
        std::memcpy(payload + 8, &y, 8);
        std::memcpy(payload + 16, &id32, 4);
        out->assign(buf, buf + nav::BuildClientRequest('R', sequence, payload, buf, sizeof buf));
        return true;
    }
    // The sequence number is not applied here, since the bytes carry whatever the user typed.
    if (arg.rfind("HEX:", 0) == 0) return ParseHex(arg.substr(4), out);
    return false;
}

// Low byte first: 34 12 reads as 0x1234. Neither reader checks bounds, so callers must know that
// the bytes from at onwards exist.
uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
int32_t Get32(const Bytes& b, size_t at) {
    // Assembled unsigned so that a top byte of 0x80 or more shifts cleanly; ff ff ff ff then comes
    // out as -1.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{b[at + i]} << (8 * i);
    return static_cast<int32_t>(v);
}

std::string Hex(const Bytes& b) {
    std::string s;
    char two[3];
    for (uint8_t v : b) {
        std::snprintf(two, sizeof two, "%02x", v);
        s += two;
    }
    return s;
}

// Magic, length and checksum of a reply, whoever it answers.
bool IsWellFramed(const Bytes& r) {
    // Twelve bytes is a reply without payload: ten of header and two of checksum. This test must
    // come first, as the reads below rely on it.
    if (r.size() < 12 || Get16(r, 0) != nav::kClientMagic) return false;
    const uint16_t payload = Get16(r, 8);
    if ((payload != 0 && payload != 4 && payload != 8) || r.size() != 12u + payload) return false;
    // The checksum sits in the last two bytes and covers everything before them.
    return nav::ClientChecksum(r.data(), r.size() - 2) == Get16(r, r.size() - 2);
}

// A HEX request can carry any byte as its command, so unprintable ones are shown as "?".
std::string CommandName(char c) {
    return std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string("?");
}

// Expects a reply that passed IsWellFramed. The payload tests then keep each read inside the
// message: the value at offset 14 needs a payload of 8, the one at 10 a payload of 4.
void PrintReply(const Pending& p, const Bytes& r) {
    std::string line = CommandName(p.command) + " seq=" + std::to_string(p.sequence) +
                       " status=" + std::to_string(Get16(r, 6));
    const uint16_t payload = Get16(r, 8);
    if ((p.command == 'S' || p.command == 'T' || p.command == 'U') && payload >= 4) {
        line += " route=" + std::to_string(Get32(r, 10));
    }
    if (p.command == 'U' && payload >= 8) line += " arrival=" + std::to_string(Get32(r, 14));
    if (p.command == 'V' && payload >= 4) {
        char v[32];
        std::snprintf(v, sizeof v, " version=%u.%u.%u.%u", r[10], r[11], r[12], r[13]);
        line += v;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = NAV_DEFAULT_DEVICE_ROOT;
    long long waitMs = 2000, firstSeq = 1;
    std::vector<std::string> requests;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (arg == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (arg == "--wait" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 0, 600000, &waitMs)) {
                Usage();
                return 2;
            }
        } else if (arg == "--seq" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 0, 65535, &firstSeq)) {
                Usage();
                return 2;
            }
        } else if (arg.rfind("--", 0) == 0) {
            // An option whose value is missing also lands here, because the branches above require
            // a following argument.
            Usage();
            return 2;
        } else {
            requests.push_back(arg);
        }
    }
    if (requests.empty()) {
        Usage();
        return 2;
    }
    std::vector<Bytes> messages;
    std::vector<Pending> pending;
    for (size_t i = 0; i < requests.size(); ++i) {
        Bytes m;
        // Wraps at 16 bits: with --seq 65535 the second request gets sequence 0.
        const uint16_t seq = static_cast<uint16_t>(firstSeq + static_cast<long long>(i));
        if (!BuildRequest(requests[i], seq, &m)) {
            // All requests are built before the queues are opened, so one unreadable request means
            // that none is sent.
            std::fprintf(stderr, "navclient: cannot read request %s\n", requests[i].c_str());
            return 2;
        }
        Pending p;
        // Read back from the finished bytes, so a HEX request is matched by the command and
        // sequence it really carries. Messages too short for a field use 0.
        p.command = m.size() >= 3 ? static_cast<char>(m[2]) : 0;
        p.sequence = m.size() >= 6 ? Get16(m, 4) : 0;
        messages.push_back(std::move(m));
        pending.push_back(p);
    }

    if (!nav::platform::DeviceFs::SetRoot(root)) {
        std::fprintf(stderr, "navclient: no device root at %s\n", root.c_str());
        return 3;
    }
    // The reply end first, so no answer can go astray.
    auto replies = nav::platform::P2PQueue::Open(nav::ClientQueue::kReplyQueue, true);
    auto toNavi = nav::platform::P2PQueue::Open(nav::ClientQueue::kRequestQueue, false);
    if (!replies || !toNavi || !toNavi->HasReader()) {
        std::fprintf(stderr, "navclient: nothing listens on %s\n", root.c_str());
        return 3;
    }

    // Takes one reply: to the request it names, or, when it names none,
    // as a bad reply to the one in hand.
    auto take = [&](const Bytes& r, size_t current) {
        if (IsWellFramed(r)) {
            // The search covers every request, not just the current one. A late reply to a request
            // already reported as no-reply is still printed and counts as well-formed.
            for (Pending& p : pending) {
                // The cast keeps a command byte above 0x7f from being sign-extended, which would
                // never equal the 16-bit field.
                if (!p.answered && static_cast<uint8_t>(p.command) == Get16(r, 2) &&
                    p.sequence == Get16(r, 4)) {
                    p.answered = true;
                    p.wellFormed = true;
                    PrintReply(p, r);
                    return;
                }
            }
        }
        Pending& p = pending[current];
        // Once the current request has its answer, an unmatched message is dropped without a line.
        if (p.answered) return;
        p.answered = true;
        std::printf("%s seq=%u bad-reply bytes=%s\n", CommandName(p.command).c_str(), p.sequence,
                    Hex(r).c_str());
        std::fflush(stdout);
    };

    for (size_t i = 0; i < messages.size(); ++i) {
        if (!toNavi->Write(messages[i].data(), messages[i].size())) {
            std::fprintf(stderr, "navclient: nothing listens on %s\n", root.c_str());
            return 3;
        }
        // The deadline is fixed once per request, so replies to other requests cannot prolong the
        // wait.
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        while (!pending[i].answered) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The remaining time is cut to whole milliseconds, so less than one counts as expired.
            // With --wait 0 the loop ends before any reply is read.
            if (left.count() <= 0 || !replies->WaitReadable(static_cast<uint32_t>(left.count()))) break;
            uint8_t buf[nav::MsgQueue::kMaxMessage];
            size_t len = 0;
            while (replies->Read(buf, sizeof buf, &len)) take(Bytes(buf, buf + len), i);
        }
        if (!pending[i].answered) {
            std::printf("%s seq=%u no-reply\n", CommandName(pending[i].command).c_str(), pending[i].sequence);
            std::fflush(stdout);
        }
    }
    bool allGood = true;
    for (const Pending& p : pending) allGood = allGood && p.wellFormed;
    return allGood ? 0 : 1;
}

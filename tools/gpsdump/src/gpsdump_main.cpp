// gpsdump [--protocol nmea|sirf|ubx|auto] [--baud N] FILE|DEVICE
//
// Decodes a receiver's byte stream with the receiver's own framing and
// parsers and prints one line per completed fix:
//   utc=YYYY-MM-DDTHH:MM:SS valid=0|1 lat=<deg> lon=<deg> speed_kmh=<x.x>
//   course=<deg> sats=<n> kind=<detail kind> alt_m=<m> hdop=<x.x>
// A value the protocol has not given (yet) is printed as "-". A terminal
// device is read until it hangs up or the program is interrupted; a file is
// read to its end.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nav/platform/serial_port.h"
#include "nav/positioning/gps_fix.h"
#include "nav/positioning/gps_protocols.h"
#include "nav/positioning/gps_stream.h"

namespace {

using namespace nav;

// Tells PrintFix which values it may print; a false flag leaves "-" in that field. SirfDecoder
// passes the all-true default, while the NMEA and UBX decoders work the flags out from the state
// they hold.
struct Given {
    bool time = true;
    bool motion = true;
    bool sats = true;
    bool alt = true;
    bool hdop = true;
};

// Each optional text starts as "-" and is overwritten only when its flag is set, so every line has
// the same ten fields in the same order. altM and hdop arrive already scaled, because each
// protocol stores them in its own unit. Latitude and longitude are printed whatever f.valid says.
void PrintFix(const GpsFix& f, const Given& g, double altM, double hdop) {
    char utc[32] = "-";
    if (g.time) {
        std::snprintf(utc, sizeof utc, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day,
                      f.hour, f.minute, f.second);
    }
    char speed[32] = "-", course[16] = "-", sats[16] = "-", alt[32] = "-", hd[16] = "-";
    if (g.motion) {
        std::snprintf(speed, sizeof speed, "%.1f", f.speedMph / 1000.0);
        std::snprintf(course, sizeof course, "%d", f.course);
    }
    if (g.sats) std::snprintf(sats, sizeof sats, "%d", f.satellitesUsed);
    if (g.alt) std::snprintf(alt, sizeof alt, "%.1f", altM);
    if (g.hdop) std::snprintf(hd, sizeof hd, "%.1f", hdop);
    std::printf("utc=%s valid=%u lat=%.7f lon=%.7f speed_kmh=%s course=%s sats=%s kind=%u alt_m=%s hdop=%s\n",
                utc, f.valid ? 1u : 0u, f.latitude, f.longitude, speed, course, sats,
                static_cast<unsigned>(f.detailKind), alt, hd);
    // Flushed after each fix so that a program reading through a pipe gets the line at once.
    std::fflush(stdout);
}

// Prints one line per RMC sentence. lines_ gathers bytes across calls, so input may be cut
// anywhere, and the same fix_ goes to the parser for each sentence, so an RMC line can also show
// what earlier sentences left there.
class NmeaDecoder {
public:
    void Feed(std::span<const uint8_t> bytes) {
        lines_.Feed(bytes, [this](char* s) {
            const int r = ParseNmeaSentence(s, &fix_, &dop_, &sky_);
            if (r == kNmeaBadChecksum) ++badChecksums_;
            if (r != kNmeaRmc) return;
            Given g;
            // Satellites, altitude and HDOP count as given only while detailKind is
            // kGpsDetailNmeaGga; in no other case is altitudeDmOrNavType printed as an altitude. A
            // value of 1234 then gives 123.4 m, and an hdopX10 of 9 gives 0.9.
            g.sats = g.alt = g.hdop = fix_.detailKind == kGpsDetailNmeaGga;
            PrintFix(fix_, g, fix_.altitudeDmOrNavType / 10.0, fix_.hdopX10 / 10.0);
        });
    }
    uint32_t badChecksums() const { return badChecksums_; }

private:
    NmeaLineBuffer lines_;
    GpsFix fix_;
    GpsDopBlock dop_;
    GpsSkyTable sky_;
    uint32_t badChecksums_ = 0;
};

// Prints a line for each message the parser answers with kSirfFix and passes over the rest. A
// sirfAltitudeCm of 12340 gives 123.4 m and a sirfHdopX5 of 6 gives 1.2.
class SirfDecoder {
public:
    void Feed(std::span<const uint8_t> bytes) {
        frames_.Feed(bytes, [this](const uint8_t* p, size_t n) {
            if (ParseSirfMessage(n, p, &fix_, &info_, &tracker_) != kSirfFix) return;
            PrintFix(fix_, Given{}, fix_.sirfAltitudeCm / 100.0, fix_.sirfHdopX5 / 5.0);
        });
    }
    uint32_t badFrames() const { return frames_.badFrames(); }

private:
    SirfFrameBuffer frames_;
    GpsFix fix_;
    SirfInfoBlock info_;
    SirfTrackerTable tracker_;
};

// A UBX fix is spread over several messages, so nav_ collects their contents and a line is printed
// only when ApplyUbxToFix reports the fix complete.
class UbxDecoder {
public:
    void Feed(std::span<const uint8_t> bytes) {
        frames_.Feed(bytes, [this](uint8_t cls, uint8_t id, const uint8_t* p, size_t n) {
            if (ParseUbxMessage(cls, id, n, p, &nav_, &cfg_, &ver_) != 0) return;
            if (ApplyUbxToFix(cls, id, nav_, &fix_) != UbxFixEvent::kFixComplete) return;
            Given g;
            // Each flag is one bit of nav_.received, with any nonzero result counting as true. A
            // fix completed without the kDop bit is still printed, with hdop as "-".
            g.time = nav_.received & UbxNavBlock::kTimeUtc;
            g.motion = nav_.received & UbxNavBlock::kVelNed;
            g.sats = nav_.received & UbxNavBlock::kSvInfo;
            g.alt = nav_.received & UbxNavBlock::kPosLlh;
            g.hdop = nav_.received & UbxNavBlock::kDop;
            PrintFix(fix_, g, nav_.posLlh.hMsl / 1000.0, nav_.dop.hDop / 100.0);
        });
    }
    uint32_t badFrames() const { return frames_.badFrames(); }

private:
    UbxFrameBuffer frames_;
    GpsFix fix_;
    UbxNavBlock nav_;
    UbxConfigBlock cfg_;
    UbxVersionBlock ver_;
};

struct Decoders {
    bool nmea = false, sirf = false, ubx = false;
    NmeaDecoder n;
    SirfDecoder s;
    UbxDecoder u;

    void Feed(std::span<const uint8_t> bytes) {
        // The bools add up as integers, so 1 means a single protocol is on. There is then no order
        // between decoders to keep, and the block goes through whole.
        if (nmea + sirf + ubx == 1) {
            if (nmea) n.Feed(bytes);
            if (sirf) s.Feed(bytes);
            if (ubx) u.Feed(bytes);
            return;
        }
        // Byte by byte, so that fixes of different protocols come out in
        // the order the stream completed them.
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto one = bytes.subspan(i, 1);
            if (nmea) n.Feed(one);
            if (sirf) s.Feed(one);
            if (ubx) u.Feed(one);
        }
    }
};

// Read by the signal handler: only a lock-free atomic is safe to share
// with it.
std::atomic<platform::SerialPort*> gPort{nullptr};
static_assert(std::atomic<platform::SerialPort*>::is_always_lock_free);

// Only passes a stop request to the port, and does nothing while gPort is null, which is the case
// before the port is open and after the read loop has ended.
extern "C" void OnInterrupt(int) {
    if (platform::SerialPort* port = gPort.load()) port->RequestStop();
}

int Usage() {
    std::fprintf(stderr, "usage: gpsdump [--protocol nmea|sirf|ubx|auto] [--baud N] FILE|DEVICE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string protocol = "auto";
    uint32_t baud = 9600;
    std::string input;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--protocol" && i + 1 < argc) {
            protocol = argv[++i];
        } else if (a == "--baud" && i + 1 < argc) {
            const char* text = argv[++i];
            char* end = nullptr;
            const unsigned long value = std::strtoul(text, &end, 10);
            // The number has to fill the whole argument: "9600x" leaves end at the x and is
            // refused, as are an empty text, 0 and a value too large for uint32_t.
            if (*text == '\0' || *end != '\0' || value == 0 || value > UINT32_MAX) return Usage();
            baud = static_cast<uint32_t>(value);
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else if (input.empty()) {
            input = a;
        } else {
            return Usage();
        }
    }
    if (input.empty()) return Usage();

    Decoders d;
    if (protocol == "nmea") {
        d.nmea = true;
    } else if (protocol == "sirf") {
        d.sirf = true;
    } else if (protocol == "ubx") {
        d.ubx = true;
    } else if (protocol == "auto") {
        // Each decoder only accepts what carries its own framing and
        // checksum, so all three can look at the same bytes.
        d.nmea = d.sirf = d.ubx = true;
    } else {
        return Usage();
    }

    std::error_code ec;
    // The error_code form does not throw: a missing path answers false and goes to the file
    // branch, whose failed open reports it.
    if (std::filesystem::is_character_file(input, ec)) {
        platform::SerialPort port;
        const std::string path = std::filesystem::absolute(input).string();
        if (!port.Open(path) || !port.Configure(baud)) {
            std::fprintf(stderr, "gpsdump: cannot open %s as a serial port (error %d)\n",
                         input.c_str(), port.lastError());
            return 1;
        }
        gPort = &port;
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        uint8_t buf[512];
        // A read that returns 0 feeds nothing and comes back to this test, so a stop request is
        // noticed without new data.
        while (!port.StopRequested()) {
            const int n = port.Read(buf, sizeof buf, 500);
            if (n < 0) break;  // hung up
            if (n > 0) d.Feed({buf, static_cast<size_t>(n)});
        }
        // The handlers stay installed after this block, while port is destroyed at its end, so the
        // pointer has to be cleared first.
        gPort = nullptr;
    } else {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "gpsdump: cannot open %s\n", input.c_str());
            return 1;
        }
        std::vector<char> buf(4096);
        // A short last read puts the stream in a failed state but still delivers bytes, so gcount
        // decides what is fed: a file of 10000 bytes goes through as 4096, 4096 and 1808. One of
        // exactly 8192 bytes ends on a read of 0.
        while (in) {
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            const auto got = static_cast<size_t>(in.gcount());
            if (got == 0) break;
            d.Feed({reinterpret_cast<const uint8_t*>(buf.data()), got});
        }
    }
    if (d.nmea && d.n.badChecksums() > 0) {
        std::fprintf(stderr, "gpsdump: %u NMEA sentences dropped for a wrong checksum\n",
                     d.n.badChecksums());
    }
    return 0;
}

/*
 * Turns a receiver log into a list of fixes. ReadGpsLog reads the file in blocks of 4096 bytes and
 * hands them to one Decoders object, which offers each byte to the NMEA, SiRF and UBX framers in
 * turn. A framer's callback parses the finished message and appends a fix to the caller's vector
 * when that message completes one. Framing state lasts from call to call, so a message may
 * straddle two blocks.
 */
#include "gps_log.h"

#include <fstream>
#include <span>

#include "nav/core/civil_time.h"
#include "nav/positioning/gps_protocols.h"
#include "nav/positioning/gps_stream.h"

namespace nav::navsim {

namespace {

// Byte by byte through all three, so fixes come out in the order the
// stream completed them.
class Decoders {
public:
    explicit Decoders(std::vector<GpsFix>* out) : out_(out) {}
    void Feed(std::span<const uint8_t> bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto one = bytes.subspan(i, 1);
            lines_.Feed(one, [this](char* s) {
                // Other sentences can still update the shared blocks, but only RMC appends a fix.
                if (ParseNmeaSentence(s, &nmea_, &dop_, &sky_) == kNmeaRmc) out_->push_back(nmea_);
            });
            sirfFrames_.Feed(one, [this](const uint8_t* p, size_t n) {
                if (ParseSirfMessage(n, p, &sirf_, &sirfInfo_, &sirfTracker_) == kSirfFix) out_->push_back(sirf_);
            });
            ubxFrames_.Feed(one, [this](uint8_t cls, uint8_t id, const uint8_t* p, size_t n) {
                if (ParseUbxMessage(cls, id, n, p, &ubxNav_, &ubxCfg_, &ubxVer_) != 0) return;
                if (ApplyUbxToFix(cls, id, ubxNav_, &ubx_) == UbxFixEvent::kFixComplete) out_->push_back(ubx_);
            });
        }
    }

private:
    std::vector<GpsFix>* out_;
    NmeaLineBuffer lines_;
    GpsFix nmea_;
    GpsDopBlock dop_;
    GpsSkyTable sky_;
    SirfFrameBuffer sirfFrames_;
    GpsFix sirf_;
    SirfInfoBlock sirfInfo_;
    SirfTrackerTable sirfTracker_;
    UbxFrameBuffer ubxFrames_;
    GpsFix ubx_;
    UbxNavBlock ubxNav_;
    UbxConfigBlock ubxCfg_;
    UbxVersionBlock ubxVer_;
};

}  // namespace

bool ReadGpsLog(const std::string& path, std::vector<GpsFix>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Decoders d(out);
    std::vector<char> buf(4096);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<size_t>(in.gcount());
        // The last read usually falls short and fails the stream, yet its bytes are still fed.
        if (got == 0) break;
        d.Feed({reinterpret_cast<const uint8_t*>(buf.data()), got});
    }
    return true;
}

int64_t FixUtcSeconds(const GpsFix& f) {
    return civil::DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

}  // namespace nav::navsim

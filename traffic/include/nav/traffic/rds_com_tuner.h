// The serial RDS receiver: five-byte commands, ten-byte frames.
#pragma once

#include <cstdint>
#include <string>

#include "nav/traffic/rds_mgr.h"

namespace nav {

class RDSComTuner : public RDSMgr {
public:
    RDSComTuner();
    ~RDSComTuner() override;

    // Binds the manager, opens and configures the port (8N1 at baudRate,
    // reads that return after 100 ms), sets Searching and starts the
    // reader thread, whose first act is a seek. False on any failure.
    bool Open(const std::string& portName, uint32_t baudRate, TmcMgr* manager, int count, const uint8_t* pairs);

    int SeekUp() override;
    int SeekDown() override;
    int StepFrequencyUp() override;
    int StepFrequencyDown() override;
    int SetFrequency(int frequency) override;

    // Feeds bytes to the frame reception as the reader does (tests).
    void FeedBytes(const uint8_t* bytes, size_t n, uint32_t now);

private:
    void ReaderLoop();
    int SendCommand(uint8_t command, uint8_t value1, bool seeking, bool upward);
    void HandleFrame(const uint8_t* frame, uint32_t now);

    struct State;
    State* s_;
};

}  // namespace nav

// The TEA599X family tuner behind "FMT1:": word commands through one
// device control, interrupts and RDS records through two message queues.
#pragma once

#include <cstdint>
#include <string>

#include "nav/traffic/rds_mgr.h"

namespace nav {

class TEA599XTuner : public RDSMgr {
public:
    static constexpr uint32_t kIoctlCommand = 0x40034;

    TEA599XTuner();
    ~TEA599XTuner() override;

    bool Open(const std::string& portName, TmcMgr* manager, int count, const uint8_t* pairs);

    int SeekUp() override;
    int SeekDown() override;
    int SetFrequency(int frequency) override;

    // One command transaction (tests): false when refused or failed;
    // results (up to 7) in out, their number expected in resultCount.
    bool Transact(int id, const uint16_t* args, int argCount, int resultCount, uint16_t* out);
    int pendingCommand() const;

private:
    int Seek(bool down);
    void HandleInterrupt(uint16_t flags, uint32_t now);
    void ReaderLoop();

    struct State;
    State* s_;
};

}  // namespace nav

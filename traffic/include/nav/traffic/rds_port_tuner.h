// The platform tuner device opened by name ("RDS1:", "COM8:"): register
// access or device commands for control, six-word records or eleven-byte
// records for data.
#pragma once

#include <cstdint>
#include <string>

#include "nav/traffic/rds_mgr.h"

namespace nav {

class RDSPortTuner : public RDSMgr {
public:
    // Device control codes.
    static constexpr uint32_t kIoctlSeek = 0x88B82EE0;
    static constexpr uint32_t kIoctlGetFrequency = 0x88B82EE4;
    static constexpr uint32_t kIoctlSetFrequency = 0x88B82EE8;
    static constexpr uint32_t kIoctlWriteRegisters = 0x88B82EF0;

    // The two process-wide choices the factory makes before it opens the
    // device: register access (default on) and byte records (default off).
    static void SetRegisterAccess(bool on);
    static bool RegisterAccess();
    static void SetByteRecords(bool on);
    static bool ByteRecords();

    RDSPortTuner();
    ~RDSPortTuner() override;

    bool Open(const std::string& portName, TmcMgr* manager, int count, const uint8_t* pairs);

    int SeekUp() override;
    int SeekDown() override;
    int SetFrequency(int frequency) override;

    // The register copy, registers 2..6 (tests).
    void CopyRegisters(uint16_t out[5]) const;
    // One six-word record as the processor handles it (tests).
    void ProcessRecord(const uint16_t record[6], uint32_t now);

private:
    bool EndSeekOrTune();
    int Seek(bool up);
    void ReaderLoop();
    void ProcessorLoop();

    struct State;
    State* s_;
};

}  // namespace nav

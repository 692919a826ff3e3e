// The GPS module with an FM/RDS receiver: NMEA-style sentences on a
// serial port.
#pragma once

#include <cstdint>
#include <string>

#include "nav/traffic/rds_mgr.h"

namespace nav {

class SirfTmcTuner : public RDSMgr {
public:
    SirfTmcTuner();
    ~SirfTmcTuner() override;

    bool Open(const std::string& portName, uint32_t baudRate, TmcMgr* manager, int count, const uint8_t* pairs);

    int SeekUp() override;
    int SeekDown() override;
    int StepFrequencyUp() override;
    int StepFrequencyDown() override;
    int SetFrequency(int frequency) override;
    void OnResume() override;

    // One sentence without its line end, parsed as the reader does (tests).
    void ParseSentence(const char* sentence, uint32_t now);
    // The sentence SendMessage writes for a message and its arguments
    // ("" for none), with "*XX\r\n".
    static std::string FormatSentence(int message, const char* arguments);

private:
    void ReaderLoop();
    void TakeSentences(uint32_t now);
    int SendMessage(int message, const char* arguments);
    int SendMove(int message, const char* arguments, bool seeking, bool upward);

    struct State;
    State* s_;
};

}  // namespace nav

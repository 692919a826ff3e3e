/*
 * Adapts the GuideTexts interface to free functions of the nav namespace: MapGuideTexts() hands
 * out one stateless object whose overrides pass their arguments straight on.
 */
#include "nav/guidance/guide_state.h"
#include "nav/guidance/instruction_text.h"

namespace nav {

namespace {

class MapTexts final : public GuideTexts {
public:
    int BuildInstructionText(const GuidanceReaders& readers, const Route& route, const GuidanceTextOptions& options,
                             ManoeuvreRecord* record) override {
        // The ::nav:: qualifier picks the free function; the bare name would find this member
        // first and call itself without end.
        return ::nav::BuildInstructionText(readers, route, options, record);
    }
    void UpdateJunctionView(const GuidanceReaders& readers, const Route& route, int32_t linkIndex,
                            SignpostInfo* info) override {
        ::nav::UpdateJunctionView(readers, route, linkIndex, info);
    }
    void UpdateLanes(const GuidanceReaders& readers, const Route& route, int32_t currentLink,
                     const ManoeuvreRecord* first, LaneRecord* lanes) override {
        ::nav::UpdateLanes(readers, route, currentLink, first, lanes);
    }
    void ReadRoadNumber(const GuidanceReaders& readers, const LinkRef& manoeuvreLink, const LinkRef& joinedLink,
                        RoadNumberRecord* number) override {
        ::nav::ReadRoadNumber(readers, manoeuvreLink, joinedLink, number);
    }
};

}  // namespace

GuideTexts& MapGuideTexts() {
    // Built on the first call and shared by all callers, who must not delete it.
    static MapTexts texts;
    return texts;
}

}  // namespace nav

// What the detail screens read about a chosen point: the POI record of a
// row of the POI index file, and for a row of the attached guide its
// summary, detail record and attribute record, each for the row of the
// name or filtered list and for the row of the nearby list.
#include <cstdint>
#include <vector>

#include "nav/search/engine/search_engine.h"
#include "nav/search/feature_table.h"
#include "nav/search/poi_files.h"

namespace nav::search {
namespace {

// The text slot of the guide type-5 texts for the engine's language;
// languages without a slot of their own read the first.
int GuideTextSlot(uint8_t language) {
    switch (language) {
        case 5: return 4;
        case 7: return 2;
        case 9: return 1;
        case 11: return 3;
        default: return 0;
    }
}

// Reads a guide point's summary, then its detail and attribute records
// (a table of another type leaves those two as they were): -1 without a
// selected entry, else 0, also when a record cannot be read.
template <typename Detail, typename ReadDetail>
int ReadGuidePoint(FeatureTable* table, int32_t entry, ShortFeatureRecord* summary, Detail* detail,
                   uint8_t* fields, ReadDetail readDetail, int (FeatureTable::*readFields)(uint32_t, uint8_t*)) {
    if (entry < 0) return -1;
    if (!table || !table->isOpen()) return 0;
    uint32_t feature = 0;
    int placement = 0, entryClass = 0;
    if (table->GetEntry(static_cast<uint32_t>(entry), &feature, &placement, &entryClass) != 1) return 0;
    if (summary) table->ReadShortRecord(feature, placement, summary);
    if (detail) readDetail(*table, feature, detail);
    if (fields) (table->*readFields)(feature, fields);
    return 0;
}

// The entry of the selected nearby row, or -1 without one.
int32_t RecordNearbyEntry(const std::vector<NearbyRow>& rows, int32_t selected) {
    if (selected < 0 || static_cast<size_t>(selected) >= rows.size()) return -1;
    return rows[static_cast<size_t>(selected)].id;
}

constexpr auto GuideReadType2 = [](FeatureTable& t, uint32_t a, Type2Detail* d) { t.GetType2Detail(a, d); };
constexpr auto GuideReadType3 = [](FeatureTable& t, uint32_t a, Type3Detail* d) { t.GetType3Detail(a, d); };
constexpr auto GuideReadType6 = [](FeatureTable& t, uint32_t a, Type6Detail* d) { t.GetType6Detail(a, d); };
constexpr auto GuideReadType7 = [](FeatureTable& t, uint32_t a, Type7Detail* d) { t.GetType7Detail(a, d); };

}  // namespace

int SearchEngine::ReadPoiRecord(PoiRecord* out) {
    if (selectedRowId_ < 0) return -1;
    PoiFile* file = poi_.file;
    uint32_t record = 0;
    if (file && out && file->GetListRecord(static_cast<uint32_t>(selectedRowId_), &record) == 1) {
        file->ReadRecord(record, out);
    }
    return 0;
}

int SearchEngine::ReadNearbyPoiRecord(PoiRecord* out) {
    // A row the nearby list does not hold is no selection.
    if (selectedNearbyRow_ < 0 || static_cast<size_t>(selectedNearbyRow_) >= nearbyRows_.size()) return -1;
    const NearbyRow& row = nearbyRows_[static_cast<size_t>(selectedNearbyRow_)];
    if (poi_.file && out && row.item >= 0) poi_.file->ReadRecord(static_cast<uint32_t>(row.item), out);
    return 0;
}

int SearchEngine::GetPoiInfo1(ShortFeatureRecord* summary, Type2Detail* detail, uint8_t* fields) {
    return ReadGuidePoint(attachedFeatures_.features, selectedRowId_, summary, detail, fields, GuideReadType2,
                          &FeatureTable::GetType2Fields);
}

int SearchEngine::GetNearbyPoiInfo1(ShortFeatureRecord* summary, Type2Detail* detail, uint8_t* fields) {
    return ReadGuidePoint(attachedFeatures_.features, RecordNearbyEntry(nearbyRows_, selectedNearbyRow_), summary,
                          detail, fields, GuideReadType2, &FeatureTable::GetType2Fields);
}

int SearchEngine::GetPoiInfo2(ShortFeatureRecord* summary, Type3Detail* detail, uint8_t* fields) {
    return ReadGuidePoint(attachedFeatures_.features, selectedRowId_, summary, detail, fields, GuideReadType3,
                          &FeatureTable::GetType3Fields);
}

int SearchEngine::GetNearbyPoiInfo2(ShortFeatureRecord* summary, Type3Detail* detail, uint8_t* fields) {
    return ReadGuidePoint(attachedFeatures_.features, RecordNearbyEntry(nearbyRows_, selectedNearbyRow_), summary,
                          detail, fields, GuideReadType3, &FeatureTable::GetType3Fields);
}

int SearchEngine::GetPoiInfo3(ShortFeatureRecord* summary, Type5Detail* detail, uint8_t* fields) {
    const int slot = GuideTextSlot(language_);
    return ReadGuidePoint(
        attachedFeatures_.features, selectedRowId_, summary, detail, fields,
        [slot](FeatureTable& t, uint32_t a, Type5Detail* d) { t.GetType5Detail(slot, a, d); },
        &FeatureTable::GetType5Fields);
}

int SearchEngine::GetNearbyPoiInfo3(ShortFeatureRecord* summary, Type5Detail* detail, uint8_t* fields) {
    const int slot = GuideTextSlot(language_);
    return ReadGuidePoint(
        attachedFeatures_.features, RecordNearbyEntry(nearbyRows_, selectedNearbyRow_), summary, detail, fields,
        [slot](FeatureTable& t, uint32_t a, Type5Detail* d) { t.GetType5Detail(slot, a, d); },
        &FeatureTable::GetType5Fields);
}

int SearchEngine::GetPoiInfo4(ShortFeatureRecord* summary, Type6Detail* detail, uint8_t* fields) {
    return ReadGuidePoint(attachedFeatures_.features, selectedRowId_, summary, detail, fields, GuideReadType6,
                          &FeatureTable::GetType6Fields);
}

int SearchEngine::GetNearbyPoiInfo4(ShortFeatureRecord* summary, Type6Detail* detail, uint8_t* fields) {
    return ReadGuidePoint(attachedFeatures_.features, RecordNearbyEntry(nearbyRows_, selectedNearbyRow_), summary,
                          detail, fields, GuideReadType6, &FeatureTable::GetType6Fields);
}

int SearchEngine::GetPoiInfo5(ShortFeatureRecord* summary, Type7Detail* detail, uint8_t* fields) {
    return ReadGuidePoint(attachedFeatures_.features, selectedRowId_, summary, detail, fields, GuideReadType7,
                          &FeatureTable::GetType7Fields);
}

int SearchEngine::GetNearbyPoiInfo5(ShortFeatureRecord* summary, Type7Detail* detail, uint8_t* fields) {
    return ReadGuidePoint(attachedFeatures_.features, RecordNearbyEntry(nearbyRows_, selectedNearbyRow_), summary,
                          detail, fields, GuideReadType7, &FeatureTable::GetType7Fields);
}

}  // namespace nav::search

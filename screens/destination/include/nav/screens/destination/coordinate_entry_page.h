// A position typed on the page's own keypad, as longitude and latitude in
// degrees, minutes and seconds or decimal degrees, or as a British
// National Grid reference (easting and northing in metres); a valid entry
// opens the map browse page there (browse mode 4).
//
// Report lines: "coords row=<0|1> text=\"..\"" after each key, "coords ok
// lat= lon=" or "coords error=38 row=<r>" on OK.
//
// Registered page maker (RegisterCoordinatePage): "CoordinateEntryPage".
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "nav/mapdb/map_point.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;

// Parsing the rows, apart from the page (tests).
struct CoordinateParse {
    bool ok = false;
    int32_t errorRow = -1;  // the first failing row when !ok
    double lonDeg = 0;
    double latDeg = 0;
};
// Degree mode: row 0 longitude, row 1 latitude, negated when the east or
// north flag is clear.
CoordinateParse ParseDegreeRows(const std::u16string& row0, const std::u16string& row1, bool east, bool north);
// Grid mode: easting in row 0 (at most 6 digits, at most 700000), northing
// in row 1 (at most 7, at most 1300000), to WGS84.
CoordinateParse ParseGridRows(const std::u16string& row0, const std::u16string& row1);

class CoordinateEntryPage final : public Page {
public:
    static constexpr int32_t kErrorMessage = 38;
    static constexpr size_t kMaxFieldUnits = 255;
    static constexpr int kKeys = 15;

    explicit CoordinateEntryPage(Widget* parent);

    void OnHemisphere(int row);
    void ActivateRow(int row);
    void OnClear(int row);
    void OnKey(int key);
    void OnGrid();
    void OnOk();

    std::array<ImageButton*, 2> hemisphereButtons{};
    std::array<ImageButton*, 2> fields{};
    std::array<ImageButton*, 2> clearButtons{};
    std::array<ImageButton*, kKeys> keys{};
    ImageButton* gridButton = nullptr;
    ImageButton* okButton = nullptr;
    std::array<std::u16string, 2> texts;
    uint8_t northFlag = 1;
    uint8_t eastFlag = 1;
    uint8_t activeRow = 0;
    int32_t gridMode = 0;

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void SetRowText(int row, std::u16string text);
    void ReportRow(int row) const;
};

void RegisterCoordinatePage();

}  // namespace nav

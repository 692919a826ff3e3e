// The built-in ALERT-C event list and its delay classes checked against
// the published lists, the lookup of a code, the grouping of events for
// display, and the event texts read from a map's text table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "nav/cardbuilder/road_map_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/test/road_card.h"
#include "nav/traffic/alertc_events.h"

namespace nav {
namespace event_tests {
namespace {

// "a-b, c, ..." as the codes it names.
std::vector<uint16_t> Expand(std::string_view list) {
    // Codes come out in the order the list names them, so "1-2, 11-12, 16" gives 1, 2, 11, 12, 16.
    // The comparisons with whole tables rely on this: lists compared that way must be written in
    // ascending order. Nothing is sorted and duplicates are kept.
    std::vector<uint16_t> codes;
    while (!list.empty()) {
        // For the last item find returns npos; substr(0, npos) then takes the rest of the list,
        // and the next line empties the list, which ends the loop.
        const size_t comma = list.find(',');
        std::string item(list.substr(0, comma));
        // The blank after a comma stays at the front of the next item. That does no harm, because
        // std::stoi skips leading white space. An item without a number would make std::stoi throw
        // and fail the test.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const size_t dash = item.find('-');
        const int lo = std::stoi(item.substr(0, dash));
        // A single code is a range with equal ends: "16" has no dash, so lo and hi are both 16 and
        // the loop below runs once.
        const int hi = dash == std::string::npos ? lo : std::stoi(item.substr(dash + 1));
        // The counter is an int and is narrowed only when stored, so a range ending at 65535 would
        // still finish. A range written backwards adds nothing.
        for (int c = lo; c <= hi; ++c) codes.push_back(static_cast<uint16_t>(c));
    }
    return codes;
}

// The codes the built-in event list must hold, no more and no fewer, ascending so that they can be
// compared with the table element by element. Gaps matter as much as entries: 3 to 10 are missing
// between the first two ranges, and the lookup test uses both 3 and 10 as codes that must not be
// found.
constexpr const char* kPresentCodes =
    "1-2, 11-12, 16, 20, 22-28, 36-37, 40-42, 51-53, 55-57, 61-64, 70-76, 80-89, 91, 101-143, 200-272, "
    "274-383, 385, 387-388, 390-397, 399, 401-666, 671-673, 676, 678-681, 701-862, 898-1075, 1079-1084, "
    "1086, 1101-1141, 1143, 1151-1160, 1165-1166, 1170-1180, 1190-1191, 1201-1219, 1251-1256, 1300-1340, "
    "1345-1346, 1351-1362, 1364-1365, 1401-1408, 1450-1496, 1501-1597, 1601-1663, 1680-1691, 1695-1696, "
    "1700-1712, 1720-1721, 1731-1741, 1751-1771, 1780-1790, 1801-1852, 1854-1858, 1861-1862, 1864-1911, "
    "1913-1916, 1918, 1920-1932, 1934, 1938, 1940-1957, 1961-1967, 1971-1974, 1977-1979, 1982-1983, "
    "2000, 2006-2007, 2013, 2021-2022, 2028-2030, 2032-2035, 2038-2041, 2047";

// One value and the codes that carry it, in the notation Expand reads. The lists may name codes
// the event table does not hold, such as 2031 inside 2028-2047; the column test looks only at
// codes found in the table, so those entries have no effect.
struct ListedValue {
    int value;
    const char* codes;
};

// One column of the records as published: the value of the codes of each
// list, the fallback for every other code.
struct PublishedColumn {
    // Used as the trace text, so that a failure tells which column it belongs to.
    const char* name;
    int fallback;
    // A plain function pointer is enough because the lambdas capture nothing. They all return int,
    // so flags, enumerated values and combined values go through one comparison.
    int (*of)(const AlertCEventRecord&);
    std::vector<ListedValue> lists;
};

// The expected contents of the event records, column by column and independent of how the bits are
// packed. A changed record must be changed here too, in the list of its new value, or removed from
// its lists if it now takes the fallback. Within a column a code should stand in one list only,
// since a later list overwrites an earlier one.
std::vector<PublishedColumn> PublishedColumns() {
    // The silent column folds the other natures to 0, because these follow from the update class
    // and are checked in ColumnCountsAndFixedBits. In the symbol column, 8 is a closure with
    // symbol class 0, and 13 is a closure with symbol class 5. The lists must therefore be read as
    // the sum of both, not as the symbol class alone.
    return {
        {"silent", 0, [](const AlertCEventRecord& r) { return r.nature() == 3 ? 3 : 0; },
         {
             {3,
              "89, 128, 334, 399, 468, 625, 672-673, 801, 971, 1025, 1072, 1127, 1139, 1214, 1219, 1314, 1358, "
              "1585, 1589, 1620, 1691, 1703, 1763, 1790, 1837, 1857, 1883, 1909-1911, 2028-2047"},
         }},
        {"directionality", 1, [](const AlertCEventRecord& r) { return r.directionality(); },
         {
             {0,
              "89, 128, 334, 399, 468, 625, 672-673, 801, 971, 1025, 1072, 1127, 1139, 1214, 1219, 1314, 1358, "
              "1585, 1589, 1620, 1691, 1703, 1763, 1790, 1837, 1857, 1883, 1911, 2028-2041"},
             {2,
              "40, 62, 64, 492, 513, 517, 519, 627-629, 635-636, 666, 708-709, 742, 746, 775, 779, 799, 806-811, "
              "855, 861-900, 904, 907-916, 918-923, 938, 942-948, 950, 954, 961, 965, 970, 972-979, 985-987, "
              "989-1016, 1018-1020, 1030-1033, 1035-1043, 1046-1056, 1059-1065, 1067-1071, 1073-1126, 1128-1138, "
              "1140-1213, 1215-1218, 1251-1313, 1315-1324, 1326-1357, 1359-1485, 1492-1494, 1496-1516, 1587-1588, "
              "1590-1597, 1619, 1635-1641, 1649, 1651, 1657-1661, 1690, 1701-1702, 1720-1721, 1782-1789, "
              "1802-1806, 1833-1836, 1845-1849, 1854-1856, 1865-1867, 1871-1875, 1879, 1881-1882, 1886-1900, "
              "1903-1906, 1908, 1913-1914, 1916-1957, 1964-1967, 1983-2000, 2021-2022, 2047"},
         }},
        {"urgency", 0, [](const AlertCEventRecord& r) { return r.urgency(); },
         {
             {1,
              "1-16, 24-28, 42, 56, 61, 63-73, 81, 83, 101-121, 129-134, 138-140, 200, 202-207, 215-235, 240-246, "
              "249-270, 275-298, 303-309, 312-318, 323-329, 332, 335-336, 338-341, 348-365, 369-374, 377-383, "
              "390-394, 397, 401-408, 410-465, 469-492, 494-499, 507-509, 511-512, 520-541, 546-551, 556-561, "
              "566-571, 576-596, 604-609, 614-619, 626-629, 646, 648-656, 666, 676, 679, 710-730, 735, 749-770, "
              "782-788, 799, 804-805, 812-814, 818-820, 824-839, 842, 845, 848, 851-852, 856, 858, 860, 862, "
              "900-902, 906, 908-910, 923, 925-933, 938, 940-941, 943, 945, 947, 949, 956-957, 960-961, 964-965, "
              "967-969, 978-1003, 1008-1010, 1014, 1019-1021, 1026, 1029-1038, 1047-1052, 1055-1064, 1066, "
              "1073-1075, 1101-1104, 1110, 1128-1134, 1151, 1170-1171, 1173-1174, 1176-1178, 1201-1204, 1212, "
              "1215, 1217, 1251-1253, 1300-1304, 1307-1308, 1312, 1315, 1317, 1319-1320, 1322, 1326-1327, "
              "1337-1338, 1471, 1475-1476, 1478, 1480, 1482-1488, 1491, 1494, 1514, 1516-1522, 1527, 1529-1536, "
              "1541, 1544-1550, 1555, 1558-1559, 1561-1567, 1569-1576, 1580, 1583, 1605-1606, 1608, 1613-1615, "
              "1627-1631, 1635, 1637-1639, 1649, 1651, 1653-1655, 1661, 1681-1682, 1684-1689, 1700, 1702, "
              "1704-1706, 1709-1711, 1721-1741, 1756, 1758, 1761, 1767-1768, 1781-1788, 1801, 1805, 1807-1812, "
              "1819-1825, 1832, 1838, 1841, 1846, 1848-1850, 1864, 1866-1867, 1870, 1875, 1878-1879, 1885, "
              "1903-1904, 1908, 1913, 1918, 1923, 1926, 1929, 1931-1932, 1961, 1973-1977, 2000-2007, 2022"},
             {2,
              "1479, 1481, 1701, 1707-1708"},
         }},
        {"duration flags", 1, [](const AlertCEventRecord& r) { return r.durationFlags(); },
         {
             {0,
              "89, 128, 334, 399, 468, 625, 672-673, 801, 971, 1025, 1072, 1127, 1139, 1214, 1219, 1314, 1358, "
              "1585, 1589, 1620, 1691, 1703, 1763, 1790, 1837, 1857, 1883, 1911, 2028-2041"},
             {2,
              "22-25, 41, 51-53, 80-87, 401, 403-409, 469, 471, 474, 478-484, 492-494, 500-506, 513-519, 601-603, "
              "627-630, 637-641, 647-648, 650, 664-665, 671, 678, 701-702, 704-705, 707-709, 735-746, 775-779, "
              "799, 802-803, 805-809, 815-817, 821-823, 861-862, 907-908, 911-918, 938, 941-956, 974-976, 978, "
              "990, 992-1000, 1003-1008, 1010, 1012-1018, 1020, 1026, 1030, 1042-1044, 1046-1057, 1059-1062, "
              "1075-1083, 1115-1125, 1129, 1131, 1133, 1143-1166, 1190-1191, 1202-1212, 1251-1255, 1300, 1306, "
              "1311, 1315-1317, 1327-1336, 1338, 1351-1357, 1359-1450, 1452, 1469, 1475, 1477-1478, 1488, 1491, "
              "1501, 1505, 1530, 1566, 1590, 1615-1618, 1629-1631, 1644-1645, 1654-1655, 1680-1689, 1780-1789, "
              "1848, 1887, 1947-1950, 1962, 1972, 1978, 1982, 2000-2007"},
             {5,
              "11, 36-37, 124, 126-127, 135, 141, 201-209, 211-214, 238, 301, 321, 333, 335-343, 345-346, 351, "
              "355, 378, 392-396, 433, 461, 467, 544, 554, 564, 574, 599, 612, 622, 631, 657, 662, 733, 773, 791, "
              "833, 854, 899, 903, 923, 936, 984, 1024, 1126, 1217, 1345-1346, 1479, 1481, 1492-1493, 1496, 1525, "
              "1539, 1553, 1584, 1586-1587, 1633, 1648, 1701-1702, 1704, 1708, 1710-1712, 1762, 1769-1771, 1815, "
              "1828, 1833-1836, 1855-1856, 1888-1900, 1904-1905, 1908-1909, 1913, 1915, 1918-1921, 1925, 1938, "
              "1955-1961, 1963, 1971, 1973-1977, 1979, 2047"},
             {6,
              "40, 88, 466, 624, 632-636, 658, 660, 663, 680, 800, 810-811, 853, 855, 898, 970, 1065, 1069-1071, "
              "1138, 1140-1141, 1180, 1213, 1215-1216, 1218, 1256, 1313, 1339, 1588, 1591, 1619, 1660, 1690, "
              "1851-1854, 1861-1862, 1871-1874, 1881-1882, 1910, 1928, 1940-1946"},
         }},
        {"update class", 1, [](const AlertCEventRecord& r) { return r.updateClass(); },
         {
             {2,
              "55-57, 107, 114, 121, 123, 235, 237, 270, 272, 298, 300, 318, 320, 365, 367, 430, 432, 458, 460, "
              "541, 543, 551, 553, 561, 563, 571, 573, 596, 598, 609, 611, 619, 621, 681, 730, 732, 770, 772, 788, "
              "790, 830, 832, 933, 935, 1522, 1524, 1536, 1538, 1550, 1552, 1576, 1578, 1589, 1812, 1814, 1825, "
              "1827"},
             {3,
              "12, 141, 201-207, 209, 213, 333-345, 351, 378, 391-392"},
             {4,
              "11, 211-212, 214, 346, 393-397, 924, 1034, 1066, 2028"},
             {5,
              "16, 41-51, 240-246, 303-309, 323-329, 369-374, 401-402, 467, 500-520, 601-603, 624-625, 630-631, "
              "637-646, 657-658, 664-666, 678-679, 735-746, 775-779, 793-799, 835-839, 925-926, 947, 951-954, "
              "956-957, 961, 965, 969, 980, 982, 987, 1021-1023"},
             {6,
              "26-27, 479-484, 486-491, 634, 663, 672, 676, 1982"},
             {7,
              "407-409, 466, 474-478, 485, 633, 673"},
             {8,
              "399, 406, 471-473, 632"},
             {9,
              "20-25, 28-40, 403-405, 468-470, 492-494, 627-629, 635-636, 660-662, 680, 938, 943, 945, 949, 993, "
              "995, 1212, 1215, 1332, 1338, 1485, 1527, 1541, 1555, 1559, 1563, 1567, 1580, 1854, 1961, 1971-1979, "
              "2000, 2013"},
             {10,
              "647-650, 659, 671, 1962-1963, 2006-2007, 2029"},
             {11,
              "52-53, 701-705, 707-709, 800-803, 805-811, 815-817, 821-823, 853-855"},
             {12,
              "61-64, 210, 359, 898-915, 917-921, 927, 942, 944, 946, 948, 950, 955, 970-979, 981, 983-986, "
              "988-992, 994, 996-1000, 1026, 1030-1033, 1084-1086, 1700, 1709, 1712"},
             {13,
              "706, 824, 852, 856-862, 922-923, 1067-1068, 1471-1474, 1482-1484, 1771, 2030"},
             {14,
              "916, 1001-1020, 1024-1025, 1035-1045, 1047-1048, 1050, 1054-1065, 1069-1070, 1073-1075, 1165-1166"},
             {15,
              "1079-1083, 1115-1116, 1127"},
             {16,
              "1101-1114, 1126, 1128, 1130, 1132, 1134-1137, 1170-1180, 1301-1305, 1307-1310, 1312-1314, "
              "1318-1326, 1337, 1340-1346"},
             {17,
              "1190-1205, 1209-1211, 1213-1214, 1217"},
             {18,
              "1450-1470, 1475, 1493, 1496-1514, 1585, 1590-1597"},
             {19,
              "1476-1481, 1492, 1494, 1515-1516, 1587-1588, 2033"},
             {20,
              "91, 200, 247-249, 275-277, 310-312, 330-332, 375-377, 388-390, 435-437, 463-465, 747-749, 780-782, "
              "840-851, 939-941, 958-960, 962-964, 966-968, 1027-1029, 1486-1491, 1528-1530, 1542-1544, 1556-1558, "
              "1560-1562, 1564-1566, 1568-1570, 1581-1583, 1601-1614, 1620-1632, 1642-1643, 1648, 1650, 1653-1654, "
              "1663, 1740-1741, 1756-1761, 1817-1819, 1830-1832, 1858, 1868-1870, 1876-1878, 1880, 1884-1885"},
             {21,
              "1615-1619, 1633-1641, 1644-1645, 1649, 1651-1652, 1655, 1657-1661, 1720-1721, 1906, 2021-2022, 2034"},
             {22,
              "1646-1647, 1656, 1662, 1695-1696, 1901-1902, 2035"},
             {23,
              "804, 1701-1708, 1710-1711, 1736, 1765, 1768-1769"},
             {24,
              "347, 1731-1735, 1737-1739, 1751-1755, 1762-1764, 1766-1767, 1770"},
             {25,
              "1801-1806, 1833-1850, 1864-1867, 1875, 1879, 1983"},
             {26,
              "1851-1852, 1857, 1861-1862, 1871-1874, 1881-1882"},
             {27,
              "1883, 1886-1887, 1927-1928"},
             {28,
              "1855-1856, 1888-1900, 1903-1905, 1918-1926, 1934-1938, 2038"},
             {29,
              "1908-1913, 1929, 1931, 1955"},
             {30,
              "1914, 1916, 1930, 1932, 1940-1954, 1956-1957, 1964-1967, 2039"},
             {31,
              "1907, 1915, 2040-2047"},
             {32,
              "80-89"},
             {33,
              "1117-1125, 1129, 1131, 1133, 1138-1141, 1151-1160, 1300, 1306, 1315-1317, 1327"},
             {34,
              "1046, 1049, 1051-1053, 1071-1072, 1143"},
             {35,
              "1311, 1328-1331, 1333-1336, 1339, 2032"},
             {36,
              "1206-1208, 1216, 1218-1256"},
             {37,
              "1351-1408"},
             {38,
              "1680-1691"},
             {39,
              "1780-1790"},
         }},
        // Symbol class with the closure flag as 8.
        {"symbol", 0, [](const AlertCEventRecord& r) { return r.symbolClass() | (r.closure() ? 8 : 0); },
         {
             {1,
              "56, 70-76, 81, 88, 127, 136"},
             {2,
              "2, 108-114, 131-133, 138-140, 222-228, 257-263, 285-291, 315-316, 349, 353, 357, 362-363, 381-382, "
              "445-451, 499, 548-549, 558-559, 568-569, 583-589, 606-607, 616-617, 655, 717-723, 757-763, 785-786, "
              "813, 819, 827-828, 930-931, 1519-1520, 1533-1534, 1547-1548, 1573-1574, 1809-1810, 1822-1823"},
             {3,
              "101-107, 129-130, 215-221, 250-256, 278-284, 313-314, 348, 352, 356, 360-361, 379-380, 438-444, "
              "498, 546-547, 556-557, 566-567, 576-582, 604-605, 614-615, 654, 710-716, 750-756, 783-784, 812, "
              "818, 825-826, 928-929, 1517-1518, 1531-1532, 1545-1546, 1571-1572, 1807-1808, 1820-1821"},
             {4,
              "52, 82, 701-702, 724-734, 742, 746-749, 800, 802, 810, 814-817, 853, 1683"},
             {5,
              "42, 53, 304-306, 308-309, 370-374, 489-491, 507-509, 511-512, 514-516, 518-520, 550-555, 560-565, "
              "570-575, 601-603, 608-613, 618-624, 642-647, 649, 657, 660, 662, 671, 676, 679, 743-745, 776-778, "
              "951-953, 1021-1023, 1801, 1838-1839, 1850, 1864, 1961-1963, 1972-1973, 1977-1979"},
             {6,
              "61, 63, 898, 901-903, 980-984, 1001, 1017, 1037, 1041, 1073, 1309, 1324, 1709-1710, 1736, 1765, "
              "1768-1769"},
             {7,
              "12, 141, 201-209, 211-212, 214, 229-239, 241-249, 264-277, 317-333, 335-336, 343-346, 350-351, "
              "354-355, 383-394, 396, 857-858, 1476, 1478, 1486-1488"},
             {8,
              "16, 22-25, 28, 83, 401, 403, 406-408, 424-437, 469, 471, 474, 478-481, 494, 497, 504, 664-665, 796, "
              "799, 938, 943, 945, 947, 949, 956-957, 961, 965, 969, 993, 995, 1212, 1527, 1541, 1555, 1559, 1563, "
              "1567, 1580, 1682, 2000-2007"},
             {10,
              "417-423, 496, 528-534, 652"},
             {11,
              "410-416, 495, 521-527, 651"},
             {12,
              "735, 739"},
             {13,
              "41, 51, 482-484, 500-503, 505-506, 535-545, 637-641, 648, 653, 678, 736-738, 740-741, 793-795, "
              "797-798, 835-839, 1982"},
             {15,
              "240, 1485"},
         }},
        {"restriction", 0, [](const AlertCEventRecord& r) { return r.restriction() ? 1 : 0; },
         {{1,
           "26-27, 42, 61, 241-246, 303-309, 323-329, 369-374, 402, 438-465, 470, 472-473, 475-477, 485-491, "
           "498-499, 507-512, 520, 626, 642-646, 649, 657, 676, 679, 901, 925-926, 980, 982, 987, 1020, 1075"}}},
        {"speed band", 0, [](const AlertCEventRecord& r) { return r.speedBand(); },
         {{1, "70"}, {2, "71"}, {3, "72"}, {4, "73"}, {5, "74"}, {6, "75"}, {7, "76"}}},
    };
}

TEST(AlertCEventTable, HoldsThePublishedCodesInOrder) {
    const std::vector<uint16_t> expected = Expand(kPresentCodes);
    // The sizes are checked first and stop the test, so a missing or extra record is reported as a
    // count rather than as a long difference between two vectors.
    ASSERT_EQ(expected.size(), kAlertCEventCount);
    std::vector<uint16_t> codes;
    for (const AlertCEventRecord& r : AlertCEventTable()) codes.push_back(r.code());
    EXPECT_EQ(codes, expected);
}

// The other table tests read records through their accessors, so a wrong accessor and wrong data
// could cancel out. Comparing the raw bytes of a few records pins the storage layout itself.
TEST(AlertCEventTable, SampleRecordsByteForByte) {
    struct Row {
        uint16_t code;
        std::array<uint8_t, 6> bytes;
    } const rows[] = {
        {1, {0x01, 0x00, 0x41, 0x10, 0x05, 0x00}},   {2, {0x02, 0x00, 0x41, 0x15, 0x25, 0x00}},
        {70, {0x46, 0x00, 0x41, 0x10, 0x15, 0x02}},  {101, {0x65, 0x00, 0x41, 0x10, 0x35, 0x00}},
        {401, {0x91, 0x01, 0x45, 0x20, 0x85, 0x00}}, {2047, {0xFF, 0x07, 0xDF, 0x50, 0x02, 0x00}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        uint16_t index = kNoEvent;
        // Stops the test if the code is missing, since the index would then name no record to read
        // on the next line.
        ASSERT_TRUE(FindAlertCEvent(r.code, &index));
        EXPECT_EQ(EventRecord(index).bytes, r.bytes);
    }
}

TEST(AlertCEventTable, EveryColumnFollowsThePublishedLists) {
    // Turns the lists of a column into one expected value per code, then compares that with what
    // the accessor gives for the records of the table.
    const auto table = AlertCEventTable();
    for (const PublishedColumn& column : PublishedColumns()) {
        SCOPED_TRACE(column.name);
        // Indexed directly by code. The highest code in the lists is 2047, so 2048 entries
        // suffice; a larger code in a list would write past the end.
        std::array<int, 2048> expected;
        // The array starts uninitialised, so the fallback must go in before the lists overwrite
        // their own codes. In the urgency column, for example, all entries become 0, then the
        // listed ones become 1 or 2.
        expected.fill(column.fallback);
        for (const ListedValue& l : column.lists) {
            for (uint16_t c : Expand(l.codes)) expected[c] = l.value;
        }
        int wrong = 0;
        for (const AlertCEventRecord& r : table) {
            // The increment sits behind the comparison, so only mismatches count. The first five
            // are described one by one and the rest only counted: with 200 wrong records the
            // output is five messages and the total below, not 200 messages.
            if (column.of(r) != expected[r.code()] && ++wrong <= 5) {
                ADD_FAILURE() << "code " << r.code() << ": " << column.of(r) << ", published " << expected[r.code()];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Totals over the whole table, as a cross-check on the lists in PublishedColumns: an error made
// both in a list and in the records still changes a count here. Adding, removing or reclassifying
// an event can mean updating these numbers.
TEST(AlertCEventTable, ColumnCountsAndFixedBits) {
    const auto table = AlertCEventTable();
    int silent = 0, noDirection = 0, noDuration = 0, symbolZero = 0;
    for (const AlertCEventRecord& r : table) {
        SCOPED_TRACE(r.code());
        silent += r.nature() == 3;
        noDirection += r.directionality() == 0;
        noDuration += r.durationFlags() == 0;
        // This counts the symbol class without the closure flag. A closure such as 401, listed
        // with symbol value 8, is therefore among the zeros.
        symbolZero += r.symbolClass() == 0;
        // Every record has a nature; the non-silent ones are forecasts
        // exactly in the forecast update classes.
        if (r.nature() != 3) {
            // Update class 32 is where the forecasts begin: a non-silent record of class 31 must
            // have nature 1, one of class 32 nature 2. Silent records are left out because their
            // nature is 3 whatever their update class.
            EXPECT_EQ(r.nature(), r.updateClass() >= 32 ? 2 : 1);
        }
        EXPECT_GE(r.updateClass(), 1);
        EXPECT_LE(r.updateClass(), 39);
        // The top bit of the fourth byte and the upper half of the sixth must stay clear in every
        // record. Anyone who gives these bits a meaning has to change both checks.
        EXPECT_EQ(r.bytes[3] & 0x80, 0);
        EXPECT_EQ(r.bytes[5] & 0xF0, 0);
    }
    // There are three more silent events than events without direction. These are 1909, 1910 and
    // 2047, which are silent but still have a directionality and a duration.
    EXPECT_EQ(silent, 43);
    EXPECT_EQ(noDirection, 40);
    // The same number as for directionality because both columns list the same codes with value 0.
    EXPECT_EQ(noDuration, 40);
    EXPECT_EQ(symbolZero, 981);
}

TEST(FindAlertCEvent, FindsEveryRecordAndNothingElse) {
    uint16_t index = kNoEvent;
    ASSERT_TRUE(FindAlertCEvent(1, &index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(FindAlertCEvent(2047, &index));
    EXPECT_EQ(index, 1519);
    // The values sit where a search could slip: below the first code, at both ends of the gap
    // between 2 and 11, on either side of the last code, and at the largest 16-bit value.
    for (const uint16_t absent : {0, 3, 10, 2046, 2048, 0xFFFF}) {
        SCOPED_TRACE(absent);
        // Set again on every turn, so that a write by one failed lookup cannot hide behind the
        // next. 777 is neither kNoEvent nor 0, so a lookup that resets its output on failure would
        // be noticed as well.
        index = 777;
        EXPECT_FALSE(FindAlertCEvent(absent, &index));
        EXPECT_EQ(index, 777) << "nothing written";
    }
    const auto table = AlertCEventTable();
    for (uint16_t i = 0; i < table.size(); ++i) {
        ASSERT_TRUE(FindAlertCEvent(table[i].code(), &index)) << table[i].code();
        // The index found must be the record's position in the table. Other code here depends on
        // it: the text table is filled by this index, and index 0 stands for code 1.
        ASSERT_EQ(index, i);
    }
}

TEST(IsSlowTrafficEvent, MatchesThePublishedSet) {
    const std::vector<uint16_t> listed = Expand(
        "115-121, 134, 229-237, 239, 264-277, 292-300, 302, 317-320, 322, 350, 354, 358, 364-368, 383, 385, "
        "387-388, 390, 535-543, 545, 550-553, 555, 560-563, 565, 570-573, 575, 590-598, 600, 608-611, 613, "
        "618-621, 623, 653, 656, 724-732, 734, 764-772, 774, 787-790, 792, 814, 820, 829-832, 834, 932-935, "
        "937, 1521-1524, 1526, 1535-1538, 1540, 1549-1552, 1554, 1575-1583, 1740-1741, 1811-1814, 1816, "
        "1824-1827, 1829");
    // Unlisted codes stay false, so the loop below checks both directions: that listed codes are
    // slow and that others, such as 238 between 237 and 239, are not. The function takes a code
    // rather than an index, so it is also tried with codes the event list does not hold.
    std::array<bool, 2048> slow{};
    for (uint16_t c : listed) slow[c] = true;
    for (uint16_t c = 0; c < 2048; ++c) ASSERT_EQ(IsSlowTrafficEvent(c), slow[c]) << c;
    EXPECT_FALSE(IsSlowTrafficEvent(0xFFFF));
}

// Changes a code into the index that the classification and text functions take. The check is an
// EXPECT because ASSERT macros cannot be used in a function that returns a value, so a failed
// lookup is reported but the test goes on. Pass only codes the event list holds.
uint16_t Ev(uint16_t code) {
    uint16_t index = kNoEvent;
    EXPECT_TRUE(FindAlertCEvent(code, &index)) << code;
    return index;
}

// The rows fix which property wins when an event has several. 229 carries the same symbol class 7
// as accident 201 but is slow traffic, so it becomes category 6 and not 1. 61 and 63 share symbol
// class 6, yet the restriction flag lifts 61 to category 4 and severity 2. 41 is a closure, but
// its symbol class 5 puts it in category 3 with severity 1, unlike closure 401. Reordering the
// conditions in the classifiers shows up in such rows.
TEST(EventClasses, CategoryAndSeverity) {
    struct Row {
        uint16_t code;
        int category;
        int severity;
        const char* why;
    } const rows[] = {
        {70, 6, 2, "speed band 1"},
        {71, 6, 2, "speed band 2"},
        {72, 7, 1, "speed band 3"},
        {73, 7, 1, "speed band 4"},
        {74, 8, 0, "speed band 5"},
        {75, 8, 0, "speed band 6"},
        {76, 8, 0, "speed band 7"},
        {401, 4, 2, "closure"},
        {61, 4, 2, "obstruction with the restriction flag: closure-like"},
        {41, 3, 1, "closure drawn as a lane restriction"},
        {42, 3, 1, "restriction flag, lane restriction symbol"},
        {229, 6, 2, "slow traffic before its accident symbol"},
        {2, 6, 2, "queuing"},
        {101, 6, 2, "stationary"},
        {701, 2, 1, "roadworks"},
        {63, 5, 0, "obstruction"},
        {201, 1, 0, "accident"},
        {11, 1, 0, "update class 4"},
        {703, 2, 0, "update class 11"},
        {62, 5, 0, "update class 12"},
        {513, 3, 0, "in 500..575"},
        {1, 0, 0, "other"},
        {2047, 0, 0, "silent"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.code << " " << r.why);
        EXPECT_EQ(ClassifyEventCategory(Ev(r.code)), r.category);
        EXPECT_EQ(ClassifyEventSeverity(Ev(r.code)), r.severity);
    }
    // An event that was not found is classed like the "other" events, so callers may pass kNoEvent
    // without testing for it first.
    EXPECT_EQ(ClassifyEventCategory(kNoEvent), 0);
    EXPECT_EQ(ClassifyEventSeverity(kNoEvent), 0);
}

TEST(AlertCDelayTable, TellingRowsAndShape) {
    const auto table = AlertCDelayTable();
    for (uint16_t c = 0; c < table.size(); ++c) {
        // The entry for a code sits at the position equal to that code, with entries also for
        // codes that are not events. This differs from the event table, where positions are
        // indices: code 2047 is at index 1519 there.
        ASSERT_EQ(table[c].code(), c);
        ASSERT_EQ(table[c].bytes[3], 0) << c;
        const int k = table[c].delayClass();
        // Only the even values 0 to 8 occur as delay classes.
        ASSERT_TRUE(k == 0 || k == 2 || k == 4 || k == 6 || k == 8) << c << ": " << k;
        // Codes the event list does not hold carry no class, but two.
        uint16_t index = 0;
        // Codes 95 and 99 are in no range of kPresentCodes and still have a delay class, 6 and 2,
        // which the rows below confirm. They must stay excepted here.
        if (!FindAlertCEvent(c, &index) && c != 95 && c != 99) {
            ASSERT_EQ(k, 0) << c;
        }
    }
    struct Row {
        const char* codes;
        int delayClass;
    } const rows[] = {
        {"2, 16, 70-71, 101-105, 401", 8}, {"12, 72-73, 106-111, 201", 6}, {"74-75, 115-120", 4},
        {"1, 76, 701", 2},                 {"0, 11, 2047", 0},             {"95", 6},
        {"99", 2},
    };
    for (const Row& r : rows) {
        // GetEventDelayClass takes the code itself, unlike the category and severity functions,
        // which take an index.
        for (uint16_t c : Expand(r.codes)) EXPECT_EQ(GetEventDelayClass(c), r.delayClass) << c;
    }
    // Collected in ascending order of code, so the result can be compared directly with the
    // expanded list of eight codes. The rows above show that these codes have class 4; this shows
    // that no others do.
    std::vector<uint16_t> four;
    for (uint16_t c = 0; c < table.size(); ++c) {
        if (table[c].delayClass() == 4) four.push_back(c);
    }
    EXPECT_EQ(four, Expand("74-75, 115-120")) << "only these codes have class 4";
    // A code above 2047 has class 0 rather than being an error.
    EXPECT_EQ(GetEventDelayClass(2048), 0);
    EXPECT_EQ(GetEventDelayClass(0xFFFF), 0);
}

// A map text table holding the given events' texts in the default block
// and, for language 9, the same texts behind "de:". Every other event has
// no text. Published while it lives.
class PublishedTexts {
public:
    static constexpr uint8_t kGerman = 9;

    // Builds a road map in memory terms the writer knows, opens it and makes its text table the
    // one ReadEventText uses. The given codes must be in the event list, because they are turned
    // into positions in the text vectors.
    explicit PublishedTexts(const std::vector<std::pair<uint16_t, std::string>>& texts) {
        cardbuilder::TmcTextSpec spec;
        // The codes go in by table order, so that the position of a text in the vectors below is
        // the index of its event.
        for (const AlertCEventRecord& r : AlertCEventTable()) spec.codes.push_back(r.code());
        // One entry per event in both vectors; those not overwritten stay empty, which is how an
        // event without a text is stored.
        std::vector<std::string> plain(kAlertCEventCount), german(kAlertCEventCount);
        for (const auto& [code, text] : texts) {
            plain[Ev(code)] = text;
            german[Ev(code)] = "de:" + text;
        }
        spec.slotLanguages = {kGerman};
        // The first entry is the default block and the second belongs to slotLanguages[0], so
        // there must be one more block than there are languages.
        spec.texts = {plain, german};
        cardbuilder::MapHeaderFields header;
        // The section number kTmcTextSection holds only without the optional groups, so this flag
        // and that constant have to change together.
        header.featureFlags = cardbuilder::kNoOptionalGroups;
        cardbuilder::RoadMapWriter writer(header, cardbuilder::ContainerOptions{});
        test::AddJunctionTiles(&writer);
        writer.SetLayerSection(kTmcTextSection, cardbuilder::BuildTmcTextSection(spec));
        // If the map cannot be opened, nothing is published, and the tests fail on their texts
        // instead of reading from a table that was never opened.
        if (!map_.OpenWritten(writer)) return;
        // The numbering with the TMC layers.
        NumberMapLayersFor(map_.db().layers(), *map_.header(), true);
        EXPECT_EQ(table_.Open(&map_.db()), 0);
        // Only the address is handed over, so the table must stay where it is until the destructor
        // withdraws it.
        SetTmcTextTable(&table_);
    }
    // Runs before the members are destroyed, so the published pointer is gone before the table and
    // the map it reads from. WithoutAPublishedTable also relies on this when it runs after other
    // tests.
    ~PublishedTexts() { SetTmcTextTable(nullptr); }
    // A copy would withdraw the table in its own destructor while the original still needs it
    // published.
    PublishedTexts(const PublishedTexts&) = delete;
    PublishedTexts& operator=(const PublishedTexts&) = delete;

private:
    static constexpr uint32_t kTmcTextSection = 33;  // map type 4 without optional groups
    // Declared before table_, and so destroyed after it: the table is opened on this map's
    // database and must not outlive it.
    test::OpenRoadMap map_;
    TmcTextTable table_;
};

// Reads the text of a code and returns the result together with the string; the string is empty
// when the read fails or the size is 0.
std::pair<int, std::string> Read(uint8_t language, uint16_t code, int size = 256) {
    // At least one byte is allocated, so that size 0 still passes a real buffer. The 'Z' filling
    // makes a missing terminator visible as stray characters after the text.
    std::vector<char> out(static_cast<size_t>(std::max(size, 1)), 'Z');
    const int n = ReadEventText(language, out.data(), size, Ev(code));
    return {n, n >= 0 && size > 0 ? std::string(out.data()) : std::string()};
}

TEST(ReadEventText, RemovesTheQuantifierBracket) {
    struct Row {
        uint16_t code;
        std::string text;
        std::string shown;
    } const rows[] = {
        {1, "roadworks (long term) ahead", "roadworks (long term) ahead"},  // no Q inside
        {2, "Queue (long) at (exit)", "Queue (long) at (exit)"},            // Q outside the brackets
        {11, "(Q sets of) roadworks", "roadworks"},                          // at the start, the blank after
        {12, "stationary traffic (Q km)", "stationary traffic"},            // at the end, the blank before
        {16, "closed (Q sets of) ahead", "closed ahead"},                   // the blank before only
        {70, "a(Q) b", "ab"},                                               // no blank before: the one after
        {71, "(Q)x", "x"},
        {72, "a (b) c (Q d) e", "a (b) c e"},                               // the first bracket with a Q
        {73, "a (Q1) b (Q2)", "a b (Q2)"},                                  // only the first
        {74, "(a (Q) b)", "(a b)"},                                         // the innermost open bracket
        {75, "open (Q", "open (Q"},                                         // never closed
        {76, "Stau \xC3\xBC (Q km)", "Stau \xC3\xBC"},                      // UTF-8 untouched
    };
    std::vector<std::pair<uint16_t, std::string>> texts;
    for (const Row& r : rows) texts.emplace_back(r.code, r.text);
    // All rows are published in one table under different codes, so each text is read from among
    // neighbours and not as the only one.
    PublishedTexts published(texts);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // The returned number is the length in bytes after the bracket is gone, not in characters:
        // "Stau \xC3\xBC" gives 7, since its last letter takes two bytes.
        EXPECT_EQ(Read(0, r.code), (std::pair<int, std::string>(static_cast<int>(r.shown.size()), r.shown)));
        // The prefix shifts every bracket by three bytes. For code 11 the bracket is then no
        // longer at the very start, but no blank stands before it, so the blank after it still
        // goes.
        EXPECT_EQ(Read(PublishedTexts::kGerman, r.code).second, "de:" + r.shown);
    }
}

TEST(ReadEventText, SizesAndMissingTexts) {
    PublishedTexts published({{16, "closed (Q sets of) ahead"}});
    // The text must fit before its bracket is removed.
    EXPECT_EQ(Read(0, 16, 24).first, -1);
    // The stored text has 24 bytes and needs 25 with its terminator. Size 24 therefore fails
    // although the 12 bytes of "closed ahead" would fit easily.
    EXPECT_EQ(Read(0, 16, 25), (std::pair<int, std::string>(12, "closed ahead")));
    EXPECT_EQ(Read(0, 16, 0).first, -1);
    // A language the table does not list reads the default block.
    EXPECT_EQ(Read(3, 16).second, "closed ahead");
    EXPECT_EQ(Read(PublishedTexts::kGerman, 16).second, "de:closed ahead");
    // No text: 0 and an empty string.
    EXPECT_EQ(Read(0, 401), (std::pair<int, std::string>(0, "")));
    // The buffer starts with a text, so the check below shows that the call wrote an empty string
    // and did not just leave the buffer alone.
    char out[8] = "old";
    EXPECT_EQ(ReadEventText(0, out, sizeof out, kNoEvent), 0);
    EXPECT_STREQ(out, "");
}

TEST(ReadEventText, WithoutAPublishedTable) {
    // Stops here if a table is still published, since the result would then say nothing about the
    // case without one.
    ASSERT_EQ(GetTmcTextTable(), nullptr);
    char out[8] = "old";
    // Index 0 is a real event, so the empty result comes from the missing table and not from an
    // unknown event.
    EXPECT_EQ(ReadEventText(0, out, sizeof out, 0), 0);
    EXPECT_STREQ(out, "");
}

// Both threads read the same event at the same time in different languages. If the reading shared
// a language setting or a buffer between threads, one would now and then get the other's text or
// length.
TEST(ReadEventText, ThreadsReadingOtherLanguagesGetTheirOwn) {
    PublishedTexts published({{1, "text"}});
    // The threads only count their errors, each in its own counter, so no locking is needed and
    // the checks are made on the main thread. The expected text is passed by value, so each thread
    // has its own copy.
    auto reader = [](uint8_t language, std::string expected, int* wrong) {
        for (int k = 0; k < 1000; ++k) {
            char out[32];
            // Length and text must both fit: "text" must come with 4 and "de:text" with 7. The
            // length is tested first.
            if (ReadEventText(language, out, sizeof out, 0) != static_cast<int>(expected.size()) || out != expected) {
                ++*wrong;
            }
        }
    };
    int wrongPlain = 0, wrongGerman = 0;
    std::thread a(reader, uint8_t{0}, std::string("text"), &wrongPlain);
    std::thread b(reader, PublishedTexts::kGerman, std::string("de:text"), &wrongGerman);
    // Both joins must come before the counters are read and before published leaves scope and
    // withdraws the table the threads are using.
    a.join();
    b.join();
    EXPECT_EQ(wrongPlain, 0);
    EXPECT_EQ(wrongGerman, 0);
}

}  // namespace
}  // namespace event_tests
}  // namespace nav

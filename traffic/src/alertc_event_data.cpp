// The built-in ALERT-C event list: which codes it holds and every column
// of the records as inclusive code ranges (a range stands for the codes of
// it that the list holds), and the delay class of each code. The records
// are built from these lists once, on first use.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "nav/traffic/alertc_events.h"
#include "alertc_code_range.h"

namespace nav {

// Named, so that the helpers stay apart from those of files compiled in
// the same batch.
namespace event_list {
namespace {

using alertc::CodeRange;

// Codes run from 0 to 2047, so a column can be an array indexed by the code itself, with no
// search. ForEachCode stops at this bound. AlertCDelayTable spells the same size as 2048 in its
// types, so changing one without the other does not compile.
constexpr size_t kCodeSpace = 2048;

// The codes the list holds, ascending.
constexpr CodeRange kPresent[] = {
    {1, 2}, {11, 12}, {16}, {20}, {22, 28}, {36, 37}, {40, 42}, {51, 53}, {55, 57}, {61, 64}, {70, 76}, {80, 89},
    {91}, {101, 143}, {200, 272}, {274, 383}, {385}, {387, 388}, {390, 397}, {399}, {401, 666}, {671, 673}, {676},
    {678, 681}, {701, 862}, {898, 1075}, {1079, 1084}, {1086}, {1101, 1141}, {1143}, {1151, 1160}, {1165, 1166},
    {1170, 1180}, {1190, 1191}, {1201, 1219}, {1251, 1256}, {1300, 1340}, {1345, 1346}, {1351, 1362}, {1364, 1365},
    {1401, 1408}, {1450, 1496}, {1501, 1597}, {1601, 1663}, {1680, 1691}, {1695, 1696}, {1700, 1712}, {1720, 1721},
    {1731, 1741}, {1751, 1771}, {1780, 1790}, {1801, 1852}, {1854, 1858}, {1861, 1862}, {1864, 1911}, {1913, 1916},
    {1918}, {1920, 1932}, {1934}, {1938}, {1940, 1957}, {1961, 1967}, {1971, 1974}, {1977, 1979}, {1982, 1983},
    {2000}, {2006, 2007}, {2013}, {2021, 2022}, {2028, 2030}, {2032, 2035}, {2038, 2041}, {2047},
};

// Nature: silent events (the rest is information, or forecast for the
// forecast update classes).
constexpr CodeRange kNature3[] = {
    {89}, {128}, {334}, {399}, {468}, {625}, {672, 673}, {801}, {971}, {1025}, {1072}, {1127}, {1139}, {1214},
    {1219}, {1314}, {1358}, {1585}, {1589}, {1620}, {1691}, {1703}, {1763}, {1790}, {1837}, {1857}, {1883},
    {1909, 1911}, {2028, 2047},
};

// Directionality: 1 for every code not listed below.
constexpr CodeRange kDir0[] = {
    {89}, {128}, {334}, {399}, {468}, {625}, {672, 673}, {801}, {971}, {1025}, {1072}, {1127}, {1139}, {1214},
    {1219}, {1314}, {1358}, {1585}, {1589}, {1620}, {1691}, {1703}, {1763}, {1790}, {1837}, {1857}, {1883}, {1911},
    {2028, 2041},
};
// The ranges are cut around the silent codes on purpose: {1073, 1126} and {1128, 1138} leave out
// 1127, and {1315, 1324} starts after 1314. This row is applied after kDir0, so a range joined
// across such a code would turn its 0 into 2. Gaps in the event list may be spanned freely: {861,
// 900} crosses 863 to 897, which get no record.
constexpr CodeRange kDir2[] = {
    {40}, {62}, {64}, {492}, {513}, {517}, {519}, {627, 629}, {635, 636}, {666}, {708, 709}, {742}, {746}, {775},
    {779}, {799}, {806, 811}, {855}, {861, 900}, {904}, {907, 916}, {918, 923}, {938}, {942, 948}, {950}, {954},
    {961}, {965}, {970}, {972, 979}, {985, 987}, {989, 1016}, {1018, 1020}, {1030, 1033}, {1035, 1043}, {1046, 1056},
    {1059, 1065}, {1067, 1071}, {1073, 1126}, {1128, 1138}, {1140, 1213}, {1215, 1218}, {1251, 1313}, {1315, 1324},
    {1326, 1357}, {1359, 1485}, {1492, 1494}, {1496, 1516}, {1587, 1588}, {1590, 1597}, {1619}, {1635, 1641}, {1649},
    {1651}, {1657, 1661}, {1690}, {1701, 1702}, {1720, 1721}, {1782, 1789}, {1802, 1806}, {1833, 1836}, {1845, 1849},
    {1854, 1856}, {1865, 1867}, {1871, 1875}, {1879}, {1881, 1882}, {1886, 1900}, {1903, 1906}, {1908}, {1913, 1914},
    {1916, 1957}, {1964, 1967}, {1983, 2000}, {2021, 2022}, {2047},
};

// Urgency: 0 for every code not listed below.
constexpr CodeRange kUrgency1[] = {
    {1, 16}, {24, 28}, {42}, {56}, {61}, {63, 73}, {81}, {83}, {101, 121}, {129, 134}, {138, 140}, {200}, {202, 207},
    {215, 235}, {240, 246}, {249, 270}, {275, 298}, {303, 309}, {312, 318}, {323, 329}, {332}, {335, 336},
    {338, 341}, {348, 365}, {369, 374}, {377, 383}, {390, 394}, {397}, {401, 408}, {410, 465}, {469, 492},
    {494, 499}, {507, 509}, {511, 512}, {520, 541}, {546, 551}, {556, 561}, {566, 571}, {576, 596}, {604, 609},
    {614, 619}, {626, 629}, {646}, {648, 656}, {666}, {676}, {679}, {710, 730}, {735}, {749, 770}, {782, 788}, {799},
    {804, 805}, {812, 814}, {818, 820}, {824, 839}, {842}, {845}, {848}, {851, 852}, {856}, {858}, {860}, {862},
    {900, 902}, {906}, {908, 910}, {923}, {925, 933}, {938}, {940, 941}, {943}, {945}, {947}, {949}, {956, 957},
    {960, 961}, {964, 965}, {967, 969}, {978, 1003}, {1008, 1010}, {1014}, {1019, 1021}, {1026}, {1029, 1038},
    {1047, 1052}, {1055, 1064}, {1066}, {1073, 1075}, {1101, 1104}, {1110}, {1128, 1134}, {1151}, {1170, 1171},
    {1173, 1174}, {1176, 1178}, {1201, 1204}, {1212}, {1215}, {1217}, {1251, 1253}, {1300, 1304}, {1307, 1308},
    {1312}, {1315}, {1317}, {1319, 1320}, {1322}, {1326, 1327}, {1337, 1338}, {1471}, {1475, 1476}, {1478}, {1480},
    {1482, 1488}, {1491}, {1494}, {1514}, {1516, 1522}, {1527}, {1529, 1536}, {1541}, {1544, 1550}, {1555},
    {1558, 1559}, {1561, 1567}, {1569, 1576}, {1580}, {1583}, {1605, 1606}, {1608}, {1613, 1615}, {1627, 1631},
    {1635}, {1637, 1639}, {1649}, {1651}, {1653, 1655}, {1661}, {1681, 1682}, {1684, 1689}, {1700}, {1702},
    {1704, 1706}, {1709, 1711}, {1721, 1741}, {1756}, {1758}, {1761}, {1767, 1768}, {1781, 1788}, {1801}, {1805},
    {1807, 1812}, {1819, 1825}, {1832}, {1838}, {1841}, {1846}, {1848, 1850}, {1864}, {1866, 1867}, {1870}, {1875},
    {1878, 1879}, {1885}, {1903, 1904}, {1908}, {1913}, {1918}, {1923}, {1926}, {1929}, {1931, 1932}, {1961},
    {1973, 1977}, {2000, 2007}, {2022},
};
// Shares no code with kUrgency1. Its row comes second in Fill, so a code put in both lists would
// end up with 2. No code is given 3, although the two-bit field has room for it.
constexpr CodeRange kUrgency2[] = {
    {1479}, {1481}, {1701}, {1707, 1708},
};

// Duration flags (1 dynamic, 2 longer-lasting, 4 not spoken): 1 for every
// code not listed below.
constexpr CodeRange kDuration0[] = {
    {89}, {128}, {334}, {399}, {468}, {625}, {672, 673}, {801}, {971}, {1025}, {1072}, {1127}, {1139}, {1214},
    {1219}, {1314}, {1358}, {1585}, {1589}, {1620}, {1691}, {1703}, {1763}, {1790}, {1837}, {1857}, {1883}, {1911},
    {2028, 2041},
};
// Longer-lasting alone, without the dynamic bit that the default 1 stands for. The values are bit
// sets in the order of the duration flags in a message's flag word (bits 11-13), so each list
// gives the whole set and nothing is added to the default.
constexpr CodeRange kDuration2[] = {
    {22, 25}, {41}, {51, 53}, {80, 87}, {401}, {403, 409}, {469}, {471}, {474}, {478, 484}, {492, 494}, {500, 506},
    {513, 519}, {601, 603}, {627, 630}, {637, 641}, {647, 648}, {650}, {664, 665}, {671}, {678}, {701, 702},
    {704, 705}, {707, 709}, {735, 746}, {775, 779}, {799}, {802, 803}, {805, 809}, {815, 817}, {821, 823},
    {861, 862}, {907, 908}, {911, 918}, {938}, {941, 956}, {974, 976}, {978}, {990}, {992, 1000}, {1003, 1008},
    {1010}, {1012, 1018}, {1020}, {1026}, {1030}, {1042, 1044}, {1046, 1057}, {1059, 1062}, {1075, 1083},
    {1115, 1125}, {1129}, {1131}, {1133}, {1143, 1166}, {1190, 1191}, {1202, 1212}, {1251, 1255}, {1300}, {1306},
    {1311}, {1315, 1317}, {1327, 1336}, {1338}, {1351, 1357}, {1359, 1450}, {1452}, {1469}, {1475}, {1477, 1478},
    {1488}, {1491}, {1501}, {1505}, {1530}, {1566}, {1590}, {1615, 1618}, {1629, 1631}, {1644, 1645}, {1654, 1655},
    {1680, 1689}, {1780, 1789}, {1848}, {1887}, {1947, 1950}, {1962}, {1972}, {1978}, {1982}, {2000, 2007},
};
// 5 is 1 + 4: dynamic and not spoken.
constexpr CodeRange kDuration5[] = {
    {11}, {36, 37}, {124}, {126, 127}, {135}, {141}, {201, 209}, {211, 214}, {238}, {301}, {321}, {333}, {335, 343},
    {345, 346}, {351}, {355}, {378}, {392, 396}, {433}, {461}, {467}, {544}, {554}, {564}, {574}, {599}, {612},
    {622}, {631}, {657}, {662}, {733}, {773}, {791}, {833}, {854}, {899}, {903}, {923}, {936}, {984}, {1024}, {1126},
    {1217}, {1345, 1346}, {1479}, {1481}, {1492, 1493}, {1496}, {1525}, {1539}, {1553}, {1584}, {1586, 1587}, {1633},
    {1648}, {1701, 1702}, {1704}, {1708}, {1710, 1712}, {1762}, {1769, 1771}, {1815}, {1828}, {1833, 1836},
    {1855, 1856}, {1888, 1900}, {1904, 1905}, {1908, 1909}, {1913}, {1915}, {1918, 1921}, {1925}, {1938},
    {1955, 1961}, {1963}, {1971}, {1973, 1977}, {1979}, {2047},
};
// 6 is 2 + 4: longer-lasting and not spoken. With 0, 1, 2 and 5 these are all the combinations
// used; no code is both dynamic and longer-lasting.
constexpr CodeRange kDuration6[] = {
    {40}, {88}, {466}, {624}, {632, 636}, {658}, {660}, {663}, {680}, {800}, {810, 811}, {853}, {855}, {898}, {970},
    {1065}, {1069, 1071}, {1138}, {1140, 1141}, {1180}, {1213}, {1215, 1216}, {1218}, {1256}, {1313}, {1339}, {1588},
    {1591}, {1619}, {1660}, {1690}, {1851, 1854}, {1861, 1862}, {1871, 1874}, {1881, 1882}, {1910}, {1928},
    {1940, 1946},
};

// Update class: 1 for every code not listed below; 32..39 are the
// forecast classes.
constexpr CodeRange kClass2[] = {
    {55, 57}, {107}, {114}, {121}, {123}, {235}, {237}, {270}, {272}, {298}, {300}, {318}, {320}, {365}, {367},
    {430}, {432}, {458}, {460}, {541}, {543}, {551}, {553}, {561}, {563}, {571}, {573}, {596}, {598}, {609}, {611},
    {619}, {621}, {681}, {730}, {732}, {770}, {772}, {788}, {790}, {830}, {832}, {933}, {935}, {1522}, {1524},
    {1536}, {1538}, {1550}, {1552}, {1576}, {1578}, {1589}, {1812}, {1814}, {1825}, {1827},
};
// Code 334 inside {333, 345} is the silent event of this class. Each class from 1 to 39 holds at
// least one silent event of the list, so there is a cancelling event for each class; keep that
// true when moving codes between classes.
constexpr CodeRange kClass3[] = {
    {12}, {141}, {201, 207}, {209}, {213}, {333, 345}, {351}, {378}, {391, 392},
};
// 2028 is the silent event here. Several other lists likewise get theirs from the block 2028 to
// 2041, for example 2029 for class 10 and 2030 for class 13.
constexpr CodeRange kClass4[] = {
    {11}, {211, 212}, {214}, {346}, {393, 397}, {924}, {1034}, {1066}, {2028},
};
// {41, 51} spans 43 to 50, which the event list does not hold, so it yields records for 41, 42 and
// 51.
constexpr CodeRange kClass5[] = {
    {16}, {41, 51}, {240, 246}, {303, 309}, {323, 329}, {369, 374}, {401, 402}, {467}, {500, 520}, {601, 603},
    {624, 625}, {630, 631}, {637, 646}, {657, 658}, {664, 666}, {678, 679}, {735, 746}, {775, 779}, {793, 799},
    {835, 839}, {925, 926}, {947}, {951, 954}, {956, 957}, {961}, {965}, {969}, {980}, {982}, {987}, {1021, 1023},
};
constexpr CodeRange kClass6[] = {
    {26, 27}, {479, 484}, {486, 491}, {634}, {663}, {672}, {676}, {1982},
};
constexpr CodeRange kClass7[] = {
    {407, 409}, {466}, {474, 478}, {485}, {633}, {673},
};
constexpr CodeRange kClass8[] = {
    {399}, {406}, {471, 473}, {632},
};
// {20, 25} and {28, 40} leave out 26 and 27, which belong to class 6. The rows are applied in
// ascending class order, so a joined range here would overwrite the 6 with 9.
constexpr CodeRange kClass9[] = {
    {20, 25}, {28, 40}, {403, 405}, {468, 470}, {492, 494}, {627, 629}, {635, 636}, {660, 662}, {680}, {938}, {943},
    {945}, {949}, {993}, {995}, {1212}, {1215}, {1332}, {1338}, {1485}, {1527}, {1541}, {1555}, {1559}, {1563},
    {1567}, {1580}, {1854}, {1961}, {1971, 1979}, {2000}, {2013},
};
constexpr CodeRange kClass10[] = {
    {647, 650}, {659}, {671}, {1962, 1963}, {2006, 2007}, {2029},
};
constexpr CodeRange kClass11[] = {
    {52, 53}, {701, 705}, {707, 709}, {800, 803}, {805, 811}, {815, 817}, {821, 823}, {853, 855},
};
constexpr CodeRange kClass12[] = {
    {61, 64}, {210}, {359}, {898, 915}, {917, 921}, {927}, {942}, {944}, {946}, {948}, {950}, {955}, {970, 979},
    {981}, {983, 986}, {988, 992}, {994}, {996, 1000}, {1026}, {1030, 1033}, {1084, 1086}, {1700}, {1709}, {1712},
};
constexpr CodeRange kClass13[] = {
    {706}, {824}, {852}, {856, 862}, {922, 923}, {1067, 1068}, {1471, 1474}, {1482, 1484}, {1771}, {2030},
};
constexpr CodeRange kClass14[] = {
    {916}, {1001, 1020}, {1024, 1025}, {1035, 1045}, {1047, 1048}, {1050}, {1054, 1065}, {1069, 1070}, {1073, 1075},
    {1165, 1166},
};
constexpr CodeRange kClass15[] = {
    {1079, 1083}, {1115, 1116}, {1127},
};
constexpr CodeRange kClass16[] = {
    {1101, 1114}, {1126}, {1128}, {1130}, {1132}, {1134, 1137}, {1170, 1180}, {1301, 1305}, {1307, 1310},
    {1312, 1314}, {1318, 1326}, {1337}, {1340, 1346},
};
constexpr CodeRange kClass17[] = {
    {1190, 1205}, {1209, 1211}, {1213, 1214}, {1217},
};
constexpr CodeRange kClass18[] = {
    {1450, 1470}, {1475}, {1493}, {1496, 1514}, {1585}, {1590, 1597},
};
constexpr CodeRange kClass19[] = {
    {1476, 1481}, {1492}, {1494}, {1515, 1516}, {1587, 1588}, {2033},
};
constexpr CodeRange kClass20[] = {
    {91}, {200}, {247, 249}, {275, 277}, {310, 312}, {330, 332}, {375, 377}, {388, 390}, {435, 437}, {463, 465},
    {747, 749}, {780, 782}, {840, 851}, {939, 941}, {958, 960}, {962, 964}, {966, 968}, {1027, 1029}, {1486, 1491},
    {1528, 1530}, {1542, 1544}, {1556, 1558}, {1560, 1562}, {1564, 1566}, {1568, 1570}, {1581, 1583}, {1601, 1614},
    {1620, 1632}, {1642, 1643}, {1648}, {1650}, {1653, 1654}, {1663}, {1740, 1741}, {1756, 1761}, {1817, 1819},
    {1830, 1832}, {1858}, {1868, 1870}, {1876, 1878}, {1880}, {1884, 1885},
};
constexpr CodeRange kClass21[] = {
    {1615, 1619}, {1633, 1641}, {1644, 1645}, {1649}, {1651, 1652}, {1655}, {1657, 1661}, {1720, 1721}, {1906},
    {2021, 2022}, {2034},
};
constexpr CodeRange kClass22[] = {
    {1646, 1647}, {1656}, {1662}, {1695, 1696}, {1901, 1902}, {2035},
};
constexpr CodeRange kClass23[] = {
    {804}, {1701, 1708}, {1710, 1711}, {1736}, {1765}, {1768, 1769},
};
constexpr CodeRange kClass24[] = {
    {347}, {1731, 1735}, {1737, 1739}, {1751, 1755}, {1762, 1764}, {1766, 1767}, {1770},
};
constexpr CodeRange kClass25[] = {
    {1801, 1806}, {1833, 1850}, {1864, 1867}, {1875}, {1879}, {1983},
};
constexpr CodeRange kClass26[] = {
    {1851, 1852}, {1857}, {1861, 1862}, {1871, 1874}, {1881, 1882},
};
constexpr CodeRange kClass27[] = {
    {1883}, {1886, 1887}, {1927, 1928},
};
constexpr CodeRange kClass28[] = {
    {1855, 1856}, {1888, 1900}, {1903, 1905}, {1918, 1926}, {1934, 1938}, {2038},
};
constexpr CodeRange kClass29[] = {
    {1908, 1913}, {1929}, {1931}, {1955},
};
constexpr CodeRange kClass30[] = {
    {1914}, {1916}, {1930}, {1932}, {1940, 1954}, {1956, 1957}, {1964, 1967}, {2039},
};
// Of {2040, 2047} the event list holds 2040, 2041 and 2047, and all three are silent.
constexpr CodeRange kClass31[] = {
    {1907}, {1915}, {2040, 2047},
};
// First of the forecast classes. From 32 up, an event that is not silent gets nature 2 and delay
// class 0, whatever its symbol or closure flag says. Code 89 is silent, and that takes precedence:
// its nature is 3.
constexpr CodeRange kClass32[] = {
    {80, 89},
};
constexpr CodeRange kClass33[] = {
    {1117, 1125}, {1129}, {1131}, {1133}, {1138, 1141}, {1151, 1160}, {1300}, {1306}, {1315, 1317}, {1327},
};
constexpr CodeRange kClass34[] = {
    {1046}, {1049}, {1051, 1053}, {1071, 1072}, {1143},
};
constexpr CodeRange kClass35[] = {
    {1311}, {1328, 1331}, {1333, 1336}, {1339}, {2032},
};
// {1218, 1256} contains the silent code 1219, and it also crosses 1220 to 1250, which the list
// does not hold.
constexpr CodeRange kClass36[] = {
    {1206, 1208}, {1216}, {1218, 1256},
};
constexpr CodeRange kClass37[] = {
    {1351, 1408},
};
constexpr CodeRange kClass38[] = {
    {1680, 1691},
};
constexpr CodeRange kClass39[] = {
    {1780, 1790},
};

// Symbol class (1 congestion, 2 queuing traffic, 3 stationary traffic,
// 4 roadworks, 5 lane restrictions, 6 obstructions, 7 accidents), alone
// or with the closure flag: 0 without the flag for every code not listed
// below.
constexpr CodeRange kSymbol1[] = {
    {56}, {70, 76}, {81}, {88}, {127}, {136},
};
// Symbol 2 leads to delay class 6, except for codes that kFixedDelays names: code 2 gets 8 there.
constexpr CodeRange kSymbol2[] = {
    {2}, {108, 114}, {131, 133}, {138, 140}, {222, 228}, {257, 263}, {285, 291}, {315, 316}, {349}, {353}, {357},
    {362, 363}, {381, 382}, {445, 451}, {499}, {548, 549}, {558, 559}, {568, 569}, {583, 589}, {606, 607},
    {616, 617}, {655}, {717, 723}, {757, 763}, {785, 786}, {813}, {819}, {827, 828}, {930, 931}, {1519, 1520},
    {1533, 1534}, {1547, 1548}, {1573, 1574}, {1809, 1810}, {1822, 1823},
};
// Symbol 3 leads to delay class 8 even without the closure flag. Codes 106 and 107 lie in the
// first range but end up with 6, because kFixedDelays is applied last.
constexpr CodeRange kSymbol3[] = {
    {101, 107}, {129, 130}, {215, 221}, {250, 256}, {278, 284}, {313, 314}, {348}, {352}, {356}, {360, 361},
    {379, 380}, {438, 444}, {498}, {546, 547}, {556, 557}, {566, 567}, {576, 582}, {604, 605}, {614, 615}, {654},
    {710, 716}, {750, 756}, {783, 784}, {812}, {818}, {825, 826}, {928, 929}, {1517, 1518}, {1531, 1532},
    {1545, 1546}, {1571, 1572}, {1807, 1808}, {1820, 1821},
};
constexpr CodeRange kSymbol4[] = {
    {52}, {82}, {701, 702}, {724, 734}, {742}, {746, 749}, {800}, {802}, {810}, {814, 817}, {853}, {1683},
};
constexpr CodeRange kSymbol5[] = {
    {42}, {53}, {304, 306}, {308, 309}, {370, 374}, {489, 491}, {507, 509}, {511, 512}, {514, 516}, {518, 520},
    {550, 555}, {560, 565}, {570, 575}, {601, 603}, {608, 613}, {618, 624}, {642, 647}, {649}, {657}, {660}, {662},
    {671}, {676}, {679}, {743, 745}, {776, 778}, {951, 953}, {1021, 1023}, {1801}, {1838, 1839}, {1850}, {1864},
    {1961, 1963}, {1972, 1973}, {1977, 1979},
};
constexpr CodeRange kSymbol6[] = {
    {61}, {63}, {898}, {901, 903}, {980, 984}, {1001}, {1017}, {1037}, {1041}, {1073}, {1309}, {1324}, {1709, 1710},
    {1736}, {1765}, {1768, 1769},
};
constexpr CodeRange kSymbol7[] = {
    {12}, {141}, {201, 209}, {211, 212}, {214}, {229, 239}, {241, 249}, {264, 277}, {317, 333}, {335, 336},
    {343, 346}, {350, 351}, {354, 355}, {383, 394}, {396}, {857, 858}, {1476}, {1478}, {1486, 1488},
};
// Closures without a symbol class: the nibble is 8, the flag alone. That is enough for delay class
// 8 unless the event is silent or a forecast, as code 83 is.
constexpr CodeRange kSymbol0Closure[] = {
    {16}, {22, 25}, {28}, {83}, {401}, {403}, {406, 408}, {424, 437}, {469}, {471}, {474}, {478, 481}, {494}, {497},
    {504}, {664, 665}, {796}, {799}, {938}, {943}, {945}, {947}, {949}, {956, 957}, {961}, {965}, {969}, {993},
    {995}, {1212}, {1527}, {1541}, {1555}, {1559}, {1563}, {1567}, {1580}, {1682}, {2000, 2007},
};
constexpr CodeRange kSymbol2Closure[] = {
    {417, 423}, {496}, {528, 534}, {652},
};
constexpr CodeRange kSymbol3Closure[] = {
    {410, 416}, {495}, {521, 527}, {651},
};
constexpr CodeRange kSymbol4Closure[] = {
    {735}, {739},
};
// {736, 738} and {740, 741} step around 739, a roadworks closure in kSymbol4Closure. This row is
// applied after that one, so a single range 736 to 741 would change the symbol of 739 from 4 to 5.
constexpr CodeRange kSymbol5Closure[] = {
    {41}, {51}, {482, 484}, {500, 503}, {505, 506}, {535, 545}, {637, 641}, {648}, {653}, {678}, {736, 738},
    {740, 741}, {793, 795}, {797, 798}, {835, 839}, {1982},
};
constexpr CodeRange kSymbol7Closure[] = {
    {240}, {1485},
};

// The restriction flag: the second closure-like flag.
constexpr CodeRange kRestriction[] = {
    {26, 27}, {42}, {61}, {241, 246}, {303, 309}, {323, 329}, {369, 374}, {402}, {438, 465}, {470}, {472, 473},
    {475, 477}, {485, 491}, {498, 499}, {507, 512}, {520}, {626}, {642, 646}, {649}, {657}, {676}, {679}, {901},
    {925, 926}, {980}, {982}, {987}, {1020}, {1075},
};

// Quantifier type + 1 (0 none): part of the record format, never read by
// the program; only the queuing-traffic event carries one here.
constexpr CodeRange kQuantifier5[] = {{2}};

// A column value given to the codes of one list.
struct ColumnRow {
    // Stored as it stands; the shift into its place in the record happens in BuildEventRecords, so
    // the value must fit the field there.
    uint8_t value;
    // A view, not a copy: the range list must outlive the row. The lists used here are
    // namespace-scope constants.
    std::span<const CodeRange> codes;
};

// Separate from ColumnRow because two properties share one nibble and have to be written together.
struct SymbolRow {
    uint8_t symbolClass;
    bool closure;
    std::span<const CodeRange> codes;
};

using Column = std::array<uint8_t, kCodeSpace>;

// Calls fn in list order, and in ascending order within a range. BuildEventRecords relies on this
// for the order of the records. A code named twice is passed twice, and a range whose end lies
// before its start passes nothing.
template <typename Fn>
void ForEachCode(std::span<const CodeRange> ranges, Fn fn) {
    for (const CodeRange& r : ranges) {
        // The second condition keeps fn from indexing past a column if a range reaches beyond
        // 2047.
        for (uint32_t c = r.lo; c <= r.hi && c < kCodeSpace; ++c) fn(c);
    }
}

// A column: the default for every code, then each row's value for its codes.
Column Fill(uint8_t fallback, std::initializer_list<ColumnRow> rows) {
    // Left uninitialised here; the fill on the next line sets every element before any row is
    // applied.
    Column column;
    column.fill(fallback);
    // Plain assignment, so where two rows name the same code the later row wins. The order of the
    // rows in a call therefore matters as soon as lists overlap.
    for (const ColumnRow& row : rows) ForEachCode(row.codes, [&](uint32_t c) { column[c] = row.value; });
    return column;
}

// Spreads the range lists into one array per property, then packs the properties of each held code
// into six bytes. Code 2, for example, has class 1, nature 1, quantifier 5, duration flags 1,
// direction 1, urgency 1 and symbol 2, which gives the bytes 02 00 41 15 25 00. The columns take
// 2048 bytes each and live on the stack during the build.
std::array<AlertCEventRecord, kAlertCEventCount> BuildEventRecords() {
    const Column silent = Fill(0, {{1, kNature3}});
    const Column direction = Fill(1, {{0, kDir0}, {2, kDir2}});
    const Column urgency = Fill(0, {{1, kUrgency1}, {2, kUrgency2}});
    const Column duration = Fill(1, {{0, kDuration0}, {2, kDuration2}, {5, kDuration5}, {6, kDuration6}});
    // The fallback is 1, so no event gets class 0, the value that TmcMessageStore::Purge takes to
    // mean every message. Classes must stay below 64: byte 2 leaves them six bits under the
    // nature.
    const Column updateClass = Fill(
        1, {{2, kClass2},   {3, kClass3},   {4, kClass4},   {5, kClass5},   {6, kClass6},   {7, kClass7},
            {8, kClass8},   {9, kClass9},   {10, kClass10}, {11, kClass11}, {12, kClass12}, {13, kClass13},
            {14, kClass14}, {15, kClass15}, {16, kClass16}, {17, kClass17}, {18, kClass18}, {19, kClass19},
            {20, kClass20}, {21, kClass21}, {22, kClass22}, {23, kClass23}, {24, kClass24}, {25, kClass25},
            {26, kClass26}, {27, kClass27}, {28, kClass28}, {29, kClass29}, {30, kClass30}, {31, kClass31},
            {32, kClass32}, {33, kClass33}, {34, kClass34}, {35, kClass35}, {36, kClass36}, {37, kClass37},
            {38, kClass38}, {39, kClass39}});
    const Column restriction = Fill(0, {{1, kRestriction}});
    const Column quantifier = Fill(0, {{5, kQuantifier5}});

    // Byte 4's high nibble: symbol class in bits 0-2, closure in bit 3.
    Column symbol{};
    const SymbolRow symbolRows[] = {
        {1, false, kSymbol1},        {2, false, kSymbol2},        {3, false, kSymbol3},
        {4, false, kSymbol4},        {5, false, kSymbol5},        {6, false, kSymbol6},
        {7, false, kSymbol7},        {0, true, kSymbol0Closure},  {2, true, kSymbol2Closure},
        {3, true, kSymbol3Closure},  {4, true, kSymbol4Closure},  {5, true, kSymbol5Closure},
        {7, true, kSymbol7Closure},
    };
    // Each row replaces the whole nibble rather than adding to it. The closure rows come last, so
    // a code listed both with and without the flag would keep the closure entry.
    for (const SymbolRow& row : symbolRows) {
        // Stationary traffic with a closure, such as code 410, gives 3 | 8 = 11.
        const auto nibble = static_cast<uint8_t>(row.symbolClass | (row.closure ? 8 : 0));
        ForEachCode(row.codes, [&](uint32_t c) { symbol[c] = nibble; });
    }

    // Zero-initialised: if kPresent held fewer codes than kAlertCEventCount, the records at the
    // end would stay all zero and read as code 0.
    std::array<AlertCEventRecord, kAlertCEventCount> records{};
    size_t n = 0;
    // Records are packed without gaps in the order of kPresent: positions 0, 1 and 2 hold codes 1,
    // 2 and 11. A position is therefore not a code, and inserting a code shifts the position of
    // every later event.
    ForEachCode(kPresent, [&](uint32_t c) {
        // Keeps the write inside the array if kPresent ever names more codes than
        // kAlertCEventCount; the surplus codes at the end get no record.
        if (n >= records.size()) return;
        const int cls = updateClass[c];
        // Silent events cancel; of the others only the forecast classes
        // announce something to come.
        const int nature = silent[c] ? 3 : (cls >= 32 ? 2 : 1);
        // The congestion events 70..76 carry their speed band 1..7.
        const int band = c >= 70 && c <= 76 ? static_cast<int>(c) - 69 : 0;
        // The position advances here, once per record written, after the bounds check above.
        auto& b = records[n++].bytes;
        b[0] = static_cast<uint8_t>(c & 0xFF);
        b[1] = static_cast<uint8_t>(c >> 8);
        // Class in bits 0-5, nature in bits 6-7. Code 88 (class 32, forecast) gives 32 + 128 =
        // 160; code 89 (class 32, silent) gives 32 + 192 = 224.
        b[2] = static_cast<uint8_t>(cls | nature << 6);
        b[3] = static_cast<uint8_t>(quantifier[c] | duration[c] << 4);
        // Direction in bits 0-1, urgency in bits 2-3, the symbol nibble above them. Code 410 gives
        // 1 + 4 + 176 = 181.
        b[4] = static_cast<uint8_t>(direction[c] | urgency[c] << 2 | symbol[c] << 4);
        // Bit 0 is the restriction flag, bits 1-3 the speed band: code 70 gives 2 and code 76
        // gives 14.
        b[5] = static_cast<uint8_t>(restriction[c] | band << 1);
    });
    return records;
}

// Delay classes. The codes of kFixedDelays keep the classes given there,
// and class 4 belongs to them alone. Every other event of the list takes
// its class from what it does to the traffic now (the first that applies):
//   0  silent and forecast events: nothing happens on the road yet;
//   8  closures and stationary traffic: the traffic stops;
//   6  queuing traffic, accidents, the other congestion events: it moves
//      in a queue;
//   2  slow traffic, roadworks, lane restrictions, restrictions,
//      obstructions: the road stays open at a lower capacity (slow traffic
//      would sit between this and queuing, but class 4 is taken);
//   0  everything else.
struct FixedDelay {
    CodeRange codes;
    uint8_t delayClass;
};
// These entries override the derived class, often with a different result: code 70 would derive 6
// and gets 8, code 106 would derive 8 and gets 6, code 76 would derive 6 and gets 2. Every code
// here must stay below kCodeSpace, because the loop that applies the list does not clip.
constexpr FixedDelay kFixedDelays[] = {
    {{2}, 8},  {{16}, 8},  {{70, 71}, 8}, {{101, 105}, 8}, {{401}, 8},
    {{12}, 6}, {{72, 73}, 6}, {{106, 111}, 6}, {{201}, 6},
    {{74, 75}, 4}, {{115, 120}, 4},
    {{1}, 2},  {{76}, 2},  {{701}, 2},
    {{11}, 0}, {{2047}, 0},
    // Codes the event list does not hold.
    {{95}, 6}, {{99}, 2},
};

// The order of the tests decides, since an event can meet several of them. The answers are 0, 2, 6
// or 8, never 4.
uint8_t DerivedDelayClass(const AlertCEventRecord& r) {
    // Must come first: code 83 carries the closure flag but is a forecast, so it gets 0 instead of
    // 8.
    if (r.nature() == 3 || r.updateClass() >= 32) return 0;
    // Comes before the queuing test so that a closure with queuing traffic, such as code 417, gets
    // 8 and not 6.
    if (r.closure() || r.symbolClass() == 3) return 8;
    // Comes before the restriction test: code 241 is an accident that also has the restriction
    // flag, and it gets 6 and not 2.
    if (r.symbolClass() == 2 || r.symbolClass() == 7 || r.symbolClass() == 1) return 6;
    if (IsSlowTrafficEvent(r.code()) || r.restriction() || r.symbolClass() == 4 || r.symbolClass() == 5 ||
        r.symbolClass() == 6) {
        return 2;
    }
    return 0;
}

// Builds one record for each possible code, held by the event list or not, so the table can be
// indexed by the code directly. A code that neither step below touches keeps class 0.
std::array<AlertCDelayRecord, kCodeSpace> BuildDelayRecords() {
    std::array<AlertCDelayRecord, kCodeSpace> records{};
    for (size_t c = 0; c < kCodeSpace; ++c) {
        // Every record carries its own code, low byte first, also where no event exists: 1479 is
        // stored as C7 05.
        records[c].bytes[0] = static_cast<uint8_t>(c & 0xFF);
        records[c].bytes[1] = static_cast<uint8_t>(c >> 8);
    }
    // Builds the event table if this is its first use. BuildEventRecords must therefore never ask
    // for the delay table, or the two first-use initialisations would wait on each other.
    for (const AlertCEventRecord& r : AlertCEventTable()) records[r.code()].bytes[2] = DerivedDelayClass(r);
    // Has to follow the derived classes, which would otherwise overwrite the fixed ones.
    for (const FixedDelay& f : kFixedDelays) {
        for (uint32_t c = f.codes.lo; c <= f.codes.hi; ++c) records[c].bytes[2] = f.delayClass;
    }
    return records;
}

}  // namespace
}  // namespace event_list

// The local static is built on the first call, and the language guarantees that concurrent first
// calls build it once. The span points into that static, so callers may keep it and must not free
// it.
std::span<const AlertCEventRecord, kAlertCEventCount> AlertCEventTable() {
    static const std::array<AlertCEventRecord, kAlertCEventCount> records = event_list::BuildEventRecords();
    return records;
}

// Indexed by event code, unlike AlertCEventTable, which is indexed by position in the list. The
// first call also builds the event table, from which the classes are derived.
std::span<const AlertCDelayRecord, 2048> AlertCDelayTable() {
    static const std::array<AlertCDelayRecord, 2048> records = event_list::BuildDelayRecords();
    return records;
}

}  // namespace nav

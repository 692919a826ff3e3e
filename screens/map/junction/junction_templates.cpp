/*
 * Turns a junction template XML document into a JunctionTemplateSet and answers lookups on the
 * result. LoadJunctionTemplates walks the tree and hands elements to small readers, which copy the
 * attributes they know into the set and skip the rest. One JunctionNumberReader goes through the
 * whole load, so a number out of bounds anywhere discards the entire set at the end. Malformed
 * numbers, colours and positions do not fail the load but fall back to 0 or black. The Find and
 * Match functions return pointers into the set, so their results last until it is cleared, freed
 * or loaded again.
 */
#include "nav/screens/map/junction/junction_templates.h"

#include <cstring>

#include "nav/text/xml.h"

namespace nav {

namespace {

// A character that is no hex digit counts as 0, so a colour with a bad digit still yields a value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// An attribute without text reads as an empty view. The view points into the tree's own string, so
// it must be copied or parsed before the tree is released.
std::string_view AttributeValue(const XmlNode* attribute) {
    return attribute->text ? std::string_view(*attribute->text) : std::string_view();
}

uint8_t WeightOf(std::string_view v) { return v == "bold" ? 1 : 0; }

// Absent or unknown words give 0, the same code as for any anchor other than "middle" and "end".
uint8_t AnchorOf(std::string_view v) {
    if (v == "middle") return 1;
    if (v == "end") return 2;
    return 0;
}

uint8_t TypeOf(std::string_view v) { return v == "TO" ? 1 : 0; }

// Reads the numbers of one document and remembers whether any lay beyond
// what a picture of the screen can use: the painter adds and doubles them
// and loops over stroke widths, so such a document is as unusable as a
// malformed one.
class JunctionNumberReader {
public:
    // The limit is inclusive on both sides: with a limit of 100, -100 and 100 pass while 101 sets
    // the flag. The flag is not reset, so one reader must serve exactly one document.
    int32_t Read(std::string_view v, int32_t limit = kJunctionCoordinateLimit) {
        const int32_t n = ParseJunctionNumber(v);
        if (n > limit || n < -limit) {
            outOfBounds_ = true;
            // Reading goes on with 0 in place of the number; LoadJunctionTemplates checks the flag
            // once, after the whole tree has been read.
            return 0;
        }
        return n;
    }
    bool outOfBounds() const { return outOfBounds_; }

private:
    bool outOfBounds_ = false;
};

// fill, weight, anchor and size; with position also x and y.
void ReadStyle(const XmlNode* element, JunctionTextStyle* style, bool withPosition, JunctionNumberReader& num) {
    // Attributes are taken in document order and fields without an attribute keep what the style
    // already held.
    for (const XmlNode* a = element->attributes; a; a = a->next) {
        const std::string_view v = AttributeValue(a);
        if (a->name == "fill") {
            ParseJunctionColour(v, &style->red, &style->green, &style->blue);
        } else if (a->name == "weight") {
            style->weight = WeightOf(v);
        } else if (a->name == "anchor") {
            style->anchor = AnchorOf(v);
        } else if (a->name == "size") {
            style->size = static_cast<int16_t>(num.Read(v));
        } else if (withPosition && a->name == "x") {
            // Positions are read for the TEXT of an EXIT alone; the other callers pass false and
            // ignore x and y.
            style->x = num.Read(v);
        } else if (withPosition && a->name == "y") {
            style->y = num.Read(v);
        }
    }
}

// Several TEXT children write into the same style, so a later one overrides the attributes it
// repeats and leaves the others standing.
void ReadTextChildren(const XmlNode* element, JunctionTextStyle* style, bool withPosition,
                      JunctionNumberReader& num) {
    for (const XmlNode* c = element->firstChild; c; c = c->next) {
        if (c->name == "TEXT") ReadStyle(c, style, withPosition, num);
    }
}

// A missing attribute and an empty one both come back as an empty string, which the number parser
// in turn reads as 0.
std::string Attribute(const XmlNode* element, std::string_view name) {
    const std::string* v = element->AttributeValue(name);
    return v ? *v : std::string();
}

void ReadRect(const XmlNode* e, JunctionRect* r, JunctionNumberReader& num) {
    for (const XmlNode* a = e->attributes; a; a = a->next) {
        const std::string_view v = AttributeValue(a);
        if (a->name == "fill") {
            ParseJunctionColour(v, &r->fillRed, &r->fillGreen, &r->fillBlue);
        } else if (a->name == "stroke") {
            ParseJunctionColour(v, &r->strokeRed, &r->strokeGreen, &r->strokeBlue);
        } else if (a->name == "width") {
            r->width = num.Read(v);
            // Width or height marks the rectangle as present, even with the value 0. A RECT that
            // has just colours or radii does not set the mark.
            r->present = 1;
        } else if (a->name == "height") {
            r->height = num.Read(v);
            r->present = 1;
        } else if (a->name == "rx") {
            r->rx = num.Read(v);
        } else if (a->name == "ry") {
            r->ry = num.Read(v);
        } else if (a->name == "stroke-width") {
            // The stroke width has its own limit because the painter loops over it.
            r->strokeWidth = num.Read(v, kJunctionStrokeLimit);
        }
    }
}

void ReadShields(const XmlNode* e, JunctionPanel* p, JunctionNumberReader& num) {
    // The position of the SHIELDS element is read first, so that a position on a SHIELD below can
    // replace it. There is one position for the whole list, and the last one read wins.
    if (const std::string* v = e->AttributeValue("position")) p->shieldsPosition = ParseJunctionPosition(*v);
    for (const XmlNode* c = e->firstChild; c; c = c->next) {
        // Entries beyond the limit are skipped without failing the load, and their position
        // attribute is ignored as well.
        if (c->name != "SHIELD" || p->shields.size() >= kJunctionListLimit) continue;
        JunctionShield s;
        for (const XmlNode* a = c->attributes; a; a = a->next) {
            if (a->name == "icon") {
                s.icon = AttributeValue(a);
                s.present = 1;
            } else if (a->name == "type") {
                s.type = TypeOf(AttributeValue(a));
                s.present = 1;
            } else if (a->name == "position") {
                p->shieldsPosition = ParseJunctionPosition(AttributeValue(a));
            }
        }
        ReadTextChildren(c, &s.style, false, num);
        p->shields.push_back(std::move(s));
    }
}

void ReadRows(const XmlNode* e, JunctionPanel* p, JunctionNumberReader& num) {
    // Only the first attribute is looked at.
    if (e->attributes && e->attributes->name == "position") {
        p->rowsPosition = ParseJunctionPosition(AttributeValue(e->attributes));
        p->rowsHasPosition = 1;
    }
    for (const XmlNode* c = e->firstChild; c; c = c->next) {
        if (c->name == "TEXT") {
            ReadStyle(c, &p->rowsStyle, false, num);
        } else if (c->name == "SHIELD") {
            // The rows share a single shield, so a second SHIELD element writes over the fields
            // set by the first.
            JunctionShield& s = p->rowShield;
            for (const XmlNode* a = c->attributes; a; a = a->next) {
                if (a->name == "icon") {
                    s.icon = AttributeValue(a);
                    s.present = 1;
                } else if (a->name == "type") {
                    s.type = TypeOf(AttributeValue(a));
                    // Type "TO" means a shield without an icon. Clearing drops an icon that came
                    // before the type, and the break ignores one that comes after it, so the order
                    // of the two attributes does not matter.
                    if (s.type == 1) {
                        s.icon.clear();
                        s.present = 0;
                        break;
                    }
                }
            }
            ReadTextChildren(c, &s.style, false, num);
        }
    }
}

// Missing sizes become 0 here, and LoadJunctionTemplates replaces them with the size of the
// template once its panels are read.
void ReadPanel(const XmlNode* e, JunctionPanel* p, JunctionNumberReader& num) {
    p->x = num.Read(Attribute(e, "x"));
    p->y = num.Read(Attribute(e, "y"));
    p->width = num.Read(Attribute(e, "width"));
    p->height = num.Read(Attribute(e, "height"));
    for (const XmlNode* c = e->firstChild; c; c = c->next) {
        if (c->name == "RECT") {
            ReadRect(c, &p->rect, num);
        } else if (c->name == "ARROW_DIRECTIONS") {
            if (const std::string* v = c->AttributeValue("position")) p->arrowsPosition = ParseJunctionPosition(*v);
            for (const XmlNode* a = c->firstChild; a; a = a->next) {
                if (a->name != "ARROW") continue;
                // An ARROW without an icon changes nothing here, whereas under ARROW_LANES it
                // still marks the lanes as present, with an empty icon.
                if (const std::string* icon = a->AttributeValue("icon")) {
                    p->arrowsIcon = *icon;
                    p->arrowsPresent = 1;
                }
            }
        } else if (c->name == "ARROW_LANES") {
            if (const std::string* v = c->AttributeValue("position")) p->lanesPosition = ParseJunctionPosition(*v);
            for (const XmlNode* a = c->firstChild; a; a = a->next) {
                if (a->name != "ARROW") continue;
                p->lanesIcon = Attribute(a, "icon");
                p->lanesPresent = 1;
                // The position of an ARROW replaces the one taken from ARROW_LANES above.
                if (const std::string* v = a->AttributeValue("position")) p->lanesPosition = ParseJunctionPosition(*v);
            }
        } else if (c->name == "EXIT") {
            if (const std::string* icon = c->AttributeValue("icon")) {
                p->exitIcon = *icon;
                p->exitPresent = 1;
            }
            if (const std::string* v = c->AttributeValue("position")) p->exitPosition = ParseJunctionPosition(*v);
            ReadTextChildren(c, &p->exitStyle, true, num);
        } else if (c->name == "SHIELDS") {
            ReadShields(c, p, num);
        } else if (c->name == "ROWS") {
            ReadRows(c, p, num);
        }
    }
}

}  // namespace

// Takes an optional sign followed by digits and nothing else: "-12" gives -12, while "12px", a
// lone "+" and an empty string give 0. Callers cannot tell such a 0 from a written one.
int32_t ParseJunctionNumber(std::string_view v) {
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    if (i == v.size()) return 0;
    int64_t n = 0;
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return 0;
        n = n * 10 + (v[i] - '0');
        // Checking after each digit keeps n within 32 bits before the next multiplication, so the
        // 64-bit value cannot overflow however long the text is. The check comes before the sign
        // is applied, so -2147483648 also reads as 0.
        if (n > INT32_MAX) return 0;
    }
    return static_cast<int32_t>(negative ? -n : n);
}

// Accepts exactly '#' and six digits: "#1A2B3C" gives 26, 43 and 60, the first from 1 * 16 + 10.
// Text of another shape sets the colour to black instead of leaving the old one.
void ParseJunctionColour(std::string_view v, uint8_t* red, uint8_t* green, uint8_t* blue) {
    if (v.size() != 7 || v[0] != '#') {
        *red = *green = *blue = 0;
        return;
    }
    *red = static_cast<uint8_t>(HexValue(v[1]) * 16 + HexValue(v[2]));
    *green = static_cast<uint8_t>(HexValue(v[3]) * 16 + HexValue(v[4]));
    *blue = static_cast<uint8_t>(HexValue(v[5]) * 16 + HexValue(v[6]));
}

// Names must match exactly, including case; an unknown or empty name gives 0.
uint8_t ParseJunctionPosition(std::string_view v) {
    static const std::pair<const char*, uint8_t> kCodes[] = {
        {"TopLeft", kPosTopLeft},         {"TopCentre", kPosTopCentre},       {"TopRight", kPosTopRight},
        {"CentreLeft", kPosCentreLeft},   {"CentreCentre", kPosCentreCentre}, {"CentreRight", kPosCentreRight},
        {"BottomLeft", kPosBottomLeft},   {"BottomCentre", kPosBottomCentre}, {"BottomRight", kPosBottomRight},
    };
    for (const auto& [name, code] : kCodes) {
        if (v == name) return code;
    }
    return 0;
}

// Letters, digits, '_' and '-' pass. Dots and slashes do not, so an accepted name cannot hold a
// path separator or a file extension.
bool IsSafeJunctionName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

void ClearJunctionTemplates(JunctionTemplateSet* set) { *set = JunctionTemplateSet{}; }

void FreeJunctionTemplates(JunctionTemplateSet* set) {
    // The lists give their memory back, not only their entries.
    JunctionTemplateSet empty;
    // After the swap the old contents belong to the local object and are destroyed with it on
    // return.
    std::swap(*set, empty);
}

// Returns 0 on success and -1 when the file cannot be loaded or holds a number out of bounds. The
// set is emptied first, so on failure the caller finds it empty and not with the previous
// templates.
int LoadJunctionTemplates(JunctionTemplateSet* set, std::string_view devicePath) {
    ClearJunctionTemplates(set);
    XmlTree tree;
    if (!tree.LoadFile(devicePath)) {
        tree.Release();
        return -1;
    }
    JunctionNumberReader num;
    if (const XmlNode* gms = tree.SelectFirst("GMS")) set->country = Attribute(gms, "country");
    if (const XmlNode* rnr = tree.SelectFirst("ROUTE_NUMBER_REPRESENTATION")) {
        for (const XmlNode* c = rnr->firstChild; c; c = c->next) {
            // The order of the RT elements must be kept: MatchRouteNumber takes the first pattern
            // that matches and also picks entries by their index.
            if (c->name != "RT" || set->representations.size() >= kJunctionListLimit) continue;
            RouteNumberStyle s;
            s.shield = Attribute(c, "shield");
            s.representation = Attribute(c, "representation");
            ReadTextChildren(c, &s.style, false, num);
            set->representations.push_back(std::move(s));
        }
    }
    if (const XmlNode* icons = tree.SelectFirst("REPLACEMENT_ICONS")) {
        for (const XmlNode* c = icons->firstChild; c; c = c->next) {
            if (c->name != "ICON" || set->icons.size() >= kJunctionListLimit) continue;
            set->icons.push_back({Attribute(c, "string"), Attribute(c, "language"), Attribute(c, "icon")});
        }
    }
    // The next template comes from the tree's cursor and not from t->next. The body walks the
    // children through plain node pointers and leaves that cursor alone.
    for (const XmlNode* t = tree.SelectFirst("TEMPLATE"); t && set->templates.size() < kJunctionListLimit;
         t = tree.cursor().Next()) {
        JunctionTemplate tpl;
        tpl.name = Attribute(t, "name");
        tpl.width = num.Read(Attribute(t, "width"));
        tpl.height = num.Read(Attribute(t, "height"));
        for (const XmlNode* c = t->firstChild; c; c = c->next) {
            if (c->name != "PANEL" || tpl.panels.size() >= kJunctionListLimit) continue;
            JunctionPanel p;
            ReadPanel(c, &p, num);
            tpl.panels.push_back(std::move(p));
        }
        for (JunctionPanel& p : tpl.panels) {
            // A 0 stands for a missing, malformed or written zero size alike, and in each case the
            // panel takes the template's size. A panel without a width in a template 400 wide
            // becomes 400 wide.
            if (p.width == 0) p.width = tpl.width;
            if (p.height == 0) p.height = tpl.height;
        }
        set->templates.push_back(std::move(tpl));
    }
    // The set holds copies of the strings, so the tree can go before the result is judged.
    tree.Release();
    if (num.outOfBounds()) {
        ClearJunctionTemplates(set);
        return -1;
    }
    return 0;
}

// With duplicate names the first template in the document wins. Names are compared exactly, and
// nullptr means there is none.
const JunctionTemplate* FindJunctionTemplate(const JunctionTemplateSet& set, std::string_view name) {
    for (const JunctionTemplate& t : set.templates) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

// Finds an icon that replaces part of a text. Entries are tried in document order, so the first
// fitting entry wins, not the one found earliest in the text. For "To Airport" and an entry
// "Airport", position is 3 and length 7, both in bytes. The two outputs are optional and stay
// untouched when nothing fits.
const std::string* FindReplacementIcon(const JunctionTemplateSet& set, std::string_view text,
                                       std::string_view language, int32_t* position, int32_t* length) {
    if (set.icons.empty() || text.empty() || language.empty()) return nullptr;
    const std::string code(language.substr(0, 3));
    for (const ReplacementIcon& icon : set.icons) {
        if (icon.text.empty() || icon.text.size() > text.size()) continue;
        // At most three characters of the language count, so "eng-GB" finds entries for "eng". A
        // shorter code such as "en" must match whole, since strncmp also compares the terminator.
        if (std::strncmp(icon.language.c_str(), code.c_str(), 3) != 0) continue;
        const size_t at = text.find(icon.text);
        if (at == std::string_view::npos) continue;
        if (position) *position = static_cast<int32_t>(at);
        if (length) *length = static_cast<int32_t>(icon.text.size());
        return &icon.icon;
    }
    return nullptr;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// In a pattern, '#' stands for a digit, '@' for a character that is no digit, and '+' or '*'
// extends the run begun before it; i counts the characters of b matched so far. "A#+" against
// "A12": 'A' makes i 1, '#' makes it 2 and sets digit, '+' moves it to 3, which is the end, so it
// matches.
bool PatternMatches(std::string_view p, std::string_view b) {
    const size_t n = b.size();
    size_t i = 0;
    bool digit = false, other = false;
    for (size_t k = 0; k < p.size() && i < n; ++k) {
        const char c = p[k];
        if (c == '|') {
            i = 0;
        } else if (c == b[i]) {
            ++i;
        } else if (c == '#' && IsDigit(b[i])) {
            digit = true;
            ++i;
        } else if (c == '@' && !IsDigit(b[i])) {
            other = true;
            ++i;
        } else if (c == '+' || c == '*') {
            if (digit) {
                while (i < n && IsDigit(b[i])) ++i;
            } else if (other) {
                while (i < n && !IsDigit(b[i])) ++i;
            } else {
                i = 0;
                continue;
            }
            if (i == n) return true;
            i = 0;
        } else {
            if (i == 0) return false;
            i = 0;
        }
    }
    // Patterns without a closing run end here: "A#" against "A7" has set digit and reached i = 2,
    // the full length. An empty pattern has set neither flag and matches nothing.
    return (digit || other) && i == n;
}

bool OneOf(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (s == n) return true;
    }
    return false;
}

}  // namespace

// Picks the style for a road number, or nullptr if there is none. The first entry whose pattern
// matches settles the result, since every country branch below returns; later entries are not
// tried even when the branch gives nullptr.
const RouteNumberStyle* MatchRouteNumber(const JunctionTemplateSet& set, std::string_view roadNumber) {
    std::string b;
    for (const char c : roadNumber) {
        // Hyphens are dropped, so "A-7" and "A7" are the same to the patterns. Characters after
        // the first 64 kept ones are ignored.
        if (c != '-' && b.size() < 64) b.push_back(c);
    }
    if (b.empty()) return nullptr;
    const auto& reps = set.representations;
    // Entries by index stand in for the matched one in some countries; a list too short for the
    // index gives nullptr.
    auto nth = [&](size_t k) -> const RouteNumberStyle* { return k < reps.size() ? &reps[k] : nullptr; };
    const std::string& cc = set.country;
    for (const RouteNumberStyle& e : reps) {
        if (!PatternMatches(e.representation, b)) continue;
        const std::string& s = e.shield;
        // A match on another shield than SHIELD_RT1 yields the second entry of the list, whichever
        // entry matched.
        if (cc == "AT" || cc == "ES") return s == "SHIELD_RT1" ? &e : nth(1);
        if (OneOf(cc, {"BE", "CH", "DE", "LU", "NO", "SW", "HU", "PL", "SI"})) {
            return OneOf(s, {"SHIELD_RT1", "SHIELD_RT2"}) ? &e : nullptr;
        }
        if (cc == "FI") return OneOf(s, {"SHIELD_RT1", "SHIELD_RT2", "SHIELD_RT4"}) ? &e : nullptr;
        if (cc == "FR") {
            // Here the matched shield merely selects an index: SHIELD_RT1 gives the first entry of
            // the list, SHIELD_RT2 and SHIELD_RT3 the second.
            if (s == "SHIELD_RT1") return nth(0);
            return OneOf(s, {"SHIELD_RT2", "SHIELD_RT3"}) ? nth(1) : nullptr;
        }
        if (OneOf(cc, {"IT", "NL", "CZ"})) return s == "SHIELD_RT1" ? &e : nullptr;
        if (cc == "PT") return OneOf(s, {"SHIELD_RT1", "SHIELD_RT2", "SHIELD_RT5"}) ? &e : nullptr;
        if (cc == "SK") {
            if (OneOf(s, {"SHIELD_RT1", "SHIELD_RT2", "SHIELD_RT3"})) return &e;
            return OneOf(s, {"SHIELD_RT4", "SHIELD_RT5"}) ? nth(2) : nullptr;
        }
        // Countries not listed above, and an empty country, take the matched entry as it is.
        return &e;
    }
    // Reached when no pattern matched. For "ES" the first letter then decides, so "E-5", shortened
    // to "E5", gets the first entry and "A-7" the second; a single character is not enough.
    if (cc == "ES" && b.size() >= 2) {
        if (b[0] == 'E') return nth(0);
        if (b[0] == 'A') return nth(1);
    }
    return nullptr;
}

}  // namespace nav

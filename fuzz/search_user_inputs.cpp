/*
 * Turns fuzz inputs into bytes and back, and builds the sound data that surrounds the bytes under
 * test. A text section input is decoded into a name form, language slots and section bytes, and
 * TextMap wraps these in an in-memory map, with a character table chosen by slot count and name
 * form. Those tables and the area names are built on first use and kept in function statics, so
 * the references handed out stay good. The encoders of text sections and plan lists write the
 * layout their decoders read. A scratch folder serves code that needs real files.
 */
#include "search_user_inputs.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "fuzz_inputs.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/road_map_writer.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/search/code_page.h"

namespace nav::fuzz {

std::vector<uint8_t> EncodeTextSection(const TextSectionInput& in) {
    std::vector<uint8_t> out;
    out.push_back(in.nameForm);
    // The count byte is read back mod 5, so 4 is the most it can carry and further languages are
    // dropped. Written as 5, it would come back as 0 and the language bytes would be taken for
    // section bytes.
    const size_t n = std::min<size_t>(in.languages.size(), 4);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), in.languages.begin(), in.languages.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), in.section.begin(), in.section.end());
    return out;
}

TextSectionInput DecodeTextSection(std::span<const uint8_t> bytes) {
    InputReader r(bytes);
    TextSectionInput in;
    // Reducing mod 3 maps every byte to one of the three forms, so 7 reads as form 1.
    in.nameForm = static_cast<uint8_t>(r.U8() % 3);
    const auto languages = r.Take(r.U8() % 5);
    in.languages.assign(languages.begin(), languages.end());
    const auto section = r.Rest();
    in.section.assign(section.begin(), section.end());
    return in;
}

namespace {

// The letters each language slot of the small character table holds of
// its own, coded from 96 in a slot.
constexpr std::u16string_view kOwnLetters = u"äöüßéèàç";

}  // namespace

void Expect(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

cardbuilder::CodePageSpec SmallCodePage(size_t slots) {
    cardbuilder::CodePageSpec spec;
    spec.tables.clear();
    std::vector<char16_t> shared;
    for (char16_t c = 0x20; c < 0x7F; ++c) shared.push_back(c);
    spec.tables.push_back(shared);
    for (size_t s = 0; s < slots; ++s) spec.tables.emplace_back(kOwnLetters.begin(), kOwnLetters.end());
    std::vector<cardbuilder::CodePageKey> keys;
    for (char16_t c = u'0'; c <= u'9'; ++c) keys.push_back({c, 0, cardbuilder::CodeDescriptor(1 + (c - u'0'))});
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
        // Two letters stand for two codes each, through the expansion table.
        const unsigned further = c == u'Q' || c == u'X' ? 1 : 0;
        // Digits take codes 1 to 10 and letters 11 to 36. Q is 27 followed by expansion entry 0,
        // which is 21, the code of K; X is 34 followed by entry 1, which is 31, the code of U.
        keys.push_back({c, 0, cardbuilder::CodeDescriptor(11 + (c - u'A'), c == u'X' ? 1 : 0, further)});
    }
    spec.groups = {keys};
    spec.expansion = {21, 31};
    // Both rows use key group 0. The first row has no tokens; those of the second are spelled in
    // search codes, so {11, 12} is A, B and {13, 24, 15} is C, N, E.
    spec.rowGroups = {0, 0};
    spec.tokens = {{}, {{11, 12}, {13, 24, 15}, {22, 25, 28, 24}, {29, 11, 18, 24, 15}}};
    return spec;
}

namespace {

cardbuilder::CodePageSpec AreaCodePage(size_t slots) {
    cardbuilder::CodePageSpec spec = SmallCodePage(slots);
    const uint16_t codeS = 11 + (u'S' - u'A');
    // The index of ß's second code is the expansion's size before the push below, here 2, so these
    // two lines must keep their order. S is 11 + 18 = 29, and ß becomes 29, 29.
    spec.groups[0].push_back({u'ß', 0, cardbuilder::CodeDescriptor(codeS, static_cast<unsigned>(spec.expansion.size()), 1)});
    spec.expansion.push_back(codeS);
    std::vector<std::vector<uint8_t>> tokens;
    // One token a code from 1 to 36 in order makes a token's index its code less one, which
    // AreaToken relies on.
    for (uint8_t code = 1; code <= 36; ++code) tokens.push_back({code});
    spec.rowGroups.assign(kAreaRows, 0);
    spec.tokens.assign(kAreaRows, tokens);
    return spec;
}

// The character tables of a spec by slot count (0 to 4) and name form:
// decode tables only for maps whose names are codes through the table
// (name form 1), as the reader lays the table out by the map's name form.
using CodePageSections = std::array<std::array<std::vector<uint8_t>, 5>, 2>;

CodePageSections WriteCodePageSections(cardbuilder::CodePageSpec (*make)(size_t slots)) {
    CodePageSections out;
    for (size_t k = 0; k < out[0].size(); ++k) {
        cardbuilder::CodePageSpec spec = make(k);
        out[1][k] = cardbuilder::BuildCodePageSection(spec);
        // One spec serves both forms: the section with decode tables is built first, then the
        // switch is turned off for the other.
        spec.decodeTables = false;
        out[0][k] = cardbuilder::BuildCodePageSection(spec);
    }
    return out;
}

// More slots than written take the most written.
const std::vector<uint8_t>& SectionFor(const CodePageSections& sections, size_t slots, uint8_t nameForm) {
    // Name forms 0 and 2 share the sections without decode tables.
    return sections[nameForm == 1 ? 1 : 0][std::min(slots, sections[0].size() - 1)];
}

}  // namespace

const std::vector<uint8_t>& AreaCodePageSection(size_t slots, uint8_t nameForm) {
    static const CodePageSections sections = WriteCodePageSections(AreaCodePage);
    return SectionFor(sections, slots, nameForm);
}

uint16_t AreaToken(char16_t c) {
    // Takes digits and capital letters only: 0 gives 0, 9 gives 9, A gives 10 and Z gives 35.
    return c >= u'0' && c <= u'9' ? static_cast<uint16_t>(c - u'0') : static_cast<uint16_t>(10 + (c - u'A'));
}

namespace {

// A text as the map's names store it: 16-bit units (form 0), codes of the
// small character table (form 1: ASCII from 1, a slot's own letters from
// 96) or plain bytes (form 2).
cardbuilder::NameTableText AreaText(std::u16string_view text, uint8_t nameForm) {
    cardbuilder::NameTableText t;
    for (char16_t c : text) {
        if (nameForm == 0) {
            t.chars.push_back(static_cast<uint8_t>(c));
            t.chars.push_back(static_cast<uint8_t>(c >> 8));
        } else if (nameForm == 1) {
            const size_t own = kOwnLetters.find(c);
            // B (0x42) becomes 35 and ß, at position 3 of the own letters, 99. A character in
            // neither table becomes the code of the question mark, 32.
            t.chars.push_back(c >= 0x20 && c < 0x7F ? static_cast<uint8_t>(c - 0x20 + 1)
                              : own != std::u16string_view::npos ? static_cast<uint8_t>(96 + own)
                                                                 : uint8_t{'?' - 0x20 + 1});
        } else {
            t.chars.push_back(static_cast<uint8_t>(c));
        }
    }
    // The length counts characters, not bytes: Bern in form 0 is 8 bytes with length 4.
    t.length = static_cast<int>(text.size());
    return t;
}

}  // namespace

const std::vector<uint8_t>& AreaNameTableSection(uint8_t nameForm) {
    static const std::array<std::vector<uint8_t>, 3> sections = [] {
        std::array<std::vector<uint8_t>, 3> out;
        for (uint8_t form = 0; form < out.size(); ++form) {
            cardbuilder::NameTableSpec s;
            s.width = form == 0 ? 2 : 1;
            for (std::u16string_view t : {u"Bern", u"Basel", u"Berg", u"Stans", u"Staad", u"Steg", u"Gampel",
                                          u"Biel", u"Straße", u"Au 2"}) {
                s.texts.push_back(AreaText(t, form));
            }
            const cardbuilder::NameTableText second = AreaText(u"Bienne", form);
            s.texts[7].hasSecond = true;
            s.texts[7].second = second.chars;
            s.texts[7].secondLength = second.length;
            // Name k refers to text k alone, so name numbers and text numbers agree.
            for (uint32_t k = 0; k < s.texts.size(); ++k) s.names.push_back({{0, 0, k}});
            out[form] = cardbuilder::BuildNameTableSection(s);
        }
        return out;
    }();
    return sections[std::min<size_t>(nameForm, sections.size() - 1)];
}

TextMap::TextMap() = default;

TextMap::~TextMap() {
    // The database was opened on file_, so it is closed before it.
    db_.Close();
    file_.Close();
}

namespace {

const std::vector<uint8_t>& CodePageSection(size_t slots, uint8_t nameForm) {
    static const CodePageSections sections = WriteCodePageSections(SmallCodePage);
    return SectionFor(sections, slots, nameForm);
}

}  // namespace

int TextMap::Open(const TextSectionInput& in, uint32_t section, const FixedSections& fixed) {
    cardbuilder::MapHeaderFields header;
    header.name = "fuzz";
    header.mapType = 4;
    header.nameForm = in.nameForm;
    header.codeProperties = in.languages;
    header.featureFlags = cardbuilder::kNoOptionalGroups;
    cardbuilder::ContainerOptions plain;
    plain.layout = cardbuilder::ContainerLayout::kNoTable;
    plain.pageShift = 10;  // small pages: tables cross page edges
    // The text layers need no roads: the map header, the character table
    // and the section under test where the map's numbering puts them.
    cardbuilder::ContainerWriter container(plain);
    container.AddSection(cardbuilder::BuildMapHeader(header));
    // Sections are numbered by the order they are added, the header being 0, so the loop must fill
    // every number up to the highest one wanted. With section 22 under test and 20 fixed, it adds
    // the character table at 1, empty sections for the gaps, and the two given ones in their
    // places.
    uint32_t last = section;
    for (const auto& f : fixed.sections) last = std::max(last, f.first);
    for (uint32_t k = 1; k <= last; ++k) {
        const auto other = std::find_if(fixed.sections.begin(), fixed.sections.end(),
                                        [k](const auto& f) { return f.first == k; });
        // The input's section is tested first, so it wins over a fixed section or the character
        // table at the same number.
        if (k == section) {
            container.AddSection(in.section);
        } else if (other != fixed.sections.end()) {
            container.AddSection(*other->second);
        } else if (k == kCodePageSection) {
            const size_t slots = in.languages.size();
            container.AddSection(fixed.codePage ? *fixed.codePage : CodePageSection(slots, in.nameForm));
        } else {
            container.AddSection({});
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!container.Build(&bytes, &error)) return -1000;
    if (file_.OpenMemory(std::move(bytes), "fuzz") != 0) return -1000;
    RegisterMapHeaderPart();
    search::RegisterCodePagePart();
    // The layers get numbers for type 4 before the open, and are renumbered afterwards from the
    // header that was read.
    NumberMapLayers(db_.layers(), 4, false, false, false, false, false, false);
    const int err = db_.Open(&file_, 1 << 16);
    if (err != 0) return err;
    const MapHeader* mapHeader = GetMapHeader(&db_);
    if (!mapHeader) return -1000;
    NumberMapLayersFor(db_.layers(), *mapHeader, false);
    return 0;
}

const std::vector<uint8_t>& SmallMapBytes() {
    static const std::vector<uint8_t> bytes = [] {
        cardbuilder::MapHeaderFields header;
        header.name = "fuzz";
        header.mapType = 4;
        header.nameForm = 1;
        header.codeProperties = {0};
        header.featureFlags = cardbuilder::kNoOptionalGroups;
        cardbuilder::RoadMapWriter writer(header, cardbuilder::ContainerOptions{});
        cardbuilder::RoadTileBlocks tile;
        tile.net[4].groups.resize(1);
        writer.AddTile(tile);
        writer.SetLayerSection(kCodePageSection, cardbuilder::BuildCodePageSection(SmallCodePage(1)));
        cardbuilder::ContainerWriter container;
        std::vector<uint8_t> out;
        std::string error;
        // A failed build leaves the bytes empty, and that result is kept for later calls as well.
        if (!writer.BuildContainer(&container, &error) || !container.Build(&out, &error)) out.clear();
        return out;
    }();
    return bytes;
}

std::vector<uint8_t> EncodePlanList(const PlanListInput& in) {
    std::vector<uint8_t> out;
    // A route plan input with a good frame, store set and copies 3 gives 2 + 12 + 16 = 30 as the
    // kind byte.
    out.push_back(static_cast<uint8_t>((in.ownRoutes ? 1 : 0) | (in.frame ? 2 : 0) | ((in.copies & 3) << 2) |
                                       (in.store ? 0x10 : 0)));
    out.push_back(in.version);
    out.insert(out.end(), in.block.begin(), in.block.end());
    return out;
}

PlanListInput DecodePlanList(std::span<const uint8_t> bytes) {
    InputReader r(bytes);
    PlanListInput in;
    const uint8_t kind = r.U8();
    in.ownRoutes = (kind & 1) != 0;
    in.frame = (kind & 2) != 0;
    in.copies = static_cast<uint8_t>((kind >> 2) & 3);
    in.store = (kind & 0x10) != 0;
    in.version = r.U8();
    const auto block = r.Rest();
    in.block.assign(block.begin(), block.end());
    return in;
}

std::vector<uint8_t> EncodeLastRoute(bool frame, std::span<const uint8_t> block) {
    std::vector<uint8_t> out;
    out.push_back(frame ? 1 : 0);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

std::vector<uint8_t> EncodePoiSet(std::span<const uint8_t> container, std::span<const uint8_t> icon) {
    std::vector<uint8_t> out;
    // The length marks where the container ends; the icon needs none, as it runs to the end of the
    // input.
    PutU32(out, static_cast<uint32_t>(container.size()));
    out.insert(out.end(), container.begin(), container.end());
    out.insert(out.end(), icon.begin(), icon.end());
    return out;
}

namespace {

std::filesystem::path gScratch;

void RemoveScratch() {
    std::error_code ec;
    if (!gScratch.empty()) std::filesystem::remove_all(gScratch, ec);
}

}  // namespace

const std::filesystem::path& ScratchFolder() {
    if (gScratch.empty()) {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "nav-fuzz-XXXXXX").string();
        if (ec || !mkdtemp(pattern.data())) std::abort();
        gScratch = pattern;
        // Registered after gScratch was constructed, the handler runs before its destructor and
        // can still read the path.
        std::atexit(RemoveScratch);
    }
    return gScratch;
}

void WriteHostFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    // The stream is a temporary, so the file is closed before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadHostFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace nav::fuzz

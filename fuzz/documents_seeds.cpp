// fuzz_seeds_documents OUT: sound inputs for the document and message
// targets in OUT/<target>/: the card builder's junction documents and
// .inf companions, small documents of the XML subset, and client requests
// of every command.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_inputs.h"
#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/junction_folder.h"
#include "nav/shell/client_queue.h"

namespace {

namespace cb = nav::cardbuilder;
namespace fs = std::filesystem;



std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The card builder's documents of a few countries, at two screen widths.
std::vector<std::pair<std::string, std::vector<uint8_t>>> JunctionDocuments(const fs::path& scratch) {
    // Each width gets its own folder, so the second run does not overwrite the first. A width
    // whose folder cannot be written is reported and skipped, which means the result may be short
    // or empty. The heights are 200 * 3 / 5 = 120 and 480, and the entries are named like DE_200.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> docs;
    for (const int width : {200, 800}) {
        cb::JunctionFolderPlan plan;
        for (const char* cc : {"DE", "CZ", "GB", "FR", "AT", "PT", "LU", "ES"}) plan.countries.insert(cc);
        const fs::path folder = scratch / ("jv" + std::to_string(width));
        std::string error;
        if (!cb::WriteJunctionFolder(folder, width, width * 3 / 5, plan, &error)) {
            std::fprintf(stderr, "junction folder: %s\n", error.c_str());
            continue;
        }
        for (const std::string& cc : plan.countries) {
            docs.emplace_back(cc + "_" + std::to_string(width), ReadAll(folder / "cfg" / ("GMS_" + cc + ".cfg.xml")));
        }
    }
    return docs;
}

// Forms of the subset the readers take, and what the templates give.
const char* const kSmallDocuments[] = {
    "<list><item name=\"a\" kind=\"x\"/><item name=\"b\" kind=\"y\" /><last/></list>",
    "<a x=\"1\">text<b y=\"2\">inner</b><c/></a><d/>",
    "<GMS country=\"DE\"><TEMPLATE name=\"SON_A\" width=\"120\" height=\"60\"><PANEL x=\"0\" y=\"0\">"
    "<RECT fill=\"#00ff80\" stroke=\"#ffffff\" width=\"120\" height=\"60\" rx=\"8\" ry=\"8\" stroke-width=\"3\"/>"
    "<EXIT icon=\"EXIT\" position=\"TopRight\"><TEXT x=\"5\" y=\"20\" fill=\"#ff0000\" anchor=\"end\" size=\"16\"/>"
    "</EXIT><ARROW_LANES position=\"CentreLeft\"><ARROW icon=\"ARROW_S\" position=\"BottomCentre\"/></ARROW_LANES>"
    "<SHIELDS position=\"TopLeft\"><SHIELD icon=\"BR\" type=\"BR\"><TEXT size=\"13\"/></SHIELD>"
    "<SHIELD type=\"TO\"/></SHIELDS><ROWS position=\"TopLeft\"><TEXT size=\"18\" weight=\"bold\"/>"
    "<SHIELD icon=\"()\" type=\"BR\"><TEXT size=\"11\"/></SHIELD></ROWS></PANEL>"
    "<PANEL x=\"0\" y=\"40\" height=\"20\"><ROWS position=\"BottomLeft\"/></PANEL></TEMPLATE></GMS>",
    "<?xml version=\"1.0\"?>\n<root>\n  <e a=\"&amp;\">  spaced text  </e>\n</root>\n",
};

// Each line is a case of its own: an entity beside a nested element, entities inside an attribute,
// a bare ampersand, a missing name, and a tag that merely begins with "course", which a prefix
// comparison would wrongly accept.
const char kCourses[] =
    "<courses>\n"
    "<course name=\"Zell\" holes=\"18\">Alpine &amp; lake<tee x=\"1\" y=\"2\"/></course>\n"
    "<course name=\"Ascona\" note=\"&lt;1&gt; &apos;q&apos; &quot;d&quot;\">text</course>\n"
    "<course name=\"a & b\">broken</course>\n"
    "<course holes=\"9\">no name</course>\n"
    "<coursex name=\"other\">not indexed</coursex>\n"
    "</courses>\n";

// Tag and attribute each follow a length byte, then comes the language, and the file takes all
// that remains, so it needs no length. For "course", "name" and language 0 the file starts at byte
// 1 + 6 + 1 + 4 + 1 = 13. A tag or attribute over 255 characters would not fit its length byte.
std::vector<uint8_t> DocInput(const std::string& tag, const std::string& attribute, uint8_t language,
                              const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(tag.size()));
    out.insert(out.end(), tag.begin(), tag.end());
    out.push_back(static_cast<uint8_t>(attribute.size()));
    out.insert(out.end(), attribute.begin(), attribute.end());
    out.push_back(language);
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

void Xml(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& junction) {
    int n = 0;
    // The names are numbered by position, small0 to small3, so a document inserted in the middle
    // renames the seeds after it.
    for (const char* doc : kSmallDocuments) nav::fuzz::WriteSeed("xml_tree", "small" + std::to_string(n++), Bytes(doc));
    for (const auto& [name, bytes] : junction) nav::fuzz::WriteSeed("xml_tree", "gms_" + name, bytes);
    nav::fuzz::WriteSeed("xml_doc", "courses", DocInput("course", "name", 0, Bytes(kCourses)));
    nav::fuzz::WriteSeed("xml_doc", "courses_de", DocInput("course", "name", 9, Bytes(kCourses)));
    nav::fuzz::WriteSeed("xml_doc", "courses_holes", DocInput("course", "holes", 0, Bytes(kCourses)));
    // The list is empty when no junction folder could be written, and front() must not be called
    // then.
    if (!junction.empty()) nav::fuzz::WriteSeed("xml_doc", "icons", DocInput("ICON", "string", 0, junction.front().second));
}

void Junction(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& junction) {
    for (const auto& [name, bytes] : junction) nav::fuzz::WriteSeed("junction_templates", name, bytes);
    // Picks the GMS document by its index, the only small one with templates; reordering
    // kSmallDocuments would silently seed something else here.
    nav::fuzz::WriteSeed("junction_templates", "small", Bytes(kSmallDocuments[2]));
}

// Flags, remaining seconds, clock, then (interface step, length, request).
void Client() {
    struct Message {
        uint8_t ui;
        std::vector<uint8_t> bytes;
    };
    auto request = [](char command, uint16_t sequence, const uint8_t* payload) {
        std::vector<uint8_t> out(64);
        // The buffer starts larger than needed and is cut to the length BuildClientRequest
        // returns.
        out.resize(nav::BuildClientRequest(command, sequence, payload, out.data(), out.size()));
        return out;
    };
    // Lays out x at byte 0, y at 8 and the id at 16, in the machine's own byte order. The payload
    // must hold at least these 20 bytes; any others stay 0.
    auto destination = [](double x, double y, int32_t id) {
        std::vector<uint8_t> p(nav::kClientPayloadBytes);
        std::memcpy(p.data(), &x, 8);
        std::memcpy(p.data() + 8, &y, 8);
        std::memcpy(p.data() + 16, &id, 4);
        return p;
    };
    auto input = [](uint8_t flags, uint32_t remaining, const std::vector<Message>& messages) {
        std::vector<uint8_t> out{flags};
        nav::fuzz::PutU32(out, remaining);
        nav::fuzz::PutU16(out, 2024);
        // With the year before it this is a fixed clock, 15 June 2024, 12:30:00, so a later run
        // writes the same seeds. The messages start at byte 1 + 4 + 2 + 5 = 12.
        for (uint8_t v : {6, 15, 12, 30, 0}) out.push_back(v);
        for (const Message& m : messages) {
            out.push_back(m.ui);
            nav::fuzz::PutU16(out, static_cast<uint16_t>(m.bytes.size()));
            out.insert(out.end(), m.bytes.begin(), m.bytes.end());
        }
        return out;
    };
    // These commands are sent without a payload, one seed each. 'R' carries a destination and is
    // seeded below.
    for (const char c : {'B', 'C', 'F', 'S', 'T', 'U', 'V', 'X'}) {
        nav::fuzz::WriteSeed("client_messages", std::string("command_") + c, input(7, 3600, {{0, request(c, 7, nullptr)}}));
    }
    // Coordinates are in millionths of a degree: 9.521 east, 47.141 north. The x of the next one
    // would be 200 degrees, beyond the 180 a longitude can have.
    const auto vaduz = destination(9521000.0, 47141000.0, 42);
    const auto far = destination(200e6, 0.0, 1);
    nav::fuzz::WriteSeed("client_messages", "route_taken_up",
          input(7, 1800, {{3, request('R', 1, vaduz.data())}, {0, request('S', 2, nullptr)},
                          {0, request('U', 3, nullptr)}, {0, request('T', 4, nullptr)}}));
    // The same destination comes twice under new sequence numbers, then the one out of range, so a
    // request meets a route that is already there.
    nav::fuzz::WriteSeed("client_messages", "route_twice",
          input(3, 60, {{1, request('R', 1, vaduz.data())}, {0, request('R', 2, vaduz.data())},
                        {2, request('R', 3, far.data())}, {4, request('S', 4, nullptr)}}));
    auto bad = request('V', 9, nullptr);
    // One flipped bit in the last byte spoils an otherwise well-formed request. Another request
    // follows it, so the seed also covers what happens after a rejected one.
    bad.back() ^= 1;
    nav::fuzz::WriteSeed("client_messages", "bad_checksum", input(0, 0, {{0, bad}, {5, request('Q', 1, nullptr)}}));
}

void Inf(const fs::path& scratch) {
    const fs::path data = scratch / "voice.arc";
    // The temporary stream is closed at the end of this statement, so the data is complete on disk
    // before WriteInfFor looks at it.
    std::ofstream(data, std::ios::binary) << "voice archive bytes";
    cb::LayoutOptions options;
    std::string error;
    if (cb::WriteInfFor(data, options, &error)) nav::fuzz::WriteSeed("inf_file", "card", ReadAll(scratch / "voice.inf"));
    options.version = "3.14";
    options.region = "eu/west";
    // The second call writes to the same voice.inf, so the first result had to be read and stored
    // before it.
    if (cb::WriteInfFor(data, options, &error)) nav::fuzz::WriteSeed("inf_file", "card_region", ReadAll(scratch / "voice.inf"));
    // Written by hand for forms the writer may not give: indented and trailing comments, a
    // semicolon as separator, a key without a value and a last line without a newline.
    nav::fuzz::WriteSeed("inf_file", "comments",
          Bytes("# written by hand\n   \t# indented\nversion 3 # 4\nmd5sum;0123456789abcdef0123456789abcdef\n"
                "key\npath a/b/c\n#last"));
}

}  // namespace

int main(int argc, char** argv) {
    return nav::fuzz::RunSeedWriter(argc, argv, [] {
        std::error_code ec;
        // The scratch folder lies inside the seed folder and is removed last. The junction
        // documents are held in memory, but Inf still writes its files there.
        const fs::path scratch = nav::fuzz::SeedFolder() / ".documents-scratch";
        fs::create_directories(scratch, ec);
        const auto junction = JunctionDocuments(scratch);
        Xml(junction);
        Junction(junction);
        Client();
        Inf(scratch);
        fs::remove_all(scratch, ec);
    });
}

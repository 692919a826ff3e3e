#include "nav/cardbuilder/card_layout.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include "nav/cardbuilder/program_file.h"
#include "nav/core/md5.h"
#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace fs = std::filesystem;

const std::vector<CardFile>& RequiredCardFiles() {
    // The program checks voice, string and bitmap archives and the map;
    // both bitmap archives are needed for an 800 x 480 screen. The
    // data-file check hashes the program file as well.
    static const std::vector<CardFile> kFiles = {
        {"app/voice.arc", true, true},      {"app/string.arc", true, true},
        {"app/bitmap.arc", false, true},    {"app/bitmap.800.arc", false, true},
        {"db/navimap.zfs", true, true},     {kProgramFilePath, false, true},
    };
    return kFiles;
}

namespace {

bool HexDigestOf(const fs::path& file, std::string& hex) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    Md5 md5;
    if (!md5.ok()) return false;
    char buf[4096];
    while (in) {
        in.read(buf, sizeof buf);
        if (in.gcount() > 0) md5.Update(buf, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) return false;
    hex = Md5ToHex(md5.Final());
    return true;
}

}  // namespace

bool WriteInfFor(const fs::path& dataFile, const LayoutOptions& options, std::string* error) {
    std::string hex;
    if (!HexDigestOf(dataFile, hex)) return Fail(error, "cannot read " + dataFile.string());
    fs::path inf = dataFile;
    inf.replace_extension(".inf");
    std::ofstream out(inf, std::ios::binary | std::ios::trunc);
    out << "version\t" << options.version << "\r\n"
        << "md5sum\t" << hex << "\r\n"
        << "region\t" << options.region << "\r\n";
    out.close();
    if (!out) return Fail(error, "cannot write " + inf.string());
    return true;
}

bool LayoutCard(const fs::path& cardDir, const LayoutOptions& options, std::string* error) {
    const fs::path data = cardDir / "tavrin";
    std::error_code ec;
    for (const char* sub : {"app", "db", "save", "log"}) {
        fs::create_directories(data / sub, ec);
        if (ec) return Fail(error, "cannot create " + (data / sub).string() + ": " + ec.message());
    }
    for (const CardFile& f : RequiredCardFiles()) {
        const fs::path file = data / f.path;
        if (f.path == std::string_view(kProgramFilePath) && (!options.program.empty() || !fs::exists(file, ec))) {
            if (!WriteProgramFile(file, options.program, error)) return false;
        } else if (!fs::exists(file, ec)) {
            std::ofstream out(file, std::ios::binary);
            out.close();
            if (!out) return Fail(error, "cannot write " + file.string());
        } else if (!fs::is_regular_file(file, ec)) {
            return Fail(error, file.string() + " is not a file");
        }
        if (f.withInf && !WriteInfFor(file, options, error)) return false;
    }
    return true;
}

}  // namespace nav::cardbuilder

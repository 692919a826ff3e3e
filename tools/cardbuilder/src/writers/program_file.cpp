/*
 * Puts the program file on the card, either copied from a given build or, when no path is given,
 * filled with a fixed text. The content is read completely into memory before the target is
 * touched, so a source that cannot be read leaves an existing target as it was.
 */
#include "nav/cardbuilder/program_file.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace fs = std::filesystem;

std::string ProgramStandInText() {
    return "Tavrin program stand-in written by mkcard (card builder of the Tavrin project).\r\n"
           "Build the card with --program=FILE to carry a real program build.\r\n";
}

bool WriteProgramFile(const fs::path& target, const fs::path& program, std::string* error) {
    std::vector<char> bytes;
    if (program.empty()) {
        const std::string text = ProgramStandInText();
        bytes.assign(text.begin(), text.end());
    } else {
        std::error_code ec;
        // The error_code overload reports a missing path or a folder as false instead of throwing.
        if (!fs::is_regular_file(program, ec)) return Fail(error, program.string() + " is not a file");
        std::ifstream in(program, std::ios::binary);
        if (!in) return Fail(error, "cannot read " + program.string());
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return Fail(error, "cannot read " + program.string());
    }
    // Written beside the target and renamed over it, so a failed write
    // leaves no half program behind.
    fs::path temp = target;
    // Appending to the full name keeps the temporary file in the target's folder, so the rename
    // does not have to cross file systems.
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the test below also catches errors that show up only
        // then, as well as a failed open.
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            return Fail(error, "cannot write " + target.string());
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Fail(error, "cannot write " + target.string());
    }
    return true;
}

}  // namespace nav::cardbuilder

// string.arc over any bytes: the header, every language's resident
// sections and coded messages, and the on-demand sections, read from a
// device file as the program reads it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "nav/platform/device_fs.h"
#include "nav/text/text_table.h"

namespace {

// One device root for the whole run, made on the first input.
const std::filesystem::path& Root() {
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "nav-fuzz-arc-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (!made || !nav::platform::DeviceFs::SetRoot(made)) std::abort();
        return std::filesystem::path(made);
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(Root() / "string.arc", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    nav::TextTable table;
    if (!table.Open("\\string.arc", 0)) return 0;
    const int languages = table.LanguageCount();
    for (int language = -1; language <= languages && language < 4; ++language) {
        table.SelectLanguage(language);
        table.LanguageCode(language);
        table.RegionCode(language);
        table.DecimalSeparator();
        for (int s = 0; s < nav::kResidentSectionCount; ++s) {
            const auto section = static_cast<nav::TextSection>(s);
            const int count = table.Count(section);
            for (int i = -1; i <= count && i < 300; ++i) {
                char line[64];
                nav::CopyTextLines(table.Text(section, i), line, sizeof line, false);
            }
        }
        for (uint16_t code : {0, 1, 0x0102, 0xFFFF}) table.Coded(code);
        for (int d = 0; d < nav::kDemandSectionCount; ++d) {
            table.Acquire(d);
            for (int i = -1; i <= table.DemandCount(d) && i < 300; ++i) table.Demand(d, i);
        }
        for (int d = 0; d < nav::kDemandSectionCount; ++d) table.Release(d);
    }
    return 0;
}

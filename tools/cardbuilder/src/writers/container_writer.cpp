#include "nav/cardbuilder/container_writer.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "nav/core/check.h"
#include "writers/write_helpers.h"

namespace nav::cardbuilder {

namespace {

constexpr size_t kHeaderBytes = 4096;
constexpr size_t kTablePage = 4096;

void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t room) {
    // Room for the terminator is kept.
    const size_t n = std::min(text.size(), room - 1);
    std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::vector<uint8_t> DeflatePage(std::span<const uint8_t> page) {
    uLongf size = compressBound(static_cast<uLong>(page.size()));
    std::vector<uint8_t> out(size);
    const int rc = compress2(out.data(), &size, page.data(), static_cast<uLong>(page.size()), 9);
    NAV_CHECK(rc == Z_OK);
    out.resize(size);
    return out;
}

ContainerWriter::ContainerWriter(ContainerOptions options) : options_(std::move(options)) {
    NAV_CHECK(options_.pageShift < 32);
}

uint32_t ContainerWriter::AddSection(std::span<const uint8_t> bytes, PageCoding coding) {
    Section s;
    s.firstPage = pageCount_;
    const size_t size = pageSize();
    for (size_t at = 0; at < bytes.size(); at += size) {
        std::vector<uint8_t> page(size, 0);
        const size_t n = std::min(size, bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, page.begin());
        s.pages.push_back(std::move(page));
        s.coding.push_back(coding);
    }
    pageCount_ += static_cast<uint32_t>(s.pages.size());
    sections_.push_back(std::move(s));
    return static_cast<uint32_t>(sections_.size() - 1);
}

void ContainerWriter::SetPageCoding(uint32_t section, uint32_t page, PageCoding coding) {
    NAV_CHECK(section < sections_.size() && page < sections_[section].coding.size());
    sections_[section].coding[page] = coding;
}

std::vector<uint8_t> ContainerWriter::Build() const {
    std::vector<uint8_t> out;
    std::string error;
    NAV_CHECK_MSG(Build(&out, &error), error.c_str());
    return out;
}

bool ContainerWriter::Build(std::vector<uint8_t>* result, std::string* error) const {
    const bool noTable = options_.layout == ContainerLayout::kNoTable;
    const bool flagged = options_.layout == ContainerLayout::kFlaggedOffset;

    // Stored pages in file order, with their compression.
    std::vector<std::vector<uint8_t>> stored;
    std::vector<bool> compressed;
    for (const Section& s : sections_) {
        for (size_t p = 0; p < s.pages.size(); ++p) {
            PageCoding c = noTable ? PageCoding::kPlain : s.coding[p];
            std::vector<uint8_t> z;
            if (c != PageCoding::kPlain) {
                z = DeflatePage(s.pages[p]);
                if (c == PageCoding::kAuto && z.size() >= s.pages[p].size()) c = PageCoding::kPlain;
            }
            if (c == PageCoding::kPlain) {
                stored.push_back(s.pages[p]);
                compressed.push_back(false);
            } else {
                stored.push_back(std::move(z));
                compressed.push_back(true);
            }
        }
    }

    uint32_t tablePages = 0;
    if (!noTable) {
        const size_t need = size_t{pageCount_} * 4 + (flagged ? 0 : (size_t{pageCount_} + 7) / 8);
        tablePages = static_cast<uint32_t>((need + kTablePage - 1) / kTablePage);
        tablePages = std::max(tablePages, options_.tablePages);
        // A table file always declares at least one table page.
        tablePages = std::max<uint32_t>(tablePages, 1);
    }

    size_t dataBytes = 0;
    for (const auto& p : stored) dataBytes += p.size();
    // Page offsets and the end of the data are 32-bit words; in the flagged
    // layout bit 31 of an offset is the compression flag, so its data stays
    // below 2 GiB. A cut offset would make a card that reads as another.
    const uint64_t formatLimit = flagged ? uint64_t{1} << 31 : 0xFFFFFFFFu;
    const uint64_t limit = options_.dataLimit != 0 ? std::min(options_.dataLimit, formatLimit) : formatLimit;
    if (dataBytes > limit) {
        if (error) {
            *error = "container of " + std::to_string(dataBytes) + " bytes of page data: the " +
                     (flagged ? "flagged" : noTable ? "table-free" : "bit-map") + " layout holds at most " +
                     std::to_string(limit);
        }
        return false;
    }
    const size_t dataStart = (size_t{tablePages} + 1) * kTablePage;
    std::vector<uint8_t> out(dataStart + dataBytes, 0);

    Put32(out, 0, kContainerMagic);
    Put32(out, 4092, kContainerMagic);
    int a = flagged ? 1 : 2;
    int b = flagged ? 2 : 0;
    if (options_.layoutByteA >= 0) a = options_.layoutByteA;
    if (options_.layoutByteB >= 0) b = options_.layoutByteB;
    out[4] = static_cast<uint8_t>(a);
    out[5] = static_cast<uint8_t>(b);
    PutText(out, 8, options_.regionCode, 20);
    PutText(out, 32, options_.editionTag, 20);
    Put32(out, 52, options_.defaultPlace);
    const int32_t coords[8] = {options_.originLon,     options_.originLat,
                               options_.lowerLeftLon,  options_.lowerLeftLat,
                               options_.upperRightLon, options_.upperRightLat,
                               options_.startLon,      options_.startLat};
    for (int i = 0; i < 8; ++i) Put32(out, 128 + 4 * size_t(i), static_cast<uint32_t>(coords[i]));
    Put32(out, 512, static_cast<uint32_t>(sections_.size()));
    Put32(out, 516, pageCount_);
    Put32(out, 520, options_.pageShift);
    Put32(out, 524, tablePages);
    Put32(out, 528, static_cast<uint32_t>(dataBytes));
    NAV_CHECK_MSG(536 + sections_.size() * 16 <= 4092, "too many sections for the header");
    for (size_t s = 0; s < sections_.size(); ++s) {
        Put32(out, 536 + 16 * s, sections_[s].firstPage);
        Put32(out, 536 + 16 * s + 4, static_cast<uint32_t>(sections_[s].pages.size()));
    }

    size_t offset = 0;
    for (size_t n = 0; n < stored.size(); ++n) {
        if (!noTable) {
            uint32_t word = static_cast<uint32_t>(offset);
            if (flagged && compressed[n]) word |= 0x80000000u;
            Put32(out, kHeaderBytes + 4 * n, word);
            if (!flagged && compressed[n]) {
                out[kHeaderBytes + 4 * size_t{pageCount_} + n / 8] |= static_cast<uint8_t>(1u << (n % 8));
            }
        }
        std::copy(stored[n].begin(), stored[n].end(),
                  out.begin() + static_cast<std::ptrdiff_t>(dataStart + offset));
        offset += stored[n].size();
    }
    *result = std::move(out);
    return true;
}

bool ContainerWriter::WriteFile(const std::filesystem::path& path, std::string* error) const {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!Build(&bytes, &why)) {
        if (error) *error = "cannot write " + path.string() + ": " + why;
        return false;
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        if (error) *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace nav::cardbuilder

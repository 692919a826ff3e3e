// The version check, the package reads and the package's MD5 verification.
//
// The card's and the package's companions (".inf" files) say which version
// of each part is installed and which is offered; the version check decides
// from them what the copy will move and how many bytes that is, and the
// verification proves every data file about to be copied against the digest
// that its package companion states.
#include "nav/updater/md5_digest.h"
#include "nav/updater/update_engine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace nav::updater {

namespace {

// Status texts go through printf-style formatting once more in the dialog,
// and so do the engine's message texts: a '%' of a path must be doubled to
// reach the user as itself.
std::string VerEscapePercent(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

bool VerExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

bool VerIsDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates a folder unless a folder is already there. Anything else in its
// place (a file of that name) is a failure, not "already exists".
bool VerEnsureFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && VerIsDirectory(path);
}

// A line's tokens are separated by tab, CR and LF; runs of separators count
// as one and a space is part of a token.
bool VerIsSeparator(char c) { return c == '\t' || c == '\r' || c == '\n'; }

// The next token of `line` from `*pos`, or false when none is left.
bool VerNextToken(const char* line, size_t* pos, std::string* token) {
    size_t i = *pos;
    while (line[i] != '\0' && VerIsSeparator(line[i])) ++i;
    if (line[i] == '\0') {
        *pos = i;
        return false;
    }
    size_t start = i;
    while (line[i] != '\0' && !VerIsSeparator(line[i])) ++i;
    token->assign(line + start, i - start);
    *pos = i;
    return true;
}

void VerCopyText(char* dst, const char* src) {
    std::snprintf(dst, ComponentEntry::kTextSize, "%s", src);
}

// Whole numbers of percent; an empty total counts as complete. 64-bit
// products keep large files from wrapping.
int VerPercent(uint64_t done, uint64_t total) {
    if (total == 0) return 100;
    return static_cast<int>(done * 100 / total);
}

// The companion rows of the versioned parts, in reading order.
constexpr int kVerArchiveCompanions[] = {kRowProgramInf, kRowBitmapInf, kRowBitmap800Inf, kRowStringInf,
                                         kRowVoiceInf};
constexpr int kVerPictureCompanions[] = {kRowPictures1Inf, kRowPictures2Inf};

// The digest of a file of no bytes.
constexpr const char kVerEmptyDigest[] = "d41d8cd98f00b204e9800998ecf8427e";

void VerStatus(kvx1000_callback* callback, int line, const char* text) {
    if (callback != nullptr) callback->OnStatus(line, text);
}

void VerProgress(kvx1000_callback* callback, uint64_t done, uint64_t total) {
    if (callback != nullptr) callback->OnProgress(done, total);
}

void VerReportVerified(kvx1000_callback* callback, uint64_t done, uint64_t size) {
    VerProgress(callback, done, size);
    char text[64];
    std::snprintf(text, sizeof text, "Verified %d%%%%", VerPercent(done, size));
    VerStatus(callback, 1, text);
}

}  // namespace

int CUpdateEngine::ReadInfFile(const std::string& path, char* version, size_t versionSize, char* md5sum,
                               size_t md5Size, char* region, size_t regionSize) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    bool haveVersion = false;
    bool haveMd5 = false;
    bool haveRegion = false;
    bool ok = true;
    static thread_local char line[65536];
    while (ok && std::fgets(line, sizeof line, file) != nullptr) {
        size_t pos = 0;
        std::string key;
        if (!VerNextToken(line, &pos, &key)) continue;
        char* target = nullptr;
        size_t capacity = 0;
        bool* seen = nullptr;
        if (key == "version") {
            target = version, capacity = versionSize, seen = &haveVersion;
        } else if (key == "md5sum") {
            target = md5sum, capacity = md5Size, seen = &haveMd5;
        } else if (key == "region" && region != nullptr) {
            target = region, capacity = regionSize, seen = &haveRegion;
        } else {
            continue;
        }
        std::string value;
        if (!VerNextToken(line, &pos, &value) || value.size() + 1 > capacity || target == nullptr) {
            ok = false;
            break;
        }
        std::memcpy(target, value.c_str(), value.size() + 1);
        *seen = true;
    }
    std::fclose(file);
    return ok && haveVersion && haveMd5 && (region == nullptr || haveRegion) ? 1 : 0;
}

int CUpdateEngine::GetDBInfo() {
    if (found == 0 || volumeRoot.empty()) {
        if (host_.message) {
            host_.message("GetDBInfo error");
        } else {
            std::fprintf(stderr, "GetDBInfo error\n");
        }
        return 0;
    }
    const std::string root = volumeRoot + "/";
    // The card's md5sum must be present for the read to count, but only the
    // version (and the map's region) is used; a part whose companion cannot
    // be read simply counts as outdated.
    auto readCard = [&](int companion, bool withRegion) {
        ComponentEntry& data = components[static_cast<size_t>(companion - 1)];
        ComponentEntry& inf = components[static_cast<size_t>(companion)];
        char version[ComponentEntry::kTextSize] = {};
        char md5[ComponentEntry::kTextSize] = {};
        char region[ComponentEntry::kTextSize] = {};
        int ok = ReadInfFile(root + inf.path, version, sizeof version, md5, sizeof md5,
                             withRegion ? region : nullptr, sizeof region);
        if (ok == 0) {
            version[0] = '\0';
            region[0] = '\0';
        }
        VerCopyText(data.cardVersion, version);
        VerCopyText(inf.cardVersion, version);
        if (withRegion) {
            VerCopyText(data.cardRegion, region);
            VerCopyText(inf.cardRegion, region);
        }
    };
    for (int companion : kVerArchiveCompanions) readCard(companion, false);
    readCard(kRowMapInf, true);
    // The package's own read comes after this one and would set the
    // picture sets' present flags only then; asking the package folder
    // directly keeps a card version from an earlier device (or none at all
    // after a reset) out of the comparison.
    for (int companion : kVerPictureCompanions) {
        if (VerExists(packageFolder + components[static_cast<size_t>(companion)].path)) {
            readCard(companion, false);
        } else {
            components[static_cast<size_t>(companion - 1)].cardVersion[0] = '\0';
            components[static_cast<size_t>(companion)].cardVersion[0] = '\0';
        }
    }
    return 1;
}

int CUpdateEngine::GetUpdateDBInfo() {
    auto message = [&](const std::string& text) {
        if (host_.message) {
            host_.message(text);
        } else {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    };
    if (found == 0) {
        message("GetUpdateDBInfo error");
        return 0;
    }
    auto readPackage = [&](int companion) {
        ComponentEntry& data = components[static_cast<size_t>(companion - 1)];
        ComponentEntry& inf = components[static_cast<size_t>(companion)];
        const std::string path = packageFolder + inf.path;
        char version[ComponentEntry::kTextSize] = {};
        char md5[ComponentEntry::kTextSize] = {};
        if (ReadInfFile(path, version, sizeof version, md5, sizeof md5, nullptr, 0) == 0) {
            message("GetUpdateDBInfo error (" + VerEscapePercent(path) + ")");
            return false;
        }
        VerCopyText(data.packageVersion, version);
        VerCopyText(inf.packageVersion, version);
        VerCopyText(inf.md5sum, md5);
        return true;
    };
    for (int companion : kVerArchiveCompanions) {
        if (!readPackage(companion)) return 0;
    }

    // The map's companion may lack keys: whatever it states is used, and
    // without a version the map is left out of the update.
    {
        ComponentEntry& map = components[kRowMap];
        ComponentEntry& inf = components[kRowMapInf];
        char version[ComponentEntry::kTextSize] = {};
        char md5[ComponentEntry::kTextSize] = {};
        char region[ComponentEntry::kTextSize] = {};
        ReadInfFile(packageFolder + inf.path, version, sizeof version, md5, sizeof md5, region, sizeof region);
        VerCopyText(map.packageVersion, version);
        VerCopyText(inf.packageVersion, version);
        VerCopyText(map.packageRegion, region);
        VerCopyText(inf.packageRegion, region);
        VerCopyText(inf.md5sum, md5);
        map.md5sum[0] = '\0';
        GetFileLength(packageFolder + inf.path, &inf.size);
        GetFileLength(packageFolder + map.path, &map.size);
    }

    for (int row : {kRowLogo, kRowLogo800}) {
        ComponentEntry& logo = components[row];
        const std::string path = packageFolder + logo.path;
        logo.present = VerExists(path) ? 1 : 0;
        logo.size = 0;
        if (logo.present != 0) GetFileLength(path, &logo.size);
    }

    // The point-of-interest folder is flat: only the files directly in it
    // are measured (and copied).
    {
        ComponentEntry& upidb = components[kRowUpidb];
        const std::string folder = packageFolder + upidb.path;
        upidb.present = VerIsDirectory(folder) ? 1 : 0;
        upidb.size = 0;
        if (upidb.present != 0) {
            if (DIR* dir = ::opendir(folder.c_str())) {
                while (const dirent* entry = ::readdir(dir)) {
                    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
                    struct stat st{};
                    const std::string path = folder + "/" + entry->d_name;
                    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                        upidb.size += static_cast<uint64_t>(st.st_size);
                    }
                }
                ::closedir(dir);
            }
        }
    }

    for (int companion : kVerPictureCompanions) {
        ComponentEntry& data = components[static_cast<size_t>(companion - 1)];
        ComponentEntry& inf = components[static_cast<size_t>(companion)];
        inf.present = VerExists(packageFolder + inf.path) ? 1 : 0;
        if (inf.present != 0) {
            if (!readPackage(companion)) return 0;
        } else {
            data.packageVersion[0] = '\0';
            inf.packageVersion[0] = '\0';
            inf.md5sum[0] = '\0';
        }
    }
    return 1;
}

int CUpdateEngine::CheckVersion(int* resultCode) {
    int unused = 0;
    int& code = resultCode != nullptr ? *resultCode : unused;
    code = 0;
    if (found == 0 || volumeRoot.empty()) {
        const std::string text = std::string("Connect : ") + (found == 1 ? "TRUE" : "FALSE") +
                                 ", Drive : " + VerEscapePercent(volumeRoot);
        if (host_.message) {
            host_.message(text);
        } else {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        code = 1;
        return 0;
    }
    const std::string root = volumeRoot + "/";
    // A card on which the program's folders cannot be made cannot be
    // updated: that is a failure to report, never "up to date".
    for (const char* folder : {"tavrin", "tavrin/app", "tavrin/db"}) {
        if (!VerEnsureFolder(root + folder)) {
            code = 1;
            return 0;
        }
    }

    uint64_t total = 0;
    GetFolderSize(packageFolder + "tavrin/app", &total);

    if (GetDBInfo() == 0 || GetUpdateDBInfo() == 0) {
        code = 1;
        return 0;
    }
    if (components[kRowUpidb].present != 0 && !VerEnsureFolder(root + components[kRowUpidb].path)) {
        code = 1;
        return 0;
    }

    auto differs = [&](int row) {
        const ComponentEntry& e = components[static_cast<size_t>(row)];
        return e.packageVersion[0] != '\0' && std::strcmp(e.cardVersion, e.packageVersion) != 0;
    };
    auto setPair = [&](int dataRow, bool update) {
        components[static_cast<size_t>(dataRow)].needsUpdate = update ? 1 : 0;
        components[static_cast<size_t>(dataRow + 1)].needsUpdate = update ? 1 : 0;
    };
    bool any = false;

    const bool program = differs(kRowProgram) || !VerExists(root + components[kRowProgram].path);
    setPair(kRowProgram, program);
    any = any || program;

    for (int row : {kRowBitmap, kRowBitmap800, kRowString, kRowVoice}) {
        const bool update = differs(row);
        setPair(row, update);
        any = any || update;
    }

    // A library missing on the card is brought by the program folder's
    // copy; one the package does not hold either cannot be, and must not
    // keep every later run from finding the card up to date.
    for (int row = kRowFirstLibrary; row <= kRowLastLibrary; ++row) {
        const char* path = components[static_cast<size_t>(row)].path;
        const bool update = !VerExists(root + path) && VerExists(packageFolder + path);
        components[static_cast<size_t>(row)].needsUpdate = update ? 1 : 0;
        any = any || update;
    }

    for (int row : {kRowLogo, kRowLogo800}) {
        ComponentEntry& logo = components[static_cast<size_t>(row)];
        const bool update = logo.present != 0 && !VerExists(root + logo.path);
        logo.needsUpdate = update ? 1 : 0;
        if (update) {
            total += logo.size;
            any = true;
        }
    }

    if (components[kRowUpidb].present != 0) {
        total += components[kRowUpidb].size;
        any = true;
    }

    {
        const ComponentEntry& map = components[kRowMap];
        const bool update = differs(kRowMap) ||
                            (map.packageVersion[0] != '\0' && std::strcmp(map.cardRegion, map.packageRegion) != 0);
        setPair(kRowMap, update);
        if (update) {
            total += components[kRowMap].size + components[kRowMapInf].size;
            any = true;
        }
    }

    for (int companion : kVerPictureCompanions) {
        const bool update = components[static_cast<size_t>(companion)].present != 0 && differs(companion - 1);
        setPair(companion - 1, update);
        any = any || update;
    }

    totalBytes = total;
    return any ? 1 : 0;
}

int CUpdateEngine::VerifyUpdateData(kvx1000_callback* cb) {
    callback = cb;
    if (worker.joinable()) return 0;
    struct Step {
        int row;
        int presentRow;  // -1: always present
        const char* text;
    };
    static constexpr Step kSteps[] = {
        {kRowProgram, -1, "Verify Application data."},
        {kRowBitmap, -1, "Verify bitmap data."},
        {kRowBitmap800, -1, "Verify bitmap_800 data."},
        {kRowString, -1, "Verify string data."},
        {kRowVoice, -1, "Verify voice data."},
        {kRowMap, -1, "Verify Map data."},
        {kRowPictures1, kRowPictures1Inf, "Verify qumarimg data."},
        {kRowPictures2, kRowPictures2Inf, "Verify prumimg data."},
    };
    for (const Step& part : kSteps) {
        if (abort.load() != 0) break;
        const ComponentEntry& data = components[static_cast<size_t>(part.row)];
        if (data.needsUpdate == 0) continue;
        if (part.presentRow >= 0 && components[static_cast<size_t>(part.presentRow)].present == 0) continue;
        VerStatus(callback, 2, part.text);
        if (VerifyFile(packageFolder + data.path, components[static_cast<size_t>(part.row + 1)].md5sum) == 0) {
            return 0;
        }
    }
    return 1;
}

int CUpdateEngine::VerifyFile(const std::string& path, const char* expected) {
    if (abort.load() != 0) return 1;
    if (expected == nullptr) expected = "";
    const auto tell = [&](const std::string& md5, const char* verdict) {
        if (host_.verified) host_.verified(path, md5, expected, verdict);
    };
    uint64_t size = 0;
    if (GetFileLength(path, &size) == 0) {
        tell("", "unreadable");
        return 0;
    }
    // An emptied data file must not pass for whatever its companion says:
    // it passes only when the companion states the digest of no bytes.
    if (size == 0) {
        const bool same = std::strncmp(kVerEmptyDigest, expected, 32) == 0;
        tell(kVerEmptyDigest, same ? "ok" : "mismatch");
        return same ? 1 : 0;
    }

    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        tell("", "unreadable");
        return 0;
    }
    VerReportVerified(callback, 0, size);

    MD5 digest;
    static thread_local unsigned char piece[65536];
    uint64_t done = 0;
    unsigned reads = 0;
    bool readError = false;
    while (abort.load() == 0) {
        const size_t n = std::fread(piece, 1, sizeof piece, file);
        if (n == 0) {
            readError = std::ferror(file) != 0;
            break;
        }
        digest.update(piece, n);
        done += n;
        if (++reads % 40 == 0) VerReportVerified(callback, done, size);
    }
    std::fclose(file);
    if (abort.load() != 0) return 1;
    VerReportVerified(callback, done, size);
    if (readError) {
        tell("", "unreadable");
        return 0;
    }
    digest.finalize();
    const std::string hex = digest.hex_digest();
    // Byte for byte: the companions state their digests in lower case.
    const bool same = hex.size() >= 32 && std::strncmp(hex.c_str(), expected, 32) == 0;
    tell(hex, same ? "ok" : "mismatch");
    return same ? 1 : 0;
}

int CUpdateEngine::GetFileLength(const std::string& path, uint64_t* size) {
    uint64_t unused = 0;
    uint64_t& out = size != nullptr ? *size : unused;
    out = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st{};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!ok) return 0;
    out = static_cast<uint64_t>(st.st_size);
    return 1;
}

namespace {

void VerAddFolderSize(const std::string& folder, uint64_t* total) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) continue;
        // A linked folder is not descended into: a link back up the tree
        // would never end.
        if (S_ISDIR(st.st_mode)) {
            VerAddFolderSize(path, total);
        } else if (S_ISLNK(st.st_mode)) {
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) *total += static_cast<uint64_t>(st.st_size);
        } else if (S_ISREG(st.st_mode)) {
            *total += static_cast<uint64_t>(st.st_size);
        }
    }
    ::closedir(dir);
}

}  // namespace

int CUpdateEngine::GetFolderSize(const std::string& path, uint64_t* size) {
    uint64_t total = 0;
    VerAddFolderSize(path, &total);
    if (size != nullptr) *size = total;
    return 1;
}

}  // namespace nav::updater

/*
 * Looks up one key in a picture archive and prints where the picture lies and how large it is. The
 * result is 0 for a picture found, 1 for a key that a readable archive lacks, and 2 for a bad
 * command line or an unusable archive.
 */
#include "nav/mapdump/picture_dump.h"

#include <cstdint>
#include <string>

#include "nav/search/picture_archive.h"
#include "nav/text/text.h"
#include "nav/ui/jpeg_decoder.h"

namespace nav::mapdump {

int RunPictureDump(int argc, char** argv, std::FILE* out, std::FILE* err) {
    search::PictureArchiveKind kind{};
    if (argc != 5 || !search::ParsePictureArchiveKind(argv[3], &kind)) {
        std::fputs("usage: mapdump --picture FILE campsite|amenity|club KEY\n", err);
        return 2;
    }
    const char* path = argv[2];
    search::PictureFile file;
    // The outcome of opening is not tested here; the status of the lookup below decides which
    // message is printed.
    file.OpenHost(path);
    const search::PictureLookup lookup = search::LookUpPicture(&file, kind, Utf8ToUtf16String(argv[4]));
    if (lookup.status == search::PictureStatus::kNoFile || lookup.status == search::PictureStatus::kDamaged) {
        std::fprintf(err, "mapdump: %s: not a picture archive%s\n", path,
                     lookup.status == search::PictureStatus::kNoFile ? " (cannot be read)" : "");
        return 2;
    }
    int32_t width = 0, height = 0;
    // The decoder is given the file without an offset, so nothing should use the file between the
    // lookup and this call. Without a picture both sizes stay 0.
    if (lookup.found()) DecodeJpegStream(file.file(), width, height);
    std::fprintf(out, "picture key=\"%s\" found=%d offset=%lld width=%d height=%d\n", lookup.key.c_str(),
                 lookup.found() ? 1 : 0, static_cast<long long>(lookup.offset), width, height);
    return lookup.found() ? 0 : 1;
}

}  // namespace nav::mapdump

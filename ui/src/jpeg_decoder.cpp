#include "nav/ui/jpeg_decoder.h"

#include <csetjmp>
#include <new>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "nav/platform/device_fs.h"

namespace nav {

namespace {

// The error manager libjpeg reports through, followed by the jump buffer
// its error exit returns to.
struct JpegError {
    jpeg_error_mgr manager;  // first: libjpeg sees only this part
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The decoder's error exit: jumps back into DecodeInto, never returns.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// A picture cut short is only a warning to libjpeg, which then pads the
// rest with grey; here it is an error like any other.
void JpegEmitMessage(j_common_ptr info, int level) {
    if (level < 0) {
        if (info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
        ++info->err->num_warnings;
    }
}

// Everything the jumping frame touches lives here; none of it has a
// destructor, so the jump crosses no live C++ object.
struct DecodeJob {
    FILE* stream = nullptr;
    uint16_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    const char* failure = nullptr;
    JpegError err;
};

bool DecodeInto(DecodeJob* job) {
    jpeg_decompress_struct info{};  // destroying a zeroed record is harmless
    info.err = jpeg_std_error(&job->err.manager);
    job->err.manager.error_exit = JpegErrorExit;
    job->err.manager.emit_message = JpegEmitMessage;
    job->err.message[0] = '\0';
    if (setjmp(job->err.jump)) {
        jpeg_destroy_decompress(&info);
        delete[] job->pixels;
        job->pixels = nullptr;
        if (job->failure == nullptr) job->failure = job->err.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, job->stream);
    jpeg_read_header(&info, TRUE);
    // Greyscale pictures come out as RGB too, three bytes a pixel.
    info.out_color_space = JCS_RGB;
    if (info.image_width == 0 || info.image_height == 0 ||
        int64_t{info.image_width} * info.image_height > kMaxJpegPixels) {
        job->failure = "picture too large";
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        job->failure = "no RGB output";
        jpeg_destroy_decompress(&info);
        return false;
    }
    const JDIMENSION w = info.output_width;
    const JDIMENSION h = info.output_height;
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               w * 3, 1);
    job->pixels = new (std::nothrow) uint16_t[size_t{w} * h]();
    if (job->pixels == nullptr) {
        job->failure = "out of memory";
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < h) {
        const JDIMENSION y = info.output_scanline;
        if (jpeg_read_scanlines(&info, row, 1) != 1) {
            job->failure = "no scan line";
            jpeg_destroy_decompress(&info);
            delete[] job->pixels;
            job->pixels = nullptr;
            return false;
        }
        const JSAMPLE* in = row[0];
        uint16_t* out = job->pixels + size_t{y} * w;
        for (JDIMENSION x = 0; x < w; ++x, in += 3) {
            out[x] = static_cast<uint16_t>(((in[0] >> 3) << 11) | ((in[1] >> 2) << 5) | (in[2] >> 3));
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    job->width = static_cast<int32_t>(w);
    job->height = static_cast<int32_t>(h);
    return true;
}

}  // namespace

std::unique_ptr<uint16_t[]> DecodeJpegStream(FILE* stream, int32_t& width, int32_t& height,
                                             std::string* why) {
    width = 0;
    height = 0;
    if (stream == nullptr) {
        if (why) *why = "no file";
        return nullptr;
    }
    DecodeJob job;
    job.stream = stream;
    if (!DecodeInto(&job)) {
        if (why) *why = job.failure != nullptr ? job.failure : "cannot decode";
        return nullptr;
    }
    width = job.width;
    height = job.height;
    return std::unique_ptr<uint16_t[]>(job.pixels);
}

std::unique_ptr<uint16_t[]> DecodeJpegHostFile(const std::filesystem::path& hostPath,
                                               int32_t& width, int32_t& height, std::string* why) {
    width = 0;
    height = 0;
    FILE* f = std::fopen(hostPath.c_str(), "rb");
    if (f == nullptr) {
        if (why) *why = "cannot open " + hostPath.string();
        return nullptr;
    }
    std::unique_ptr<uint16_t[]> pixels = DecodeJpegStream(f, width, height, why);
    std::fclose(f);
    return pixels;
}

std::unique_ptr<uint16_t[]> DecodeJpegFile(std::string_view devicePath, int32_t& width,
                                           int32_t& height, std::string* why) {
    width = 0;
    height = 0;
    const platform::ResolvedPath resolved = platform::DeviceFs::Resolve(devicePath);
    if (!resolved.ok()) {
        if (why) *why = "cannot open " + std::string(devicePath);
        return nullptr;
    }
    return DecodeJpegHostFile(resolved.host, width, height, why);
}

}  // namespace nav

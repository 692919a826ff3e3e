// PNG sources and JPEG output of the image writer.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "nav/cardbuilder/image_archive_writer.h"
#include "writers/write_helpers.h"

namespace nav::cardbuilder {

// The three outputs are assigned only after decoding has succeeded, so a failure leaves them
// unchanged.
bool ReadPngRgba(const std::filesystem::path& path, int32_t* width, int32_t* height,
                 std::vector<uint8_t>* rgba, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return Fail(error, std::string("not a readable PNG (") + image.message + ")");
    }
    // Asks libpng to convert whatever the file holds to 4 bytes per pixel. It must be set before
    // PNG_IMAGE_SIZE, which computes from the format.
    image.format = PNG_FORMAT_RGBA;
    // Checked before the pixels are allocated; the largest accepted picture takes 8192 * 8192 * 4
    // bytes, or 256 MiB.
    if (image.width > 8192 || image.height > 8192) {
        png_image_free(&image);
        return Fail(error, "picture larger than 8192 x 8192");
    }
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        return Fail(error, "cannot decode the PNG (" + why + ")");
    }
    *width = static_cast<int32_t>(image.width);
    *height = static_cast<int32_t>(image.height);
    *rgba = std::move(pixels);
    return true;
}

namespace {

// libjpeg reports errors through error_exit, which must not return: it
// jumps back into CompressInto, whose frame holds no C++ objects.
struct JpegErrorJump {
    // Must stay the first member: the error handler casts libjpeg's pointer to it back to the
    // whole record.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegCompressErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegErrorJump*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Lives in EncodeJpeg's frame, so the output buffer and the error message remain reachable after a
// jump out of libjpeg.
struct CompressJob {
    int32_t width;
    int32_t height;
    const uint8_t* rgb;
    int quality;
    unsigned char* out;  // malloc'ed by libjpeg's memory destination
    unsigned long outSize;
    JpegErrorJump err;
};

bool CompressInto(CompressJob* job) {
    jpeg_compress_struct info{};  // destroying a zeroed record is harmless
    info.err = jpeg_std_error(&job->err.manager);
    job->err.manager.error_exit = JpegCompressErrorExit;
    job->err.message[0] = '\0';
    // Returns 0 when first called and 1 after a jump from the error handler. It has to precede the
    // libjpeg calls below, since an error in them jumps here.
    if (setjmp(job->err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &job->out, &job->outSize);
    info.image_width = static_cast<JDIMENSION>(job->width);
    info.image_height = static_cast<JDIMENSION>(job->height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and resets the quality, so jpeg_set_quality comes
    // after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, job->quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are packed without padding: at width 10, row 2 starts at byte 2 * 10 * 3 = 60. The
        // cast is needed because libjpeg's row type is not const.
        JSAMPROW row = const_cast<JSAMPROW>(job->rgb + static_cast<size_t>(info.next_scanline) *
                                                           static_cast<size_t>(job->width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool EncodeJpeg(int32_t width, int32_t height, const std::vector<uint8_t>& rgb, int quality,
                std::vector<uint8_t>* out, std::string* error) {
    if (width <= 0 || height <= 0 ||
        rgb.size() != 3 * static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return Fail(error, "picture size does not match its pixels");
    }
    // Zeroed so that jpeg_mem_dest finds no buffer and allocates its own.
    CompressJob job{};
    job.width = width;
    job.height = height;
    job.rgb = rgb.data();
    job.quality = quality;
    const bool ok = CompressInto(&job);
    if (ok && job.out != nullptr) out->assign(job.out, job.out + job.outSize);
    // Runs on success and failure alike; if no buffer was allocated the pointer is still null,
    // which free accepts.
    std::free(job.out);
    if (!ok) return Fail(error, std::string("JPEG coding failed: ") + job.err.message);
    return true;
}

}  // namespace nav::cardbuilder

// fuzz_seeds_media OUT: writes inputs for the picture and sound targets
// into OUT/<target>/, made by the card builder's writers (voice archive,
// image archive, BMP, baseline JPEG) and, for the PNG and JPEG forms the
// card builder does not write, by libpng and libjpeg here.
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "fuzz_inputs.h"
#include "nav/cardbuilder/bmp_writer.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/voice_arc_writer.h"

namespace {

namespace cb = nav::cardbuilder;
namespace fs = std::filesystem;


// Stops the whole run with status 1, so that a failed encoder cannot go unnoticed as a missing
// seed. Seeds written before the failure stay on disk.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "fuzz_seeds_media: %s\n", what.c_str());
    std::exit(1);
}


// A small picture with a few colours (so that every depth holds it),
// 0xRRGGBB, top row first.
std::vector<uint32_t> Colours(int32_t w, int32_t h, int colours) {
    // Black and white come first, so that a picture of two colours suits one bit per pixel. The
    // colours argument must lie between 1 and 8, the size of this table, as it is the divisor
    // below.
    static constexpr uint32_t kPalette[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                            0x0000FF, 0x808000, 0x00FFFF, 0x804020};
    std::vector<uint32_t> rgb;
    for (int32_t y = 0; y < h; ++y) {
        // Each colour lasts three pixels and the pattern moves on by one colour per row. With 5
        // colours, row 0 starts 0 0 0 1 1 1 and row 1 starts 1 1 1 2 2 2, which gives run-length
        // coders short runs.
        for (int32_t x = 0; x < w; ++x) rgb.push_back(kPalette[((x / 3) + y) % colours]);
    }
    return rgb;
}

// ---- Voice archive ----------------------------------------------------------------

std::vector<int16_t> Tone(double hz, int samples, double level) {
    std::vector<int16_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        // The time step is one sixteen-thousandth of a second. The level must stay within 0 to 1,
        // or the product leaves the range of int16_t.
        out[static_cast<size_t>(i)] = static_cast<int16_t>(level * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * i / 16000.0));
    }
    return out;
}

void VoiceArchives() {
    cb::VoiceArcContent content;
    // A wideband Speex frame holds 320 samples, so 700 and 330 samples end in a partial frame
    // while 960 fills three exactly.
    content.segments = {Tone(880, 700, 0.5), Tone(440, 330, 0.8), Tone(220, 960, 0.3)};
    cb::VoiceArcVoice en;
    en.language = "en";
    en.region = "gb";
    // The numbers are indexes into the segments above and must stay below 3. Prompts share
    // segments, and "100" uses segment 2 twice.
    en.prompts = {{"touch_beep", {0}}, {"turn_left", {1, 2}}, {"100", {2, 1, 2}}, {"metres", {1}}};
    // Derived from the prompt keys, so the prompts have to be complete before this call.
    en.units = cb::UnitFlagsFromKeys(en.prompts);
    cb::VoiceArcVoice fr;
    fr.language = "fr";
    fr.region = "fr";
    // Fewer prompts than the first voice and in another order, over the same segments.
    fr.prompts = {{"turn_left", {2}}, {"touch_beep", {0}}};
    content.voices = {en, fr};
    const struct {
        const char* name;
        int quality;
        uint32_t growthStep;
    } forms[] = {{"two_voices", 8, 0x24000}, {"low_quality_small_steps", 2, 100}};
    for (const auto& form : forms) {
        content.speexQuality = form.quality;
        content.growthStep = form.growthStep;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!cb::BuildVoiceArc(content, &bytes, &error)) Die("voice archive: " + error);
        nav::fuzz::WriteSeed("voice_archive", form.name, bytes);
    }
}

// ---- Image archive ------------------------------------------------------------------

cb::ArchiveFrame Frame(uint32_t kind, int32_t w, int32_t h) {
    std::vector<uint8_t> rgba;
    const std::vector<uint32_t> rgb = Colours(w, h, 5);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgba.push_back(static_cast<uint8_t>(rgb[i] >> 16));
        rgba.push_back(static_cast<uint8_t>(rgb[i] >> 8));
        rgba.push_back(static_cast<uint8_t>(rgb[i]));
        // Kind 0 is opaque, and kind 1 makes pixels 0, 3, 6 and so on fully transparent. Any other
        // kind gets graded alpha that wraps at 256: pixel 6 has 222 and pixel 7 has 259 - 256 = 3.
        const uint8_t alpha = kind == 0 ? 255 : kind == 1 ? (i % 3 == 0 ? 0 : 255) : static_cast<uint8_t>(i * 37);
        rgba.push_back(alpha);
    }
    cb::ArchiveFrame frame;
    std::string error;
    if (!cb::FrameFromRgba(kind, w, h, rgba, &frame, &error)) Die("image frame: " + error);
    return frame;
}

void ImageArchives() {
    // Covers the edges of the format: a set without frames, a frame of one pixel, very wide and
    // very tall frames, and different kinds within one set.
    const std::vector<cb::ArchiveSet> sets = {
        {"buttons", {Frame(0, 7, 5), Frame(1, 11, 4), Frame(2, 6, 6)}},
        {"arrows", {Frame(1, 9, 9), Frame(0, 1, 1)}},
        {"empty", {}},
        {"wide", {Frame(2, 45, 3), Frame(0, 3, 33)}},
    };
    std::vector<uint8_t> bytes;
    std::string error;
    if (!cb::EncodeImageArchive(sets, &bytes, &error)) Die("image archive: " + error);
    nav::fuzz::WriteSeed("bitmap_archive", "four_sets", bytes);
    // The buffer is used again, so the first archive must have been written before this call.
    if (!cb::EncodeImageArchive({sets[0]}, &bytes, &error)) Die("image archive: " + error);
    nav::fuzz::WriteSeed("bitmap_archive", "one_set", bytes);
}

// ---- BMP -------------------------------------------------------------------------------

void Bmps() {
    const struct {
        int bits;
        cb::BmpCoding coding;
        bool topDown;
        int32_t w;
        int32_t h;
        // Must fit the depth: 2 colours for one bit, at most 16 for four bits.
        int colours;
    } forms[] = {
        {1, cb::BmpCoding::kPlain, false, 13, 5, 2},  {4, cb::BmpCoding::kPlain, true, 9, 4, 8},
        {4, cb::BmpCoding::kRle, false, 17, 6, 8},    {8, cb::BmpCoding::kPlain, false, 6, 3, 8},
        {8, cb::BmpCoding::kRle, false, 23, 5, 3},    {16, cb::BmpCoding::kPlain, true, 5, 4, 8},
        {24, cb::BmpCoding::kPlain, false, 7, 3, 8},
    };
    // BMP rows are padded to four bytes, and each plain form here has a width that needs it: 7
    // pixels of 24 bits take 21 bytes and are padded to 24. The run-length forms are bottom-up, as
    // BMP does not allow compressed top-down pictures.
    for (const auto& f : forms) {
        cb::BmpPicture picture{f.w, f.h, Colours(f.w, f.h, f.colours)};
        cb::BmpOptions options;
        options.bitsPerPixel = f.bits;
        options.coding = f.coding;
        options.topDown = f.topDown;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!cb::EncodeBmp(picture, options, &bytes, &error)) Die("bmp: " + error);
        // Depth, coding and direction make up the whole name, so two forms that differ only in
        // size or colours would get the same one.
        nav::fuzz::WriteSeed("bmp_image", std::to_string(f.bits) + (f.coding == cb::BmpCoding::kRle ? "_rle" : "") +
                               (f.topDown ? "_top_down" : ""), bytes);
    }
}

// ---- JPEG ------------------------------------------------------------------------------

struct JpegSink {
    // Must stay the first member: libjpeg hands back a pointer to this manager, and
    // JpegSeedError() casts it to the whole JpegSink.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return to it. The jump lands at the setjmp in
// EncodeJpegForm(), which must still be active.
[[noreturn]] void JpegSeedError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegSink*>(info->err)->jump, 1);
}

// Forms the card builder does not write: greyscale, progressive,
// restart intervals, 4:2:0 sampling.
std::vector<uint8_t> EncodeJpegForm(int32_t w, int32_t h, bool grey, bool progressive, bool subsample) {
    std::vector<uint8_t> rgb;
    for (uint32_t c : Colours(w, h, 8)) {
        rgb.push_back(static_cast<uint8_t>(c >> 16));
        rgb.push_back(static_cast<uint8_t>(c >> 8));
        rgb.push_back(static_cast<uint8_t>(c));
    }
    jpeg_compress_struct info{};
    JpegSink err;
    info.err = jpeg_std_error(&err.manager);
    // Set after jpeg_std_error(), which fills in all handlers and would overwrite this one.
    err.manager.error_exit = JpegSeedError;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Armed before the first call that can report an error through the handler; otherwise the jump
    // would go to an unset buffer.
    if (setjmp(err.jump)) Die("jpeg encoding failed");
    jpeg_create_compress(&info);
    // With a null buffer and zero length, libjpeg allocates the memory itself and enlarges it as
    // needed. The caller then owns it and has to free it.
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space to choose the defaults, so the input fields come before it and the
    // changes to colour space, quality and scans after it.
    jpeg_set_defaults(&info);
    if (grey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    jpeg_set_quality(&info, 60, TRUE);
    // The scan script depends on the number of components, so this has to follow the choice of
    // greyscale.
    if (progressive) jpeg_simple_progression(&info);
    if (subsample) {
        info.comp_info[0].h_samp_factor = 2;
        info.comp_info[0].v_samp_factor = 2;
        // A restart marker after each MCU. With 2 x 2 luma sampling an MCU covers 16 x 16 pixels,
        // so a picture of 33 x 17 has 3 x 2 = 6 of them.
        info.restart_interval = 1;
    }
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines() advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = rgb.data() + size_t{info.next_scanline} * static_cast<size_t>(w) * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer and length are final only after jpeg_finish_compress(), and destroying the
    // compressor does not free the buffer, so it is copied and freed here.
    std::vector<uint8_t> out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// None of the widths and heights is a multiple of 8, so each picture has partly filled blocks at
// its right and bottom edges.
void Jpegs() {
    std::vector<uint8_t> rgb;
    for (uint32_t c : Colours(19, 11, 8)) {
        rgb.push_back(static_cast<uint8_t>(c >> 16));
        rgb.push_back(static_cast<uint8_t>(c >> 8));
        rgb.push_back(static_cast<uint8_t>(c));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!cb::EncodeJpeg(19, 11, rgb, 75, &bytes, &error)) Die("jpeg: " + error);
    nav::fuzz::WriteSeed("jpeg_decoder", "baseline", bytes);
    nav::fuzz::WriteSeed("jpeg_decoder", "grey", EncodeJpegForm(9, 7, true, false, false));
    nav::fuzz::WriteSeed("jpeg_decoder", "progressive", EncodeJpegForm(21, 13, false, true, false));
    nav::fuzz::WriteSeed("jpeg_decoder", "sampled_restarts", EncodeJpegForm(33, 17, false, false, true));
}

// ---- PNG -------------------------------------------------------------------------------

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    // The pointer given to png_set_write_fn(). libpng calls this many times per picture, so each
    // piece is appended.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A vector has nothing to flush, but the function must exist: given null, libpng would install its
// default, which treats the output pointer as a FILE.
void FlushPng(png_structp) {}

// A w x h picture in one of libpng's colour types and depths; the sample
// values are a pattern, with a palette for palette pictures.
std::vector<uint8_t> EncodePng(int32_t w, int32_t h, int colourType, int depth, bool interlaced) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Catches both failures, because info is also null when the write struct could not be made.
    if (!info) Die("png write struct");
    // No error function was given, so libpng reports errors by jumping here. It has to come before
    // the calls that can fail.
    if (setjmp(png_jmpbuf(png))) Die("png encoding failed");
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 128, 255}, {250, 250, 250}};
        png_set_PLTE(png, info, palette, 4);
        // Only the first two of the four palette entries get an alpha value; PNG treats the rest
        // as opaque. Palette and alpha must be set before png_write_info() writes their chunks.
        png_byte alpha[2] = {0, 128};
        png_set_tRNS(png, info, alpha, 2, nullptr);
    }
    png_write_info(png, info);
    const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3
                         : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    // Rounds up to whole bytes: 13 palette pixels of 2 bits are 26 bits and take 4 bytes.
    const size_t rowBytes = (static_cast<size_t>(w) * static_cast<size_t>(channels) * static_cast<size_t>(depth) + 7) / 8;
    // Palette samples must stay within the four entries. At 16 bits the limit is 255, because the
    // rows are filled byte by byte.
    const int maxValue = colourType == PNG_COLOR_TYPE_PALETTE ? 3 : (1 << std::min(depth, 8)) - 1;
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h), std::vector<uint8_t>(rowBytes));
    std::vector<png_bytep> pointers;
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t i = 0; i < rowBytes; ++i) {
            if (depth >= 8) {
                rows[y][i] = static_cast<uint8_t>((i * 29 + y * 7) % static_cast<size_t>(maxValue + 1));
            } else {
                // Packed samples: every value of a byte within the palette or depth.
                uint8_t b = 0;
                for (int k = 0; k < 8 / depth; ++k) {
                    // Packs samples from the high bits down. For 2 bits, the first byte of row 0
                    // gets 0, 1, 2, 3, which is 0x1B.
                    b = static_cast<uint8_t>((b << depth) | ((i + y + static_cast<size_t>(k)) % static_cast<size_t>(maxValue + 1)));
                }
                rows[y][i] = b;
            }
        }
        // The rows already have their final size, so these pointers stay valid until the picture
        // is written.
        pointers.push_back(rows[y].data());
    }
    // Given all rows at once, libpng makes the seven Adam7 passes itself, so interlaced pictures
    // need no loop here.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void Pngs() {
    const struct {
        const char* name;
        int32_t w;
        int32_t h;
        int colourType;
        int depth;
        bool interlaced;
    } forms[] = {
        {"rgb", 12, 7, PNG_COLOR_TYPE_RGB, 8, false},
        {"rgba", 9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
        {"palette_2bit", 13, 5, PNG_COLOR_TYPE_PALETTE, 2, false},
        {"grey_1bit", 17, 3, PNG_COLOR_TYPE_GRAY, 1, false},
        {"grey_alpha_16bit", 5, 6, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
        {"rgb_16bit_interlaced", 11, 10, PNG_COLOR_TYPE_RGB, 16, true},
        {"rgba_interlaced", 8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    };
    for (const auto& f : forms) nav::fuzz::WriteSeed("junction_png", f.name, EncodePng(f.w, f.h, f.colourType, f.depth, f.interlaced));
}

}  // namespace

int main(int argc, char** argv) {
    return nav::fuzz::RunSeedWriter(argc, argv, [] {
        VoiceArchives();
        ImageArchives();
        Bmps();
        Jpegs();
        Pngs();
    });
}

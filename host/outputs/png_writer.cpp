/*
 * Converts between 32-bit pixels in memory and PNG files through libpng. Writing encodes row by
 * row under a temporary name, which is committed only after encoding and closing have both
 * succeeded; reading decodes a whole picture in one call. Failures of either come out as
 * HostError.
 */
#include "host/outputs/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/base/host_error.h"
#include "host/base/output_file.h"

namespace skelmir::host {

void writePng(const std::string& path, const std::uint32_t* pixels, int width, int height, int pitch, bool alpha) {
    const std::size_t channels = alpha ? 4 : 3;
    TempPath temp(path);
    FILE* file = std::fopen(temp.temp().c_str(), "wb");
    if (file == nullptr) throw HostError("cannot write " + path + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * channels);
    volatile bool ok = png != nullptr && info != nullptr;
    // libpng reports an error by jumping back here from the call that failed; setjmp then returns
    // non-zero, the encoding below is skipped and the cleanup still runs. The row buffer is made
    // before this point, so a jump passes over no object with a destructor.
    if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
    if (ok) {
        png_init_io(png, file);
        png_set_compression_level(png, 6);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            // The pitch counts pixels, not bytes, and may exceed the width where rows are padded.
            const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = src[x];
                png_byte* out = &row[static_cast<std::size_t>(x) * channels];
                // Shifts give the same bytes on any machine: 0x80112233 becomes 11 22 33, then 80
                // when alpha is kept.
                out[0] = static_cast<png_byte>(p >> 16);
                out[1] = static_cast<png_byte>(p >> 8);
                out[2] = static_cast<png_byte>(p);
                if (alpha) out[3] = static_cast<png_byte>(p >> 24);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show only here; it has to come
    // before the commit.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) throw HostError("cannot write " + path + ": PNG encoding failed (disk full?)");
    temp.commit();
}

std::vector<std::uint32_t> readPng(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        throw HostError(path + ": not a readable PNG (" + image.message + ")");
    }
    image.format = PNG_FORMAT_BGRA;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        throw HostError(path + ": PNG decoding failed (" + image.message + ")");
    }
    // Alpha is dropped, not blended: 0x80FF0000 becomes plain red, 0x00FF0000.
    for (auto& p : pixels) p &= 0x00FFFFFFu;
    return pixels;
}

}  // namespace skelmir::host

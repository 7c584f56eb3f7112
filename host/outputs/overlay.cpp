/*
 * Makes the pictures laid under and over a frame: a background read from a PNG or JPEG file, and
 * text layers for titles and captions. For a background, the file and the size in its header are
 * checked before FFmpeg opens it; the decoded image is then cropped to the frame's shape and
 * scaled. The text functions share one path: lay out the text, draw its coverage at one byte a
 * pixel, and have titleLayerOf turn that into a layer. Empty text gives an empty layer, and an
 * unusable image is thrown as HostError.
 */
#include "host/outputs/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "host/sources/av_error.h"
#include "host/base/host_error.h"
#include "host/base/input_file.h"
#include "host/base/log.h"
#include "host/outputs/frame_scaler.h"

namespace skelmir::host {

namespace {

// The image of a PNG or JPEG file, decoded by libavformat and libavcodec.
struct DecodedImage {
    // The struct owns this frame, so it is passed by reference and must not be copied: two copies
    // would free the same frame.
    AVFrame* frame = av_frame_alloc();
    ~DecodedImage() { av_frame_free(&frame); }
};

// The size a PNG or JPEG file gives in its header, read before a decoder
// allocates for it; 0 x 0 when it is neither or gives none.
struct HeaderSize {
    std::uint64_t width = 0, height = 0;
};

HeaderSize headerSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    auto byte = [&]() -> int { return in.get(); };
    auto big = [&](int bytes) {
        std::uint64_t v = 0;
        // Both formats store numbers with the high byte first: 0x07 0x80 gives 1920. Past the end
        // of the file get returns -1, which counts as 0xFF here.
        for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<std::uint64_t>(byte() & 0xFF);
        return v;
    };
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char*>(head), 8);
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (in && std::equal(head, head + 8, kPng)) {
        big(4);  // IHDR's length, then its name
        // IHDR must be a PNG's first chunk, so the width and height lie in bytes 16 to 23 of the
        // file. Another name here gives no size.
        if (big(4) != 0x49484452u) return {};
        const std::uint64_t width = big(4);
        return {width, big(4)};
    }
    if (head[0] != 0xFF || head[1] != 0xD8) return {};
    // JPEG: the segments up to the frame header (SOF0 to SOF15, but for
    // DHT, JPG and DAC, which share their range).
    in.seekg(2);
    while (in) {
        int marker = byte();
        if (marker != 0xFF) return {};
        while (marker == 0xFF) marker = byte();
        // These markers stand alone, with no length after them, so the next marker follows
        // directly.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA || marker < 0) return {};
        const std::uint64_t length = big(2);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            byte();  // sample precision
            // JPEG stores the height before the width, so it is read first and kept, and the
            // result is put together the other way round.
            const std::uint64_t height = big(2);
            return {big(2), height};
        }
        // The length counts its own two bytes: 16 leaves 14 to skip, and a value below 2 would
        // step backwards.
        if (length < 2) return {};
        in.seekg(static_cast<std::streamoff>(length - 2), std::ios::cur);
    }
    return {};
}

void checkImageSize(const std::string& path) {
    const HeaderSize size = headerSize(path);
    // Each side has at most 32 bits, so the product fits in 64. An unknown size comes as 0 x 0 and
    // passes, leaving the file to decodeImage's own checks.
    const std::uint64_t pixels = size.width * size.height;
    if (pixels <= kLargestBackgroundPixels) return;
    char text[300];
    std::snprintf(text, sizeof text,
                  ": %llux%llu is too large (%.0f megapixels); a background may have at most %.0f megapixels "
                  "(8000x8000, say)",
                  static_cast<unsigned long long>(size.width), static_cast<unsigned long long>(size.height),
                  static_cast<double>(pixels) / 1e6, static_cast<double>(kLargestBackgroundPixels) / 1e6);
    throw HostError("background " + path + text);
}

void decodeImage(const std::string& path, DecodedImage& image) {
    checkBackgroundFile(path);
    // This has to come before avformat_find_stream_info, which may itself decode a frame and
    // allocate memory for it.
    checkImageSize(path);
    const std::string what = "background " + path;
    AVFormatContext* format = nullptr;
    // "file:" so that no part of the name is read as a protocol.
    int rc = avformat_open_input(&format, ("file:" + path).c_str(), nullptr, nullptr);
    if (rc < 0) throw HostError(what + ": " + avErrorText(rc));
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> closeFormat(
        format, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams < 1) {
        throw HostError(what + ": not an image");
    }
    const AVCodecParameters* par = format->streams[0]->codecpar;
    // FFmpeg gives an animated PNG a codec id of its own, and JPEG files the id of MJPEG.
    if (par->codec_id == AV_CODEC_ID_APNG) {
        note(what + " is animated: its first frame is used");
    } else if (par->codec_id != AV_CODEC_ID_PNG && par->codec_id != AV_CODEC_ID_MJPEG) {
        const std::string is = par->codec_type == AVMEDIA_TYPE_AUDIO ? " (it is sound)"
                               : par->codec_id == AV_CODEC_ID_NONE  ? ""
                                                                    : std::string(" (it is ") +
                                                                          avcodec_get_name(par->codec_id) + ")";
        throw HostError(what + ": not a PNG or JPEG image" + is);
    }
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* decoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    // The guards free the packet, the decoder and the format in that order on each way out, throws
    // included. A unique_ptr holding null runs no deleter, so a decoder that could not be made
    // needs no special case.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> closeDecoder(
        decoder, [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (decoder == nullptr) throw HostError(what + ": no decoder");
    avCheck(avcodec_parameters_to_context(decoder, par), what);
    avCheck(avcodec_open2(decoder, codec, nullptr), what);
    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> freePacket(packet, [](AVPacket* p) { av_packet_free(&p); });
    while (av_read_frame(format, packet) >= 0) {
        const bool ours = packet->stream_index == 0;
        // A packet the decoder refuses is passed over and the next one read. The unref below is
        // due after each read, whichever stream the packet came from.
        if (ours) rc = avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        if (ours && rc >= 0 && avcodec_receive_frame(decoder, image.frame) >= 0) return;
    }
    // A null packet tells the decoder that no more input is coming, so that it hands out a frame
    // it still holds back.
    avcodec_send_packet(decoder, nullptr);
    if (avcodec_receive_frame(decoder, image.frame) >= 0) return;
    throw HostError(what + ": the image could not be decoded");
}

}  // namespace

void checkBackgroundFile(const std::string& path) { checkInputFile(path, "background ", "a PNG or JPEG image"); }

std::vector<std::uint32_t> loadBackground(const std::string& path, int width, int height) {
    quietFfmpegLogs();
    DecodedImage image;
    decodeImage(path, image);
    const AVFrame* f = image.frame;
    // Cover: scale so that both sides are at least the frame's, then crop
    // the middle of the longer one.
    const double scale = std::max(static_cast<double>(width) / f->width, static_cast<double>(height) / f->height);
    // A 4000x3000 image for a 1920x1080 frame has scale max(0.48, 0.36) = 0.48, so the crop is
    // 4000x2250 and starts at row 375. The clamp matters for extreme shapes: a 1x10000 image for a
    // 3840x100 frame would round to a crop 0 rows high.
    const int cropW = std::clamp(static_cast<int>(std::lround(width / scale)), 1, f->width);
    const int cropH = std::clamp(static_cast<int>(std::lround(height / scale)), 1, f->height);
    const int x0 = (f->width - cropW) / 2, y0 = (f->height - cropH) / 2;
    // First the whole image as the host's pixels (any format the file
    // holds, palettes among them), then the crop scaled.
    std::vector<std::uint32_t> whole(static_cast<std::size_t>(f->width) * f->height);
    {
        SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                         f->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
        if (sws == nullptr) throw HostError("background " + path + ": cannot read its pixel format");
        std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(whole.data()), nullptr, nullptr, nullptr};
        int dstStride[4] = {f->width * 4, 0, 0, 0};
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        sws_freeContext(sws);
    }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    FrameScaler scaler(hostPixelFormat(), cropW, cropH, hostPixelFormat(), width, height);
    // FrameScaler takes frames without padding between rows, so the crop cannot be scaled where it
    // lies inside the wider image; its rows are first copied together.
    std::vector<std::uint32_t> crop(static_cast<std::size_t>(cropW) * cropH);
    for (int y = 0; y < cropH; ++y) {
        std::copy_n(whole.data() + static_cast<std::size_t>(y0 + y) * f->width + x0, cropW,
                    crop.data() + static_cast<std::size_t>(y) * cropW);
    }
    scaler.scale(reinterpret_cast<const std::uint8_t*>(crop.data()), reinterpret_cast<std::uint8_t*>(out.data()));
    // Whatever libswscale left in the unused top byte is cleared, so each pixel is 0x00RRGGBB.
    for (auto& p : out) p &= 0x00FFFFFFu;
    return out;
}

TitleLayer makeTitleLayer(const std::string& title, const std::string& subtitle, int width, int height) {
    TitleLayer layer;
    if (title.empty() && subtitle.empty()) return layer;
    TitleFont font;
    const TitleLayout layout = layoutFrameTitle(font, title, subtitle, width, height);
    for (const std::string& warning : layout.warnings) warn(warning);
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * height);
    drawTitle(font, layout, titleArea(width, height), coverage, width, height);
    return titleLayerOf(coverage, width, height, layout.shadow);
}

TitleLayer makeTextLayer(const std::string& text, int pixels, const TitleArea& area, int width, int height) {
    if (text.empty() || width <= 0 || height <= 0) return {};
    TitleFont font;
    const TitleLayout layout =
        layoutTitle(font, text, "", area, pixels, pixels, std::to_string(width) + "x" + std::to_string(height));
    // One byte for each pixel of the given size, not just of the area, so the cost grows with
    // width x height; makeCaptionLayer keeps it low by passing a strip's height.
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * height);
    drawTitle(font, layout, area, coverage, width, height);
    return titleLayerOf(coverage, width, height, layout.shadow);
}

TitleLayer makeCaptionLayer(const std::string& text, int width, int height) {
    if (text.empty() || width <= 0 || height <= 0) return {};
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    const int shorter = std::min(width, height);
    const int margin = std::max(4, shorter * 4 / 100);
    const int pixels = std::max(8, shorter * 5 / 100);
    // Only a strip of rows along the bottom, not the whole frame: a
    // caption is made while frames are shown.
    const int rows = std::min(height, lines * pixels * 3 / 2 + pixels / 2);
    const int top = std::max(0, height - margin - rows);
    TitleLayer strip = makeTextLayer(text, pixels, {margin, 0, width - 2 * margin, rows}, width, rows);
    // The strip was laid out with its own first row as 0, so its bounds are moved down to its
    // place in the frame.
    strip.top += top;
    strip.bottom += top;
    return strip;
}

}  // namespace skelmir::host

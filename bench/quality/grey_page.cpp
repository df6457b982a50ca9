#include "bench/quality/grey_page.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace ny::quality {

Grey renderGrey(const TruthPage& truth, const GreyOptions& o) {
    const ny::bench::Page& page = truth.page;
    const int w = page.width, h = page.height;
    std::vector<float> ink(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink[std::size_t(y) * w + x] = page.ink(x, y) ? 1.f : 0.f;
    // Blur: 1-2-1 along each axis.
    std::vector<float> tmp(ink.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* r = &ink[std::size_t(y) * w];
            tmp[std::size_t(y) * w + x] = (r[std::max(0, x - 1)] + 2 * r[x] + r[std::min(w - 1, x + 1)]) / 4;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ink[std::size_t(y) * w + x] =
                (tmp[std::size_t(std::max(0, y - 1)) * w + x] + 2 * tmp[std::size_t(y) * w + x] +
                 tmp[std::size_t(std::min(h - 1, y + 1)) * w + x]) /
                4;
    std::mt19937 rng(o.seed);
    std::normal_distribution<float> noise(0, float(o.noise));
    const float paper = 235, inkLevel = o.faint ? 0.55f * paper : 0.10f * paper;
    std::vector<uint8_t> grey(ink.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float light = 1.0f - float(1 - o.darkest) * (float(x) / w + float(y) / h) / 2;
            const float c = ink[std::size_t(y) * w + x];
            const float v = (paper * (1 - c) + inkLevel * c) * light + noise(rng);
            grey[std::size_t(y) * w + x] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    Grey out{w, h, std::move(grey)};
    if (o.jpegQuality > 0) jpegDecode(jpegBytes(out.pixels.data(), w, h, 1, o.jpegQuality), 1, out.pixels);
    return out;
}

void BinarizationScore::add(const BinarizationScore& o) {
    truthInk += o.truthInk, missed += o.missed, added += o.added;
    components += o.components, broken += o.broken, merged += o.merged, ms += o.ms;
}

namespace {

std::vector<int32_t> labelMap(const Components& c, int width, int height) {
    std::vector<int32_t> map(std::size_t(width) * height, -1);
    for (int y = 0; y < height; ++y)
        for (uint32_t r = c.runs.rowStart[y]; r < c.runs.rowStart[y + 1]; ++r)
            for (int x = c.runs.x0[r]; x < c.runs.x1[r]; ++x)
                map[std::size_t(y) * width + x] = int32_t(c.label[r]);
    return map;
}

} // namespace

BinarizationScore scoreBinarization(const TruthPage& truth, const std::vector<uint8_t>& out) {
    const ny::bench::Page& page = truth.page;
    const int w = page.width, h = page.height, stride = page.stride;
    BinarizationScore s;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const uint8_t t = page.bits[i], o = out[i];
        s.truthInk += unsigned(__builtin_popcount(t));
        s.missed += unsigned(__builtin_popcount(t & ~o & 0xFF));
        s.added += unsigned(__builtin_popcount(o & ~t & 0xFF));
    }
    // Text components of the truth against the output's components.
    const Components outParts = labelComponents(out.data(), w, h, stride);
    const std::vector<int32_t> textMap = labelMap(truth.text, w, h), outMap = labelMap(outParts, w, h);
    // Text joined by other truth ink (descenders through an underline) is joined in the truth too.
    const std::vector<int32_t> inkMap = labelMap(labelComponents(page.bits.data(), w, h, stride), w, h);
    const uint32_t n = truth.text.count;
    std::vector<int32_t> firstOut(n, -1), firstText(outParts.count, -1);
    std::vector<uint8_t> split(n, 0), merges(outParts.count, 0);
    std::vector<uint64_t> kept(n, 0);
    for (std::size_t i = 0; i < textMap.size(); ++i) {
        const int32_t t = textMap[i], o = outMap[i];
        if (t < 0 || o < 0) continue;
        ++kept[t];
        if (firstOut[t] < 0)
            firstOut[t] = o;
        else if (firstOut[t] != o)
            split[t] = 1;
        if (truth.textClass[t] == Photo) continue;
        if (firstText[o] < 0)
            firstText[o] = inkMap[i];
        else if (firstText[o] != inkMap[i])
            merges[o] = 1;
    }
    // A merge is an output component over text of two or more truth ink components.
    // Halftone dots of photos are no text: they are left out.
    for (uint32_t t = 0; t < n; ++t) {
        if (truth.textClass[t] == Photo) continue;
        ++s.components;
        if (split[t] || kept[t] * 2 < truth.text.area[t]) ++s.broken;
    }
    for (uint32_t o = 0; o < outParts.count; ++o) s.merged += merges[o];
    return s;
}

std::vector<uint8_t> jpegBytes(const uint8_t* pixels, int width, int height, int components, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width), info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = 1, info.X_density = info.Y_density = 300;
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<uint8_t*>(pixels + std::size_t(y) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Decodes to `components` (1 grey, 3 RGB) with libjpeg alone.
void jpegDecode(const std::vector<uint8_t>& bytes, int components, std::vector<uint8_t>& pixels) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    pixels.resize(std::size_t(info.output_width) * info.output_height * components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + std::size_t(info.output_scanline) * info.output_width * components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

} // namespace ny::quality

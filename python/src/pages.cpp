// Pages between numpy arrays and the modules' layout. A 1-bit page is packed eight pixels to a
// byte (the one copy the bit layout needs) and unpacked again only when Python asks for its
// array; the modules then work on the packed buffer itself. Packing and unpacking run without the
// interpreter lock, so pages on several threads convert at once.
#include <cstring>
#include <limits>

#include "cli/page_input.h"
#include "python/src/binding.h"

namespace nyvorn::python {
namespace {

constexpr uint64_t kLowBits = 0x0101010101010101ull;

// Eight bool bytes (0 or 1) as one byte, the first pixel in the most significant bit: each byte's
// bit lands in the top byte of the product at its own place, and nothing else reaches it.
inline uint8_t packEight(const uint8_t* pixels) {
    uint64_t v;
    std::memcpy(&v, pixels, 8);
    return uint8_t(((v & kLowBits) * 0x8040201008040201ull) >> 56);
}

// The reverse: each byte value as eight bool bytes.
struct Spread {
    uint64_t of[256];
    constexpr Spread() : of() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k) of[b] |= uint64_t(b >> (7 - k) & 1) << (8 * k);
    }
};
constexpr Spread spread;

uint8_t lastByteMask(int width) {
    return width % 8 ? uint8_t(0xFF00 >> (width % 8)) : uint8_t{0xFF};
}

// Sides as the page layer takes them: rows of `bits` per pixel that fit its int arithmetic.
void checkSize(py::ssize_t width, py::ssize_t height, int bits) {
    const py::ssize_t most = (std::numeric_limits<int>::max() - 31) / bits;
    if (width > most || height > std::numeric_limits<int>::max())
        throw std::invalid_argument("the array is larger than a page can be (" + std::to_string(width) +
                                    " x " + std::to_string(height) + " pixels)");
}

void checkDtype(const py::array& a, const py::dtype& want, const char* what) {
    if (!a.dtype().is(want))
        throw py::type_error(std::string("expected ") + what + ", got an array of " +
                             py::str(a.dtype()).cast<std::string>());
}

PageBuffer fromBool(const py::array& a, bool invert) {
    checkDtype(a, py::dtype::of<bool>(), "a 2-D bool array (True is ink)");
    if (a.ndim() != 2)
        throw py::type_error("expected a 2-D bool array, got " + std::to_string(a.ndim()) + " dimensions");
    const py::ssize_t h = a.shape(0), w = a.shape(1), s0 = a.strides(0), s1 = a.strides(1);
    checkSize(w, h, 1);
    PageBuffer b;
    b.page.allocate(int(w), int(h), 1);
    const auto* base = static_cast<const uint8_t*>(a.data());
    {
        py::gil_scoped_release free;
        const int width = int(w), used = (width + 7) / 8;
        const uint8_t last = lastByteMask(width), flip = invert ? 0xFF : 0;
        for (int y = 0; y < int(h); ++y) {
            const uint8_t* in = base + y * s0;
            uint8_t* out = b.page.row(y);
            int x = 0;
            if (s1 == 1)
                for (; x + 8 <= width; x += 8) out[x / 8] = packEight(in + x);
            for (; x < width; ++x)
                if (in[x * s1] & 1) out[x / 8] |= uint8_t(0x80 >> (x % 8));
            if (flip) {
                for (int i = 0; i < used; ++i) out[i] = uint8_t(~out[i]);
                if (used) out[used - 1] &= last;
            }
        }
    }
    return b;
}

// `out` (a writable 2-D bool array of the page's size, any strides) receives the page's pixels.
void toBool(const PageBuffer& b, py::array& out, bool invert) {
    const cli::Page& p = b.page;
    checkDtype(out, py::dtype::of<bool>(), "a bool array to unpack into");
    if (out.ndim() != 2 || out.shape(0) != p.height || out.shape(1) != p.width)
        throw std::invalid_argument("the array to unpack into must have the page's shape (" +
                                    std::to_string(p.height) + ", " + std::to_string(p.width) + ")");
    if (!out.writeable()) throw std::invalid_argument("the array to unpack into is not writable");
    auto* base = static_cast<uint8_t*>(out.mutable_data());
    const py::ssize_t s0 = out.strides(0), s1 = out.strides(1);
    py::gil_scoped_release free;
    const uint64_t flip = invert ? kLowBits : 0;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* in = p.row(y);
        uint8_t* row = base + y * s0;
        int x = 0;
        if (s1 == 1)
            for (; x + 8 <= p.width; x += 8) {
                const uint64_t v = spread.of[in[x / 8]] ^ flip;
                std::memcpy(row + x, &v, 8);
            }
        for (; x < p.width; ++x) row[x * s1] = uint8_t((in[x / 8] >> (7 - x % 8) & 1) ^ (invert ? 1 : 0));
    }
}

// A grey (H, W) or colour (H, W, 3, red first) uint8 array, any strides.
PageBuffer fromLevels(const py::array& a) {
    checkDtype(a, py::dtype::of<uint8_t>(), "a uint8 array of grey levels or RGB pixels");
    const bool colour = a.ndim() == 3;
    if (!(a.ndim() == 2 || (colour && a.shape(2) == 3)))
        throw py::type_error("expected a (height, width) grey or (height, width, 3) RGB array");
    const py::ssize_t h = a.shape(0), w = a.shape(1), s0 = a.strides(0), s1 = a.strides(1);
    const py::ssize_t s2 = colour ? a.strides(2) : 0;
    checkSize(w, h, colour ? 24 : 8);
    PageBuffer b;
    b.page.allocate(int(w), int(h), colour ? 24 : 8);
    const auto* base = static_cast<const uint8_t*>(a.data());
    py::gil_scoped_release free;
    for (int y = 0; y < int(h); ++y) {
        const uint8_t* in = base + y * s0;
        uint8_t* out = b.page.row(y);
        if (!colour && s1 == 1) {
            std::memcpy(out, in, std::size_t(w));
            continue;
        }
        for (int x = 0; x < int(w); ++x) {
            const uint8_t* px = in + x * s1;
            if (colour)
                out[3 * x] = px[2 * s2], out[3 * x + 1] = px[s2], out[3 * x + 2] = px[0];
            else
                out[x] = *px;
        }
    }
    return b;
}

py::buffer_info describe(PageBuffer& b) {
    cli::Page& p = b.page;
    const auto stride = py::ssize_t(p.stride);
    if (p.bitsPerPixel == 1)
        return py::buffer_info(p.pixels.data(), 1, py::format_descriptor<uint8_t>::format(), 2,
                               {py::ssize_t(p.height), stride}, {stride, py::ssize_t(1)});
    if (p.bitsPerPixel == 8)
        return py::buffer_info(p.pixels.data(), 1, py::format_descriptor<uint8_t>::format(), 2,
                               {py::ssize_t(p.height), py::ssize_t(p.width)}, {stride, py::ssize_t(1)});
    // Blue-green-red in memory, seen red first: the view starts at the red byte and steps back.
    uint8_t* red = p.pixels.empty() ? p.pixels.data() : p.pixels.data() + 2;
    return py::buffer_info(red, 1, py::format_descriptor<uint8_t>::format(), 3,
                           {py::ssize_t(p.height), py::ssize_t(p.width), py::ssize_t(3)},
                           {stride, py::ssize_t(3), py::ssize_t(-1)});
}

} // namespace

PageBuffer& bufferOf(py::handle object) {
    try {
        return object.cast<PageBuffer&>();
    } catch (const py::cast_error&) {
        throw py::type_error("expected a nyvorn page buffer");
    }
}

void registerPages(py::module_& m) {
    py::class_<PageBuffer>(m, "PageBuffer", py::buffer_protocol(),
                           "A page's pixels in the modules' layout; nyvorn.Page holds one.")
        .def_buffer(describe)
        .def_property_readonly("width", [](const PageBuffer& b) { return b.page.width; })
        .def_property_readonly("height", [](const PageBuffer& b) { return b.page.height; })
        .def_property_readonly("bits_per_pixel", [](const PageBuffer& b) { return b.page.bitsPerPixel; })
        .def_property_readonly("stride", [](const PageBuffer& b) { return b.page.stride; })
        .def_property(
            "xdpi", [](const PageBuffer& b) { return b.page.xDpi; },
            [](PageBuffer& b, uint32_t dpi) { b.page.xDpi = dpi; })
        .def_property(
            "ydpi", [](const PageBuffer& b) { return b.page.yDpi; },
            [](PageBuffer& b, uint32_t dpi) { b.page.yDpi = dpi; })
        .def("copy", [](const PageBuffer& b) { return PageBuffer{b.page}; })
        .def_static(
            "blank",
            [](int width, int height, int bits) {
                if (width < 0 || height < 0 || !(bits == 1 || bits == 8 || bits == 24))
                    throw std::invalid_argument("a blank page needs a size of 0 or more and 1, 8 or 24 bits");
                checkSize(width, height, bits);
                PageBuffer b;
                b.page.allocate(width, height, bits);
                // Grey and colour pages start white; 1-bit pages start as paper (0).
                if (bits != 1) std::memset(b.page.pixels.data(), 0xFF, b.page.pixels.size());
                return b;
            },
            py::arg("width"), py::arg("height"), py::arg("bits"))
        .def_static("from_bool", &fromBool, py::arg("array"), py::arg("invert") = false)
        .def_static("from_levels", &fromLevels, py::arg("array"))
        .def("to_bool", &toBool, py::arg("out"), py::arg("invert") = false)
        .def(
            "binarize",
            [](const PageBuffer& b, const std::string& method, double windowMm) {
                // The tool's own binarization of grey and colour pages, with its method names.
                cli::InputSettings settings;
                binarize::Options options;
                std::string error;
                if (!binarize::parseMethod(method, options, error)) throw std::invalid_argument(error);
                if (!(windowMm > 0 && windowMm <= 1000))
                    throw std::invalid_argument("window_mm must be above 0 and at most 1000");
                settings.binarize = method, settings.windowMm = windowMm;
                PageBuffer out{b.page};
                cli::Binarization done;
                {
                    py::gil_scoped_release free;
                    done = cli::makeBilevel(out.page, settings);
                }
                return py::make_tuple(std::move(out), done.text);
            },
            py::arg("method"), py::arg("window_mm"));
}

} // namespace nyvorn::python

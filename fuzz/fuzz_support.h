// What the fuzz targets share: the input as a file (the BMP readers read files), a reader of the
// input's bytes, a small image built from the input in each entry form, and the checks every
// call must pass (no block or bitmap left behind, no pixel changed by a failing call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nyvorn/common.h"

namespace ny::fuzz {

// Writes the input to a per-process scratch file and returns its name.
const std::string& inputFile(const uint8_t* data, std::size_t size);

// Takes values from the front of the input; past its end every value is 0.
class Input {
  public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    uint32_t u32() { return u16() | uint32_t(u16()) << 16; }
    // n bytes into `to`, zeros past the end.
    void bytes(void* to, std::size_t n) {
        auto* out = static_cast<uint8_t*>(to);
        for (std::size_t i = 0; i < n; ++i) out[i] = u8();
    }
    template <class T>
    T record() {
        T value;
        bytes(&value, sizeof value);
        return value;
    }
    const uint8_t* rest() const { return data_ + pos_; }
    std::size_t restSize() const { return size_ - pos_; }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The entry form an image reaches a module through.
enum class Form { Plain, Bitmap, Dib };

// A small image described by the input: geometry, depth, bit order and polarity, then the pixel
// bytes (the rest of the input, repeated). It offers itself in each entry form; each buffer is
// exactly as large as its description says, so AddressSanitizer sees any access beyond it.
struct Picture {
    Form form = Form::Plain;
    int width = 0, height = 0, bits = 1, stride = 0;
    bool useHandle = false;          // plain and DIB forms: pixels through MemoryHandle
    ImageDescriptor descriptor{};    // plain form: the image; other forms: the resolutions
    std::vector<uint8_t> pixels;     // plain and DIB forms, when not useHandle
    NyMemoryHandle handle = nullptr; // useHandle: a movable block of the same bytes
    std::vector<uint8_t> header;     // DIB form: information header and colour table
    NyBitmapHandle bitmap = nullptr; // bitmap form

    // maxSide bounds width and height; oneBitMostly makes 7 of 8 images 1 bit deep (the depth the
    // image operations accept), the rest of any depth and plane count; coreHeaders lets the DIB
    // form's header be a 12-byte core header now and then (for modules that take one).
    Picture(Input& in, int maxSide, bool oneBitMostly = true, bool coreHeaders = false);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // The pixel bytes as they are now, whatever form holds them.
    std::vector<uint8_t> snapshot() const;
};

// Counts the blocks and bitmaps that exist when made and traps when a call left any behind.
// One input in four also makes the n-th platform call of one kind fail (a memory allocation, a
// lock, an unlock, a bitmap copy, a heap allocation) while armed.
class Guard {
  public:
    explicit Guard(Input& in, bool injectFaults = true);
    ~Guard() { check(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    void arm();
    void disarm();
    // Ends the fault injection and checks the counts.
    void check();
    bool faulted() const { return faultKind_ >= 0; }

  private:
    long blocks_, bitmaps_;
    int faultKind_ = -1;
    long faultAfter_ = 0;
    bool checked_ = false;
};

// Message boxes answered at once, silently (a report box shown by a call that was not quiet).
void quietBoxes();

// Runs one operation through the picture's form, with the guard armed; traps when a failing call
// changed a pixel (unless `failureMayPaint`).
template <class Record, class Plain, class Bitmap, class Dib>
uint32_t runForms(Picture& picture, Guard& guard, Record* record, Plain plain, Bitmap bitmap, Dib dib,
                  bool failureMayPaint = false) {
    const std::vector<uint8_t> before = picture.snapshot();
    uint32_t status = 0;
    guard.arm();
    switch (picture.form) {
    case Form::Plain:
        status = plain(&picture.descriptor, record);
        break;
    case Form::Bitmap:
        status = bitmap(&picture.descriptor, record, picture.bitmap);
        break;
    case Form::Dib:
        status = dib(&picture.descriptor, record, static_cast<void*>(picture.header.data()));
        break;
    }
    guard.disarm();
    guard.check();
    if (status != 0 && !failureMayPaint && picture.snapshot() != before) __builtin_trap();
    return status;
}

} // namespace ny::fuzz

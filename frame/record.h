// Reading a caller's parameter record of any version. A caller may pass a record shorter than the
// module's, written for an older version: only the Length word and the fields that Length covers
// whole are the caller's, and every other field keeps its default. Fields are copied byte by
// byte, so a record at any address reads the same on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ny::frame {

class RecordReader {
  public:
    // The record's Length word is its first four bytes.
    explicit RecordReader(const void* record) : bytes_(static_cast<const unsigned char*>(record)) {
        std::memcpy(&length_, bytes_, sizeof length_);
    }

    std::uint32_t length() const { return length_; }
    bool covers(std::size_t offset, std::size_t size) const { return offset + size <= length_; }

    // Copies the field at offset into out when Length covers it whole; false (out unchanged) when not.
    template <class T>
    bool read(std::size_t offset, T& out) const {
        if (!covers(offset, sizeof(T))) return false;
        std::memcpy(&out, bytes_ + offset, sizeof(T));
        return true;
    }

    // `into` is the module's record filled with its defaults; each of `fields` (members of `into`)
    // takes the caller's value when Length covers it, at the same offset in the caller's bytes.
    template <class R, class... F>
    void take(R& into, F&... fields) const {
        const auto* base = reinterpret_cast<const unsigned char*>(&into);
        (read(static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&fields) - base), fields), ...);
    }

  private:
    const unsigned char* bytes_;
    std::uint32_t length_ = 0;
};

} // namespace ny::frame

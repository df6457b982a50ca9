// The symbol reader on random pictures (any depth, with or without a header) and on symbols the
// Code One writer paints from the input's data, then damages: bits flipped and stretches cleared
// where the input says. An undamaged symbol must be read back with its data.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "nyvorn/codeone.h"
#include "nyvorn/platform.h"
#include "nyvorn/symbol_reader.h"

using namespace ny::fuzz;

namespace {

// Reads the picture; true when one of the symbols found holds `data`.
bool readSymbols(ImageDescriptor& descriptor, HeaderBuffer* header, SymbolReadParams& record,
                 const std::string& data) {
    const uint32_t status = Ny7ReadDIB(&descriptor, &record, header);
    bool found = false;
    if (status == 0 && record.Results) {
        const auto* entry = static_cast<const uint8_t*>(record.Results);
        for (uint32_t i = 0; i < record.SymbolCount; ++i) {
            SymbolResult r;
            std::memcpy(&r, entry, sizeof r);
            if (r.DataLength == data.size() && std::memcmp(entry + sizeof r, data.data(), data.size()) == 0)
                found = true;
            entry += r.EntrySize;
        }
    }
    if (status != 0 && (record.Results || record.ResultsHandle)) __builtin_trap();
    Ny7ReadFreeMemory(&record.ResultsHandle, &record.Results);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    SymbolReadParams record = in.record<SymbolReadParams>();
    record.Length = sizeof record;
    record.Flags &= NY_SYMBOL_READ_BOTH_POLARITIES; // no time limit: the same input, the same run
    record.MinModule %= 16;
    const uint8_t how = in.u8();
    if (how & 1) {
        Picture picture(in, 256, false);
        Guard guard(in);
        guard.arm();
        if (picture.form == Form::Dib)
            readSymbols(picture.descriptor, reinterpret_cast<HeaderBuffer*>(picture.header.data()), record,
                        "");
        else if (picture.form == Form::Plain)
            readSymbols(picture.descriptor, nullptr, record, "");
        guard.check();
        return 0;
    }
    // A painted symbol: the data, a module of 5 to 8 pixels, then the damage.
    std::string text(in.u8() % 48, '\0');
    in.bytes(text.data(), text.size());
    const int module = 5 + (how >> 1 & 3);
    const int width = 96 + in.u8(), height = 96 + in.u8();
    const int stride = (width + 31) / 32 * 4;
    std::vector<uint8_t> pixels(std::size_t(stride) * height, 0);
    ImageDescriptor d{};
    d.Width = width, d.Height = height, d.Rows = uint32_t(height), d.BytesPerRow = stride;
    d.Planes = 1, d.BitsPerPixel = 1, d.Pixels = pixels.data(), d.XResolution = 1000 | NY_QUIET;
    d.Size = sizeof d;
    CodeOneWriteParams write;
    NyCodeOneWriteInit(&write, sizeof write);
    write.Data = text.data();
    write.DataLength = uint32_t(text.size());
    write.ModuleSize = uint32_t(module);
    write.Flags = NY_C1_ALIGN_HCENTER | NY_C1_ALIGN_VCENTER | (how & 8 ? NY_C1_BYTE_ONLY : 0);
    const bool painted = !text.empty() && NyCodeOneWrite(&d, &write) == 0;
    const int damage = how & 0x30 ? in.u8() % 64 : 0;
    for (int i = 0; i < damage; ++i) {
        const uint32_t at = in.u32() % uint32_t(pixels.size() * 8), run = 1 + in.u8() % 24;
        for (uint32_t b = at; b < at + run && b < pixels.size() * 8; ++b)
            pixels[b / 8] =
                uint8_t(how & 0x40 ? pixels[b / 8] & ~(0x80 >> b % 8) : pixels[b / 8] ^ (0x80 >> b % 8));
    }
    Guard guard(in);
    guard.arm();
    const bool found = readSymbols(d, nullptr, record, text);
    guard.check();
    if (painted && damage == 0 && !guard.faulted() &&
        (record.MaxModule == 0 || record.MaxModule >= uint32_t(module)) &&
        record.MinModule <= uint32_t(module) && !found)
        __builtin_trap(); // an undamaged symbol not read back
    return 0;
}

#include "frontend/core/reader_picture.h"

#include "frontend/core/reader_text.h"

namespace kelvaro {

std::optional<Picture> readThroughImageReader(Services& services, const std::string& file, std::string& why) {
    Ny1ReadDIBFunction read = services.imageRead(why);
    Ny1ReadFreeMemoryFunction free = read ? services.imageFree(why) : nullptr;
    if (!read || !free) return std::nullopt;
    ImageDescriptor image{};
    image.Size = sizeof image;
    HeaderBuffer header{};
    ImageReadParams record{};
    record.FileName = file.c_str();
    record.Mode = 1;
    record.Length = sizeof record;
    if (const uint32_t status = read(&image, &record, &header); status != 0) {
        why = status == StatusImageUnknownFormat
                  ? "it is no picture this program reads (BMP, TIFF, PNG, JPEG)"
                  : imageReadText(status);
        return std::nullopt;
    }
    std::optional<Picture> picture =
        pictureFromBitmap(static_cast<const uint8_t*>(image.Pixels), header.Header, header.ColourTable);
    free(image.MemoryHandle, &image.Pixels);
    if (!picture) why = "a kind of picture this program cannot show";
    return picture;
}

} // namespace kelvaro

#include "frame/dib.h"

namespace ny::frame {

ImageDescriptor dibDescriptor(const DibGeometry& geometry, uint16_t planes, uint16_t bitsPerPixel,
                              const ImageDescriptor& caller) {
    ImageDescriptor image{};
    image.Width = static_cast<int32_t>(geometry.width);
    image.Height = static_cast<int32_t>(geometry.height);
    image.Rows = static_cast<uint32_t>(geometry.height);
    image.BytesPerRow = static_cast<int32_t>(geometry.rowBytes);
    image.Planes = planes;
    image.BitsPerPixel = bitsPerPixel;
    image.XResolution = caller.XResolution & NY_RESOLUTION_MASK;
    image.YResolution = caller.YResolution;
    image.Size = sizeof(ImageDescriptor);
    image.PaperIsOne = 1;
    return image;
}

} // namespace ny::frame

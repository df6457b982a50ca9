// What the fuzz targets share: the input as a file (the BMP readers read files), and quiet
// defaults for records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ny::fuzz {

// Writes the input to a per-process scratch file and returns its name.
const std::string& inputFile(const uint8_t* data, std::size_t size);

} // namespace ny::fuzz

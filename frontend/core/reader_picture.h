// A picture file read by the generic image reader, as the window shows it.
#pragma once

#include <optional>
#include <string>

#include "frontend/core/board_session.h"

namespace kelvaro {

// The picture in `file` at 24 bits, read by the generic image reader that `services` binds;
// nothing when the reader is missing or refuses the file (`why` then says why, in words).
std::optional<Picture> readThroughImageReader(Services& services, const std::string& file, std::string& why);

} // namespace kelvaro

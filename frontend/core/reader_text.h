// The outside readers' statuses in the operator's words.
#pragma once

#include <cstdint>
#include <string>

namespace kelvaro {

// What a status of the generic image reader (Ny132) or of the symbol reader (Ny7r32) means,
// followed by the number: "the file ends early or its data are damaged (status 83)".
std::string imageReadText(uint32_t status);
std::string symbolReadText(uint32_t status);

} // namespace kelvaro

// NyStatus: the export. The lookup reads constant tables and cannot fail, so nothing needs
// catching at the boundary.
#include "nyvorn/status.h"

#include "status/meanings.h"

extern "C" {

NY_API const char* NY_CALL NyStatusText(const char* module, uint32_t status) {
    return ny::status::meaning(module, status);
}

} // extern "C"

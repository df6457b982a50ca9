/* NyStatus: what the status numbers of every module mean, in a few words.
 *
 * Every operation of the kit returns a status, 0 on success. NyStatusText turns a module's name
 * and one of its statuses into a short English text, the same text the nyvorn tool prints, so that
 * a host or a binding in any language can explain a failure without a table of its own.
 *
 * Module names are those of the libraries: "Ny1bmp32", "NyDspk32", "NyLine32", "NySkew32",
 * "Ny5w32", "NyStmp32", "Ny132" and "Ny7r32", in any mix of upper and lower case.
 *
 * Ownership: the text is a constant string that lives as long as the library is loaded; the
 * caller neither frees nor changes it. The call keeps no state and may run on several threads at
 * once.
 *
 * Example: examples/clean_page.c prints the meaning of any status it meets (installed with the
 * other examples in share/doc/Nyvorn/examples). */
#ifndef NYVORN_STATUS_H
#define NYVORN_STATUS_H

#include "nyvorn/common.h"

NY_EXTERN_C_BEGIN

/* The meaning of `status` as returned by `module`. Never null:
 * - a status of the module, or one that every module shares (0, 10, 20, ...): its meaning;
 * - a status the module does not return: "unknown status";
 * - a module name that is none of the kit's: "unknown module";
 * - a null module: the meaning of the statuses that every module shares, else "unknown status". */
NY_API const char* NY_CALL NyStatusText(const char* module, uint32_t status);

NY_EXTERN_C_END

#endif

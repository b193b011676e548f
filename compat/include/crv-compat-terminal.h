/* Whether a standard stream is a terminal (the runtime's _isatty/_fileno). */

#ifndef CRV_COMPAT_TERMINAL_H
#define CRV_COMPAT_TERMINAL_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The descriptor of a stream, or -1 when it has none. */
int crv_compat_fileno (FILE *stream);

/* Non-zero when the descriptor refers to a terminal. */
int crv_compat_isatty (int fd);

#ifdef __cplusplus
}
#endif

#endif /* CRV_COMPAT_TERMINAL_H */

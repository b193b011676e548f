/*
 * Wraps fileno and isatty so that a NULL stream gives -1 and a negative descriptor gives 0.
 */
#include "crv-compat-terminal.h"

#include <unistd.h>

int
crv_compat_fileno (FILE *stream)
{
  return stream != NULL ? fileno (stream) : -1;
}

int
crv_compat_isatty (int fd)
{
  return fd >= 0 && isatty (fd);
}

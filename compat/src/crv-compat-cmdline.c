/*
 * Duplicates the argv words, so the returned vector shares no memory with argv.
 */
#include "crv-compat-cmdline.h"

gchar **
crv_compat_get_command_line (int argc, char **argv)
{
  gchar **words = g_new0 (gchar *, (argc > 0 ? argc : 0) + 1);

  for (int i = 0; i < argc && argv[i] != NULL; i++)
    words[i] = g_strdup (argv[i]);
  return words;
}

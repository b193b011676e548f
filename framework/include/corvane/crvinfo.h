/* Debug log: categories with thresholds set from CRV_DEBUG, written to
 * standard error. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

typedef enum {
  CRV_LEVEL_NONE = 0,
  CRV_LEVEL_ERROR = 1,
  CRV_LEVEL_WARNING = 2,
  CRV_LEVEL_FIXME = 3,
  CRV_LEVEL_INFO = 4,
  CRV_LEVEL_DEBUG = 5,
  CRV_LEVEL_LOG = 6,
  CRV_LEVEL_TRACE = 7,
  CRV_LEVEL_MEMDUMP = 9,
  CRV_LEVEL_COUNT
} CrvDebugLevel;

typedef struct _CrvDebugCategory CrvDebugCategory;

/* The category of the library itself; programs log into it unless they
 * define CRV_CAT_DEFAULT to a category of their own. */
extern CrvDebugCategory *_crv_cat_default;
#ifndef CRV_CAT_DEFAULT
#define CRV_CAT_DEFAULT _crv_cat_default
#endif

CrvDebugCategory *crv_debug_category_new (const gchar *name, guint color,
    const gchar *description);
const gchar *crv_debug_category_get_name (CrvDebugCategory *category);
const gchar *crv_debug_category_get_description (CrvDebugCategory *category);
CrvDebugLevel crv_debug_category_get_threshold (CrvDebugCategory *category);
void crv_debug_category_set_threshold (CrvDebugCategory *category,
    CrvDebugLevel level);

CrvDebugLevel crv_debug_get_default_threshold (void);
void crv_debug_set_default_threshold (CrvDebugLevel level);
/* Applies a "category:level,..." list (globs allowed, a bare level sets the
 * default), as read from CRV_DEBUG at initialisation. */
void crv_debug_set_threshold_from_string (const gchar *list, gboolean reset);
const gchar *crv_debug_level_get_name (CrvDebugLevel level);
/* Records on a terminal carry their level in colour unless this is off
 * (the core option --crv-debug-no-color). */
void crv_debug_set_colored (gboolean on);
gboolean crv_debug_is_colored (void);

/* How coloured console text is written: CRV_DEBUG_COLOR_MODE holds "off"
 * (also "disable"), "on" (also "auto", the default) or "unix" (also
 * "ansi"), the only mode that writes ANSI sequences into the text itself.
 * Turning colour off (--crv-debug-no-color) gives OFF. */
typedef enum {
  CRV_DEBUG_COLOR_MODE_OFF = 0,
  CRV_DEBUG_COLOR_MODE_ON = 1,
  CRV_DEBUG_COLOR_MODE_UNIX = 2
} CrvDebugColorMode;

/* Colour codes: a foreground colour, a background colour shifted by 4,
 * and the bold and underline bits. */
typedef enum {
  CRV_DEBUG_FG_BLACK = 0x0000, CRV_DEBUG_FG_RED = 0x0001, CRV_DEBUG_FG_GREEN = 0x0002,
  CRV_DEBUG_FG_YELLOW = 0x0003, CRV_DEBUG_FG_BLUE = 0x0004, CRV_DEBUG_FG_MAGENTA = 0x0005,
  CRV_DEBUG_FG_CYAN = 0x0006, CRV_DEBUG_FG_WHITE = 0x0007,
  CRV_DEBUG_BG_BLACK = 0x0000, CRV_DEBUG_BG_RED = 0x0010, CRV_DEBUG_BG_GREEN = 0x0020,
  CRV_DEBUG_BG_YELLOW = 0x0030, CRV_DEBUG_BG_BLUE = 0x0040, CRV_DEBUG_BG_MAGENTA = 0x0050,
  CRV_DEBUG_BG_CYAN = 0x0060, CRV_DEBUG_BG_WHITE = 0x0070,
  CRV_DEBUG_BOLD = 0x0100, CRV_DEBUG_UNDERLINE = 0x0200
} CrvDebugColorFlags;

#define CRV_DEBUG_FG_MASK 0x000F
#define CRV_DEBUG_BG_MASK 0x00F0

CrvDebugColorMode crv_debug_get_color_mode (void);
void crv_debug_set_color_mode (CrvDebugColorMode mode);
/* A new text: the ANSI sequence that switches to the colour, such as
 * "\033[00;31m" for red. */
gchar *crv_debug_construct_term_color (guint colorinfo);

void crv_debug_log (CrvDebugCategory *category, CrvDebugLevel level,
    const gchar *file, const gchar *function, gint line, GObject *object,
    const gchar *format, ...) G_GNUC_PRINTF (7, 8);
void crv_debug_log_valist (CrvDebugCategory *category, CrvDebugLevel level,
    const gchar *file, const gchar *function, gint line, GObject *object,
    const gchar *format, va_list args) G_GNUC_PRINTF (7, 0);

#define CRV_DEBUG_CATEGORY(cat) CrvDebugCategory *cat = NULL
#define CRV_DEBUG_CATEGORY_STATIC(cat) static CrvDebugCategory *cat = NULL
#define CRV_DEBUG_CATEGORY_EXTERN(cat) extern CrvDebugCategory *cat
#define CRV_DEBUG_CATEGORY_INIT(cat, name, color, description) \
  G_STMT_START { if ((cat) == NULL) (cat) = crv_debug_category_new ((name), (color), (description)); } G_STMT_END

#define CRV_CAT_LEVEL_LOG(cat, level, object, ...) \
  G_STMT_START { \
    if (G_UNLIKELY ((cat) != NULL && (level) <= crv_debug_category_get_threshold (cat))) \
      crv_debug_log ((cat), (level), __FILE__, G_STRFUNC, __LINE__, (GObject *) (object), __VA_ARGS__); \
  } G_STMT_END

#define CRV_CAT_ERROR_OBJECT(cat, obj, ...) CRV_CAT_LEVEL_LOG (cat, CRV_LEVEL_ERROR, obj, __VA_ARGS__)
#define CRV_CAT_WARNING_OBJECT(cat, obj, ...) CRV_CAT_LEVEL_LOG (cat, CRV_LEVEL_WARNING, obj, __VA_ARGS__)
#define CRV_CAT_INFO_OBJECT(cat, obj, ...) CRV_CAT_LEVEL_LOG (cat, CRV_LEVEL_INFO, obj, __VA_ARGS__)
#define CRV_CAT_DEBUG_OBJECT(cat, obj, ...) CRV_CAT_LEVEL_LOG (cat, CRV_LEVEL_DEBUG, obj, __VA_ARGS__)
#define CRV_CAT_LOG_OBJECT(cat, obj, ...) CRV_CAT_LEVEL_LOG (cat, CRV_LEVEL_LOG, obj, __VA_ARGS__)

#define CRV_ERROR_OBJECT(obj, ...) CRV_CAT_ERROR_OBJECT (CRV_CAT_DEFAULT, obj, __VA_ARGS__)
#define CRV_WARNING_OBJECT(obj, ...) CRV_CAT_WARNING_OBJECT (CRV_CAT_DEFAULT, obj, __VA_ARGS__)
#define CRV_INFO_OBJECT(obj, ...) CRV_CAT_INFO_OBJECT (CRV_CAT_DEFAULT, obj, __VA_ARGS__)
#define CRV_DEBUG_OBJECT(obj, ...) CRV_CAT_DEBUG_OBJECT (CRV_CAT_DEFAULT, obj, __VA_ARGS__)
#define CRV_LOG_OBJECT(obj, ...) CRV_CAT_LOG_OBJECT (CRV_CAT_DEFAULT, obj, __VA_ARGS__)
#define CRV_ERROR(...) CRV_ERROR_OBJECT (NULL, __VA_ARGS__)
#define CRV_WARNING(...) CRV_WARNING_OBJECT (NULL, __VA_ARGS__)
#define CRV_INFO(...) CRV_INFO_OBJECT (NULL, __VA_ARGS__)
#define CRV_DEBUG(...) CRV_DEBUG_OBJECT (NULL, __VA_ARGS__)
#define CRV_LOG(...) CRV_LOG_OBJECT (NULL, __VA_ARGS__)

/* Console output of the programs. */
void crv_print (const gchar *format, ...) G_GNUC_PRINTF (1, 2);
void crv_printerr (const gchar *format, ...) G_GNUC_PRINTF (1, 2);
void crv_println (const gchar *format, ...) G_GNUC_PRINTF (1, 2);
void crv_printerrln (const gchar *format, ...) G_GNUC_PRINTF (1, 2);

G_END_DECLS

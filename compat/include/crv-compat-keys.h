/* Console key input in place of the Windows console input buffer.
 *
 * Standard input, when it is the terminal of the foreground process group, is
 * switched to key-at-a-time input: canonical mode and echo are turned off,
 * while signal keys (Ctrl-C, Ctrl-\, Ctrl-Z) and output processing stay as
 * they were. The terminal gets its own mode back on every way out: on close,
 * on exit(), on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGABRT (the mode is
 * restored, then the signal's default action ends the process, so its status
 * stays "killed by signal"). Ctrl-Z gives the terminal back before the process
 * stops; key input resumes once the process continues in the foreground, and
 * stays off while it runs in the background. A process started in the
 * background never touches the terminal: it gets CRV_COMPAT_CONSOLE_INPUT_ERROR_BACKGROUND.
 * Signals the program already handles or ignores keep their disposition; a
 * handler the program installs later replaces the restoring one. Standard
 * input is never made non-blocking.
 *
 * Bytes become key records: ASCII and control bytes are one key each; a UTF-8
 * sequence is one key with that character as its text; the arrow keys, in
 * both escape forms ("\033[A", "\033OA") and with modifiers ("\033[1;5A"),
 * give the four arrow texts below; every other escape sequence (function and
 * editing keys, Alt with a key) is consumed whole and gives the empty text, as
 * does a byte that is not valid UTF-8 and an escape sequence longer than
 * CRV_COMPAT_KEY_SEQUENCE_MAX bytes. ESC alone is a key once no further byte
 * has come for CRV_COMPAT_KEY_ESC_PAUSE_MS.
 *
 * One key input exists per process at a time. Reading is done by one thread at
 * a time: either a worker thread that blocks in crv_compat_console_input_next_key,
 * or a worker that blocks in crv_compat_console_input_wait and hands over to
 * the main loop, which takes keys with crv_compat_console_input_read_key.
 * Reading ends for good on hang-up, end of file or a read error. */

#ifndef CRV_COMPAT_KEYS_H
#define CRV_COMPAT_KEYS_H

#include <glib.h>

G_BEGIN_DECLS

#define CRV_COMPAT_KEY_ESC_PAUSE_MS 100
#define CRV_COMPAT_KEY_SEQUENCE_MAX 32

/* The console's virtual key codes of the arrows; other keys have code 0. */
typedef enum {
  CRV_COMPAT_VK_NONE = 0,
  CRV_COMPAT_VK_LEFT = 37,      /* "\033[D" */
  CRV_COMPAT_VK_UP = 38,        /* "\033[A" */
  CRV_COMPAT_VK_RIGHT = 39,     /* "\033[C" */
  CRV_COMPAT_VK_DOWN = 40,      /* "\033[B" */
} CrvCompatVirtualKey;

/* One key press. */
typedef struct {
  guint16 virtual_key;          /* a CrvCompatVirtualKey */
  gchar text[8];                /* NUL-terminated: the character, an arrow's text, or "" */
} CrvCompatKey;

/* ---- Reading keys from the terminal ---- */

#define CRV_COMPAT_CONSOLE_INPUT_ERROR (crv_compat_console_input_error_quark ())
GQuark crv_compat_console_input_error_quark (void);

typedef enum {
  CRV_COMPAT_CONSOLE_INPUT_ERROR_NOT_TERMINAL, /* standard input is not a terminal */
  CRV_COMPAT_CONSOLE_INPUT_ERROR_BACKGROUND,   /* not the foreground process group's terminal */
  CRV_COMPAT_CONSOLE_INPUT_ERROR_BUSY,         /* a key input is open already */
  CRV_COMPAT_CONSOLE_INPUT_ERROR_STOP_PIPE,    /* no pipe for the stop signal */
  CRV_COMPAT_CONSOLE_INPUT_ERROR_MODE,         /* the terminal's mode cannot be read or set */
} CrvCompatConsoleInputError;

typedef enum {
  CRV_COMPAT_CONSOLE_KEY,       /* a key was read */
  CRV_COMPAT_CONSOLE_NO_KEY,    /* read_key: no whole key has arrived yet */
  CRV_COMPAT_CONSOLE_READY,     /* wait: read_key has something to give */
  CRV_COMPAT_CONSOLE_STOPPED,   /* crv_compat_console_input_stop was called */
  CRV_COMPAT_CONSOLE_ENDED,     /* hang-up, end of file or read error: no more keys */
} CrvCompatConsoleResult;

typedef struct _CrvCompatConsoleInput CrvCompatConsoleInput;

/* Switches standard input to key input; NULL with an error when it cannot. */
CrvCompatConsoleInput *crv_compat_console_input_open (GError **error);

/* Blocks until a key has been read, the input is stopped or it ended. */
CrvCompatConsoleResult crv_compat_console_input_next_key (CrvCompatConsoleInput *input, CrvCompatKey *key);

/* Blocks until read_key can give a key or the end (READY), or the input is
 * stopped or ended. After READY the waiting thread must not wait again until
 * read_key has returned NO_KEY, or it returns READY at once. */
CrvCompatConsoleResult crv_compat_console_input_wait (CrvCompatConsoleInput *input);

/* Never blocks: KEY, NO_KEY, STOPPED or ENDED. */
CrvCompatConsoleResult crv_compat_console_input_read_key (CrvCompatConsoleInput *input, CrvCompatKey *key);

/* From any thread: wakes the reading thread; from now on every call of the
 * input returns STOPPED. */
void crv_compat_console_input_stop (CrvCompatConsoleInput *input);

/* Gives the terminal its mode back and frees the input; the reading thread
 * must have ended (stop it and join it first). */
void crv_compat_console_input_close (CrvCompatConsoleInput *input);

/* ---- Handing keys to the main loop ---- */

/* Called on the main loop, once per key, in the order the keys were pushed. */
typedef void (*CrvCompatKeyQueueFunc) (const CrvCompatKey *key, gpointer user_data);

typedef struct _CrvCompatKeyQueue CrvCompatKeyQueue;

/* Keys pushed from any thread reach func on the default main context through
 * one idle source (default idle priority) at most, one key per dispatch, so a
 * long paste neither floods the loop with sources nor starves its other
 * sources, and no key is dropped. */
CrvCompatKeyQueue *crv_compat_key_queue_new (CrvCompatKeyQueueFunc func, gpointer user_data);
void crv_compat_key_queue_push (CrvCompatKeyQueue *queue, const CrvCompatKey *key);

/* On the main thread, also from within func, once no thread pushes any more:
 * keys not yet delivered are dropped. */
void crv_compat_key_queue_free (CrvCompatKeyQueue *queue);

G_END_DECLS

#endif /* CRV_COMPAT_KEYS_H */

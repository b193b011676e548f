/*
 * Turns terminal bytes into key records, using one buffer, one decoder and two pipes. read_key
 * decodes buffered bytes first, then gives a lone ESC whose pause has passed, and only then
 * refills; wait blocks in poll until that is worth trying, and next_key alternates the two. Stop
 * touches just the atomic flag and its pipe, so it can run beside the reader, while the buffer,
 * decoder and end flag have no lock and rely on a single reader at a time.
 */
#include "crv-compat-keys.h"

#include "crv-compat-key-decoder.h"
#include "crv-compat-raw-terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <unistd.h>

G_DEFINE_QUARK (crv-compat-console-input-error-quark, crv_compat_console_input_error)

struct _CrvCompatConsoleInput {
  int fd;
  int stop_pipe[2];             /* written once by stop, never drained */
  int wake_pipe[2];             /* key mode came back after a suspension */
  gint stopped;                 /* atomic */
  gboolean ended;
  guint8 buffer[1024];          /* bytes read, not yet decoded */
  /* Undecoded bytes lie in [start, end). fill overwrites the buffer from its beginning, so it may
     run only once start has reached end. */
  gsize start;
  gsize end;
  CrvCompatKeyDecoder decoder;
  gint64 last_input_time;       /* monotonic, of the last bytes read */
};

static gboolean input_open;

static void
close_pipe (int fds[2])
{
  for (int i = 0; i < 2; i++)
    if (fds[i] >= 0)
      close (fds[i]);
}

CrvCompatConsoleInput *
crv_compat_console_input_open (GError **error)
{
  CrvCompatConsoleInput *input;

  if (!isatty (STDIN_FILENO)) {
    g_set_error_literal (error, CRV_COMPAT_CONSOLE_INPUT_ERROR, CRV_COMPAT_CONSOLE_INPUT_ERROR_NOT_TERMINAL,
                         "Standard input is not a terminal");
    return NULL;
  }
  if (input_open) {
    g_set_error_literal (error, CRV_COMPAT_CONSOLE_INPUT_ERROR, CRV_COMPAT_CONSOLE_INPUT_ERROR_BUSY,
                         "The terminal's key input is open already");
    return NULL;
  }
  input = g_new0 (CrvCompatConsoleInput, 1);
  input->fd = STDIN_FILENO;
  /* -1 marks an unopened end for close_pipe; the zeros from g_new0 would make a failed open close
     descriptor 0, standard input. */
  input->stop_pipe[0] = input->stop_pipe[1] = input->wake_pipe[0] = input->wake_pipe[1] = -1;
  crv_compat_key_decoder_init (&input->decoder);
  /* The wake pipe's read end must not block, or drain_wake_pipe would hang once the pipe is empty;
     on the write end, a full pipe fails at once instead of blocking the writer. */
  if (!g_unix_open_pipe (input->stop_pipe, FD_CLOEXEC, NULL) || !g_unix_open_pipe (input->wake_pipe, FD_CLOEXEC, NULL)
      || !g_unix_set_fd_nonblocking (input->wake_pipe[0], TRUE, NULL)
      || !g_unix_set_fd_nonblocking (input->wake_pipe[1], TRUE, NULL)) {
    g_set_error (error, CRV_COMPAT_CONSOLE_INPUT_ERROR, CRV_COMPAT_CONSOLE_INPUT_ERROR_STOP_PIPE,
                 "Cannot create the key input's pipes: %s", g_strerror (errno));
    close_pipe (input->stop_pipe);
    close_pipe (input->wake_pipe);
    g_free (input);
    return NULL;
  }
  /* The last step that can fail, so no earlier failure has a terminal mode to undo. */
  if (!crv_compat_raw_terminal_enter (input->fd, input->wake_pipe[1], error)) {
    close_pipe (input->stop_pipe);
    close_pipe (input->wake_pipe);
    g_free (input);
    return NULL;
  }
  input_open = TRUE;
  return input;
}

static gboolean
pause_is_over (const CrvCompatConsoleInput *input, gint64 *remaining_us)
{
  /* With the last bytes at 5,000,000 us and the clock at 5,040,000, 60,000 us of the 100 ms pause
     are left. */
  gint64 left = input->last_input_time + CRV_COMPAT_KEY_ESC_PAUSE_MS * G_TIME_SPAN_MILLISECOND - g_get_monotonic_time ();

  *remaining_us = MAX (left, 0);
  return left <= 0;
}

/* Reads what the terminal holds, without blocking; FALSE when nothing came
 * and the input has not ended. Nothing is read while the terminal is not in
 * key mode: its input then belongs to the foreground. */
static gboolean
fill (CrvCompatConsoleInput *input)
{
  struct pollfd terminal = { .fd = input->fd, .events = POLLIN };
  ssize_t n;

  if (!crv_compat_raw_terminal_active ())
    return FALSE;
  if (poll (&terminal, 1, 0) <= 0)
    return FALSE;
  /* Data that arrives together with a hang-up still has POLLIN set and is read first. */
  if (!(terminal.revents & POLLIN)) {
    input->ended = TRUE;        /* hang-up or error without data */
    return TRUE;
  }
  n = read (input->fd, input->buffer, sizeof input->buffer);
  if (n > 0) {
    input->start = 0;
    input->end = (gsize) n;
    input->last_input_time = g_get_monotonic_time ();
    return TRUE;
  }
  if ((n == 0 && (terminal.revents & POLLHUP)) || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    input->ended = TRUE;
    return TRUE;
  }
  return FALSE;
}

CrvCompatConsoleResult
crv_compat_console_input_read_key (CrvCompatConsoleInput *input, CrvCompatKey *key)
{
  gint64 remaining;

  if (g_atomic_int_get (&input->stopped))
    return CRV_COMPAT_CONSOLE_STOPPED;
  while (TRUE) {
    if (input->start < input->end) {
      gsize consumed;
      gboolean complete = crv_compat_key_decoder_feed (&input->decoder, input->buffer + input->start,
                                                       input->end - input->start, &consumed, key);

      /* A sequence split over two reads stays in the decoder: the bytes count as consumed, no key
         is complete, and the loop goes on to refill. */
      input->start += consumed;
      if (complete)
        return CRV_COMPAT_CONSOLE_KEY;
      continue;
    }
    if (crv_compat_key_decoder_waits_for_pause (&input->decoder) && pause_is_over (input, &remaining)
        && crv_compat_key_decoder_flush (&input->decoder, key))
      return CRV_COMPAT_CONSOLE_KEY;
    /* Tested after the buffer is empty, so keys read before a hang-up are still delivered. */
    if (input->ended)
      return CRV_COMPAT_CONSOLE_ENDED;
    if (!fill (input))
      return CRV_COMPAT_CONSOLE_NO_KEY;
  }
}

static void
drain_wake_pipe (CrvCompatConsoleInput *input)
{
  char bytes[64];

  while (read (input->wake_pipe[0], bytes, sizeof bytes) > 0)
    ;
}

CrvCompatConsoleResult
crv_compat_console_input_wait (CrvCompatConsoleInput *input)
{
  while (TRUE) {
    struct pollfd fds[3] = {
      { .fd = input->stop_pipe[0], .events = POLLIN },
      { .fd = input->wake_pipe[0], .events = POLLIN },
      { .fd = input->fd, .events = POLLIN },
    };
    /* Outside key mode fill refuses to read, so polling the terminal then would return at once,
       over and over. A byte in the wake pipe ends the poll and the set is built anew. */
    nfds_t count = crv_compat_raw_terminal_active () ? 3 : 2;
    int timeout = -1;
    gint64 remaining;

    if (g_atomic_int_get (&input->stopped))
      return CRV_COMPAT_CONSOLE_STOPPED;
    if (input->start < input->end)
      return CRV_COMPAT_CONSOLE_READY;
    if (input->ended)
      return CRV_COMPAT_CONSOLE_ENDED;
    if (crv_compat_key_decoder_waits_for_pause (&input->decoder)) {
      if (pause_is_over (input, &remaining))
        return CRV_COMPAT_CONSOLE_READY;
      /* Rounds up to whole milliseconds: 400 us left gives 1, where plain division would give 0
         and poll would spin until the pause ends. */
      timeout = (int) ((remaining + G_TIME_SPAN_MILLISECOND - 1) / G_TIME_SPAN_MILLISECOND);
    }
    if (poll (fds, count, timeout) < 0) {
      if (errno == EINTR)
        continue;
      input->ended = TRUE;
      return CRV_COMPAT_CONSOLE_ENDED;
    }
    if (fds[0].revents)
      return CRV_COMPAT_CONSOLE_STOPPED;
    if (fds[1].revents)
      drain_wake_pipe (input);
    /* Hang-up and error bits count too: read_key's fill then records the end. */
    if (count == 3 && fds[2].revents)
      return CRV_COMPAT_CONSOLE_READY;
  }
}

CrvCompatConsoleResult
crv_compat_console_input_next_key (CrvCompatConsoleInput *input, CrvCompatKey *key)
{
  while (TRUE) {
    CrvCompatConsoleResult result = crv_compat_console_input_read_key (input, key);

    /* NO_KEY can follow READY, for instance when only part of an escape sequence has come; then
       the loop waits again. */
    if (result != CRV_COMPAT_CONSOLE_NO_KEY)
      return result;
    result = crv_compat_console_input_wait (input);
    if (result != CRV_COMPAT_CONSOLE_READY)
      return result;
  }
}

void
crv_compat_console_input_stop (CrvCompatConsoleInput *input)
{
  /* The flag is set before the byte is written, so a reader woken by the pipe finds it set on its
     next call. */
  g_atomic_int_set (&input->stopped, 1);
  if (write (input->stop_pipe[1], "", 1) < 0) {
    /* the flag alone stops every later call */
  }
}

void
crv_compat_console_input_close (CrvCompatConsoleInput *input)
{
  if (input == NULL)
    return;
  /* Comes before the pipes are closed, because entering key mode handed over the wake pipe's write
     end. */
  crv_compat_raw_terminal_leave ();
  close_pipe (input->stop_pipe);
  close_pipe (input->wake_pipe);
  g_free (input);
  input_open = FALSE;
}

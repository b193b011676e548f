/*
 * Splits a terminal's byte stream into keys with a state machine whose whole state lives in the
 * decoder, so a key may arrive over several feeds. Feed stops at the first finished key, and the
 * caller passes the bytes after the consumed count again. An ESC alone looks like the start of a
 * sequence, so the caller flushes after a pause to settle which it was. Init must come before the
 * first feed.
 */
#include "crv-compat-key-decoder.h"

#include <string.h>

#define ESC 0x1b

enum { GROUND, UTF8, ESCAPE, SEQUENCE };

void
crv_compat_key_decoder_init (CrvCompatKeyDecoder *decoder)
{
  memset (decoder, 0, sizeof *decoder);
  decoder->state = GROUND;
}

static void
set_key (CrvCompatKey *key, guint16 virtual_key, const gchar *text, gsize length)
{
  memset (key, 0, sizeof *key);
  key->virtual_key = virtual_key;
  /* The copy stops one byte short of the array, so the zero from memset always ends the text. */
  memcpy (key->text, text, MIN (length, sizeof key->text - 1));
}

static void
set_empty_key (CrvCompatKey *key)
{
  set_key (key, CRV_COMPAT_VK_NONE, "", 0);
}

static void
set_arrow_key (CrvCompatKey *key, guint8 final)
{
  /* Ordered by the final bytes A to D: 'C' - 'A' is 2, which picks right. The text is always the
     short form, so ESC O C and ESC [ 1;5 C both give ESC [ C. */
  static const guint16 codes[] = { CRV_COMPAT_VK_UP, CRV_COMPAT_VK_DOWN, CRV_COMPAT_VK_RIGHT, CRV_COMPAT_VK_LEFT };
  const gchar text[] = { ESC, '[', (gchar) final };

  set_key (key, codes[final - 'A'], text, sizeof text);
}

/* Continuation bytes a UTF-8 lead byte announces; 0 for a byte that leads nothing. */
static guint
utf8_continuations (guint8 byte)
{
  /* 0xc0 and 0xc1 could only start overlong forms, and bytes above 0xf4 would pass U+10FFFF. */
  if (byte >= 0xc2 && byte <= 0xdf)
    return 1;
  if (byte >= 0xe0 && byte <= 0xef)
    return 2;
  if (byte >= 0xf0 && byte <= 0xf4)
    return 3;
  return 0;
}

static void
begin_utf8 (CrvCompatKeyDecoder *decoder, guint8 lead, gboolean escaped)
{
  decoder->state = UTF8;
  decoder->utf8[0] = lead;
  decoder->utf8_length = 1;
  decoder->utf8_needed = 1 + utf8_continuations (lead);
  decoder->utf8_escaped = escaped;
}

/* One byte; TRUE when it completed a key. *taken is FALSE when the byte ended
 * the previous key without belonging to it. */
static gboolean
decode_byte (CrvCompatKeyDecoder *decoder, guint8 byte, gboolean *taken, CrvCompatKey *key)
{
  *taken = TRUE;
  switch (decoder->state) {
    case GROUND:
      if (byte == ESC) {
        decoder->state = ESCAPE;
        decoder->sequence_length = 1;
        return FALSE;
      }
      /* A NUL byte ends up as the empty text, because the text is zero-terminated. */
      if (byte < 0x80) {
        set_key (key, CRV_COMPAT_VK_NONE, (const gchar *) &byte, 1);
        return TRUE;
      }
      if (utf8_continuations (byte) > 0) {
        begin_utf8 (decoder, byte, FALSE);
        return FALSE;
      }
      set_empty_key (key);
      return TRUE;

    case UTF8:
      /* Such a byte cannot continue the character. After 0xc3, a 'q' gives the empty key and stays
         untaken; the next call decodes it from GROUND, which takes whatever byte it gets, so the
         caller always moves on. */
      if (byte < 0x80 || byte > 0xbf) {
        *taken = FALSE;
        decoder->state = GROUND;
        set_empty_key (key);
        return TRUE;
      }
      decoder->utf8[decoder->utf8_length++] = byte;
      if (decoder->utf8_length < decoder->utf8_needed)
        return FALSE;
      decoder->state = GROUND;
      /* The byte ranges alone let some bad characters through, such as the surrogate ED A0 80;
         validation turns those into the empty key. */
      if (!decoder->utf8_escaped && g_utf8_validate ((const gchar *) decoder->utf8, decoder->utf8_length, NULL))
        set_key (key, CRV_COMPAT_VK_NONE, (const gchar *) decoder->utf8, decoder->utf8_length);
      else
        set_empty_key (key);
      return TRUE;

    case ESCAPE:
      if (byte == '[' || byte == 'O') {
        decoder->state = SEQUENCE;
        decoder->sequence_length = 2;
        decoder->arrow_parameters = TRUE;
        return FALSE;
      }
      if (byte == ESC) {
        /* ESC pressed twice: the first is a key of its own */
        *taken = FALSE;
        decoder->state = GROUND;
        set_key (key, CRV_COMPAT_VK_NONE, "\033", 1);
        return TRUE;
      }
      /* Alt with a non-ASCII character: its continuation bytes must be collected too, or each
         would come out as a stray key. */
      if (utf8_continuations (byte) > 0) {
        begin_utf8 (decoder, byte, TRUE);
        return FALSE;
      }
      decoder->state = GROUND;
      set_empty_key (key);
      return TRUE;

    default:                   /* SEQUENCE: parameters, intermediates, then a final byte */
      if (byte < 0x20 || byte > 0x7e) {
        *taken = FALSE;
        decoder->state = GROUND;
        set_empty_key (key);
        return TRUE;
      }
      /* Stops counting one past the maximum: enough to mark the sequence as too long, with no
         overflow however many bytes follow. */
      if (decoder->sequence_length <= CRV_COMPAT_KEY_SEQUENCE_MAX)
        decoder->sequence_length++;
      /* Bytes 0x20 to 0x3f never end a sequence. One that is neither a digit nor ';' rules out an
         arrow, so ESC [ ? 1 A gives the empty key. */
      if (byte < 0x40) {
        if (!g_ascii_isdigit (byte) && byte != ';')
          decoder->arrow_parameters = FALSE;
        return FALSE;
      }
      decoder->state = GROUND;
      if (byte >= 'A' && byte <= 'D' && decoder->arrow_parameters
          && decoder->sequence_length <= CRV_COMPAT_KEY_SEQUENCE_MAX)
        set_arrow_key (key, byte);
      else
        set_empty_key (key);
      return TRUE;
  }
}

gboolean
crv_compat_key_decoder_feed (CrvCompatKeyDecoder *decoder, const guint8 *data, gsize length,
                             gsize *consumed, CrvCompatKey *key)
{
  for (gsize i = 0; i < length; i++) {
    gboolean taken;

    if (decode_byte (decoder, data[i], &taken, key)) {
      *consumed = taken ? i + 1 : i;
      return TRUE;
    }
  }
  *consumed = length;
  return FALSE;
}

gboolean
crv_compat_key_decoder_waits_for_pause (const CrvCompatKeyDecoder *decoder)
{
  /* A plain UTF-8 character is left out: its remaining bytes may come after a pause and still
     complete it. */
  return decoder->state == ESCAPE || decoder->state == SEQUENCE
      || (decoder->state == UTF8 && decoder->utf8_escaped);
}

gboolean
crv_compat_key_decoder_flush (CrvCompatKeyDecoder *decoder, CrvCompatKey *key)
{
  if (!crv_compat_key_decoder_waits_for_pause (decoder))
    return FALSE;
  if (decoder->state == ESCAPE)
    set_key (key, CRV_COMPAT_VK_NONE, "\033", 1);
  else
    set_empty_key (key);
  decoder->state = GROUND;
  return TRUE;
}

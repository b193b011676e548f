/* Terminal bytes to key records, one byte at a time (see crv-compat-keys.h). */

#ifndef CRV_COMPAT_KEY_DECODER_H
#define CRV_COMPAT_KEY_DECODER_H

#include "crv-compat-keys.h"

G_BEGIN_DECLS

typedef struct {
  guint state;
  guint8 utf8[4];
  guint utf8_length;
  guint utf8_needed;
  gboolean utf8_escaped;        /* the character follows ESC: Alt with a key */
  guint sequence_length;        /* bytes of the escape sequence, ESC included */
  gboolean arrow_parameters;    /* the sequence's parameters so far allow an arrow */
} CrvCompatKeyDecoder;

void crv_compat_key_decoder_init (CrvCompatKeyDecoder *decoder);

/* Takes bytes from data until a key is complete: TRUE with the key. *consumed
 * counts the bytes taken; a byte that cannot continue an unfinished key ends
 * that key (with the empty text) and is left for the next call. */
gboolean crv_compat_key_decoder_feed (CrvCompatKeyDecoder *decoder, const guint8 *data, gsize length,
                                      gsize *consumed, CrvCompatKey *key);

/* TRUE while an unfinished key began with ESC: a pause then ends it. */
gboolean crv_compat_key_decoder_waits_for_pause (const CrvCompatKeyDecoder *decoder);

/* After a pause: ends an unfinished key that began with ESC, as ESC alone or
 * as the empty text. FALSE when there is none. */
gboolean crv_compat_key_decoder_flush (CrvCompatKeyDecoder *decoder, CrvCompatKey *key);

G_END_DECLS

#endif /* CRV_COMPAT_KEY_DECODER_H */

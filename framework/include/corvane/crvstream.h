/* CrvStream: one elementary stream of a medium, known by its stream id,
 * with its type, caps, tags and flags. */
#pragma once

#include <corvane/crvobject.h>
#include <corvane/crvcaps.h>
#include <corvane/crvtaglist.h>

G_BEGIN_DECLS

typedef enum {
  CRV_STREAM_TYPE_UNKNOWN = 1 << 0,
  CRV_STREAM_TYPE_AUDIO = 1 << 1,
  CRV_STREAM_TYPE_VIDEO = 1 << 2,
  CRV_STREAM_TYPE_CONTAINER = 1 << 3,
  CRV_STREAM_TYPE_TEXT = 1 << 4
} CrvStreamType;

typedef enum {
  CRV_STREAM_FLAG_NONE = 0,
  CRV_STREAM_FLAG_SPARSE = 1 << 0,
  CRV_STREAM_FLAG_SELECT = 1 << 1,
  CRV_STREAM_FLAG_UNSELECT = 1 << 2
} CrvStreamFlags;

GType crv_stream_type_get_type (void);
GType crv_stream_flags_get_type (void);
#define CRV_TYPE_STREAM_TYPE (crv_stream_type_get_type ())
#define CRV_TYPE_STREAM_FLAGS (crv_stream_flags_get_type ())

#define CRV_TYPE_STREAM (crv_stream_get_type ())
G_DECLARE_FINAL_TYPE (CrvStream, crv_stream, CRV, STREAM, CrvObject)

/* Caps and tags may be NULL; both are copied by reference. */
CrvStream *crv_stream_new (const gchar *stream_id, CrvCaps *caps, CrvStreamType type,
    CrvStreamFlags flags);
const gchar *crv_stream_get_stream_id (CrvStream *stream);
CrvStreamType crv_stream_get_stream_type (CrvStream *stream);
void crv_stream_set_stream_type (CrvStream *stream, CrvStreamType type);
CrvStreamFlags crv_stream_get_stream_flags (CrvStream *stream);
void crv_stream_set_stream_flags (CrvStream *stream, CrvStreamFlags flags);
/* New references, or NULL. */
CrvCaps *crv_stream_get_caps (CrvStream *stream);
void crv_stream_set_caps (CrvStream *stream, CrvCaps *caps);
CrvTagList *crv_stream_get_tags (CrvStream *stream);
void crv_stream_set_tags (CrvStream *stream, CrvTagList *tags);
/* "audio", "video", "container", "text" or "unknown" for the lowest set bit. */
const gchar *crv_stream_type_get_name (CrvStreamType type);
/* The type a caps' media type implies: audio/, video/ or image/, text/ or
 * subtitle/, else unknown. */
CrvStreamType crv_stream_type_from_caps (const CrvCaps *caps);

G_END_DECLS

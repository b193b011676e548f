/* Buffers of media data with time stamps, and samples (a buffer with its
 * caps), as carried by streaming and by tags such as images. */
#pragma once

#include <corvane/crvtypes.h>
#include <corvane/crvminiobject.h>

G_BEGIN_DECLS

typedef struct _CrvSample CrvSample;

/* The values are separate bits (16, 64 and 8192), so one buffer can carry several at once: a live
   buffer after a gap has 16 | 64 = 80. */
typedef enum {
  CRV_BUFFER_FLAG_LIVE = (1 << 4),
  CRV_BUFFER_FLAG_DISCONT = (1 << 6),
  CRV_BUFFER_FLAG_DELTA_UNIT = (1 << 13)
} CrvBufferFlags;

struct _CrvBuffer {
  /* Has to stay the first member: the ref functions below cast between CrvBuffer and CrvMiniObject
     pointers, which holds only while both share one address. */
  CrvMiniObject mini_object;
  /*< public >*/
  CrvClockTime pts;
  CrvClockTime dts;
  CrvClockTime duration;
  guint64 offset;
  guint64 offset_end;
  /*< private >*/
  GBytes *data;
};

#define CRV_TYPE_BUFFER (crv_buffer_get_type ())
#define CRV_TYPE_SAMPLE (crv_sample_get_type ())
/* A plain C cast without a type check, unlike the checked casts of the GObject types, so the
   accessors below need a valid, non-NULL buffer. They expand to the field itself and can be
   assigned to. */
#define CRV_BUFFER_CAST(obj) ((CrvBuffer *) (obj))
#define CRV_BUFFER_PTS(buf) (CRV_BUFFER_CAST (buf)->pts)
#define CRV_BUFFER_DTS(buf) (CRV_BUFFER_CAST (buf)->dts)
#define CRV_BUFFER_DURATION(buf) (CRV_BUFFER_CAST (buf)->duration)
#define CRV_BUFFER_OFFSET(buf) (CRV_BUFFER_CAST (buf)->offset)
/* The largest guint64 marks an unset offset, since 0 is a real position; test for it before doing
   arithmetic, as adding 1 wraps to 0. */
#define CRV_BUFFER_OFFSET_NONE G_MAXUINT64

GType crv_buffer_get_type (void);
GType crv_sample_get_type (void);

CrvBuffer *crv_buffer_new (void);
CrvBuffer *crv_buffer_new_allocate (gsize size);
/* Takes the bytes. */
CrvBuffer *crv_buffer_new_wrapped_bytes (GBytes *bytes);
CrvBuffer *crv_buffer_new_memdup (gconstpointer data, gsize size);
gsize crv_buffer_get_size (CrvBuffer *buffer);
/* The buffer's bytes (borrowed, read-only). */
gconstpointer crv_buffer_get_data (CrvBuffer *buffer, gsize *size);
gsize crv_buffer_extract (CrvBuffer *buffer, gsize offset, gpointer dest, gsize size);
GBytes *crv_buffer_get_bytes (CrvBuffer *buffer);

/* Hands back the pointer it was given, so a reference can be taken within an assignment or an
   argument. */
static inline CrvBuffer *crv_buffer_ref (CrvBuffer *buffer)
{ return (CrvBuffer *) crv_mini_object_ref (CRV_MINI_OBJECT_CAST (buffer)); }
static inline void crv_buffer_unref (CrvBuffer *buffer)
{ crv_mini_object_unref (CRV_MINI_OBJECT_CAST (buffer)); }

/* buffer, caps and info may be NULL; info is taken. */
CrvSample *crv_sample_new (CrvBuffer *buffer, CrvCaps *caps, gpointer segment, CrvStructure *info);
CrvBuffer *crv_sample_get_buffer (CrvSample *sample);
CrvCaps *crv_sample_get_caps (CrvSample *sample);
const CrvStructure *crv_sample_get_info (CrvSample *sample);
static inline CrvSample *crv_sample_ref (CrvSample *sample)
{ return (CrvSample *) crv_mini_object_ref (CRV_MINI_OBJECT_CAST (sample)); }
static inline void crv_sample_unref (CrvSample *sample)
{ crv_mini_object_unref (CRV_MINI_OBJECT_CAST (sample)); }

/* A g_autoptr variable drops one reference when its scope ends and skips NULL; hand the reference
   on with g_steal_pointer, or it is dropped twice. */
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvBuffer, crv_buffer_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvSample, crv_sample_unref)

G_END_DECLS

/* Buffers hold their bytes as GBytes, so copies share the data. */
#include "corvane/corvane.h"

#include <string.h>

/* Two refcounted mini objects: a buffer that puts timing and offset fields around a GBytes block,
   and a sample that bundles a buffer with caps and an info structure. Every buffer constructor
   ends in buffer_new_take, which takes over one GBytes reference that buffer_free later gives
   back. Copy and free functions are registered through crv_mini_object_init. A sample adds its own
   references to buffer and caps but takes over info itself. */
struct _CrvSample {
  CrvMiniObject mini_object;
  CrvBuffer *buffer;
  CrvCaps *caps;
  CrvStructure *info;
};

CRV_DEFINE_MINI_OBJECT_TYPE (CrvBuffer, crv_buffer)
CRV_DEFINE_MINI_OBJECT_TYPE (CrvSample, crv_sample)

static void
buffer_free (CrvMiniObject *mini_object)
{
  CrvBuffer *buffer = (CrvBuffer *) mini_object;
  g_bytes_unref (buffer->data);
  g_free (buffer);
}

static CrvMiniObject *buffer_copy (const CrvMiniObject *mini_object);

/* Takes over the caller's reference to bytes. Times and offsets start as NONE because the zeros
   left by g_new0 would read as real values. */
static CrvBuffer *
buffer_new_take (GBytes *bytes)
{
  CrvBuffer *buffer = g_new0 (CrvBuffer, 1);
  crv_mini_object_init (CRV_MINI_OBJECT_CAST (buffer), 0, CRV_TYPE_BUFFER, buffer_copy, NULL, buffer_free);
  buffer->pts = buffer->dts = buffer->duration = CRV_CLOCK_TIME_NONE;
  buffer->offset = buffer->offset_end = CRV_BUFFER_OFFSET_NONE;
  buffer->data = bytes;
  return buffer;
}

static CrvMiniObject *
buffer_copy (const CrvMiniObject *mini_object)
{
  const CrvBuffer *buffer = (const CrvBuffer *) mini_object;
  /* Only a reference is added here, so no bytes are duplicated. The assignments below then replace
     the NONE defaults. */
  CrvBuffer *copy = buffer_new_take (g_bytes_ref (buffer->data));
  copy->pts = buffer->pts;
  copy->dts = buffer->dts;
  copy->duration = buffer->duration;
  copy->offset = buffer->offset;
  copy->offset_end = buffer->offset_end;
  copy->mini_object.flags = buffer->mini_object.flags;
  return CRV_MINI_OBJECT_CAST (copy);
}

CrvBuffer *
crv_buffer_new (void)
{
  return buffer_new_take (g_bytes_new (NULL, 0));
}

CrvBuffer *
crv_buffer_new_allocate (gsize size)
{
  return buffer_new_take (g_bytes_new_take (g_malloc0 (size), size));
}

/* Consumes the caller's reference, so a caller that still needs bytes must take its own first. */
CrvBuffer *
crv_buffer_new_wrapped_bytes (GBytes *bytes)
{
  g_return_val_if_fail (bytes != NULL, NULL);
  return buffer_new_take (bytes);
}

CrvBuffer *
crv_buffer_new_memdup (gconstpointer data, gsize size)
{
  return buffer_new_take (g_bytes_new (data, size));
}

gsize
crv_buffer_get_size (CrvBuffer *buffer)
{
  g_return_val_if_fail (buffer != NULL, 0);
  return g_bytes_get_size (buffer->data);
}

gconstpointer
crv_buffer_get_data (CrvBuffer *buffer, gsize *size)
{
  g_return_val_if_fail (buffer != NULL, NULL);
  return g_bytes_get_data (buffer->data, size);
}

gsize
crv_buffer_extract (CrvBuffer *buffer, gsize offset, gpointer dest, gsize size)
{
  gsize total;
  const guint8 *data = g_bytes_get_data (buffer->data, &total);
  /* Turning away offsets at or past the end keeps total - offset from wrapping. With 10 bytes
     held, offset 8 and size 5, n becomes 2. */
  if (offset >= total)
    return 0;
  gsize n = MIN (size, total - offset);
  memcpy (dest, data + offset, n);
  return n;
}

GBytes *
crv_buffer_get_bytes (CrvBuffer *buffer)
{
  return g_bytes_ref (buffer->data);
}

static void
sample_free (CrvMiniObject *mini_object)
{
  CrvSample *sample = (CrvSample *) mini_object;
  if (sample->buffer)
    crv_buffer_unref (sample->buffer);
  if (sample->caps)
    crv_caps_unref (sample->caps);
  if (sample->info) {
    /* The parent refcount points into this sample, so it is detached before the structure is
       freed. */
    crv_structure_set_parent_refcount (sample->info, NULL);
    crv_structure_free (sample->info);
  }
  g_free (sample);
}

static CrvMiniObject *
sample_copy (const CrvMiniObject *mini_object)
{
  const CrvSample *sample = (const CrvSample *) mini_object;
  /* Buffer and caps are shared, but info is duplicated because each sample owns its structure and
     ties it to its own refcount. */
  return CRV_MINI_OBJECT_CAST (crv_sample_new (sample->buffer, sample->caps, NULL,
      sample->info ? crv_structure_copy (sample->info) : NULL));
}

CrvSample *
crv_sample_new (CrvBuffer *buffer, CrvCaps *caps, gpointer segment, CrvStructure *info)
{
  (void) segment;
  CrvSample *sample = g_new0 (CrvSample, 1);
  crv_mini_object_init (CRV_MINI_OBJECT_CAST (sample), 0, CRV_TYPE_SAMPLE, sample_copy, NULL, sample_free);
  sample->buffer = buffer ? crv_buffer_ref (buffer) : NULL;
  sample->caps = caps ? crv_caps_ref (caps) : NULL;
  sample->info = info;
  if (info)
    crv_structure_set_parent_refcount (info, &sample->mini_object.refcount);
  return sample;
}

/* The pointer is borrowed from the sample; a caller that outlives the sample needs its own
   reference. */
CrvBuffer *
crv_sample_get_buffer (CrvSample *sample)
{
  return sample->buffer;
}

CrvCaps *
crv_sample_get_caps (CrvSample *sample)
{
  return sample->caps;
}

const CrvStructure *
crv_sample_get_info (CrvSample *sample)
{
  return sample->info;
}

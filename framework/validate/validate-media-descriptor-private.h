/* What a media descriptor holds; caps and tags as their text forms. */
#pragma once

#include <corvane/validate/validate.h>

typedef struct {
  CrvClockTime pts, dts, duration;
  guint64 offset;
  gboolean keyframe;
  guint64 size;
  gchar *checksum; /* MD5 of the bytes */
} CrvValidateMediaFrame;

typedef struct {
  gchar *id;       /* the demuxer's pad name, or "stream" for a lone stream */
  gchar *caps;
  gchar *tags;     /* NULL when none */
  GArray *frames;  /* CrvValidateMediaFrame */
} CrvValidateMediaStream;

typedef struct {
  gchar *uri;
  CrvClockTime duration;
  gboolean seekable;
  gboolean frame_detection;
  gchar *container_caps; /* NULL for a lone stream */
  gchar *tags;
  GPtrArray *streams;    /* CrvValidateMediaStream* */
} CrvValidateMediaInfo;

CrvValidateMediaInfo *_crv_validate_media_descriptor_info (CrvValidateMediaDescriptor *descriptor);
CrvValidateMediaStream *_crv_validate_media_stream_new (const gchar *id);
/* Checks the pipeline of the monitor against the descriptor as it runs. */
void _crv_validate_media_descriptor_watch (CrvValidateMonitor *monitor, CrvValidateMediaDescriptor *descriptor);

#define CRV_VALIDATE_ISSUE_MEDIA_DURATION CRV_VALIDATE_ISSUE_ID ("media-descriptor::duration-mismatch")
#define CRV_VALIDATE_ISSUE_MEDIA_SEEKABLE CRV_VALIDATE_ISSUE_ID ("media-descriptor::seekable-mismatch")
#define CRV_VALIDATE_ISSUE_MEDIA_CONTAINER CRV_VALIDATE_ISSUE_ID ("media-descriptor::container-mismatch")
#define CRV_VALIDATE_ISSUE_MEDIA_TAGS CRV_VALIDATE_ISSUE_ID ("media-descriptor::tags-mismatch")
#define CRV_VALIDATE_ISSUE_MEDIA_STREAMS CRV_VALIDATE_ISSUE_ID ("media-descriptor::stream-count-mismatch")
#define CRV_VALIDATE_ISSUE_MEDIA_CAPS CRV_VALIDATE_ISSUE_ID ("media-descriptor::caps-mismatch")
#define CRV_VALIDATE_ISSUE_MEDIA_FRAMES CRV_VALIDATE_ISSUE_ID ("media-descriptor::frames-mismatch")

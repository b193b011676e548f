/* What fixed video caps tell about a stream: its format, picture size and
 * rates. */
#pragma once

#include <corvane/corvane.h>

G_BEGIN_DECLS

typedef enum {
  CRV_VIDEO_FORMAT_UNKNOWN = 0,
  CRV_VIDEO_FORMAT_ENCODED,
  CRV_VIDEO_FORMAT_I420,
  CRV_VIDEO_FORMAT_YV12,
  CRV_VIDEO_FORMAT_NV12,
  CRV_VIDEO_FORMAT_NV21,
  CRV_VIDEO_FORMAT_YUY2,
  CRV_VIDEO_FORMAT_UYVY,
  CRV_VIDEO_FORMAT_AYUV,
  CRV_VIDEO_FORMAT_RGB,
  CRV_VIDEO_FORMAT_BGR,
  CRV_VIDEO_FORMAT_RGBx,
  CRV_VIDEO_FORMAT_BGRx,
  CRV_VIDEO_FORMAT_RGBA,
  CRV_VIDEO_FORMAT_BGRA,
  CRV_VIDEO_FORMAT_GRAY8
} CrvVideoFormat;

/* UNKNOWN for a name that is no raw format. */
CrvVideoFormat crv_video_format_from_string (const gchar *format);
/* The caps name of a raw format; NULL for UNKNOWN and ENCODED. */
const gchar *crv_video_format_to_string (CrvVideoFormat format);

typedef struct {
  CrvVideoFormat format;
  gint width;
  gint height;
  gint fps_n; /* 0/1: no frame rate given */
  gint fps_d;
  gint par_n; /* pixel aspect ratio, 1/1 unless given */
  gint par_d;
} CrvVideoInfo;

#define CRV_VIDEO_INFO_FORMAT(info) ((info)->format)
#define CRV_VIDEO_INFO_WIDTH(info) ((info)->width)
#define CRV_VIDEO_INFO_HEIGHT(info) ((info)->height)
#define CRV_VIDEO_INFO_FPS_N(info) ((info)->fps_n)
#define CRV_VIDEO_INFO_FPS_D(info) ((info)->fps_d)
#define CRV_VIDEO_INFO_PAR_N(info) ((info)->par_n)
#define CRV_VIDEO_INFO_PAR_D(info) ((info)->par_d)

/* No format, no size, no frame rate, square pixels. */
void crv_video_info_init (CrvVideoInfo *info);
/* Reads fixed caps of a "video/" or "image/" media type with a positive
 * "width" and "height"; "framerate" and "pixel-aspect-ratio" may be left
 * out. Raw video ("video/x-raw") names its "format" or leaves it UNKNOWN;
 * other media types are ENCODED. FALSE, and info untouched, for caps that
 * are not fixed, of another media type, lack the size, or name an unknown
 * raw format, a negative frame rate or a ratio that is not positive. */
gboolean crv_video_info_from_caps (CrvVideoInfo *info, const CrvCaps *caps);

G_END_DECLS

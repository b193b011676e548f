/* Test media: the framework's own small text format for media files.
 *
 *   crv-test-media 1
 *   container, caps="video/quicktime, variant=(string)iso", duration=(guint64)5000000000, seekable=true, live=false
 *   tags, title=(string)"A title"
 *   stream, id=video0, caps="video/x-raw, width=(int)320, height=(int)240, framerate=(fraction)25/1", tags="taglist, language-code=(string)en"
 *   toc-entry, id=ed1, type=edition
 *   toc-entry, id=ch1, parent=ed1, type=chapter, start=(guint64)0, stop=(guint64)2000000000, tags="taglist, title=(string)Intro"
 *   event, time=(guint64)1000000000, kind=warning, message="A scripted warning"
 *
 * The first line is the header; every further line that is not empty and
 * does not start with "#" is one structure in the framework's text form. */
#pragma once

#include <corvane/crvtypes.h>

G_BEGIN_DECLS

typedef struct _CrvTagList CrvTagList;
typedef struct _CrvToc CrvToc;

#define CRV_TEST_MEDIA_HEADER "crv-test-media 1"
#define CRV_TEST_MEDIA_HEADER_LEN 16
#define CRV_TEST_MEDIA_CAPS "application/x-crv-test-media"
/* The custom downstream event that carries a stream's misc structure
 * (field "misc") before its first buffer. */
#define CRV_TEST_MEDIA_MISC_EVENT "crv-test-media-misc"

typedef struct {
  gchar *id;
  CrvCaps *caps;
  CrvTagList *tags; /* NULL when none */
  CrvClockTime buffer_duration; /* the container's unless the line sets it */
  guint buffer_size;            /* bytes of each buffer */
  CrvStructure *misc;           /* more about the stream, NULL when none */
} CrvTestMediaStream;

#define CRV_TEST_MEDIA_DEFAULT_BUFFER_SIZE 16

/* A scripted event: kind "error", "warning", "info", "buffering" (field
 * "percent"), "missing-plugin" (field "name", the missing element),
 * "element" (field "structure", a structure text) or "eos"; "message" and
 * "debug" texts for the first three. */
typedef struct {
  CrvClockTime time;
  gchar *kind;
  CrvStructure *fields; /* the whole line */
} CrvTestMediaEvent;

typedef struct {
  CrvCaps *container_caps; /* NULL for a single elementary stream */
  CrvClockTime duration;   /* CRV_CLOCK_TIME_NONE when unknown */
  gboolean seekable;
  gboolean live;
  gboolean stall;          /* nothing ever flows: preroll never comes */
  CrvClockTime buffer_duration; /* time between two buffers of a stream */
  GPtrArray *streams;      /* CrvTestMediaStream* */
  CrvTagList *tags;        /* global tags, NULL when none */
  CrvToc *toc;             /* NULL when none */
  GPtrArray *events;       /* CrvTestMediaEvent*, by time */
} CrvTestMedia;

gboolean crv_test_media_has_header (const guint8 *data, gsize size);
CrvTestMedia *crv_test_media_parse (const gchar *text, gsize length, GError **error);
CrvTestMedia *crv_test_media_load (const gchar *path, GError **error);
/* The caps type finding reports: the container's, else the first stream's,
 * else the format's own. */
CrvCaps *crv_test_media_get_caps (const CrvTestMedia *media);
/* The same from the first bytes of a file (which may be cut short). */
CrvCaps *crv_test_media_sniff_caps (const gchar *text, gsize length);
/* The deterministic content of buffer number index of stream number
 * stream: byte k is (stream * 64 + index + k) modulo 256. */
void crv_test_media_fill_buffer (guint8 *data, gsize size, guint stream, guint64 index);
/* The text form (as read by crv_test_media_parse). */
gchar *crv_test_media_to_string (const CrvTestMedia *media);
void crv_test_media_free (CrvTestMedia *media);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvTestMedia, crv_test_media_free)

G_END_DECLS

/* Type finders for real formats, recognised by their signatures, and for
 * the framework's own test-media text format. */
#include <corvane/corvane.h>
#include <gmodule.h>

#include <string.h>

/* Recognises formats by peeking at the first bytes of a stream: each finder either suggests caps
   with a probability or returns without a suggestion. The finders keep no state between calls, and
   those that serve several formats get the signature and caps to use through their user data. The
   table near the end joins each finder to its name, rank, extensions and possible caps, and
   plugin_init registers the entries in order. */
static gboolean
has_bytes (CrvTypeFind *find, gint64 offset, const gchar *bytes, guint size)
{
  /* NULL means the bytes cannot be had, for instance because the stream is shorter, and counts as
     no match. */
  const guint8 *data = crv_type_find_peek (find, offset, size);
  return data != NULL && memcmp (data, bytes, size) == 0;
}

/* RIFF files carry their form type at offset 8. */
static void
riff_find (CrvTypeFind *find, gpointer user_data)
{
  const gchar *const *form = user_data; /* { form type, caps } */
  if (has_bytes (find, 0, "RIFF", 4) && has_bytes (find, 8, form[0], 4))
    crv_type_find_suggest_from_string (find, CRV_TYPE_FIND_MAXIMUM, form[1]);
}

static const gchar *const wav_form[] = { "WAVE", "audio/x-wav" };
/* The form type is compared over four bytes, so the trailing space is part of it. */
static const gchar *const avi_form[] = { "AVI ", "video/x-msvideo" };

static void
png_find (CrvTypeFind *find, gpointer user_data)
{
  (void) user_data;
  if (!has_bytes (find, 0, "\x89PNG\r\n\x1a\n", 8))
    return;
  /* These 17 bytes cover the chunk length (4), its type (4) and the first 9 bytes of its data, so
     width is at 8 and height at 12, both big-endian. If they are missing or the chunk is another
     one, the signature alone still gives plain PNG caps without a size. */
  const guint8 *ihdr = crv_type_find_peek (find, 8, 17);
  if (ihdr != NULL && memcmp (ihdr + 4, "IHDR", 4) == 0) {
    guint32 width = GUINT32_FROM_BE (*(const guint32 *) (ihdr + 8));
    guint32 height = GUINT32_FROM_BE (*(const guint32 *) (ihdr + 12));
    gchar *caps = g_strdup_printf ("image/png, width=(int)%u, height=(int)%u", width, height);
    crv_type_find_suggest_from_string (find, CRV_TYPE_FIND_MAXIMUM, caps);
    g_free (caps);
    return;
  }
  crv_type_find_suggest_from_string (find, CRV_TYPE_FIND_MAXIMUM, "image/png");
}

static void
jpeg_find (CrvTypeFind *find, gpointer user_data)
{
  (void) user_data;
  const guint8 *data = crv_type_find_peek (find, 0, 3);
  if (data && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff)
    crv_type_find_suggest_from_string (find, CRV_TYPE_FIND_MAXIMUM, "image/jpeg, parsed=(boolean)false");
}

/* Single-signature formats: the signature at offset 0 gives the caps. */
typedef struct {
  const gchar *signature;
  guint size;
  const gchar *caps;
} Signature;

static void
signature_find (CrvTypeFind *find, gpointer user_data)
{
  const Signature *signature = user_data;
  if (has_bytes (find, 0, signature->signature, signature->size))
    crv_type_find_suggest_from_string (find, CRV_TYPE_FIND_MAXIMUM, signature->caps);
}

static const Signature ogg_signature = { "OggS", 4, "application/ogg" };
static const Signature flac_signature = { "fLaC", 4, "audio/x-flac" };
static const Signature id3_signature = { "ID3", 3, "application/x-id3" };

/* An MPEG-1 layer III frame header: sync, version 1, layer 3, a valid
 * bit rate and sample rate; two frames in a row make it near certain. */
static guint
mp3_frame_length (const guint8 *h, guint *rate, guint *channels)
{
  static const guint bitrates[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
  static const guint rates[] = { 44100, 48000, 32000, 0 };
  /* The mask drops the lowest bit, which only tells whether a checksum follows, so both 0xfa and
     0xfb pass. */
  if (h[0] != 0xff || (h[1] & 0xfe) != 0xfa)
    return 0;
  /* The zeros in the two tables mark index values that give no usable rate, and a header with one
     of them is refused. This also keeps the division below from dividing by zero. */
  guint bitrate = bitrates[h[2] >> 4];
  guint samplerate = rates[(h[2] >> 2) & 3];
  if (bitrate == 0 || samplerate == 0)
    return 0;
  *rate = samplerate;
  *channels = (h[3] >> 6) == 3 ? 1 : 2;
  /* Length in bytes including the header, rounded down, plus one if the padding bit is set. A
     third byte of 0x90 means 128 kbit/s at 44100 Hz: 144000 * 128 / 44100 gives 417, and 0x92
     gives 418. The outputs are written only when the result is not 0. */
  return 144000 * bitrate / samplerate + ((h[2] >> 1) & 1);
}

static void
mp3_find (CrvTypeFind *find, gpointer user_data)
{
  (void) user_data;
  const guint8 *header = crv_type_find_peek (find, 0, 4);
  guint rate = 0, channels = 0;
  guint length = header ? mp3_frame_length (header, &rate, &channels) : 0;
  if (length == 0)
    return;
  guint next_rate, next_channels;
  /* The computed length is where the next header should begin. If it is not there, as in a stream
     of one frame, the format is still suggested but with less confidence. */
  const guint8 *next = crv_type_find_peek (find, length, 4);
  guint probability = next && mp3_frame_length (next, &next_rate, &next_channels)
      ? CRV_TYPE_FIND_NEARLY_CERTAIN : CRV_TYPE_FIND_LIKELY;
  gchar *caps = g_strdup_printf ("audio/mpeg, mpegversion=(int)1, layer=(int)3, rate=(int)%u, channels=(int)%u, parsed=(boolean)false",
      rate, channels);
  crv_type_find_suggest_from_string (find, probability, caps);
  g_free (caps);
}

/* EBML header; its DocType element (0x4282) tells WebM from Matroska. */
static void
matroska_find (CrvTypeFind *find, gpointer user_data)
{
  (void) user_data;
  if (!has_bytes (find, 0, "\x1a\x45\xdf\xa3", 4))
    return;
  const gchar *caps = "video/x-matroska";
  /* A plain byte scan, not a walk through the elements. Each peek takes the two ID bytes, one size
     byte, which is skipped unchecked, and four bytes of text. When the stream ends or nothing
     matches, the answer stays Matroska. */
  for (guint offset = 4; offset < 64; offset++) {
    const guint8 *element = crv_type_find_peek (find, offset, 7);
    if (element == NULL)
      break;
    if (element[0] == 0x42 && element[1] == 0x82 && memcmp (element + 3, "webm", 4) == 0) {
      caps = "video/webm";
      break;
    }
  }
  crv_type_find_suggest_from_string (find, CRV_TYPE_FIND_MAXIMUM, caps);
}

/* ISO base media: an "ftyp" box first; its major brand picks the variant. */
static void
mp4_find (CrvTypeFind *find, gpointer user_data)
{
  (void) user_data;
  /* Bytes 0 to 3 hold the box size and are not looked at; the type is at 4 and the major brand at
     8. Any brand not named below is taken as the iso variant. */
  const guint8 *box = crv_type_find_peek (find, 0, 12);
  if (box == NULL || memcmp (box + 4, "ftyp", 4) != 0)
    return;
  const gchar *caps = "video/quicktime, variant=(string)iso";
  if (memcmp (box + 8, "qt  ", 4) == 0)
    caps = "video/quicktime, variant=(string)apple";
  else if (memcmp (box + 8, "M4A ", 4) == 0)
    caps = "audio/x-m4a";
  crv_type_find_suggest_from_string (find, CRV_TYPE_FIND_MAXIMUM, caps);
}

/* The stream's first bytes, as many as it has up to max; when its length is
 * unknown or the window is not there, half as many, down to min. */
static const guint8 *
peek_start (CrvTypeFind *find, guint max, guint min, guint *size)
{
  guint64 length = crv_type_find_get_length (find);
  *size = length > 0 && length < max ? (guint) length : max;
  const guint8 *data = NULL;
  /* With an unknown length and max 4096, a 1000-byte stream is tried at 4096, 2048 and 1024 and
     read at 512. A known length below min skips the loop and gives NULL. The min must be at least
     1, because a size of 0 would stay 0 and never end the loop. */
  while (*size >= min && (data = crv_type_find_peek (find, 0, *size)) == NULL)
    *size /= 2;
  return data;
}

/* Text: the first bytes are valid UTF-8 without control characters other
 * than white space. Weak, so any signature above wins. */
static void
text_find (CrvTypeFind *find, gpointer user_data)
{
  (void) user_data;
  guint size = 0;
  const guint8 *data = peek_start (find, 4096, 1, &size);
  if (data == NULL)
    return;
  const gchar *end = NULL;
  if (!g_utf8_validate ((const gchar *) data, size, &end)) {
    /* A character cut at the end of the window still counts as text. */
    if ((const guint8 *) end < data + size - 3)
      return;
  }
  for (guint i = 0; i < size; i++) {
    guint8 c = data[i];
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f')
      return;
  }
  crv_type_find_suggest_from_string (find, CRV_TYPE_FIND_MINIMUM, "text/plain");
}

static void
test_media_find (CrvTypeFind *find, gpointer user_data)
{
  (void) user_data;
  guint size = 0;
  /* The smallest window is the header length, so there are never fewer bytes than the header check
     needs. The large maximum lets the caps be worked out from more of the file's text. */
  const guint8 *data = peek_start (find, 65536, CRV_TEST_MEDIA_HEADER_LEN, &size);
  if (data == NULL || !crv_test_media_has_header (data, size))
    return;
  CrvCaps *caps = crv_test_media_sniff_caps ((const gchar *) data, size);
  crv_type_find_suggest (find, CRV_TYPE_FIND_MAXIMUM, caps);
  crv_caps_unref (caps);
}

typedef struct {
  const gchar *name;
  guint rank;
  CrvTypeFindFunction function;
  const gchar *extensions;
  const gchar *caps;
  gconstpointer data;
} TypeFinder;

/* One finder can appear in several rows, told apart by the last column. Extensions may overlap, as
   with mp3 for both ID3 and MPEG audio. Plain text has the lowest rank here to match its weak
   suggestion. */
static const TypeFinder type_finders[] = {
  { "application/x-crv-test-media", CRV_RANK_PRIMARY, test_media_find, "ctm", "application/x-crv-test-media", NULL },
  { "audio/x-wav", CRV_RANK_PRIMARY, riff_find, "wav", "audio/x-wav", wav_form },
  { "video/x-msvideo", CRV_RANK_PRIMARY, riff_find, "avi", "video/x-msvideo", avi_form },
  { "image/png", CRV_RANK_PRIMARY, png_find, "png", "image/png", NULL },
  { "image/jpeg", CRV_RANK_PRIMARY, jpeg_find, "jpg,jpe,jpeg", "image/jpeg", NULL },
  { "application/ogg", CRV_RANK_PRIMARY, signature_find, "ogg,oga,ogv,ogm,ogx,spx,opus", "application/ogg", &ogg_signature },
  { "audio/x-flac", CRV_RANK_PRIMARY, signature_find, "flac", "audio/x-flac", &flac_signature },
  { "application/x-id3", CRV_RANK_PRIMARY, signature_find, "mp3,mp2,mp1,mpga,ogg,flac,tta", "application/x-id3", &id3_signature },
  { "audio/mpeg", CRV_RANK_PRIMARY, mp3_find, "mp3,mp2,mp1,mpga", "audio/mpeg, mpegversion=(int)1, layer=(int)[ 1, 3 ]", NULL },
  { "video/x-matroska", CRV_RANK_PRIMARY, matroska_find, "mkv,mka,mk3d,webm", "video/x-matroska; video/webm", NULL },
  { "video/quicktime", CRV_RANK_PRIMARY, mp4_find, "mp4,m4a,m4v,mov,3gp", "video/quicktime; audio/x-m4a", NULL },
  { "text/plain", CRV_RANK_MARGINAL, text_find, "txt", "text/plain", NULL },
};

static gboolean
plugin_init (CrvPlugin *plugin)
{
  for (guint i = 0; i < G_N_ELEMENTS (type_finders); i++) {
    const TypeFinder *finder = &type_finders[i];
    CrvCaps *caps = crv_caps_from_string (finder->caps);
    /* The data pointer loses its const only to fit the parameter; the finders read it as const
       again. It points to static tables, so it stays valid after this function returns. */
    gboolean ok = crv_type_find_register (plugin, finder->name, finder->rank, finder->function,
        finder->extensions, caps, (gpointer) finder->data, NULL);
    crv_caps_unref (caps);
    /* The first failed registration fails the whole plugin; the caps are released before this
       check so both paths free them. */
    if (!ok)
      return FALSE;
  }
  return TRUE;
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "typefindfunctions",
    "Type finders for the test-media format and common real formats", plugin_init, "1.29.2", "LGPL",
    "corvane", "Corvane core plugins", "Unknown package origin", NULL)

// Audio information read from caps: what each kind of caps gives, and the
// caps that give none.
#include <corvane/audio/audio.h>
#include <gtest/gtest.h>

namespace {

// Feeds a table of caps strings through crv_audio_info_from_caps and compares the outcome and five
// fields with each row, then checks format names in both directions. A rejected row needs only its
// string and FALSE, because the test compares a failed parse with values it put in beforehand and
// not with the row's defaults.
struct Case {
  const char *caps;
  bool ok;
  CrvAudioFormat format = CRV_AUDIO_FORMAT_UNKNOWN;
  CrvAudioLayout layout = CRV_AUDIO_LAYOUT_INTERLEAVED;
  int rate = 0, channels = 0, bpf = 0;
};

constexpr CrvAudioLayout INTERLEAVED = CRV_AUDIO_LAYOUT_INTERLEAVED;

// In accepted rows bpf is the bytes of one sample times the channels: S24BE mono gives 3 * 1 = 3,
// F32LE with six channels 4 * 6 = 24. It is 0 where the format is open or encoded.
const Case cases[] = {
  { "audio/x-raw, format=(string)S16LE, layout=(string)interleaved, rate=(int)44100, channels=(int)2",
    true, CRV_AUDIO_FORMAT_S16LE, INTERLEAVED, 44100, 2, 4 },
  // a restriction that leaves the format open
  { "audio/x-raw, channels=(int)1, rate=(int)8000", true, CRV_AUDIO_FORMAT_UNKNOWN, INTERLEAVED, 8000, 1, 0 },
  { "audio/x-raw, format=(string)F32LE, layout=(string)non-interleaved, rate=(int)48000, channels=(int)6",
    true, CRV_AUDIO_FORMAT_F32LE, CRV_AUDIO_LAYOUT_NON_INTERLEAVED, 48000, 6, 24 },
  { "audio/x-raw, format=(string)S24BE, rate=(int)1, channels=(int)1", true, CRV_AUDIO_FORMAT_S24BE, INTERLEAVED,
    1, 1, 3 },
  { "audio/x-vorbis, rate=(int)44100, channels=(int)2", true, CRV_AUDIO_FORMAT_ENCODED, INTERLEAVED, 44100, 2, 0 },
  { "audio/x-raw, format=(string)S17, rate=(int)1, channels=(int)1", false },
  { "audio/x-raw, layout=(string)planar, rate=(int)1, channels=(int)1", false },
  { "audio/x-raw, layout=(int)1, rate=(int)1, channels=(int)1", false },
  { "audio/x-raw, rate=(int)44100", false },
  { "audio/x-raw, rate=(int)44100, channels=(int)0", false },
  { "audio/x-raw, rate=(int)44100, channels=(int)65", false },
  { "audio/x-raw, rate=(int)0, channels=(int)2", false },
  { "audio/x-raw, rate=(int)[ 1, 2 ], channels=(int)1", false },
  { "video/x-raw, rate=(int)1, channels=(int)1", false },
  { "ANY", false },
};

TEST (AudioInfo, FromCaps)
{
  crv_init (nullptr, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE (c.caps);
    CrvCaps *caps = crv_caps_from_string (c.caps);
    ASSERT_NE (caps, nullptr);
    // Values that no accepted row expects together, so a field left unwritten on success shows up,
    // as does one written on failure.
    CrvAudioInfo info = { CRV_AUDIO_FORMAT_U8, CRV_AUDIO_LAYOUT_NON_INTERLEAVED, 7, 7, 7 };
    EXPECT_EQ (crv_audio_info_from_caps (&info, caps), c.ok);
    // The conditional yields a temporary Case, which the const reference keeps alive to the end of
    // this pass.
    const Case &want = c.ok ? c : Case { c.caps, false, CRV_AUDIO_FORMAT_U8, CRV_AUDIO_LAYOUT_NON_INTERLEAVED, 7, 7, 7 };
    EXPECT_EQ (CRV_AUDIO_INFO_FORMAT (&info), want.format);
    EXPECT_EQ (CRV_AUDIO_INFO_LAYOUT (&info), want.layout);
    EXPECT_EQ (CRV_AUDIO_INFO_RATE (&info), want.rate);
    EXPECT_EQ (CRV_AUDIO_INFO_CHANNELS (&info), want.channels);
    EXPECT_EQ (CRV_AUDIO_INFO_BPF (&info), want.bpf);
    crv_caps_unref (caps);
  }
}

TEST (AudioInfo, FormatNames)
{
  EXPECT_EQ (crv_audio_format_from_string ("F64BE"), CRV_AUDIO_FORMAT_F64BE);
  EXPECT_STREQ (crv_audio_format_to_string (CRV_AUDIO_FORMAT_U16LE), "U16LE");
  // Names are matched by case, so the lower-case spelling is unknown.
  EXPECT_EQ (crv_audio_format_from_string ("s16le"), CRV_AUDIO_FORMAT_UNKNOWN);
  EXPECT_EQ (crv_audio_format_to_string (CRV_AUDIO_FORMAT_ENCODED), nullptr);
}

} // namespace

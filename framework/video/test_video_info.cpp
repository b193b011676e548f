// Video information read from caps: what each kind of caps gives, and the
// caps that give none.
#include <corvane/video/video.h>
#include <gtest/gtest.h>

namespace {

// Checks the reading of video information from caps with a table of caps texts and the values
// expected from each, and the format names with a few direct calls. A refused text carries no
// values, because the test then expects the information to be left as it was.
struct Case {
  const char *caps;
  bool ok;
  CrvVideoFormat format = CRV_VIDEO_FORMAT_UNKNOWN;
  int width = 0, height = 0, fps_n = 0, fps_d = 0, par_n = 0, par_d = 0;
};

constexpr CrvVideoFormat NONE = CRV_VIDEO_FORMAT_UNKNOWN;

// In the accepted rows a missing framerate is expected as 0/1 and a missing pixel aspect ratio as
// 1/1. The refused rows each break one rule, such as a size of 0, a range, or two structures.
const Case cases[] = {
  { "video/x-raw, format=(string)I420, width=(int)320, height=(int)240, framerate=(fraction)25/1",
    true, CRV_VIDEO_FORMAT_I420, 320, 240, 25, 1, 1, 1 },
  // a restriction that leaves the format open
  { "video/x-raw, width=(int)640, height=(int)480", true, NONE, 640, 480, 0, 1, 1, 1 },
  { "video/x-h264, width=(int)1920, height=(int)1080, framerate=(fraction)30000/1001, "
    "pixel-aspect-ratio=(fraction)4/3", true, CRV_VIDEO_FORMAT_ENCODED, 1920, 1080, 30000, 1001, 4, 3 },
  { "image/png, width=(int)16, height=(int)8", true, CRV_VIDEO_FORMAT_ENCODED, 16, 8, 0, 1, 1, 1 },
  { "video/x-raw, format=(string)FOO, width=(int)2, height=(int)2", false },
  { "video/x-raw, format=(int)3, width=(int)2, height=(int)2", false },
  { "video/x-raw, width=(int)320", false },
  { "video/x-raw, width=(int)0, height=(int)240", false },
  { "video/x-raw, width=(int)320, height=(int)[ 1, 100 ]", false },
  { "video/x-raw, width=(int)2, height=(int)2; video/x-raw, width=(int)4, height=(int)4", false },
  { "video/x-raw, width=(int)2, height=(int)2, framerate=(int)25", false },
  { "video/x-raw, width=(int)2, height=(int)2, framerate=(fraction)-1/1", false },
  { "video/x-raw, width=(int)2, height=(int)2, pixel-aspect-ratio=(fraction)0/1", false },
  { "audio/x-raw, width=(int)2, height=(int)2", false },
  { "ANY", false },
  { "EMPTY", false },
};

TEST (VideoInfo, FromCaps)
{
  crv_init (nullptr, nullptr);
  for (const Case &c : cases) {
    // Names the caps text in a failure, as all rows share the same checks.
    SCOPED_TRACE (c.caps);
    CrvCaps *caps = crv_caps_from_string (c.caps);
    ASSERT_NE (caps, nullptr);
    // The sevens match no accepted row, so a field that was not written, or was written on
    // failure, shows up.
    CrvVideoInfo info = { CRV_VIDEO_FORMAT_GRAY8, 7, 7, 7, 7, 7, 7 };
    EXPECT_EQ (crv_video_info_from_caps (&info, caps), c.ok);
    // Either branch yields a temporary Case, which the const reference keeps alive to the end of
    // the round.
    const Case &want = c.ok ? c : Case { c.caps, false, CRV_VIDEO_FORMAT_GRAY8, 7, 7, 7, 7, 7, 7 };
    EXPECT_EQ (CRV_VIDEO_INFO_FORMAT (&info), want.format);
    EXPECT_EQ (CRV_VIDEO_INFO_WIDTH (&info), want.width);
    EXPECT_EQ (CRV_VIDEO_INFO_HEIGHT (&info), want.height);
    EXPECT_EQ (CRV_VIDEO_INFO_FPS_N (&info), want.fps_n);
    EXPECT_EQ (CRV_VIDEO_INFO_FPS_D (&info), want.fps_d);
    EXPECT_EQ (CRV_VIDEO_INFO_PAR_N (&info), want.par_n);
    EXPECT_EQ (CRV_VIDEO_INFO_PAR_D (&info), want.par_d);
    crv_caps_unref (caps);
  }
}

TEST (VideoInfo, FormatNames)
{
  EXPECT_EQ (crv_video_format_from_string ("NV12"), CRV_VIDEO_FORMAT_NV12);
  EXPECT_STREQ (crv_video_format_to_string (CRV_VIDEO_FORMAT_RGBx), "RGBx");
  // Format names are matched with their letter case.
  EXPECT_EQ (crv_video_format_from_string ("rgbx"), CRV_VIDEO_FORMAT_UNKNOWN);
  EXPECT_EQ (crv_video_format_to_string (CRV_VIDEO_FORMAT_ENCODED), nullptr);
}

} // namespace

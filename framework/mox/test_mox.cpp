// The editing library's timeline description: reading, writing, reading back.
#include "mox-test-env.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Tests the editing library from description text down to the buffers that reach a sink. The
// description tests load text into a timeline and compare the URI or the error it gives. The
// streaming tests build a timeline from test clips, commit it, hand it to a pipeline and record
// each buffer in a handoff callback, then wait for the end of the stream before comparing times
// and bytes. The rest check layer bookkeeping and a timeline without content. The environment is
// registered while globals are initialized, so it is in place before the tests run.
const auto *env = ::testing::AddGlobalTestEnvironment (new mox_test::Library);

struct Timeline {
  // A new timeline starts with a floating reference; sinking it makes this struct the owner, so
  // the timeline is released even when a failed ASSERT leaves the test early.
  MOXTimeline *timeline = MOX_TIMELINE (g_object_ref_sink (mox_timeline_new ()));
  ~Timeline () { crv_object_unref (timeline); }
};

std::string
uri_of (MOXTimeline *timeline)
{
  gchar *uri = mox_command_line_formatter_get_timeline_uri (timeline);
  std::string text = uri;
  g_free (uri);
  return text;
}

struct RoundTrip {
  const char *description;
  const char *uri;
};

// The expected URIs show what the writer fills in and leaves out. A clip without a start follows
// the one before it: a lasts 1 s, so b starts at 1 s. A missing duration becomes one second,
// brackets become quotes, set-duration ends up as a plain duration, and a zero inpoint or layer is
// not written.
const RoundTrip round_trips[] = {
  { "", "mox:" },
  { "+track video +test-clip smpte", "mox: +track video +test-clip smpte start=0:00:00.000000000 duration=0:00:01.000000000" },
  { "+track audio restrictions=[audio/x-raw, rate=(int)48000] +test-clip snow duration=2.5 inpoint=1",
    "mox: +track audio restrictions=\"audio/x-raw, rate=(int)48000\" +test-clip snow start=0:00:00.000000000 "
    "duration=0:00:02.500000000 inpoint=0:00:01.000000000" },
  { "+test-clip a duration=1 +test-clip b duration=0:00:00.5 +test-clip c start=5 layer=1",
    "mox: +test-clip a start=0:00:00.000000000 duration=0:00:01.000000000 +test-clip b start=0:00:01.000000000 "
    "duration=0:00:00.500000000 +test-clip c start=0:00:05.000000000 duration=0:00:01.000000000 layer=1" },
  { "+test-clip \"two words\" set-duration 3",
    "mox: +test-clip \"two words\" start=0:00:00.000000000 duration=0:00:03.000000000" },
};

TEST (Description, WritesWhatItReadsAndReadsItBackTheSame)
{
  for (const auto &c : round_trips) {
    Timeline first;
    GError *error = nullptr;
    ASSERT_TRUE (mox_command_line_formatter_load (first.timeline, c.description, nullptr, &error))
        << c.description << ": " << (error ? error->message : "");
    std::string uri = uri_of (first.timeline);
    EXPECT_EQ (uri, c.uri) << c.description;
    Timeline second;
    // Skips the four characters of "mox:", since the loader takes the bare description. Loading
    // the written form must give exactly that form again, so writing settles after one pass.
    ASSERT_TRUE (mox_command_line_formatter_load (second.timeline, uri.c_str () + 4, nullptr, nullptr)) << uri;
    EXPECT_EQ (uri_of (second.timeline), uri);
  }
}

TEST (Description, RefusesBadWordsNamingThem)
{
  const struct {
    const char *description;
    const char *message;
  } cases[] = {
    { "+frobnicate x", "Unknown command: +frobnicate" },
    { "stray", "Unknown command: stray" },
    { "+track subtitles", "Unknown track type: subtitles" },
    { "+track", "+track needs an argument" },
    { "+test-clip a start=soon", "Not a time for start: soon" },
    { "+test-clip a colour=red", "Unknown clip option: colour" },
    { "+test-clip \"a", "Unclosed quote or bracket in: \"a" },
    { "set-duration 2", "set-duration has no clip to set" },
    { "+test-clip a set-flavour 2", "The clip has no property flavour" },
    { "+clip /nonexistent/clip.crvm", "No such file: /nonexistent/clip.crvm" },
  };
  // Each case gets a fresh timeline, so a clip left by one case cannot give the "set-duration 2"
  // case something to set.
  for (const auto &c : cases) {
    Timeline t;
    GError *error = nullptr;
    EXPECT_FALSE (mox_command_line_formatter_load (t.timeline, c.description, nullptr, &error)) << c.description;
    // Has to be fatal: the next line reads the message through this pointer.
    ASSERT_NE (error, nullptr) << c.description;
    EXPECT_STREQ (error->message, c.message);
    g_error_free (error);
  }
}

}  // namespace

namespace {

constexpr CrvClockTime MS = 1000000;
// One video frame at 25 per second. The buffer times and counts expected below are built on it.
constexpr CrvClockTime FRAME = 40 * MS;

struct Seen {
  // Handoffs arrive on a streaming thread while the test runs on its own, so the list needs a
  // lock.
  GMutex lock;
  std::vector<std::pair<CrvClockTime, std::string>> buffers;
};

void
on_handoff (CrvElement *, CrvBuffer *buffer, CrvPad *, gpointer data)
{
  auto *seen = static_cast<Seen *> (data);
  gsize size = 0;
  auto bytes = static_cast<const char *> (crv_buffer_get_data (buffer, &size));
  g_mutex_lock (&seen->lock);
  // The bytes are copied because the comparison happens long after the handoff, when the buffer
  // may be gone.
  seen->buffers.emplace_back (buffer->pts, std::string (bytes, size));
  g_mutex_unlock (&seen->lock);
}

// Returns void because ASSERT_TRUE needs it. A failure here ends only this helper; the calling
// test goes on.
void
add_test_clip (MOXTimeline *timeline, guint layer, CrvClockTime start, CrvClockTime duration)
{
  MOXTestClip *clip = mox_test_clip_new ("smpte");
  mox_timeline_element_set_start (MOX_TIMELINE_ELEMENT (clip), start);
  mox_timeline_element_set_duration (MOX_TIMELINE_ELEMENT (clip), duration);
  // Asking for a layer that does not exist yet creates it, along with those above it, so callers
  // need no set-up for layers.
  ASSERT_TRUE (mox_layer_add_clip (mox_timeline_get_layer (timeline, layer), MOX_CLIP (clip)));
}

// Rebuilds the bytes a test clip with this seed puts in its buffer number index, counted from the
// clip's own start.
std::string
pattern (guint seed, guint64 index)
{
  guint8 data[CRV_TEST_MEDIA_DEFAULT_BUFFER_SIZE];
  crv_test_media_fill_buffer (data, sizeof data, seed, index);
  return std::string (reinterpret_cast<char *> (data), sizeof data);
}

// A video timeline: clip A on layer 1 from 0 to 600 ms, clip B above it from
// 200 to 400 ms, a gap, then clip C from 800 to 1000 ms.
struct Playback : ::testing::Test {
  Timeline t;
  MOXPipeline *pipeline = mox_pipeline_new ();
  Seen seen;

  void SetUp () override
  {
    g_mutex_init (&seen.lock);
    ASSERT_TRUE (mox_timeline_add_track (t.timeline, MOX_TRACK (mox_video_track_new ())));
    add_test_clip (t.timeline, 1, 0, 600 * MS);
    add_test_clip (t.timeline, 0, 200 * MS, 200 * MS);
    add_test_clip (t.timeline, 0, 800 * MS, 200 * MS);
    mox_timeline_commit (t.timeline);
    CrvElement *sink = crv_element_factory_make ("fakesink", nullptr);
    // Without sync the sink does not wait for the clock, so a second of media passes as fast as it
    // is made. The handoff signal is emitted only when signal-handoffs is on.
    g_object_set (sink, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
    g_signal_connect (sink, "handoff", G_CALLBACK (on_handoff), &seen);
    mox_pipeline_preview_set_video_sink (pipeline, sink);
    ASSERT_TRUE (mox_pipeline_set_timeline (pipeline, t.timeline));
  }
  void TearDown () override
  {
    // The pipeline must stop first: until it is in the NULL state a streaming thread may still
    // call on_handoff, which uses the lock cleared below.
    crv_element_set_state (CRV_ELEMENT (pipeline), CRV_STATE_NULL);
    crv_object_unref (pipeline);
    g_mutex_clear (&seen.lock);
  }
  CrvMessageType play_to_end ()
  {
    crv_element_set_state (CRV_ELEMENT (pipeline), CRV_STATE_PLAYING);
    CrvBus *bus = crv_pipeline_get_bus (CRV_PIPELINE (pipeline));
    // An error ends the wait early and is returned as such; five seconds without either message
    // gives CRV_MESSAGE_UNKNOWN. Callers that expect EOS fail in both cases. The pipeline is left
    // playing for TearDown to stop.
    CrvMessage *message = crv_bus_timed_pop_filtered (bus, 5 * CRV_SECOND,
        (CrvMessageType) (CRV_MESSAGE_EOS | CRV_MESSAGE_ERROR));
    crv_object_unref (bus);
    CrvMessageType type = message ? CRV_MESSAGE_TYPE (message) : CRV_MESSAGE_UNKNOWN;
    if (message)
      crv_message_unref (message);
    return type;
  }
};

// Seeds follow the layers, then the starts: B 0, C 1, A 2.
std::string
expected_at (CrvClockTime pts)
{
  // B is tested before A because it hides A where they overlap. At 240 ms this gives B's buffer 1;
  // at 400 ms A is back with buffer 10, not 5, since its count runs on while it is covered. At 720
  // ms no clip matches and the result is zeros.
  if (pts >= 200 * MS && pts < 400 * MS)
    return pattern (0, (pts - 200 * MS) / FRAME);
  if (pts < 600 * MS)
    return pattern (2, pts / FRAME);
  if (pts >= 800 * MS && pts < 1000 * MS)
    return pattern (1, (pts - 800 * MS) / FRAME);
  return std::string (CRV_TEST_MEDIA_DEFAULT_BUFFER_SIZE, '\0');
}

TEST_F (Playback, TheTopLayerWinsGapsAreBlankAndTheEndFollowsTheLastClip)
{
  ASSERT_EQ (play_to_end (), CRV_MESSAGE_EOS);
  // 1000 ms in frames of 40 ms make 25 buffers, five of them the blank ones from 600 to 760 ms.
  ASSERT_EQ (seen.buffers.size (), 25u);
  for (guint i = 0; i < seen.buffers.size (); i++) {
    EXPECT_EQ (seen.buffers[i].first, i * FRAME);
    EXPECT_EQ (seen.buffers[i].second, expected_at (i * FRAME)) << "at " << i * FRAME / MS << " ms";
  }
}

TEST_F (Playback, DurationAndSeeksComeFromTheTimeline)
{
  crv_element_set_state (CRV_ELEMENT (pipeline), CRV_STATE_PAUSED);
  ASSERT_NE (crv_element_get_state (CRV_ELEMENT (pipeline), nullptr, nullptr, 5 * CRV_SECOND),
      CRV_STATE_CHANGE_FAILURE);
  gint64 duration = 0;
  ASSERT_TRUE (crv_element_query_duration (CRV_ELEMENT (pipeline), CRV_FORMAT_TIME, &duration));
  EXPECT_EQ (duration, (gint64) (1000 * MS));
  ASSERT_TRUE (crv_element_seek_simple (CRV_ELEMENT (pipeline), CRV_FORMAT_TIME,
      (CrvSeekFlags) (CRV_SEEK_FLAG_FLUSH | CRV_SEEK_FLAG_ACCURATE), 720 * MS));
  // The seek has to settle before the list is cleared, or buffers from before it could be recorded
  // afterwards and spoil the check of the first one.
  crv_element_get_state (CRV_ELEMENT (pipeline), nullptr, nullptr, 5 * CRV_SECOND);
  g_mutex_lock (&seen.lock);
  seen.buffers.clear ();
  g_mutex_unlock (&seen.lock);
  ASSERT_EQ (play_to_end (), CRV_MESSAGE_EOS);
  ASSERT_FALSE (seen.buffers.empty ());
  // 720 ms lies in the gap, so the stream must start with a blank frame there instead of jumping
  // to clip C. The last frame is 1000 - 40 = 960 ms.
  EXPECT_EQ (seen.buffers.front ().first, 720 * MS);
  EXPECT_EQ (seen.buffers.back ().first, 960 * MS);
  EXPECT_EQ (seen.buffers.front ().second, expected_at (720 * MS));
}

// Serves the clip and layer signals alike, as they all pass the emitter, one object and the user
// data.
void
count_signal (GObject *, GObject *, gpointer data)
{
  ++*static_cast<int *> (data);
}

// A commit while the pipeline streams applies from the next buffer: without
// clip C the timeline ends with A, at 600 ms.
TEST_F (Playback, AClipRemovedAndCommittedWhileStreamingLeavesTheStream)
{
  crv_element_set_state (CRV_ELEMENT (pipeline), CRV_STATE_PAUSED);
  ASSERT_NE (crv_element_get_state (CRV_ELEMENT (pipeline), nullptr, nullptr, 5 * CRV_SECOND),
      CRV_STATE_CHANGE_FAILURE);
  MOXLayer *top = mox_timeline_get_layer (t.timeline, 0);
  int removed = 0;
  g_signal_connect (top, "clip-removed", G_CALLBACK (count_signal), &removed);
  // The list holds a reference on each clip, which keeps c valid for the checks after its removal.
  // C is last because it starts after B.
  GList *clips = mox_layer_get_clips (top);
  MOXClip *c = MOX_CLIP (g_list_last (clips)->data);
  ASSERT_TRUE (mox_layer_remove_clip (top, c));
  EXPECT_FALSE (mox_layer_remove_clip (top, c));
  EXPECT_EQ (mox_clip_get_layer (c), nullptr);
  EXPECT_EQ (removed, 1);
  g_list_free_full (clips, g_object_unref);
  mox_timeline_commit (t.timeline);
  ASSERT_EQ (play_to_end (), CRV_MESSAGE_EOS);
  ASSERT_FALSE (seen.buffers.empty ());
  // A ends at 600 ms, so its last frame starts at 560 ms. A commit that had no effect would give
  // 960 ms.
  EXPECT_EQ (seen.buffers.back ().first, 560 * MS);
}

TEST (Layers, RemovingOneMovesTheLayersBelowUp)
{
  Timeline t;
  int added = 0, removed = 0;
  g_signal_connect (t.timeline, "layer-added", G_CALLBACK (count_signal), &added);
  g_signal_connect (t.timeline, "layer-removed", G_CALLBACK (count_signal), &removed);
  MOXLayer *last = mox_timeline_get_layer (t.timeline, 2);
  MOXLayer *middle = mox_timeline_get_layer (t.timeline, 1);
  // Asking for layer 2 on an empty timeline makes layers 0, 1 and 2; the second request finds its
  // layer already there.
  EXPECT_EQ (added, 3);
  // The extra reference keeps the layer alive once the timeline lets go of it, for the second
  // removal and the check that it has no timeline.
  g_object_ref (middle);
  ASSERT_TRUE (mox_timeline_remove_layer (t.timeline, middle));
  EXPECT_FALSE (mox_timeline_remove_layer (t.timeline, middle));
  EXPECT_EQ (removed, 1);
  EXPECT_EQ (mox_layer_get_timeline (middle), nullptr);
  g_object_unref (middle);
  ASSERT_EQ (g_list_length (t.timeline->layers), 2u);
  EXPECT_EQ (g_list_nth_data (t.timeline->layers, 1), last);
  EXPECT_EQ (mox_layer_get_priority (last), 1u);
  EXPECT_EQ (mox_timeline_get_layer (t.timeline, 1), last);
}

// Seeks with a rate and a trick mode on a three-second clip: what reaches
// the sink, buffer by buffer.
struct Span {
  CrvClockTime pts, duration;
  bool blank;
};

void
on_span (CrvElement *, CrvBuffer *buffer, CrvPad *, gpointer data)
{
  auto *spans = static_cast<std::vector<Span> *> (data);
  gsize size = 0;
  auto bytes = static_cast<const guint8 *> (crv_buffer_get_data (buffer, &size));
  // Stays true only if every byte is zero, which is how blank video and silenced audio are told
  // from clip content.
  bool blank = true;
  for (gsize i = 0; i < size; i++)
    blank = blank && bytes[i] == 0;
  spans->push_back ({ buffer->pts, buffer->duration, blank });
}

struct TrickSeek {
  const char *name;
  bool video;
  gdouble rate;
  CrvSeekFlags trick;
  // With a negative rate playback runs from stop down to start. NONE as stop means the end of the
  // timeline.
  CrvClockTime start, stop;
  // the first spans, then the number of them all
  std::vector<Span> first;
  size_t count;
};

constexpr CrvClockTime SECOND_NS = 1000 * MS;
constexpr CrvClockTime NONE = CRV_CLOCK_TIME_NONE;

// The counts come from the range over the buffer length, rounded up: 2500 ms of 40 ms frames is
// 62.5, so 63; 100 ms of audio in 20 ms buffers is 5. Doubling the rate neither drops frames nor
// changes their times. With key units, one frame stands for each second, cut to the sought range:
// from 500 ms the first lasts only until 1000 ms.
const TrickSeek trick_seeks[] = {
  { "backwards", true, -1.0, CRV_SEEK_FLAG_NONE, 0, 2500 * MS,
    { { 2460 * MS, FRAME, false }, { 2420 * MS, FRAME, false } }, 63 },
  { "twice as fast", true, 2.0, CRV_SEEK_FLAG_NONE, 500 * MS, NONE,
    { { 500 * MS, FRAME, false }, { 540 * MS, FRAME, false } }, 63 },
  { "key frames", true, 1.0, CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS, 500 * MS, NONE,
    { { 500 * MS, 500 * MS, false }, { SECOND_NS, SECOND_NS, false }, { 2 * SECOND_NS, SECOND_NS, false } }, 3 },
  { "key frames backwards", true, -1.0, CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS, 0, 2500 * MS,
    { { 2 * SECOND_NS, 500 * MS, false }, { SECOND_NS, SECOND_NS, false }, { 0, SECOND_NS, false } }, 3 },
  { "key frames leave audio whole", false, 1.0, CRV_SEEK_FLAG_TRICKMODE_KEY_UNITS, 2900 * MS, NONE,
    { { 2900 * MS, 20 * MS, false } }, 5 },
  { "no audio", false, 1.0, CRV_SEEK_FLAG_TRICKMODE_NO_AUDIO, 2900 * MS, NONE,
    { { 2900 * MS, 20 * MS, true }, { 2920 * MS, 20 * MS, true } }, 5 },
  { "no audio leaves video whole", true, 1.0, CRV_SEEK_FLAG_TRICKMODE_NO_AUDIO, 2900 * MS, NONE,
    { { 2900 * MS, FRAME, false } }, 3 },
};

TEST (TrickSeeks, RateAndTrickModeShapeTheStream)
{
  for (const auto &c : trick_seeks) {
    SCOPED_TRACE (c.name);
    Timeline t;
    MOXTrack *track = c.video ? MOX_TRACK (mox_video_track_new ()) : MOX_TRACK (mox_audio_track_new ());
    ASSERT_TRUE (mox_timeline_add_track (t.timeline, track));
    add_test_clip (t.timeline, 0, 0, 3 * SECOND_NS);
    mox_timeline_commit (t.timeline);
    MOXPipeline *pipeline = mox_pipeline_new ();
    std::vector<Span> spans;
    CrvElement *sink = crv_element_factory_make ("fakesink", nullptr);
    g_object_set (sink, "sync", FALSE, "signal-handoffs", TRUE, nullptr);
    g_signal_connect (sink, "handoff", G_CALLBACK (on_span), &spans);
    if (c.video)
      mox_pipeline_preview_set_video_sink (pipeline, sink);
    else
      mox_pipeline_preview_set_audio_sink (pipeline, sink);
    ASSERT_TRUE (mox_pipeline_set_timeline (pipeline, t.timeline));
    CrvElement *element = CRV_ELEMENT (pipeline);
    crv_element_set_state (element, CRV_STATE_PAUSED);
    ASSERT_NE (crv_element_get_state (element, nullptr, nullptr, 5 * CRV_SECOND), CRV_STATE_CHANGE_FAILURE);
    ASSERT_TRUE (crv_element_seek (element, c.rate, CRV_FORMAT_TIME,
        (CrvSeekFlags) (CRV_SEEK_FLAG_FLUSH | CRV_SEEK_FLAG_ACCURATE | c.trick), CRV_SEEK_TYPE_SET,
        (gint64) c.start, CRV_SEEK_TYPE_SET, (gint64) c.stop));
    crv_element_get_state (element, nullptr, nullptr, 5 * CRV_SECOND);
    // The pipeline is paused and the seek has settled here, so what was recorded before the seek
    // is dropped and the counts start at the sought position.
    spans.clear ();
    crv_element_set_state (element, CRV_STATE_PLAYING);
    CrvBus *bus = crv_pipeline_get_bus (CRV_PIPELINE (pipeline));
    // Only EOS is let through, so a stream error shows up as a null message after five seconds.
    CrvMessage *eos = crv_bus_timed_pop_filtered (bus, 5 * CRV_SECOND, CRV_MESSAGE_EOS);
    ASSERT_NE (eos, nullptr);
    crv_message_unref (eos);
    crv_object_unref (bus);
    // Stopping before the spans are read makes sure that no streaming thread is still adding to
    // the vector.
    crv_element_set_state (element, CRV_STATE_NULL);
    EXPECT_EQ (spans.size (), c.count);
    // Bounded by both lists, so a stream that came out too short fails on its count without
    // reading past the end.
    for (size_t i = 0; i < c.first.size () && i < spans.size (); i++) {
      EXPECT_EQ (spans[i].pts, c.first[i].pts) << "span " << i;
      EXPECT_EQ (spans[i].duration, c.first[i].duration) << "span " << i;
      EXPECT_EQ (spans[i].blank, c.first[i].blank) << "span " << i;
    }
    crv_object_unref (pipeline);
  }
}

TEST (EmptyTimeline, EndsAsSoonAsItPlays)
{
  Timeline t;
  MOXPipeline *pipeline = mox_pipeline_new ();
  ASSERT_TRUE (mox_pipeline_set_timeline (pipeline, t.timeline));
  crv_element_set_state (CRV_ELEMENT (pipeline), CRV_STATE_PLAYING);
  CrvBus *bus = crv_pipeline_get_bus (CRV_PIPELINE (pipeline));
  CrvMessage *message = crv_bus_timed_pop_filtered (bus, 2 * CRV_SECOND, CRV_MESSAGE_EOS);
  // Not fatal, so that the pipeline is still stopped and released when no message came.
  EXPECT_NE (message, nullptr);
  if (message)
    crv_message_unref (message);
  crv_object_unref (bus);
  crv_element_set_state (CRV_ELEMENT (pipeline), CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

}  // namespace

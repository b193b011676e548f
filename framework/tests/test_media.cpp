// Test media per stream: the demuxer's pads, caps, stream ids, tags and
// buffers, and the media decoder's raw pads and its missing-plugin message.
#include "crv-test-env.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <condition_variable>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The pointer is kept so that the registration runs during static initialisation, before the tests
// start. GoogleTest owns the environment and deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment (new crv_test::PluginEnv (CRV_BUILTIN_PLUGIN_DIR, nullptr));

using crv_test::take;

// One second of media. Video at 40 ms a buffer gives 25 full buffers; audio at 300 ms gives four,
// at 0, 300, 600 and 900 ms, the last cut to 100 ms. The video line names no buffer-size, so the
// tests expect 16 bytes there against 32 for audio. The seek tests count on the same steps.
const char *const TWO_STREAMS =
    "crv-test-media 1\n"
    "container, caps=\"video/quicktime, variant=(string)iso\", duration=(guint64)1000000000\n"
    "tags, title=(string)\"A title\"\n"
    "stream, id=video0, caps=\"video/x-h264, width=(int)640, height=(int)360, framerate=(fraction)25/1\", "
    "tags=\"taglist, language-code=(string)en\", buffer-duration=(guint64)40000000\n"
    "stream, id=audio0, caps=\"audio/mpeg, mpegversion=(int)4, rate=(int)48000, channels=(int)2\", "
    "tags=\"taglist, language-code=(string)fr\", buffer-duration=(guint64)300000000, buffer-size=(int)32\n"
    "toc-entry, id=ed1, type=edition\n"
    "toc-entry, id=ch1, parent=ed1, type=chapter, start=(guint64)0, stop=(guint64)500000000\n";

// A file of the test's own, removed at the end.
struct MediaFile {
  // Tests declare the file before the pipeline that reads it, and helpers take it by reference,
  // because the destructor deletes the file on disk.
  std::string path;
  explicit MediaFile (const char *text)
  {
    gchar *name = nullptr;
    // Creates the file under a unique name and leaves it open. The descriptor is closed at once,
    // as the text is written by name further down.
    gint fd = g_file_open_tmp ("crv-media-XXXXXX.ctm", &name, nullptr);
    EXPECT_GE (fd, 0);
    close (fd);
    path = name;
    g_free (name);
    // A length of -1 makes GLib measure the text up to its terminating zero.
    EXPECT_TRUE (g_file_set_contents (path.c_str (), text, -1, nullptr));
  }
  ~MediaFile () { g_unlink (path.c_str ()); }
  std::string uri () const { return take (g_filename_to_uri (path.c_str (), nullptr, nullptr)); }
};

// ---- a recorder of what reaches a pad ---------------------------------------

struct Seen {
  // Shares one list with the buffers, so the order of events relative to the first buffer can be
  // checked.
  std::vector<std::string> events;    // by type name, "buffer" for buffers
  std::string stream_id;
  std::vector<std::string> tags;      // each tag event's text
  // pts, durations and data grow together: index i in all three is the same buffer.
  std::vector<CrvClockTime> pts, durations;
  std::vector<std::vector<guint8>> data;
  bool eos = false;
};

// Shared between the threads that push into the recording pads and the test that waits. The lock
// guards the maps and lists; the pads hold a plain pointer to this object, so it has to outlive
// the streaming.
struct Recorder {
  std::mutex lock;
  std::condition_variable cond;
  std::map<std::string, Seen> by_pad;   // by the demuxer pad's name
  std::vector<CrvClockTime> order;      // pts of every buffer as it came

  // Waits up to ten seconds until at least the given number of pads have been heard from and all
  // of those have seen EOS. Being fatal inside a helper, a failed assertion leaves this function
  // but not the calling test.
  void wait_eos (size_t pads)
  {
    std::unique_lock<std::mutex> guard (lock);
    bool done = cond.wait_for (guard, std::chrono::seconds (10), [&] {
      // Entries appear with a pad's first event. Without this count an empty map would pass as
      // finished, and so would one stream that ended before the other began.
      if (by_pad.size () < pads)
        return false;
      for (auto &[name, seen] : by_pad)
        if (!seen.eos)
          return false;
      return true;
    });
    ASSERT_TRUE (done) << "no EOS on every pad";
  }
};

// Recordings are filed under the name of the demuxer pad, which is the peer of the recording pad
// the callbacks are given. The name is copied before the peer's reference is dropped; a pad
// without a peer gives an empty name.
std::string
peer_name (CrvPad *pad)
{
  CrvPad *peer = crv_pad_get_peer (pad);
  std::string name = peer ? CRV_PAD_NAME (peer) : "";
  if (peer)
    g_object_unref (peer);
  return name;
}

// Files an event under the demuxer pad it came from, keeping the details the tests compare, then
// releases the event and reports it handled.
gboolean
record_event (CrvPad *pad, CrvObject *, CrvEvent *event)
{
  auto *recorder = static_cast<Recorder *> (g_object_get_data (G_OBJECT (pad), "recorder"));
  std::lock_guard<std::mutex> guard (recorder->lock);
  // Creates the entry on the pad's first event, which is what wait_eos counts.
  Seen &seen = recorder->by_pad[peer_name (pad)];
  seen.events.push_back (crv_event_type_get_name (CRV_EVENT_TYPE (event)));
  if (CRV_EVENT_TYPE (event) == CRV_EVENT_STREAM_START) {
    const gchar *id = nullptr;
    crv_event_parse_stream_start (event, &id);
    // id stays null if the parse sets nothing, and a std::string cannot be built from null.
    seen.stream_id = id ? id : "";
  } else if (CRV_EVENT_TYPE (event) == CRV_EVENT_TAG) {
    CrvTagList *tags = nullptr;
    crv_event_parse_tag (event, &tags);
    // Kept as text, so nothing recorded refers to the event once it is released below.
    seen.tags.push_back (take (crv_tag_list_to_string (tags)));
  } else if (CRV_EVENT_TYPE (event) == CRV_EVENT_EOS) {
    seen.eos = true;
    // Waking the waiter here is enough: a new entry starts with eos false, so the wait can become
    // true only when an EOS is stored.
    recorder->cond.notify_all ();
  }
  crv_event_unref (event);
  return TRUE;
}

// Copies a buffer's times and bytes into the entry of its demuxer pad, then releases the buffer
// and lets the stream go on.
CrvFlowReturn
record_buffer (CrvPad *pad, CrvObject *, CrvBuffer *buffer)
{
  auto *recorder = static_cast<Recorder *> (g_object_get_data (G_OBJECT (pad), "recorder"));
  std::lock_guard<std::mutex> guard (recorder->lock);
  Seen &seen = recorder->by_pad[peer_name (pad)];
  seen.events.push_back ("buffer");
  seen.pts.push_back (buffer->pts);
  seen.durations.push_back (buffer->duration);
  gsize size = 0;
  auto *bytes = static_cast<const guint8 *> (crv_buffer_get_data (buffer, &size));
  // The bytes are copied because the buffer is released before the test looks at them.
  seen.data.emplace_back (bytes, bytes + size);
  // One list for both streams, so it shows how their buffers were interleaved, which the lists per
  // pad cannot.
  recorder->order.push_back (buffer->pts);
  crv_buffer_unref (buffer);
  return CRV_FLOW_OK;
}

// Each new demuxer pad is linked to a recording pad of its own.
void
link_recorder (CrvElement *, CrvPad *pad, Recorder *recorder)
{
  // The recorder and both functions are put in place before the pad is activated and linked: once
  // linked, the demuxer can push, and the callbacks read the recorder without checking it for
  // null.
  CrvPad *sink = crv_pad_new (nullptr, CRV_PAD_SINK);
  g_object_set_data (G_OBJECT (sink), "recorder", recorder);
  crv_pad_set_event_function (sink, record_event);
  crv_pad_set_chain_function (sink, record_buffer);
  crv_pad_set_active (sink, TRUE);
  // Sinks the floating reference and hands it to the demuxer pad, so the recording pad lives as
  // long as the pad it is linked to and needs no element around it.
  g_object_set_data_full (G_OBJECT (pad), "recording-pad", g_object_ref_sink (sink), g_object_unref);
  EXPECT_EQ (crv_pad_link (pad, sink), CRV_PAD_LINK_OK);
}

// What the demuxer or decoder said through its signals. It has no lock of its own; the tests read
// it after waiting for the streams or the messages.
struct Announced {
  std::vector<std::string> pads;
  std::map<std::string, std::string> caps;
  std::map<std::string, CrvPadPresence> presence;
  int no_more_pads = 0;
};

// Takes the caps at the moment the pad is announced, so the test shows that they are already set
// when "pad-added" is emitted. A pad without caps would be noted as "(none)".
void
note_pad (CrvElement *, CrvPad *pad, Announced *announced)
{
  std::string name = CRV_PAD_NAME (pad);
  announced->pads.push_back (name);
  CrvCaps *caps = crv_pad_get_current_caps (pad);
  announced->caps[name] = caps ? take (crv_caps_to_string (caps)) : "(none)";
  if (caps)
    crv_caps_unref (caps);
  announced->presence[name] = CRV_PAD_TEMPLATE_PRESENCE (crv_pad_get_pad_template (pad));
}

void
note_no_more_pads (CrvElement *, Announced *announced)
{
  // Counted rather than flagged, so that a second emission would fail the comparison with 1.
  announced->no_more_pads++;
}

// A missing factory is recorded as a failure but does not stop the test, so the caller gets the
// null pointer back.
CrvElement *
make (const char *factory)
{
  CrvElement *element = crv_element_factory_make (factory, nullptr);
  EXPECT_NE (element, nullptr) << factory;
  return element;
}

// filesrc ! testmediademux of the file
CrvElement *
demux_pipeline (const MediaFile &file, CrvElement **demux)
{
  // Returns the pipeline for the caller to stop and release. The bin takes over both elements, so
  // the demuxer handed out is borrowed and must not be released or used after the pipeline.
  CrvElement *pipeline = make ("pipeline");
  CrvElement *src = make ("filesrc");
  *demux = make ("testmediademux");
  g_object_set (src, "location", file.path.c_str (), nullptr);
  crv_bin_add (CRV_BIN (pipeline), src);
  crv_bin_add (CRV_BIN (pipeline), *demux);
  // Only the input side is linked here. The demuxer's source pads come while it runs, and the
  // callers link them from "pad-added".
  EXPECT_TRUE (crv_element_link (src, *demux));
  return pipeline;
}

// Runs the two-stream file to its end, then compares what was announced and what reached the
// recording pads with the text of the file.
TEST (Demuxer, OnePadPerStreamWithItsCapsIdsTagsAndBuffers)
{
  MediaFile file (TWO_STREAMS);
  CrvElement *demux = nullptr;
  CrvElement *pipeline = demux_pipeline (file, &demux);
  Recorder recorder;
  Announced announced;
  // GObject runs handlers in the order they were connected, so the pad is noted before
  // link_recorder links it.
  g_signal_connect (demux, "pad-added", G_CALLBACK (note_pad), &announced);
  g_signal_connect (demux, "pad-added", G_CALLBACK (link_recorder), &recorder);
  g_signal_connect (demux, "no-more-pads", G_CALLBACK (note_no_more_pads), &announced);

  ASSERT_NE (crv_element_set_state (pipeline, CRV_STATE_PLAYING), CRV_STATE_CHANGE_FAILURE);
  // The end is read from the recording pads, as the pipeline holds no sink element, just the
  // source and the demuxer.
  recorder.wait_eos (2);

  EXPECT_EQ (announced.pads, (std::vector<std::string> { "video_0", "audio_0" }));
  EXPECT_EQ (announced.no_more_pads, 1);
  EXPECT_EQ (announced.caps["video_0"], "video/x-h264, width=(int)640, height=(int)360, framerate=(fraction)25/1");
  EXPECT_EQ (announced.caps["audio_0"], "audio/mpeg, mpegversion=(int)4, rate=(int)48000, channels=(int)2");
  EXPECT_EQ (announced.presence["video_0"], CRV_PAD_SOMETIMES);

  struct Expected {
    const char *pad, *id_suffix, *language;
    size_t buffers;
    CrvClockTime step, last_duration;
    size_t size;
    guint8 first_byte;  // of buffer 0: the stream's number times 64
  };
  // Worked out from TWO_STREAMS: 1000 / 40 gives 25 video buffers, the last one full; audio starts
  // its fourth at 900 ms, leaving 100 ms of the second.
  const Expected expected[] = {
    { "video_0", "/video0", "en", 25, 40 * CRV_MSECOND, 40 * CRV_MSECOND, 16, 0 },
    { "audio_0", "/audio0", "fr", 4, 300 * CRV_MSECOND, 100 * CRV_MSECOND, 32, 64 },
  };
  std::lock_guard<std::mutex> guard (recorder.lock);
  std::vector<std::string> ids;
  for (const auto &e : expected) {
    SCOPED_TRACE (e.pad);
    const Seen &seen = recorder.by_pad[e.pad];
    // Fatal, because the next check takes the first seven events and would run past the end of a
    // shorter list.
    ASSERT_GE (seen.events.size (), 7u);
    EXPECT_EQ (std::vector<std::string> (seen.events.begin (), seen.events.begin () + 7),
        (std::vector<std::string> { "stream-start", "caps", "segment", "tag", "tag", "toc", "buffer" }));
    EXPECT_EQ (seen.events.back (), "eos");
    // Just the ending is fixed by the id in the file. What stands before it is left open, and the
    // ids are compared with each other after the loop.
    EXPECT_TRUE (g_str_has_suffix (seen.stream_id.c_str (), e.id_suffix)) << seen.stream_id;
    ids.push_back (seen.stream_id);
    ASSERT_EQ (seen.tags.size (), 2u);
    EXPECT_NE (seen.tags[0].find (std::string ("language-code=(string)") + e.language), std::string::npos) << seen.tags[0];
    EXPECT_NE (seen.tags[1].find ("title=(string)\"A title\""), std::string::npos) << seen.tags[1];
    ASSERT_EQ (seen.pts.size (), e.buffers);
    for (size_t i = 0; i < e.buffers; i++) {
      EXPECT_EQ (seen.pts[i], i * e.step);
      // The last buffer is cut to what is left of the second; the others last a full step.
      EXPECT_EQ (seen.durations[i], i + 1 == e.buffers ? e.last_duration : e.step);
      ASSERT_EQ (seen.data[i].size (), e.size);
      // Bytes count up from a start that grows by one per buffer. Audio buffer 2 begins with 64 +
      // 2 = 66 and its last byte, number 31, is 97. The cast wraps the sum as a byte does.
      EXPECT_EQ (seen.data[i][0], (guint8) (e.first_byte + i));
      EXPECT_EQ (seen.data[i][e.size - 1], (guint8) (e.first_byte + i + e.size - 1));
    }
  }
  EXPECT_NE (ids[0], ids[1]);
  // Equal times are in order too: both streams have a buffer at 0 and at 600 ms, and either may
  // come first.
  EXPECT_TRUE (std::is_sorted (recorder.order.begin (), recorder.order.end ())) << "streams not interleaved by time";

  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

// Waits up to ten seconds for a message of one of the given types, which may be several joined
// with |. Returns null when the time runs out; otherwise the caller releases the message.
CrvMessage *
wait_message (CrvElement *pipeline, CrvMessageType types)
{
  CrvBus *bus = crv_element_get_bus (pipeline);
  CrvMessage *message = crv_bus_timed_pop_filtered (bus, 10 * CRV_SECOND, types);
  crv_object_unref (bus);
  return message;
}

TEST (Demuxer, AFileThatDoesNotReadIsAnError)
{
  MediaFile file ("crv-test-media 1\nstream, id=nocaps\n");
  CrvElement *demux = nullptr;
  CrvElement *pipeline = demux_pipeline (file, &demux);
  // The result is not checked: the test is decided by the error message on the bus.
  crv_element_set_state (pipeline, CRV_STATE_PLAYING);
  CrvMessage *message = wait_message (pipeline, CRV_MESSAGE_ERROR);
  ASSERT_NE (message, nullptr);
  GError *error = nullptr;
  gchar *debug = nullptr;
  crv_message_parse_error (message, &error, &debug);
  EXPECT_TRUE (g_error_matches (error, CRV_STREAM_ERROR, CRV_STREAM_ERROR_DEMUX)) << error->message;
  EXPECT_NE (std::string (debug).find ("line 2"), std::string::npos) << debug;
  g_error_free (error);
  g_free (debug);
  crv_message_unref (message);
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

// The file asks for a warning at 200 ms and a buffering message at 0, inside a stream of 400 ms.
// Both have to reach the bus with the demuxer as their source.
TEST (Demuxer, PostsTheScriptedEventsOfTheFile)
{
  MediaFile file ("crv-test-media 1\n"
      "container, caps=\"video/x-matroska\", duration=(guint64)400000000\n"
      "stream, caps=\"audio/x-opus\"\n"
      "event, time=(guint64)200000000, kind=warning, message=\"Half way\"\n"
      "event, time=(guint64)0, kind=buffering, percent=40\n");
  CrvElement *demux = nullptr;
  CrvElement *pipeline = demux_pipeline (file, &demux);
  Recorder recorder;
  // The pad needs a peer for the stream to run on to the scripted times and to EOS.
  g_signal_connect (demux, "pad-added", G_CALLBACK (link_recorder), &recorder);
  crv_element_set_state (pipeline, CRV_STATE_PLAYING);
  std::vector<std::string> seen;
  // Takes exactly two messages, turning each into a short text. A message that does not come
  // within ten seconds ends the test.
  while (seen.size () < 2) {
    CrvMessage *message = wait_message (pipeline, (CrvMessageType) (CRV_MESSAGE_WARNING | CRV_MESSAGE_BUFFERING));
    ASSERT_NE (message, nullptr) << "missing scripted events";
    EXPECT_EQ (CRV_MESSAGE_SRC (message), CRV_OBJECT (demux));
    if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_WARNING) {
      GError *error = nullptr;
      crv_message_parse_warning (message, &error, nullptr);
      seen.push_back (std::string ("warning ") + error->message);
      g_error_free (error);
    } else {
      gint percent = 0;
      crv_message_parse_buffering (message, &percent);
      seen.push_back ("buffering " + std::to_string (percent));
    }
    crv_message_unref (message);
  }
  // Sorted so that the order of arrival is not part of the test; "buffering" sorts before
  // "warning".
  std::sort (seen.begin (), seen.end ());
  EXPECT_EQ (seen, (std::vector<std::string> { "buffering 40", "warning Half way" }));
  recorder.wait_eos (1);
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

// Shared by the sinks' handoff callbacks, the pad-added handler and the test, under one lock. The
// handler appends to sinks as pads come, so their order is that of the streams in the file: video,
// then audio.
struct Handoffs {
  std::mutex lock;
  std::condition_variable cond;
  bool seeked = false;
  std::map<CrvElement *, std::vector<CrvClockTime>> after;  // pts each sink got after the seek
  std::vector<CrvElement *> sinks;
};

void
note_handoff (CrvElement *sink, CrvBuffer *buffer, CrvPad *, Handoffs *handoffs)
{
  std::lock_guard<std::mutex> guard (handoffs->lock);
  // Buffers handed over before the test announces its seek are left out, so the lists hold what
  // came afterwards.
  if (handoffs->seeked)
    handoffs->after[sink].push_back (buffer->pts);
}

// Builds queue ! fakesink behind a new demuxer pad. Each stream gets its own queue, so a sink that
// holds its first buffer in PAUSED need not hold up the other stream.
void
link_queue_and_sink (CrvElement *, CrvPad *pad, std::pair<CrvElement *, Handoffs *> *where)
{
  CrvElement *queue = crv_element_factory_make ("queue", nullptr);
  CrvElement *sink = crv_element_factory_make ("fakesink", nullptr);
  g_object_set (sink, "signal-handoffs", TRUE, nullptr);
  g_signal_connect (sink, "handoff", G_CALLBACK (note_handoff), where->second);
  // The elements join the pipeline before they are linked, so that both ends of the links lie in
  // the same bin hierarchy.
  crv_bin_add (CRV_BIN (where->first), queue);
  crv_bin_add (CRV_BIN (where->first), sink);
  CrvPad *sinkpad = crv_element_get_static_pad (queue, "sink");
  EXPECT_EQ (crv_pad_link (pad, sinkpad), CRV_PAD_LINK_OK);
  crv_object_unref (sinkpad);
  EXPECT_TRUE (crv_element_link (queue, sink));
  // Elements added to a pipeline that is already changing state have to be brought to its state
  // one by one. The sink goes first, so it is ready when the queue starts to push.
  crv_element_sync_state_with_parent (sink);
  crv_element_sync_state_with_parent (queue);
  // Published last: when the test sees two sinks, both are linked and their state changes have
  // been started.
  std::lock_guard<std::mutex> guard (where->second->lock);
  where->second->sinks.push_back (sink);
  where->second->cond.notify_all ();
}

// One row of the seek test. A negative rate plays the segment from stop back to start, so the
// expected lists then run downwards.
struct SeekCase {
  const char *name;
  gdouble rate;
  CrvClockTime start, stop;
  // what each stream plays, in order: video every 40 ms, audio every 300 ms
  std::vector<CrvClockTime> video, audio;
};

// The times from one end to the other, both included, with a step in milliseconds whose sign gives
// the direction; it must not be 0. For 560 ms down to 0 by -40 it gives 15 times. The counter is
// signed because that walk ends by stepping to -40 ms, which an unsigned one could not hold.
std::vector<CrvClockTime>
every (CrvClockTime from, CrvClockTime to, gint64 step_ms)
{
  std::vector<CrvClockTime> times;
  for (gint64 t = (gint64) from; step_ms > 0 ? t <= (gint64) to : t >= (gint64) to; t += step_ms * CRV_MSECOND)
    times.push_back ((CrvClockTime) t);
  return times;
}

// GoogleTest finds this overload by the argument's type and prints the case by name instead of as
// raw bytes.
void PrintTo (const SeekCase &c, std::ostream *out) { *out << c.name; }

class DemuxerSeeking : public ::testing::TestWithParam<SeekCase> {};

// Prerolls both streams, seeks with a flush while paused, then plays to EOS and compares the times
// each sink received.
TEST_P (DemuxerSeeking, AFlushingSeekRestartsEveryStreamInTheNewSegment)
{
  const SeekCase &c = GetParam ();
  MediaFile file (TWO_STREAMS);
  CrvElement *demux = nullptr;
  CrvElement *pipeline = demux_pipeline (file, &demux);
  Handoffs handoffs;
  // A signal handler gets a single data pointer, so the bin and the record travel as a pair. It
  // lives on the stack of this test, like the record, and is used while pads are being added.
  std::pair<CrvElement *, Handoffs *> where (pipeline, &handoffs);
  g_signal_connect (demux, "pad-added", G_CALLBACK (link_queue_and_sink), &where);
  crv_element_set_state (pipeline, CRV_STATE_PAUSED);
  // The sinks come with the pads: the seek waits until both have prerolled.
  std::vector<CrvElement *> sinks;
  {
    std::unique_lock<std::mutex> guard (handoffs.lock);
    ASSERT_TRUE (handoffs.cond.wait_for (guard, std::chrono::seconds (10), [&] { return handoffs.sinks.size () == 2; }));
    // Copied under the lock, so the wait below can run without holding it; the handoff callbacks
    // need the same lock.
    sinks = handoffs.sinks;
  }
  for (CrvElement *sink : sinks)
    ASSERT_EQ (crv_element_get_state (sink, nullptr, nullptr, 10 * CRV_SECOND), CRV_STATE_CHANGE_SUCCESS);
  {
    std::lock_guard<std::mutex> guard (handoffs.lock);
    // Set after both sinks have prerolled and before the seek: earlier, buffers from the first run
    // could be counted; later, the first ones of the new segment could be missed.
    handoffs.seeked = true;
  }
  ASSERT_TRUE (crv_element_seek (pipeline, c.rate, CRV_FORMAT_TIME, CRV_SEEK_FLAG_FLUSH, CRV_SEEK_TYPE_SET,
      (gint64) c.start, CRV_SEEK_TYPE_SET, (gint64) c.stop));
  crv_element_set_state (pipeline, CRV_STATE_PLAYING);
  // Errors are waited for too, so a failing run ends here at once instead of using up the ten
  // seconds.
  CrvMessage *message = wait_message (pipeline, (CrvMessageType) (CRV_MESSAGE_EOS | CRV_MESSAGE_ERROR));
  ASSERT_NE (message, nullptr);
  EXPECT_EQ (CRV_MESSAGE_TYPE (message), CRV_MESSAGE_EOS);
  crv_message_unref (message);
  std::lock_guard<std::mutex> guard (handoffs.lock);
  // Index 0 is the video sink and 1 the audio sink, by the order in which their pads were added.
  EXPECT_EQ (handoffs.after[sinks[0]], c.video);
  EXPECT_EQ (handoffs.after[sinks[1]], c.audio);
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

// The stop time is not played. Forward from 600 to 800 ms gives video at 600, 640, 680, 720 and
// 760, and the one audio buffer starting at 600. Backward from 600 ms begins with the buffers that
// end there, video at 560 and audio at 300, and goes down to 0.
INSTANTIATE_TEST_SUITE_P (Segments, DemuxerSeeking, ::testing::Values (
    SeekCase { "forward", 1.0, 600 * CRV_MSECOND, 800 * CRV_MSECOND,
        every (600 * CRV_MSECOND, 760 * CRV_MSECOND, 40), { 600 * CRV_MSECOND } },
    SeekCase { "backward", -1.0, 0, 600 * CRV_MSECOND,
        every (560 * CRV_MSECOND, 0, -40), { 300 * CRV_MSECOND, 0 } }),
    [] (const auto &info) { return std::string (info.param.name); });

// ---- the media decoder -------------------------------------------------------

void
link_fakesink (CrvElement *decoder, CrvPad *pad, CrvElement *pipeline)
{
  (void) decoder;
  // Gives each decoded pad a sink of its own. The sink joins the running pipeline late, so it is
  // linked first and then brought to the pipeline's state.
  CrvElement *sink = crv_element_factory_make ("fakesink", nullptr);
  crv_bin_add (CRV_BIN (pipeline), sink);
  CrvPad *sinkpad = crv_element_get_static_pad (sink, "sink");
  EXPECT_EQ (crv_pad_link (pad, sinkpad), CRV_PAD_LINK_OK);
  crv_object_unref (sinkpad);
  crv_element_sync_state_with_parent (sink);
}

// Callback for walking the decoder's source pads: adds the caps of one pad to the vector passed as
// data. Returning TRUE lets the walk go on to the next pad.
gboolean
note_exposed_caps (CrvElement *, CrvPad *pad, gpointer data)
{
  CrvCaps *caps = crv_pad_get_current_caps (pad);
  static_cast<std::vector<std::string> *> (data)->push_back (caps ? take (crv_caps_to_string (caps)) : "(none)");
  if (caps)
    crv_caps_unref (caps);
  return TRUE;
}

struct DecoderCase {
  const char *name;
  const char *video_caps, *audio_caps;
  std::vector<std::string> exposed;     // caps of the decoder's pads at the end
  std::vector<std::string> missing;     // detail caps of each missing-plugin message
  // The message that ends the run: EOS where at least one stream can be decoded, an error where
  // none can.
  CrvMessageType end;
};

void PrintTo (const DecoderCase &c, std::ostream *out) { *out << c.name; }

class MediaDecoding : public ::testing::TestWithParam<DecoderCase> {};

// Writes a file of two streams with the caps of the case, lets the decoder open it by URI, and
// checks the state change, the messages and the pads that are left at the end.
TEST_P (MediaDecoding, ExposesRawPadsAndReportsWhatNothingDecodes)
{
  const DecoderCase &c = GetParam ();
  // The caps are put between double quotes, so the texts of the cases must not contain an
  // unescaped one.
  gchar *text = g_strdup_printf ("crv-test-media 1\n"
      "container, caps=\"video/x-matroska\", duration=(guint64)300000000\n"
      "stream, id=v, caps=\"%s\"\nstream, id=a, caps=\"%s\"\n", c.video_caps, c.audio_caps);
  MediaFile file (text);
  g_free (text);
  CrvElement *pipeline = make ("pipeline");
  CrvElement *decoder = make ("mediadecoder");
  g_object_set (decoder, "uri", file.uri ().c_str (), nullptr);
  crv_bin_add (CRV_BIN (pipeline), decoder);
  Announced announced;
  g_signal_connect (decoder, "pad-added", G_CALLBACK (link_fakesink), pipeline);
  g_signal_connect (decoder, "no-more-pads", G_CALLBACK (note_no_more_pads), &announced);
  // PAUSED comes once the pads are out and the sinks behind them prerolled.
  crv_element_set_state (pipeline, CRV_STATE_PAUSED);
  CrvStateChangeResult paused = crv_element_get_state (pipeline, nullptr, nullptr, 10 * CRV_SECOND);
  // The end expected on the bus also tells whether PAUSED can be reached: with nothing to decode,
  // the state change itself fails.
  EXPECT_EQ (paused, c.end == CRV_MESSAGE_EOS ? CRV_STATE_CHANGE_SUCCESS : CRV_STATE_CHANGE_FAILURE);
  EXPECT_EQ (CRV_ELEMENT (decoder)->numsrcpads, c.exposed.size ());
  // A run that failed to pause is not started; its messages are already on the way and the loop
  // below reads them.
  if (paused == CRV_STATE_CHANGE_SUCCESS)
    crv_element_set_state (pipeline, CRV_STATE_PLAYING);

  std::vector<std::string> missing;
  CrvMessageType end = CRV_MESSAGE_UNKNOWN;
  // Collects the missing-plugin messages until EOS or an error ends the run. Element messages with
  // another name are passed over.
  while (end == CRV_MESSAGE_UNKNOWN) {
    CrvMessage *message = wait_message (pipeline,
        (CrvMessageType) (CRV_MESSAGE_EOS | CRV_MESSAGE_ERROR | CRV_MESSAGE_ELEMENT));
    ASSERT_NE (message, nullptr) << "no end of the run";
    // The structure and its strings belong to the message, so the detail is copied into the vector
    // before the message is released.
    const CrvStructure *s = crv_message_get_structure (message);
    if (CRV_MESSAGE_TYPE (message) != CRV_MESSAGE_ELEMENT)
      end = CRV_MESSAGE_TYPE (message);
    else if (crv_structure_has_name (s, "missing-plugin")) {
      EXPECT_STREQ (crv_structure_get_string (s, "type"), "decoder");
      const gchar *name = crv_structure_get_string (s, "name");
      EXPECT_TRUE (name && g_str_has_suffix (name, " decoder")) << (name ? name : "(none)");
      EXPECT_EQ (CRV_MESSAGE_SRC (message), CRV_OBJECT (decoder));
      const gchar *detail = crv_structure_get_string (s, "detail");
      ASSERT_NE (detail, nullptr);
      missing.push_back (detail);
    }
    crv_message_unref (message);
  }
  EXPECT_EQ (end, c.end);
  // Compared in order: where both streams are unknown, video is reported before audio, as in the
  // file.
  EXPECT_EQ (missing, c.missing);
  std::vector<std::string> exposed;
  crv_element_foreach_src_pad (decoder, note_exposed_caps, &exposed);
  EXPECT_EQ (exposed, c.exposed);
  // With no pad exposed the signal must not come at all; otherwise it comes once, however many
  // pads there are.
  EXPECT_EQ (announced.no_more_pads, c.exposed.empty () ? 0 : 1);
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

const char *const VIDEO = "video/x-h264, width=(int)640, height=(int)360, framerate=(fraction)30/1";
const char *const AUDIO = "audio/x-vorbis, rate=(int)8000, channels=(int)1";
// The decoded forms keep size, frame rate, sample rate and channels of the texts above and add the
// sample format, so a change to VIDEO or AUDIO has to be made here as well.
const char *const RAW_VIDEO = "video/x-raw, format=(string)I420, width=(int)640, height=(int)360, framerate=(fraction)30/1";
const char *const RAW_AUDIO = "audio/x-raw, format=(string)S16LE, rate=(int)8000, channels=(int)1, layout=(string)interleaved";
const char *const UNKNOWN_VIDEO = "video/x-unheard-of, width=(int)2";
const char *const UNKNOWN_AUDIO = "audio/x-unheard-of";

// A stream that is already raw comes out with its caps unchanged. One unknown stream is reported
// while the other still plays to EOS; two unknown streams are both reported and end in an error.
INSTANTIATE_TEST_SUITE_P (Streams, MediaDecoding, ::testing::Values (
    DecoderCase { "both", VIDEO, AUDIO, { RAW_VIDEO, RAW_AUDIO }, {}, CRV_MESSAGE_EOS },
    DecoderCase { "raw_kept", RAW_VIDEO, AUDIO, { RAW_VIDEO, RAW_AUDIO }, {}, CRV_MESSAGE_EOS },
    DecoderCase { "one_missing", UNKNOWN_VIDEO, AUDIO, { RAW_AUDIO }, { UNKNOWN_VIDEO }, CRV_MESSAGE_EOS },
    DecoderCase { "all_missing", UNKNOWN_VIDEO, UNKNOWN_AUDIO, {}, { UNKNOWN_VIDEO, UNKNOWN_AUDIO },
        CRV_MESSAGE_ERROR }),
    [] (const auto &info) { return std::string (info.param.name); });

}  // namespace

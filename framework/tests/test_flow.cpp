// Data flow through classes written here on the core's base classes:
// negotiation, sticky events for a late link, a bin that keeps a child's
// message, probes, tracer hooks, and a sometimes pad the parser links.
#include "crv-test-env.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <string>
#include <utility>
#include <vector>

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment (
    new crv_test::PluginEnv (CRV_BUILTIN_PLUGIN_DIR, nullptr, {{"CRV_DEBUG_DUMP_DOT_DIR", nullptr}}));

// The upper limit for a wait on a bus or a state change. Waits end as soon as the awaited thing
// happens, so the full length is spent only when it does not.
constexpr CrvClockTime kWait = 5 * CRV_SECOND;

// A missing factory is reported by name. The check is non-fatal, so the caller still gets the null
// pointer.
CrvElement *
make (const char *factory, const char *name = nullptr)
{
  CrvElement *element = crv_element_factory_make (factory, name);
  EXPECT_NE (element, nullptr) << factory;
  return element;
}

// Returns the first message of the given types, which may be several flags joined together, or
// null when none comes within kWait. The caller owns the message and has to unref it.
CrvMessage *
wait_for (CrvElement *pipeline, CrvMessageType types)
{
  CrvBus *bus = crv_element_get_bus (pipeline);
  CrvMessage *message = crv_bus_timed_pop_filtered (bus, kWait, types);
  crv_object_unref (bus);
  return message;
}

// A pad without caps gives "(none)". That text is duplicated so that both branches yield memory
// which g_free can release.
std::string
caps_text (CrvPad *pad)
{
  CrvCaps *caps = crv_pad_get_current_caps (pad);
  gchar *text = caps ? crv_caps_to_string (caps) : g_strdup ("(none)");
  std::string result = text;
  g_free (text);
  if (caps)
    crv_caps_unref (caps);
  return result;
}

// A pipeline from text, with the pads of its elements "src" and "sink".
struct Running {
  // The description must name one element "src" with a static pad "src" and one element "sink"
  // with a static pad "sink". Both pads are held as references until the destructor.
  explicit Running (const char *description)
  {
    GError *error = nullptr;
    pipeline = crv_parse_launch (description, &error);
    EXPECT_EQ (error, nullptr);
    CrvElement *src = crv_bin_get_by_name (CRV_BIN (pipeline), "src");
    CrvElement *sink = crv_bin_get_by_name (CRV_BIN (pipeline), "sink");
    srcpad = crv_element_get_static_pad (src, "src");
    sinkpad = crv_element_get_static_pad (sink, "sink");
    // The pipeline keeps the elements alive, so the references from the lookup can go at once.
    crv_object_unref (src);
    crv_object_unref (sink);
  }
  ~Running ()
  {
    // The stream is stopped before the references to the pads are dropped, so no streaming thread
    // is still pushing through them.
    crv_element_set_state (pipeline, CRV_STATE_NULL);
    crv_object_unref (srcpad);
    crv_object_unref (sinkpad);
    crv_object_unref (pipeline);
  }
  // False stands for an error as well as for a time-out, when end is null.
  bool ends_with_eos ()
  {
    CrvMessage *end = wait_for (pipeline, (CrvMessageType) (CRV_MESSAGE_EOS | CRV_MESSAGE_ERROR));
    bool eos = end && CRV_MESSAGE_TYPE (end) == CRV_MESSAGE_EOS;
    if (end)
      crv_message_unref (end);
    return eos;
  }
  CrvElement *pipeline;
  CrvPad *srcpad;
  CrvPad *sinkpad;
};

// ---- a source, a transform and a sink written on the base classes ----------------

// Counts out buffers of "video/x-test" with a width it lets the peer pick.
struct CountSrc {
  CrvBaseSrc parent;
  // The number of buffers still to come. count_src_init sets it to 3 and count_src_create counts
  // it down.
  int left;
};
struct CountSrcClass {
  CrvBaseSrcClass parent_class;
};
// The macro defines count_src_get_type, which registers the type at its first use, and declares
// the two init functions that follow. The test makes its instance from that type, so no element
// factory is involved.
G_DEFINE_TYPE (CountSrc, count_src, CRV_TYPE_BASE_SRC)
CrvStaticPadTemplate count_src_template = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS ("video/x-test, width=(int)[ 1, 100 ]"));

CrvFlowReturn
count_src_create (CrvBaseSrc *src, guint64, CrvBuffer **buffer)
{
  CountSrc *self = reinterpret_cast<CountSrc *> (src);
  // The old value is tested and then lowered: the calls see 3, 2 and 1 and make a buffer each, and
  // the fourth sees 0 and ends the stream.
  if (self->left-- <= 0)
    return CRV_FLOW_EOS;
  *buffer = crv_buffer_new_allocate (4);
  return CRV_FLOW_OK;
}

void
count_src_class_init (CountSrcClass *klass)
{
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &count_src_template);
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Count source", "Source", "Counts", "tests");
  // Only create is filled in. Choosing a width and pushing the buffers is left to the base class,
  // which works from the pad template.
  klass->parent_class.create = count_src_create;
}
void count_src_init (CountSrc *self) { self->left = 3; }

// Makes "video/x-doubled" of "video/x-test": the same fields, buffers of
// twice the size.
struct Doubler {
  CrvBaseTransform parent;
  // References to the caps of the last negotiation. They are null until doubler_set_caps runs,
  // because GObject clears the memory of a new instance.
  CrvCaps *incaps;
  CrvCaps *outcaps;
};
struct DoublerClass {
  CrvBaseTransformClass parent_class;
};
G_DEFINE_TYPE (Doubler, doubler, CRV_TYPE_BASE_TRANSFORM)
CrvStaticPadTemplate doubler_sink = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS ("video/x-test"));
CrvStaticPadTemplate doubler_src = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS ("video/x-doubled"));

// Answers which caps the opposite pad can have, given caps on the pad of this direction. Only the
// name of each structure changes; the fields stay, so a width range on one side is the same range
// on the other.
CrvCaps *
doubler_transform_caps (CrvBaseTransform *, CrvPadDirection direction, CrvCaps *caps, CrvCaps *filter)
{
  // The incoming caps belong to the caller, so the names are changed on a copy.
  CrvCaps *result = crv_caps_copy (caps);
  for (guint i = 0; i < crv_caps_get_size (result); i++)
    crv_structure_set_name (crv_caps_get_structure (result, i),
        direction == CRV_PAD_SINK ? "video/x-doubled" : "video/x-test");
  return crv_caps_within (result, filter);
}

// Keeps both caps so that the test can compare them once the stream has ended. Agreeing to the
// pair with TRUE lets the stream go on.
gboolean
doubler_set_caps (CrvBaseTransform *trans, CrvCaps *incaps, CrvCaps *outcaps)
{
  Doubler *self = reinterpret_cast<Doubler *> (trans);
  crv_caps_replace (&self->incaps, incaps);
  crv_caps_replace (&self->outcaps, outcaps);
  return TRUE;
}

// Only the size of the output matters to the test: 4 bytes in give 8 bytes out, and the contents
// are not copied.
CrvFlowReturn
doubler_transform (CrvBaseTransform *, CrvBuffer *inbuf, CrvBuffer **outbuf)
{
  *outbuf = crv_buffer_new_allocate (crv_buffer_get_size (inbuf) * 2);
  return CRV_FLOW_OK;
}

// Replacing with null lets go of the kept caps. The parent's finalize comes last because the
// instance may not be touched after it.
void
doubler_finalize (GObject *object)
{
  Doubler *self = reinterpret_cast<Doubler *> (object);
  crv_caps_replace (&self->incaps, nullptr);
  crv_caps_replace (&self->outcaps, nullptr);
  G_OBJECT_CLASS (doubler_parent_class)->finalize (object);
}

void
doubler_class_init (DoublerClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = doubler_finalize;
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &doubler_sink);
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &doubler_src);
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Doubler", "Filter", "Doubles", "tests");
  klass->parent_class.transform_caps = doubler_transform_caps;
  klass->parent_class.set_caps = doubler_set_caps;
  klass->parent_class.transform = doubler_transform;
}
void doubler_init (Doubler *) {}

// Keeps what it was handed.
struct RecordSink {
  CrvBaseSink parent;
  // The counters and bytes start at zero because GObject clears a new instance, which is why
  // record_sink_init has nothing to do. The sink's callbacks change them, and the tests read them
  // once EOS has arrived.
  int prerolls;
  int renders;
  gsize bytes;
  CrvCaps *caps;
};
struct RecordSinkClass {
  CrvBaseSinkClass parent_class;
};
G_DEFINE_TYPE (RecordSink, record_sink, CRV_TYPE_BASE_SINK)
CrvStaticPadTemplate record_sink_template = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);

gboolean
record_sink_set_caps (CrvBaseSink *sink, CrvCaps *caps)
{
  // The sink keeps the caps of the latest negotiation and lets go of those it held before, so the
  // test sees what the stream ended with.
  crv_caps_replace (&reinterpret_cast<RecordSink *> (sink)->caps, caps);
  return TRUE;
}

// Counted apart from render, since the first buffer comes here and then goes to render as well:
// three buffers give one preroll and three renders.
CrvFlowReturn
record_sink_preroll (CrvBaseSink *sink, CrvBuffer *)
{
  reinterpret_cast<RecordSink *> (sink)->prerolls++;
  return CRV_FLOW_OK;
}

// Adding up the sizes next to the count lets a test tell the right number of buffers from the
// right buffers.
CrvFlowReturn
record_sink_render (CrvBaseSink *sink, CrvBuffer *buffer)
{
  RecordSink *self = reinterpret_cast<RecordSink *> (sink);
  self->renders++;
  self->bytes += crv_buffer_get_size (buffer);
  return CRV_FLOW_OK;
}

void
record_sink_finalize (GObject *object)
{
  crv_caps_replace (&reinterpret_cast<RecordSink *> (object)->caps, nullptr);
  G_OBJECT_CLASS (record_sink_parent_class)->finalize (object);
}

void
record_sink_class_init (RecordSinkClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = record_sink_finalize;
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &record_sink_template);
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Record sink", "Sink", "Records", "tests");
  klass->parent_class.set_caps = record_sink_set_caps;
  klass->parent_class.preroll = record_sink_preroll;
  klass->parent_class.render = record_sink_render;
}
void record_sink_init (RecordSink *) {}

// Makes an element straight from its type, so the classes written in these tests need no
// registered factory.
CrvElement *
new_of (GType type, const char *name)
{
  return CRV_ELEMENT (g_object_new (type, "name", name, nullptr));
}

// Source, transform and sink subclasses agree on caps through a filter,
// the source fixating within what the others take.
TEST (BaseClasses, SubclassesNegotiateAndCarryTheStream)
{
  CrvElement *pipeline = make ("pipeline");
  CrvElement *src = new_of (count_src_get_type (), "src");
  CrvElement *filter = make ("capsfilter");
  // The source offers widths 1 to 100 and this filter allows 10 to 20. What is left is 10 to 20,
  // and the source settles on its lower end, hence width 10 in both expected texts.
  CrvCaps *allowed = crv_caps_from_string ("video/x-test, width=(int)[ 10, 20 ]");
  g_object_set (filter, "caps", allowed, nullptr);
  crv_caps_unref (allowed);
  CrvElement *doubler = new_of (doubler_get_type (), "doubler");
  CrvElement *sink = new_of (record_sink_get_type (), "sink");
  crv_bin_add_many (CRV_BIN (pipeline), src, filter, doubler, sink, nullptr);
  ASSERT_TRUE (crv_element_link_many (src, filter, doubler, sink, nullptr));
  crv_element_set_state (pipeline, CRV_STATE_PLAYING);
  CrvMessage *end = wait_for (pipeline, (CrvMessageType) (CRV_MESSAGE_EOS | CRV_MESSAGE_ERROR));
  ASSERT_NE (end, nullptr);
  EXPECT_EQ (CRV_MESSAGE_TYPE (end), CRV_MESSAGE_EOS);
  crv_message_unref (end);
  // The plain casts hold because new_of made these elements from exactly these types. The pipeline
  // still owns them, so they are read before it is released.
  RecordSink *record = reinterpret_cast<RecordSink *> (sink);
  Doubler *doubled = reinterpret_cast<Doubler *> (doubler);
  ASSERT_NE (record->caps, nullptr);
  gchar *text = crv_caps_to_string (record->caps);
  EXPECT_STREQ (text, "video/x-doubled, width=(int)10");
  g_free (text);
  // The input caps show the other side of doubler_transform_caps: the same width under the name
  // "video/x-test".
  ASSERT_NE (doubled->incaps, nullptr);
  text = crv_caps_to_string (doubled->incaps);
  EXPECT_STREQ (text, "video/x-test, width=(int)10");
  g_free (text);
  EXPECT_EQ (record->prerolls, 1);
  EXPECT_EQ (record->renders, 3);
  // Three buffers of 4 bytes, each doubled to 8, come to 24.
  EXPECT_EQ (record->bytes, 3u * 8u);
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

// ---- negotiation -------------------------------------------------------------------

struct NegotiationCase {
  const char *description;
  // The message that must come first, out of EOS and ERROR.
  CrvMessageType end;
  const char *sink_caps; // what the sink's pad took, when the stream ran
};

class Negotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P (Negotiation, EndsAsTheCapsAllow)
{
  const NegotiationCase &c = GetParam ();
  GError *error = nullptr;
  CrvElement *pipeline = crv_parse_launch (c.description, &error);
  // The streamed message is evaluated only when the assertion fails, so a null error is not
  // dereferenced.
  ASSERT_EQ (error, nullptr) << error->message;
  crv_element_set_state (pipeline, CRV_STATE_PLAYING);
  CrvMessage *end = wait_for (pipeline, (CrvMessageType) (CRV_MESSAGE_EOS | CRV_MESSAGE_ERROR));
  ASSERT_NE (end, nullptr);
  EXPECT_EQ (CRV_MESSAGE_TYPE (end), c.end);
  if (CRV_MESSAGE_TYPE (end) == CRV_MESSAGE_ERROR) {
    gchar *debug = nullptr;
    crv_message_parse_error (end, nullptr, &debug);
    // An error alone would not prove the case, as a stream can fail for other reasons; the debug
    // text has to name the negotiation.
    EXPECT_NE (strstr (debug, "negotiation failed"), nullptr) << debug;
    g_free (debug);
  } else {
    // The sink's caps are read while the pipeline is still up, before it is set to NULL.
    CrvElement *sink = crv_bin_get_by_name (CRV_BIN (pipeline), "sink");
    CrvPad *pad = crv_element_get_static_pad (sink, "sink");
    EXPECT_EQ (caps_text (pad), c.sink_caps);
    crv_object_unref (pad);
    crv_object_unref (sink);
  }
  crv_message_unref (end);
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

// In the first row the two filters have no caps in common, so the stream fails. In the second the
// choice falls on 48000, the first rate in the list and not the lowest. In the third nobody asks
// for caps, and the stream runs without them.
INSTANTIATE_TEST_SUITE_P (Flow, Negotiation, ::testing::Values (
    NegotiationCase {"fakesrc num-buffers=2 ! audio/x-raw ! video/x-raw ! fakesink name=sink", CRV_MESSAGE_ERROR, ""},
    NegotiationCase {"fakesrc num-buffers=2 ! audio/x-raw,rate={48000,44100} ! queue ! fakesink name=sink",
                     CRV_MESSAGE_EOS, "audio/x-raw, rate=(int)48000"},
    NegotiationCase {"fakesrc num-buffers=2 ! identity ! tee ! fakesink name=sink", CRV_MESSAGE_EOS, "(none)"}));

TEST (Negotiation, LinksCheckTheTemplates)
{
  CrvElement *src = new_of (count_src_get_type (), "src");
  CrvElement *doubler = new_of (doubler_get_type (), "doubler");
  CrvElement *sink = new_of (record_sink_get_type (), "sink");
  // No bin takes these elements, so their floating references are turned into real ones here and
  // given back at the end.
  g_object_ref_sink (src);
  g_object_ref_sink (doubler);
  g_object_ref_sink (sink);
  CrvPad *doubled = crv_element_get_static_pad (doubler, "src");
  CrvPad *takes_test = crv_element_get_static_pad (doubler, "sink");
  CrvPad *counted = crv_element_get_static_pad (src, "src");
  // "video/x-doubled" into a pad that takes only "video/x-test"
  EXPECT_EQ (crv_pad_link (doubled, takes_test), CRV_PAD_LINK_NOFORMAT);
  // The refused link before this one must have left the sink pad free, or this link could not
  // succeed. It holds because "video/x-test" with a width fits a template that asks for the name
  // alone.
  EXPECT_EQ (crv_pad_link (counted, takes_test), CRV_PAD_LINK_OK);
  for (CrvPad *pad : {doubled, takes_test, counted})
    crv_object_unref (pad);
  for (CrvElement *element : {src, doubler, sink})
    crv_object_unref (element);
}

// ---- sticky events --------------------------------------------------------------------

struct Received {
  std::vector<std::string> items;
};

// Notes the event's name in the list that was given to crv_pad_set_event_function_full, and frees
// the event, which it owns. TRUE becomes the answer to the push.
gboolean
record_event (CrvPad *pad, CrvObject *, CrvEvent *event)
{
  static_cast<Received *> (pad->eventdata)->items.push_back (crv_event_type_get_name (CRV_EVENT_TYPE (event)));
  crv_event_unref (event);
  return TRUE;
}

// Writes to the same list as record_event, so the list shows how events and buffers follow one
// another.
CrvFlowReturn
record_buffer (CrvPad *pad, CrvObject *, CrvBuffer *buffer)
{
  static_cast<Received *> (pad->chaindata)->items.push_back ("buffer");
  crv_buffer_unref (buffer);
  return CRV_FLOW_OK;
}

TEST (StickyEvents, ReplayedToALateLinkBeforeTheNextBuffer)
{
  CrvPad *src = crv_pad_new ("src", CRV_PAD_SRC);
  CrvPad *sink = crv_pad_new ("sink", CRV_PAD_SINK);
  // These pads have no parent element, so the test itself holds them with sunk references.
  g_object_ref_sink (src);
  g_object_ref_sink (sink);
  Received received;
  crv_pad_set_event_function_full (sink, record_event, &received, nullptr);
  crv_pad_set_chain_function_full (sink, record_buffer, &received, nullptr);
  crv_pad_set_active (src, TRUE);
  crv_pad_set_active (sink, TRUE);

  // Unlinked: kept, and taken as done.
  EXPECT_TRUE (crv_pad_push_event (src, crv_event_new_stream_start ("the-stream")));
  CrvCaps *caps = crv_caps_from_string ("video/x-test, width=(int)4");
  EXPECT_TRUE (crv_pad_push_event (src, crv_event_new_caps (caps)));
  crv_caps_unref (caps);
  CrvSegment segment;
  crv_segment_init (&segment, CRV_FORMAT_TIME);
  EXPECT_TRUE (crv_pad_push_event (src, crv_event_new_segment (&segment)));
  // A buffer is not kept the way the events are: without a peer it comes back as not linked and is
  // lost. The list below accordingly has two buffers, those pushed after the link.
  EXPECT_EQ (crv_pad_push (src, crv_buffer_new_allocate (1)), CRV_FLOW_NOT_LINKED);

  ASSERT_EQ (crv_pad_link (src, sink), CRV_PAD_LINK_OK);
  EXPECT_TRUE (received.items.empty ()); // nothing until data flows
  EXPECT_EQ (crv_pad_push (src, crv_buffer_new_allocate (1)), CRV_FLOW_OK);
  EXPECT_EQ (crv_pad_push (src, crv_buffer_new_allocate (1)), CRV_FLOW_OK);
  // The second buffer follows the first with nothing between them, so the kept events are
  // delivered once and not before every buffer.
  std::vector<std::string> expected = {"stream-start", "caps", "segment", "buffer", "buffer"};
  EXPECT_EQ (received.items, expected);

  // The sink pad keeps what it took.
  gchar *id = crv_pad_get_stream_id (sink);
  EXPECT_STREQ (id, "the-stream");
  g_free (id);
  EXPECT_EQ (caps_text (sink), "video/x-test, width=(int)4");

  // A flush drops the segment, so a new one is needed, but not the caps.
  crv_pad_push_event (src, crv_event_new_flush_start ());
  crv_pad_push_event (src, crv_event_new_flush_stop (TRUE));
  // A sticky event is returned as a reference, so it is released after the check.
  CrvEvent *kept = crv_pad_get_sticky_event (src, CRV_EVENT_CAPS);
  EXPECT_NE (kept, nullptr);
  crv_event_unref (kept);
  EXPECT_EQ (crv_pad_get_sticky_event (src, CRV_EVENT_SEGMENT), nullptr);

  crv_pad_unlink (src, sink);
  crv_object_unref (src);
  crv_object_unref (sink);
}

// A branch added to a running tee starts with the stream's caps.
TEST (StickyEvents, ALateTeeBranchGetsTheStreamsCaps)
{
  Running run ("fakesrc name=src ! video/x-raw,width=8 ! tee name=t ! fakesink name=sink");
  crv_element_set_state (run.pipeline, CRV_STATE_PLAYING);
  // Waits for the state change to finish, so that the new branch joins a stream that already runs.
  crv_element_get_state (run.pipeline, nullptr, nullptr, kWait);
  CrvElement *tee = crv_bin_get_by_name (CRV_BIN (run.pipeline), "t");
  CrvElement *late = make ("fakesink");
  crv_bin_add (CRV_BIN (run.pipeline), late);
  CrvPad *branch = crv_element_request_pad_simple (tee, "src_%u");
  CrvPad *latepad = crv_element_get_static_pad (late, "sink");
  ASSERT_EQ (crv_pad_link (branch, latepad), CRV_PAD_LINK_OK);
  // The sink was added to a pipeline that is already in PLAYING, so it has to be brought to that
  // state explicitly before it can take part.
  crv_element_sync_state_with_parent (late);
  gint64 until = g_get_monotonic_time () + 5 * G_USEC_PER_SEC;
  // The caps arrive on the streaming thread with the data that follows the link, so the test polls
  // for them for up to five seconds.
  while (!crv_pad_has_current_caps (latepad) && g_get_monotonic_time () < until)
    g_usleep (1000);
  EXPECT_EQ (caps_text (latepad), "video/x-raw, width=(int)8");
  // The stream is stopped here, before the references to the branch's pads are dropped, and not
  // left to the destructor of run.
  crv_element_set_state (run.pipeline, CRV_STATE_NULL);
  crv_object_unref (latepad);
  crv_object_unref (branch);
  crv_object_unref (tee);
}

// ---- bins that handle their children's messages -------------------------------------------

struct KeepingBin {
  CrvBin parent;
  GMutex lock; // children post from their own threads
  // Points to a vector owned by the test. It has to be set before a child posts anything, because
  // the handler uses it without a check.
  std::vector<std::string> *seen;
};
struct KeepingBinClass {
  CrvBinClass parent_class;
};
G_DEFINE_TYPE (KeepingBin, keeping_bin, CRV_TYPE_BIN)

// Keeps element messages named "private"; the rest go on as usual.
void
keeping_bin_handle_message (CrvBin *bin, CrvMessage *message)
{
  KeepingBin *self = reinterpret_cast<KeepingBin *> (bin);
  g_mutex_lock (&self->lock);
  // Noted before the decision below, so the list also holds the messages that go no further.
  self->seen->push_back (crv_message_type_get_name (CRV_MESSAGE_TYPE (message)));
  g_mutex_unlock (&self->lock);
  const CrvStructure *s = crv_message_get_structure (message);
  // Not every message carries a structure, so s is tested before its name is read.
  if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_ELEMENT && s && crv_structure_has_name (s, "private")) {
    // The handler owns the message: it either frees it here or passes it to the parent class,
    // which takes over that duty.
    crv_message_unref (message);
    return;
  }
  // The parent's handler does the usual work of a bin, such as passing "public" upwards and
  // joining the EOS of the sinks. Skipping it for other types would break the state and EOS
  // handling.
  CRV_BIN_CLASS (keeping_bin_parent_class)->handle_message (bin, message);
}

void
keeping_bin_class_init (KeepingBinClass *klass)
{
  klass->parent_class.handle_message = keeping_bin_handle_message;
}
void keeping_bin_init (KeepingBin *self) { g_mutex_init (&self->lock); }

TEST (Bins, ASubclassKeepsAChildsMessageAndEndsWithItsSinks)
{
  std::vector<std::string> seen;
  CrvElement *pipeline = make ("pipeline");
  KeepingBin *bin = reinterpret_cast<KeepingBin *> (g_object_new (keeping_bin_get_type (), "name", "inner", nullptr));
  bin->seen = &seen;
  CrvElement *src = make ("fakesrc");
  CrvElement *sink = make ("fakesink");
  g_object_set (src, "num-buffers", 2, nullptr);
  crv_bin_add_many (CRV_BIN (bin), src, sink, nullptr);
  crv_element_link (src, sink);
  // The pipeline takes over the floating reference of the bin, so releasing the pipeline at the
  // end is enough.
  crv_bin_add (CRV_BIN (pipeline), CRV_ELEMENT (bin));

  // "private" is posted first: if the bin let it through, the wait below would return it in place
  // of "public".
  crv_element_post_message (src, crv_message_new_element (CRV_OBJECT (src), crv_structure_new_empty ("private")));
  crv_element_post_message (src, crv_message_new_element (CRV_OBJECT (src), crv_structure_new_empty ("public")));
  CrvMessage *message = wait_for (pipeline, CRV_MESSAGE_ELEMENT);
  ASSERT_NE (message, nullptr);
  EXPECT_TRUE (crv_structure_has_name (crv_message_get_structure (message), "public"));
  crv_message_unref (message);

  crv_element_set_state (pipeline, CRV_STATE_PLAYING);
  CrvMessage *eos = wait_for (pipeline, CRV_MESSAGE_EOS);
  ASSERT_NE (eos, nullptr);
  // The inner sink's own EOS has to stay in the bin; what reaches the application is an EOS whose
  // source is the pipeline.
  EXPECT_EQ (CRV_MESSAGE_SRC (eos), CRV_OBJECT (pipeline));
  crv_message_unref (eos);
  // The bin saw its sink's EOS and its ASYNC_DONE, which stay inside.
  EXPECT_NE (std::find (seen.begin (), seen.end (), "eos"), seen.end ());
  EXPECT_NE (std::find (seen.begin (), seen.end (), "async-done"), seen.end ());
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

// ---- probes ------------------------------------------------------------------------------

struct ProbeCount {
  int buffers = 0;
  int events = 0;
};

// The type is a set of flags, so it is tested with a mask. Whatever is not a buffer counts as an
// event, so the mask given to crv_pad_add_probe decides what ends up in events.
CrvPadProbeReturn
count_items (CrvPad *, CrvPadProbeInfo *info, gpointer data)
{
  ProbeCount *count = static_cast<ProbeCount *> (data);
  if (info->type & CRV_PAD_PROBE_TYPE_BUFFER)
    count->buffers++;
  else
    count->events++;
  return CRV_PAD_PROBE_OK;
}

// The data is a count of calls, raised before it is tested: call 1 passes, call 2 drops, call 3
// passes, and so on.
CrvPadProbeReturn
drop_every_other (CrvPad *, CrvPadProbeInfo *, gpointer data)
{
  return ++*static_cast<int *> (data) % 2 == 0 ? CRV_PAD_PROBE_DROP : CRV_PAD_PROBE_OK;
}

// Has nothing to do but stay in place: on a blocking probe this answer keeps the pad blocked until
// the probe is removed.
CrvPadProbeReturn
block_all (CrvPad *, CrvPadProbeInfo *, gpointer)
{
  return CRV_PAD_PROBE_OK;
}


TEST (Probes, SeeAndDropData)
{
  Running run ("fakesrc name=src num-buffers=6 ! fakesink name=sink");
  ProbeCount seen;
  int passed = 0;
  // This counter sits on the sink's pad, behind the source pad where buffers are dropped, so it
  // sees what is left of the stream.
  crv_pad_add_probe (run.sinkpad, CRV_PAD_PROBE_TYPE_DATA_DOWNSTREAM, count_items, &seen, nullptr);
  crv_pad_add_probe (run.srcpad, CRV_PAD_PROBE_TYPE_BUFFER, drop_every_other, &passed, nullptr);
  crv_element_set_state (run.pipeline, CRV_STATE_PLAYING);
  ASSERT_TRUE (run.ends_with_eos ());
  // Despite its name the variable counts the calls for all six buffers. Calls 2, 4 and 6 dropped
  // theirs, so three buffers arrive.
  EXPECT_EQ (passed, 6);
  EXPECT_EQ (seen.buffers, 3);
  EXPECT_EQ (seen.events, 3); // stream-start, segment, EOS
}

TEST (Probes, ABlockingProbeHoldsTheStreamUntilRemoved)
{
  Running run ("fakesrc name=src num-buffers=3 ! fakesink name=sink");
  ProbeCount seen;
  crv_pad_add_probe (run.sinkpad, CRV_PAD_PROBE_TYPE_BUFFER, count_items, &seen, nullptr);
  gulong block = crv_pad_add_probe (run.srcpad, CRV_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM, block_all, nullptr, nullptr);
  crv_element_set_state (run.pipeline, CRV_STATE_PLAYING);
  gint64 until = g_get_monotonic_time () + 5 * G_USEC_PER_SEC;
  // The pad becomes blocked when the streaming thread reaches it, some time after the state was
  // set, so the test polls with a limit.
  while (!crv_pad_is_blocked (run.srcpad) && g_get_monotonic_time () < until)
    g_usleep (1000);
  ASSERT_TRUE (crv_pad_is_blocked (run.srcpad));
  // Another 50 ms give a buffer that slips past the block time to reach the counter.
  g_usleep (50000);
  EXPECT_EQ (seen.buffers, 0);
  crv_pad_remove_probe (run.srcpad, block);
  ASSERT_TRUE (run.ends_with_eos ());
  // The three buffers arrive complete, so the one held back by the block was delivered after the
  // removal and not lost.
  EXPECT_EQ (seen.buffers, 3);
  EXPECT_FALSE (crv_pad_is_blocked (run.srcpad));
}

// Notes whether the call was made for the idle state. Answering with REMOVE makes this a probe
// that runs once.
CrvPadProbeReturn
note_idle (CrvPad *, CrvPadProbeInfo *info, gpointer data)
{
  *static_cast<bool *> (data) = (info->type & CRV_PAD_PROBE_TYPE_IDLE) != 0;
  return CRV_PAD_PROBE_REMOVE;
}

TEST (Probes, AnIdleProbeOnAnIdlePadRunsAtOnce)
{
  Running run ("fakesrc name=src num-buffers=1 ! fakesink name=sink");
  bool called = false;
  // The pipeline was not started, so nothing is using the pad and the callback runs inside this
  // call. As it removes itself, no probe is left to name, and the id is 0.
  EXPECT_EQ (crv_pad_add_probe (run.srcpad, CRV_PAD_PROBE_TYPE_IDLE, note_idle, &called, nullptr), 0u);
  EXPECT_TRUE (called);
}

// HANDLED ends the query at this pad with the value set here. Queries of other types get OK and go
// on to the source as usual.
CrvPadProbeReturn
answer_duration (CrvPad *, CrvPadProbeInfo *info, gpointer)
{
  CrvQuery *query = CRV_PAD_PROBE_INFO_QUERY (info);
  if (CRV_QUERY_TYPE (query) != CRV_QUERY_DURATION)
    return CRV_PAD_PROBE_OK;
  crv_query_set_duration (query, CRV_FORMAT_TIME, 42);
  return CRV_PAD_PROBE_HANDLED;
}

TEST (Probes, AQueryProbeCanAnswerInsteadOfUpstream)
{
  Running run ("fakesrc name=src ! fakesink name=sink");
  gint64 duration = 0;
  // The query fails without the probe, which shows that the 42 below comes from the probe and not
  // from the source.
  EXPECT_FALSE (crv_element_query_duration (run.pipeline, CRV_FORMAT_TIME, &duration));
  crv_pad_add_probe (run.sinkpad, CRV_PAD_PROBE_TYPE_QUERY_UPSTREAM, answer_duration, nullptr, nullptr);
  ASSERT_TRUE (crv_element_query_duration (run.pipeline, CRV_FORMAT_TIME, &duration));
  EXPECT_EQ (duration, 42);
}

// ---- tracer hooks --------------------------------------------------------------------------

struct HookTracer {
  CrvTracer parent;
  // Points to a vector owned by the test, and has to be set before the first hook is registered,
  // as note writes to it unchecked.
  std::vector<std::string> *calls;
  guint64 last_ts;
  // True as long as no time stamp is lower than the one before it; once false it stays false.
  // Equal stamps are accepted.
  bool ordered;
};
struct HookTracerClass {
  CrvTracerClass parent_class;
};
G_DEFINE_TYPE (HookTracer, hook_tracer, CRV_TYPE_TRACER)
void hook_tracer_class_init (HookTracerClass *) {}
// Only this field needs a value. last_ts is already 0 in the cleared instance, so the first time
// stamp passes whatever it is.
void hook_tracer_init (HookTracer *self) { self->ordered = true; }

void
note (CrvTracer *tracer, guint64 ts, const std::string &call)
{
  HookTracer *self = reinterpret_cast<HookTracer *> (tracer);
  self->ordered = self->ordered && ts >= self->last_ts;
  self->last_ts = ts;
  self->calls->push_back (call);
}

// After the tracer and the time stamp the parameters depend on the hook. G_CALLBACK erases the
// function's type, so the compiler cannot notice a signature that does not match the hook it is
// registered for.
void
on_bin_add_pre (CrvTracer *tracer, guint64 ts, CrvBin *, CrvElement *element)
{
  note (tracer, ts, std::string ("bin-add-pre ") + CRV_OBJECT_NAME (element));
}

void
on_bin_add_post (CrvTracer *tracer, guint64 ts, CrvBin *bin, CrvElement *element, gboolean success)
{
  note (tracer, ts, std::string ("bin-add-post ") + CRV_OBJECT_NAME (bin) + " " + CRV_OBJECT_NAME (element)
      + (success ? " added" : " refused"));
}

void
on_change_state_post (CrvTracer *tracer, guint64 ts, CrvElement *element, CrvStateChange transition,
    CrvStateChangeResult)
{
  // Just this one step is noted, which keeps the expected list to one line for each element.
  if (transition == CRV_STATE_CHANGE_NULL_TO_READY)
    note (tracer, ts, std::string ("change-state ") + CRV_OBJECT_NAME (element));
}

void
on_push_pre (CrvTracer *tracer, guint64 ts, CrvPad *pad, CrvBuffer *)
{
  note (tracer, ts, std::string ("push-pre ") + CRV_OBJECT_NAME (pad));
}

void
on_push_post (CrvTracer *tracer, guint64 ts, CrvPad *, CrvFlowReturn ret)
{
  // The name of the flow result is part of the text, so the list also checks that the hook is
  // given the outcome of the push.
  note (tracer, ts, std::string ("push-post ") + crv_flow_get_name (ret));
}

TEST (TracerHooks, CalledInOrderWithTheirArguments)
{
  std::vector<std::string> calls;
  // The test holds the reference itself, as releasing it later is what ends the tracer.
  HookTracer *tracer = reinterpret_cast<HookTracer *> (g_object_ref_sink (g_object_new (hook_tracer_get_type (), nullptr)));
  tracer->calls = &calls;
  CrvTracer *t = CRV_TRACER (tracer);
  ASSERT_TRUE (crv_tracing_register_hook (t, "bin-add-pre", G_CALLBACK (on_bin_add_pre)));
  ASSERT_TRUE (crv_tracing_register_hook (t, "bin-add-post", G_CALLBACK (on_bin_add_post)));
  ASSERT_TRUE (crv_tracing_register_hook (t, "element-change-state-post", G_CALLBACK (on_change_state_post)));
  ASSERT_TRUE (crv_tracing_register_hook (t, "pad-push-pre", G_CALLBACK (on_push_pre)));
  ASSERT_TRUE (crv_tracing_register_hook (t, "pad-push-post", G_CALLBACK (on_push_post)));
  // An unknown hook name has to be refused, not stored and silently left without calls.
  EXPECT_FALSE (crv_tracing_register_hook (t, "no-such-hook", G_CALLBACK (on_push_pre)));

  CrvElement *bin = make ("bin", "box");
  g_object_ref_sink (bin);
  crv_bin_add (CRV_BIN (bin), make ("fakesink", "one"));
  // The name "one" is already taken in the bin, so this element is refused. Both hooks still run
  // for it, the second with success false, which gives the "refused" line.
  crv_bin_add (CRV_BIN (bin), make ("fakesink", "one"));
  crv_element_set_state (bin, CRV_STATE_READY);
  CrvPad *src = crv_pad_new ("out", CRV_PAD_SRC);
  g_object_ref_sink (src);
  crv_pad_set_active (src, TRUE);
  // The pad has no peer, so the push ends as not linked, and even then the hook before and the
  // hook after it are both called.
  crv_pad_push (src, crv_buffer_new_allocate (1));
  std::vector<std::string> expected = {
    "bin-add-pre one", "bin-add-post box one added", "bin-add-pre one", "bin-add-post box one refused",
    "change-state box", "change-state one", "push-pre out", "push-post not-linked",
  };
  // a bin steps its children within its own step, so the child's comes first
  std::swap (expected[4], expected[5]);
  EXPECT_EQ (calls, expected);
  EXPECT_TRUE (tracer->ordered);

  // The tracer's hooks go with it.
  crv_object_unref (tracer);
  // Cleared after the tracer is released, so the list stays empty only if the next push reaches
  // none of its hooks.
  calls.clear ();
  crv_pad_push (src, crv_buffer_new_allocate (1));
  EXPECT_TRUE (calls.empty ());
  crv_object_unref (src);
  crv_element_set_state (bin, CRV_STATE_NULL);
  crv_object_unref (bin);
}

// ---- a sometimes pad linked by the parser -------------------------------------------------

// Makes its source pad on the way to PAUSED, as a demuxer does once it knows
// its streams.
struct LatePads {
  CrvElement parent;
};
struct LatePadsClass {
  CrvElementClass parent_class;
};
G_DEFINE_TYPE (LatePads, late_pads, CRV_TYPE_ELEMENT)
CrvStaticPadTemplate late_template = CRV_STATIC_PAD_TEMPLATE ("src_%u", CRV_PAD_SRC, CRV_PAD_SOMETIMES,
    CRV_STATIC_CAPS_ANY);

CrvStateChangeResult
late_pads_change_state (CrvElement *element, CrvStateChange transition)
{
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED) {
    // The name fits the template "src_%u". The pad is added before the parent class carries out
    // the transition, so it is already there during that step.
    crv_element_add_pad (element, crv_pad_new_from_static_template (&late_template, "src_0"));
    // Tells that no further pads will follow, since this element makes just one.
    crv_element_no_more_pads (element);
  }
  return CRV_ELEMENT_CLASS (late_pads_parent_class)->change_state (element, transition);
}

void
late_pads_class_init (LatePadsClass *klass)
{
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &late_template);
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Late pads", "Demuxer", "Late", "tests");
  klass->parent_class.change_state = late_pads_change_state;
}
void late_pads_init (LatePads *) {}

TEST (DynamicPads, TheParserLinksASometimesPadWhenItAppears)
{
  // A parsed description finds its elements by factory name, so this class has to be registered,
  // unlike those made with new_of.
  ASSERT_TRUE (crv_element_register (nullptr, "latepads", CRV_RANK_NONE, late_pads_get_type ()));
  GError *error = nullptr;
  CrvElement *pipeline = crv_parse_launch ("latepads name=demux ! fakesink name=sink", &error);
  ASSERT_EQ (error, nullptr) << error->message;
  CrvElement *sink = crv_bin_get_by_name (CRV_BIN (pipeline), "sink");
  CrvPad *sinkpad = crv_element_get_static_pad (sink, "sink");
  // The source pad does not exist yet, so the parser must have accepted the description without
  // making the link.
  EXPECT_FALSE (crv_pad_is_linked (sinkpad));
  crv_element_set_state (pipeline, CRV_STATE_PAUSED);
  // The pad is added within the state change, so the link is expected to be there when
  // crv_element_set_state returns, with no wait.
  CrvPad *peer = crv_pad_get_peer (sinkpad);
  ASSERT_NE (peer, nullptr);
  EXPECT_STREQ (CRV_OBJECT_NAME (peer), "src_0");
  crv_object_unref (peer);
  crv_object_unref (sinkpad);
  crv_object_unref (sink);
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

void
note_linked_on_removal (CrvElement *, CrvPad *pad, bool *linked)
{
  *linked = crv_pad_is_linked (pad);
}

// Linked pads hold each other: a pad removed, or an element disposed, while
// linked must still free its pads and their sticky events.
TEST (DynamicPads, ARemovedLinkedPadIsUnlinkedAndFreed)
{
  GError *error = nullptr;
  CrvElement *pipeline = crv_parse_launch ("fakesrc name=src num-buffers=1 ! identity name=mid ! fakesink name=sink",
      &error);
  ASSERT_EQ (error, nullptr) << error->message;
  crv_element_set_state (pipeline, CRV_STATE_PAUSED);
  ASSERT_EQ (crv_element_get_state (pipeline, nullptr, nullptr, kWait), CRV_STATE_CHANGE_SUCCESS);
  // The pipeline first had to reach PAUSED so that its pads hold the sticky events of a stream.
  // Now it is stopped, so that no streaming thread keeps a pad alive during the checks.
  crv_element_set_state (pipeline, CRV_STATE_NULL);

  const struct {
    const char *element, *pad;
  } names[] = { { "src", "src" }, { "mid", "sink" }, { "mid", "src" }, { "sink", "sink" } };
  // The pads in the order of names, so 2 is the source pad of "mid" and 3 is the sink's pad linked
  // to it. The entries become weak pointers: they hold no reference, and GObject sets them to null
  // when the pad goes away.
  CrvPad *pads[G_N_ELEMENTS (names)];
  for (gsize i = 0; i < G_N_ELEMENTS (names); i++) {
    CrvElement *element = crv_bin_get_by_name (CRV_BIN (pipeline), names[i].element);
    pads[i] = crv_element_get_static_pad (element, names[i].pad);
    g_object_add_weak_pointer (G_OBJECT (pads[i]), reinterpret_cast<gpointer *> (&pads[i]));
    // The reference from the lookup is given back at once, so that only the element and the link
    // can keep the pad alive.
    crv_object_unref (pads[i]);
    crv_object_unref (element);
  }

  CrvElement *sink = crv_bin_get_by_name (CRV_BIN (pipeline), "sink");
  // Starts as true, so the check below would also fail if the signal were not emitted at all.
  bool linked_on_removal = true;
  g_signal_connect (sink, "pad-removed", G_CALLBACK (note_linked_on_removal), &linked_on_removal);
  EXPECT_TRUE (crv_element_remove_pad (sink, pads[3]));
  EXPECT_FALSE (linked_on_removal);
  // A null entry proves that the pad is gone: neither its former peer nor its sticky events held
  // on to it. The peer, still alive, has to be unlinked in turn.
  EXPECT_EQ (pads[3], nullptr);
  EXPECT_FALSE (crv_pad_is_linked (pads[2]));
  crv_object_unref (sink);

  // The state thread may hold the pipeline a little longer.
  g_object_add_weak_pointer (G_OBJECT (pipeline), reinterpret_cast<gpointer *> (&pipeline));
  crv_object_unref (pipeline);
  gint64 until = g_get_monotonic_time () + 5 * G_USEC_PER_SEC;
  // The pointer may be cleared by another thread while this loop reads it, hence the atomic read.
  while (g_atomic_pointer_get (&pipeline) && g_get_monotonic_time () < until)
    g_usleep (1000);
  // The other three pads go with the pipeline, although those between "src" and "mid" were still
  // linked when it was released.
  for (CrvPad *pad : pads)
    EXPECT_EQ (pad, nullptr);
}

// ---- several sink pads through the collect helper ---------------------------------------

// Sums each pair of buffers of its two sink pads into one buffer.
struct Summer {
  CrvElement parent;
  // Made in summer_init and released in summer_finalize.
  CrvCollectPads *collect;
  // No reference of its own: the pad belongs to the element once crv_element_add_pad has taken it.
  CrvPad *srcpad;
};
struct SummerClass {
  CrvElementClass parent_class;
};
G_DEFINE_TYPE (Summer, summer, CRV_TYPE_ELEMENT)
CrvStaticPadTemplate summer_sink = CRV_STATIC_PAD_TEMPLATE ("sink_%u", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);
CrvStaticPadTemplate summer_src = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS, CRV_STATIC_CAPS_ANY);

// Takes at most one buffer from each pad and pushes one buffer as large as all of them together,
// so 2 and 5 bytes give 7. When no pad has a buffer left the streams are over: it sends EOS
// downstream and returns EOS to the helper.
CrvFlowReturn
summer_collect (CrvCollectPads *pads, gpointer user_data)
{
  Summer *self = static_cast<Summer *> (user_data);
  gsize size = 0;
  // Kept apart from size, because empty buffers would leave the sum at 0 without the streams being
  // over.
  gboolean any = FALSE;
  GList *data = crv_collect_pads_get_data (pads);
  for (GList *l = data; l; l = l->next) {
    CrvBuffer *buffer = crv_collect_pads_pop (pads, static_cast<CrvCollectData *> (l->data));
    if (buffer) {
      any = TRUE;
      size += crv_buffer_get_size (buffer);
      crv_buffer_unref (buffer);
    }
  }
  // Frees the cells of the list, not the collect data they point to.
  g_list_free (data);
  if (!any) {
    crv_pad_push_event (self->srcpad, crv_event_new_eos ());
    return CRV_FLOW_EOS;
  }
  return crv_pad_push (self->srcpad, crv_buffer_new_allocate (size));
}

CrvStateChangeResult
summer_change_state (CrvElement *element, CrvStateChange transition)
{
  Summer *self = reinterpret_cast<Summer *> (element);
  // Both calls come before the parent class runs: collecting is switched on before the step to
  // PAUSED lets data in, and off before the step to READY shuts the pads down.
  if (transition == CRV_STATE_CHANGE_READY_TO_PAUSED)
    crv_collect_pads_start (self->collect);
  else if (transition == CRV_STATE_CHANGE_PAUSED_TO_READY)
    crv_collect_pads_stop (self->collect);
  return CRV_ELEMENT_CLASS (summer_parent_class)->change_state (element, transition);
}

void
summer_finalize (GObject *object)
{
  // Released before the parent's finalize, after which the instance can no longer be read.
  crv_object_unref (reinterpret_cast<Summer *> (object)->collect);
  G_OBJECT_CLASS (summer_parent_class)->finalize (object);
}

void
summer_class_init (SummerClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = summer_finalize;
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &summer_sink);
  crv_element_class_add_static_pad_template (CRV_ELEMENT_CLASS (klass), &summer_src);
  klass->parent_class.change_state = summer_change_state;
}

void
summer_init (Summer *self)
{
  self->collect = crv_collect_pads_new ();
  // The element passes itself as user data without a reference. That is enough because it owns the
  // helper and so outlives it in normal use.
  crv_collect_pads_set_function (self->collect, summer_collect, self);
  // Both names fit the template "sink_%u". The pads are made with the element and not on request,
  // so a test can link them by name right away.
  for (const char *name : {"sink_0", "sink_1"}) {
    CrvPad *pad = crv_pad_new_from_static_template (&summer_sink, name);
    // The helper takes charge of the pad before the element shows it to others, so no data can
    // come in unhandled.
    crv_collect_pads_add_pad (self->collect, pad);
    crv_element_add_pad (CRV_ELEMENT (self), pad);
  }
  self->srcpad = crv_pad_new_from_static_template (&summer_src, "src");
  crv_element_add_pad (CRV_ELEMENT (self), self->srcpad);
}

TEST (BaseClasses, CollectPadsTakeOneBufferOfEachPad)
{
  CrvElement *pipeline = make ("pipeline");
  CrvElement *small = make ("fakesrc");
  CrvElement *large = make ("fakesrc");
  g_object_set (small, "num-buffers", 3, "sizemax", 2, nullptr);
  g_object_set (large, "num-buffers", 3, "sizemax", 5, nullptr);
  CrvElement *sum = new_of (summer_get_type (), "sum");
  CrvElement *sink = new_of (record_sink_get_type (), "sink");
  crv_bin_add_many (CRV_BIN (pipeline), small, large, sum, sink, nullptr);
  // The sink pad is named for each source, so that one feeds "sink_0" and the other "sink_1".
  ASSERT_TRUE (crv_element_link_pads (small, "src", sum, "sink_0"));
  ASSERT_TRUE (crv_element_link_pads (large, "src", sum, "sink_1"));
  ASSERT_TRUE (crv_element_link (sum, sink));
  crv_element_set_state (pipeline, CRV_STATE_PLAYING);
  CrvMessage *end = wait_for (pipeline, (CrvMessageType) (CRV_MESSAGE_EOS | CRV_MESSAGE_ERROR));
  ASSERT_NE (end, nullptr);
  EXPECT_EQ (CRV_MESSAGE_TYPE (end), CRV_MESSAGE_EOS);
  crv_message_unref (end);
  RecordSink *record = reinterpret_cast<RecordSink *> (sink);
  EXPECT_EQ (record->renders, 3);
  // The two sources send buffers of 2 and 5 bytes, so three sums of 7 make 21. As the sizes
  // differ, taking both buffers from the same pad would give another total.
  EXPECT_EQ (record->bytes, 3u * 7u);
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
}

// ---- clock and latency -------------------------------------------------------------------

TEST (Clock, ALostClockIsReplacedAtTheNextPlaying)
{
  Running run ("fakesrc name=src is-live=true sizemax=8 ! fakesink name=sink");
  crv_element_set_state (run.pipeline, CRV_STATE_PLAYING);
  // Takes the first clock message off the bus, so that the last wait of this test cannot be
  // satisfied by it.
  CrvMessage *first = wait_for (run.pipeline, CRV_MESSAGE_NEW_CLOCK);
  ASSERT_NE (first, nullptr);
  crv_message_unref (first);
  CrvClock *clock = crv_element_get_clock (run.pipeline);
  CrvElement *sink = crv_pad_get_parent_element (run.sinkpad);
  // The message is posted by the sink, as if the sink had noticed the loss, so it has to find its
  // way from a child to the pipeline's bus.
  crv_element_post_message (sink, crv_message_new_clock_lost (CRV_OBJECT (sink), clock));
  crv_object_unref (sink);
  crv_object_unref (clock);
  CrvMessage *lost = wait_for (run.pipeline, CRV_MESSAGE_CLOCK_LOST);
  ASSERT_NE (lost, nullptr);
  crv_message_unref (lost);
  // The pipeline picks its clock on the way to PLAYING, hence the trip to PAUSED and back after
  // the loss.
  crv_element_set_state (run.pipeline, CRV_STATE_PAUSED);
  crv_element_set_state (run.pipeline, CRV_STATE_PLAYING);
  CrvMessage *next = wait_for (run.pipeline, CRV_MESSAGE_NEW_CLOCK);
  ASSERT_NE (next, nullptr);
  crv_message_unref (next);
}

TEST (Latency, ALivePipelineConfiguresItsSourcesLatencyAndSaysSo)
{
  gchar *dir = g_dir_make_tmp ("crv-flow-XXXXXX", nullptr);
  gchar *path = g_build_filename (dir, "live.ctm", nullptr);
  // Describes a live stream that holds back 40000000 ns for each buffer, which is the latency the
  // pipeline has to find out.
  std::string text = CRV_TEST_MEDIA_HEADER "\n"
      "container, duration=(guint64)2000000000, live=true, buffer-duration=(guint64)40000000\n"
      "stream, caps=\"audio/x-raw\"\n";
  ASSERT_TRUE (g_file_set_contents (path, text.c_str (), -1, nullptr));
  std::string description = std::string ("testmediasrc name=src location=") + path + " ! fakesink name=sink";
  {
    // The inner scope ends run, and with it the pipeline, before the file that it reads is
    // deleted.
    Running run (description.c_str ());
    crv_element_set_state (run.pipeline, CRV_STATE_PLAYING);
    CrvMessage *latency = wait_for (run.pipeline, CRV_MESSAGE_LATENCY);
    ASSERT_NE (latency, nullptr);
    EXPECT_EQ (CRV_MESSAGE_SRC (latency), CRV_OBJECT (run.pipeline));
    crv_message_unref (latency);
    CrvElement *sink = crv_pad_get_parent_element (run.sinkpad);
    // The 40000000 ns of the file are 40 ms. The sink has to end up with that value, which shows
    // that the latency was handed to it and not just announced.
    EXPECT_EQ (crv_base_sink_get_latency (CRV_BASE_SINK (sink)), 40 * CRV_MSECOND);
    crv_object_unref (sink);
  }
  g_unlink (path);
  g_rmdir (dir);
  g_free (path);
  g_free (dir);
}

// ---- the last reference dropped on the pipeline's own thread -----------------------------

// Hands the pipeline's last reference to its state thread: the sync handler
// releases it while that thread posts the pipeline's ASYNC_DONE.
struct LastReference {
  GMutex lock;
  GCond cond;
  CrvElement *pipeline = nullptr; // the handler's reference
  bool released = false;          // the test's own reference is gone
  bool bus_gone = false;
  // One deadline for the whole test: the waits share it, so together they cannot take longer than
  // these five seconds.
  gint64 deadline = g_get_monotonic_time () + 5 * G_USEC_PER_SEC;

  LastReference ()
  {
    g_mutex_init (&lock);
    g_cond_init (&cond);
  }
  ~LastReference ()
  {
    g_mutex_clear (&lock);
    g_cond_clear (&cond);
  }

  // The caller must hold the lock, which g_cond_wait_until gives up while it sleeps. The flag is
  // passed by reference so that each turn reads it afresh. The loop copes with spurious wake-ups
  // and ends when the deadline has passed, even if the flag is still false.
  void wait (const bool &flag)
  {
    while (!flag && g_cond_wait_until (&cond, &lock, deadline))
      ;
  }
  // The flag changes under the lock, so a waiter between its test and its sleep cannot miss the
  // broadcast. A caller must not hold the lock already, as a GMutex is not recursive.
  void set (bool &flag)
  {
    g_mutex_lock (&lock);
    flag = true;
    g_cond_broadcast (&cond);
    g_mutex_unlock (&lock);
  }
};

CrvBusSyncReply
release_on_async_done (CrvBus *, CrvMessage *message, gpointer data)
{
  auto *last = static_cast<LastReference *> (data);
  g_mutex_lock (&last->lock);
  CrvElement *pipeline = nullptr;
  // The fakesink or another child may post this type too, so the source is compared as well. After
  // the swap last->pipeline is null, and the reference is taken just once.
  if (CRV_MESSAGE_TYPE (message) == CRV_MESSAGE_ASYNC_DONE && CRV_MESSAGE_SRC (message) == CRV_OBJECT (last->pipeline)) {
    // Holds the posting thread until the test has dropped its own reference, so that the one
    // released below can be the last.
    last->wait (last->released);
    std::swap (pipeline, last->pipeline);
  }
  g_mutex_unlock (&last->lock);
  // Released after unlocking: disposing the pipeline can also end the bus, whose notify calls set
  // on this same lock, and with the lock still held that thread would wait for itself.
  if (pipeline)
    crv_object_unref (pipeline);
  // No message is queued, so none stays on the bus where it might keep its source alive.
  return CRV_BUS_DROP;
}

TEST (Threads, APipelineDisposedByItsOwnStateThreadEnds)
{
  LastReference last;
  GError *error = nullptr;
  CrvElement *pipeline = crv_parse_launch ("fakesrc num-buffers=1 ! fakesink", &error);
  ASSERT_EQ (error, nullptr) << error->message;
  // The second reference, meant for the handler. It is taken before the handler is installed,
  // which compares message sources with it.
  last.pipeline = CRV_ELEMENT (g_object_ref (pipeline));
  // The bus goes last, once nothing of the pipeline calls the handler.
  CrvBus *bus = crv_element_get_bus (pipeline);
  crv_bus_set_sync_handler (bus, release_on_async_done, &last, [] (gpointer data) {
    auto *l = static_cast<LastReference *> (data);
    l->set (l->bus_gone);
  });
  crv_object_unref (bus);

  crv_element_set_state (pipeline, CRV_STATE_PAUSED);
  // The reference goes before the flag is set. The other way round the handler could release its
  // own first, and the last one would be dropped on this thread.
  crv_object_unref (pipeline);
  last.set (last.released);
  g_mutex_lock (&last.lock);
  // The handler and its notify use last, which lives on this stack frame, so the test must stay
  // until the bus has let go of it.
  last.wait (last.bus_gone);
  g_mutex_unlock (&last.lock);
  EXPECT_TRUE (last.bus_gone);
  // Null shows that the handler did take the reference, so the pipeline ended by way of the
  // callback.
  EXPECT_EQ (last.pipeline, nullptr);
}

// A task stopped and started again, then freed, from its own thread.
struct SelfStopping {
  CrvTask *task = nullptr;
  // Changed on the task's thread; the test reads it after freed has turned true.
  int calls = 0;
  // Set on the task's thread and polled from the test's, hence atomic.
  std::atomic<bool> freed{ false };
};

// The first call stops and restarts the task from within, which must lead to another call and not
// leave the task stopped. The second frees the task while its own function is still running, so
// the actual release has to wait until this function has returned.
void
self_stopping_step (gpointer data)
{
  auto *self = static_cast<SelfStopping *> (data);
  if (++self->calls == 1) {
    crv_task_stop (self->task);
    crv_task_start (self->task);
  } else {
    crv_task_free (self->task);
  }
}

TEST (Threads, ATaskStoppedFromItsOwnThreadEnds)
{
  SelfStopping self;
  // The notify is the sign that the task is done with self, which is a local variable of the test
  // and so must outlive the task.
  self.task = crv_task_new (self_stopping_step, &self,
      [] (gpointer data) { static_cast<SelfStopping *> (data)->freed = true; });
  crv_task_start (self.task);
  gint64 until = g_get_monotonic_time () + 5 * G_USEC_PER_SEC;
  while (!self.freed && g_get_monotonic_time () < until)
    g_usleep (1000);
  EXPECT_TRUE (self.freed);
  // Two calls mean that the restart worked and that the function did not run again after the free.
  EXPECT_EQ (self.calls, 2);
}

// ---- the bus at NULL -------------------------------------------------------------------------

class AutoFlushBus : public ::testing::TestWithParam<bool> {};

TEST_P (AutoFlushBus, DecidesWhetherTheMessagesOutliveNull)
{
  const bool flush = GetParam ();
  Running run ("fakesrc name=src num-buffers=1 ! fakesink name=sink");
  // Set before the pipeline goes to NULL, since that is the step at which the setting takes
  // effect.
  crv_pipeline_set_auto_flush_bus (CRV_PIPELINE (run.pipeline), flush);
  EXPECT_EQ (crv_pipeline_get_auto_flush_bus (CRV_PIPELINE (run.pipeline)), flush);
  crv_element_set_state (run.pipeline, CRV_STATE_PAUSED);
  // Waits for the preroll to end, so that its messages have been posted before the pipeline goes
  // to NULL.
  crv_element_get_state (run.pipeline, nullptr, nullptr, kWait);
  crv_element_set_state (run.pipeline, CRV_STATE_NULL);
  CrvBus *bus = crv_element_get_bus (run.pipeline);
  // Nobody reads the bus, so the messages of the way to PAUSED are still on it. With flushing on,
  // the step to NULL throws them away; with it off they stay, so pending is the opposite of flush.
  EXPECT_EQ (crv_bus_have_pending (bus), !flush);
  crv_object_unref (bus);
}

INSTANTIATE_TEST_SUITE_P (Flow, AutoFlushBus, ::testing::Bool ());

} // namespace

// Streams and stream collections, and the two messages that carry them.
#include "crv-test-env.h"

namespace {

// Checks how streams, stream collections and the two messages behave when they are built, filled
// and read back. The helper turns caps text into a stream whose type follows from the caps, and
// the tests hand those streams to collections, which take over the reference they are given. The
// last test passes one collection through both messages and unrefs what the parse calls return, so
// it also shows which calls lend a pointer and which give a reference.
const auto *env = ::testing::AddGlobalTestEnvironment (new crv_test::PluginEnv ("", ""));

CrvStream *
stream (const char *id, const char *caps_text)
{
  // The local caps reference is dropped once the stream is built, so the caller is left owning
  // only the stream.
  CrvCaps *caps = crv_caps_from_string (caps_text);
  CrvStream *s = crv_stream_new (id, caps, crv_stream_type_from_caps (caps), CRV_STREAM_FLAG_NONE);
  crv_caps_unref (caps);
  return s;
}

TEST (Streams, TypeFromCaps)
{
  struct Case {
    const char *caps;
    CrvStreamType type;
  } cases[] = {
    { "audio/x-raw", CRV_STREAM_TYPE_AUDIO }, { "video/x-h264", CRV_STREAM_TYPE_VIDEO },
    { "image/png", CRV_STREAM_TYPE_VIDEO }, { "text/x-raw", CRV_STREAM_TYPE_TEXT },
    { "application/x-subtitle", CRV_STREAM_TYPE_TEXT }, { "application/ogg", CRV_STREAM_TYPE_UNKNOWN },
    { "EMPTY", CRV_STREAM_TYPE_UNKNOWN },
  };
  for (const auto &c : cases) {
    CrvCaps *caps = crv_caps_from_string (c.caps);
    EXPECT_EQ (crv_stream_type_from_caps (caps), c.type) << c.caps;
    crv_caps_unref (caps);
  }
}

TEST (Streams, CollectionKeepsOrderAndRefusesDuplicates)
{
  CrvStreamCollection *collection = crv_stream_collection_new ("upstream");
  CrvStream *audio = stream ("a0", "audio/x-raw");
  EXPECT_TRUE (crv_stream_collection_add_stream (collection, audio));
  EXPECT_TRUE (crv_stream_collection_add_stream (collection, stream ("v0", "video/x-raw")));
  // The first add handed the reference behind audio to the collection, so the repeated add gets
  // one of its own to use up, and nothing is unreffed here after the refusal.
  EXPECT_FALSE (crv_stream_collection_add_stream (collection, (CrvStream *) crv_object_ref (audio)));
  ASSERT_EQ (crv_stream_collection_get_size (collection), 2u);
  EXPECT_STREQ (crv_stream_get_stream_id (crv_stream_collection_get_stream (collection, 1)), "v0");
  // Index 2 is one past the last of the two streams and gives null.
  EXPECT_EQ (crv_stream_collection_get_stream (collection, 2), nullptr);
  EXPECT_STREQ (crv_stream_collection_get_upstream_id (collection), "upstream");
  crv_object_unref (collection);
}

TEST (Streams, MessagesCarryTheCollectionAndTheSelection)
{
  CrvStreamCollection *collection = crv_stream_collection_new (nullptr);
  crv_stream_collection_add_stream (collection, stream ("a0", "audio/x-raw"));
  crv_stream_collection_add_stream (collection, stream ("t0", "text/x-raw"));

  CrvMessage *announced = crv_message_new_stream_collection (nullptr, collection);
  CrvStreamCollection *parsed = nullptr;
  crv_message_parse_stream_collection (announced, &parsed);
  EXPECT_EQ (parsed, collection);
  crv_object_unref (parsed);
  crv_message_unref (announced);

  CrvMessage *selected = crv_message_new_streams_selected (nullptr, collection);
  // Index 1 is "t0", so the message carries both streams but selects only one.
  crv_message_streams_selected_add (selected, crv_stream_collection_get_stream (collection, 1));
  // A copy shares the selection.
  CrvMessage *copy = crv_message_copy (selected);
  ASSERT_EQ (crv_message_streams_selected_get_size (copy), 1u);
  // This getter gives a reference that must be released, unlike crv_stream_collection_get_stream,
  // whose result is used above without an unref.
  CrvStream *first = crv_message_streams_selected_get_stream (copy, 0);
  EXPECT_STREQ (crv_stream_get_stream_id (first), "t0");
  EXPECT_EQ (crv_stream_get_stream_type (first), CRV_STREAM_TYPE_TEXT);
  EXPECT_EQ (crv_message_streams_selected_get_stream (copy, 1), nullptr);
  crv_object_unref (first);
  crv_message_parse_streams_selected (copy, &parsed);
  EXPECT_EQ (parsed, collection);
  crv_object_unref (parsed);
  crv_message_unref (copy);
  crv_message_unref (selected);
  crv_object_unref (collection);
}

}  // namespace

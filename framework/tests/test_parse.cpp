// Pipelines from text: what each description builds, and its error.
#include "crv-test-env.h"

#include <string>

namespace {

// Gives launch descriptions to the parser as one text, as separate words and as the content of a
// bin, and compares the element tree, its links and the error with fixed expectations. The table
// rows share one parameterized body, which writes the links of a result as text so that a whole
// topology compares as one string. Result and error are checked apart, since several descriptions
// give both. The last test leaves the parser and checks the debug color sequences and the color
// mode, which it sets to ON at its end.
const auto *env = ::testing::AddGlobalTestEnvironment (
    new crv_test::PluginEnv (CRV_BUILTIN_PLUGIN_DIR, nullptr));

// Shares an int field with the CrvParseError codes, so it has to stay a value that none of them
// uses.
constexpr int kNoError = -1;

// One row of the table. A row may set both top_type and error: the parser then reports a problem
// and still returns what it could build.
struct ParseCase {
  const char *description;
  const char *top_type;   // type name of the result; nullptr: no element
  int children;           // of a bin result
  int error;              // CrvParseError, or kNoError
  const char *links;      // "a>b" pairs of linked children, space separated
};

// A child's name; caps filters made from caps texts have default names.
std::string
name_of (CrvObject *object)
{
  return g_str_equal (G_OBJECT_TYPE_NAME (object), "CrvCapsFilter") ? "capsfilter" : CRV_OBJECT_NAME (object);
}

// "a>b" for each link between children of the result, in child order.
std::string
links_of (CrvBin *bin)
{
  std::string out;
  GList *children = crv_bin_list_children (bin);
  for (GList *l = children; l; l = l->next) {
    CrvElement *element = CRV_ELEMENT (l->data);
    // Walking the source pads alone reports each link once, from its upstream end.
    for (GList *p = element->srcpads; p; p = p->next) {
      CrvPad *peer = CRV_PAD (p->data)->peer;
      // An unlinked pad has no peer, and a peer whose parent is not an element does not belong to
      // a link between elements. The null test has to come first because the parent is read
      // through the peer.
      if (peer == nullptr || !CRV_IS_ELEMENT (CRV_OBJECT_PARENT (peer)))
        continue;
      if (!out.empty ())
        out += " ";
      out += name_of (CRV_OBJECT (element)) + ">" + name_of (CRV_OBJECT_PARENT (peer));
    }
  }
  // The list holds a reference to each child, so these go together with the list.
  g_list_free_full (children, crv_object_unref);
  return out;
}

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P (Parse, BuildsWhatItDescribes)
{
  const ParseCase &c = GetParam ();
  GError *error = nullptr;
  CrvElement *element = crv_parse_launch (c.description, &error);
  // The null error has a branch of its own because the failure text of the last branch reads
  // error->message.
  if (c.error == kNoError)
    EXPECT_EQ (error, nullptr) << (error ? error->message : "");
  else if (error == nullptr)
    ADD_FAILURE () << "no error for " << c.description;
  else
    EXPECT_TRUE (g_error_matches (error, CRV_PARSE_ERROR, c.error)) << error->message;
  if (c.top_type == nullptr) {
    EXPECT_EQ (element, nullptr);
  } else {
    ASSERT_NE (element, nullptr) << c.description;
    EXPECT_STREQ (G_OBJECT_TYPE_NAME (element), c.top_type);
    // A single element comes back without a bin around it, as "fakesink name=only" does, and then
    // the child count and links of the row are not looked at.
    if (CRV_IS_BIN (element)) {
      EXPECT_EQ (CRV_BIN_NUMCHILDREN (element), c.children);
      EXPECT_EQ (links_of (CRV_BIN (element)), c.links);
    }
    // Sinking takes over a reference that is still floating, so that the unref releases the
    // element.
    crv_object_unref (crv_object_ref_sink (element));
  }
  g_clear_error (&error);
}

// A name with a dot refers to an element instead of making one: "tee name=t t. ! fakesink name=x
// t. ! fakesink name=y" after "fakesrc name=s !" gives 4 children and the links s>t, t>x and t>y.
// A nested bin counts as one child. Property, link and unknown element errors keep the rest of the
// pipeline: with nosuchthing between p and q, both stay as 2 children without a link. Syntax
// errors return no element.
INSTANTIATE_TEST_SUITE_P (Launch, Parse, ::testing::Values (
    ParseCase { "fakesrc name=a ! fakesink name=b", "CrvPipeline", 2, kNoError, "a>b" },
    ParseCase { "fakesink name=only", "CrvFakeSink", 0, kNoError, "" },
    ParseCase { "fakesrc name=a ! video/x-raw, width=(int)320 ! fakesink name=b", "CrvPipeline", 3, kNoError,
                "a>capsfilter capsfilter>b" },
    ParseCase { "fakesrc name=a a. ! identity name=i ! fakesink name=b", "CrvPipeline", 3, kNoError, "a>i i>b" },
    ParseCase { "fakesink name=k fakesrc name=s ! k.", "CrvPipeline", 2, kNoError, "s>k" },
    ParseCase { "fakesrc name=s ! tee name=t t. ! fakesink name=x t. ! fakesink name=y", "CrvPipeline", 4, kNoError,
                "s>t t>x t>y" },
    ParseCase { "fakesrc name=s num-buffers=3 location=\"a b\" ! fakesink name=b", "CrvPipeline", 2,
                CRV_PARSE_ERROR_NO_SUCH_PROPERTY, "s>b" },
    ParseCase { "( name=inner fakesrc ! fakesink ) fakesrc name=z", "CrvPipeline", 2, kNoError, "" },
    ParseCase { "bin.( fakesrc name=a ! fakesink name=b )", "CrvBin", 2, kNoError, "a>b" },
    // A bin links through a ghost pad for its unlinked pad.
    ParseCase { "bin.( name=b fakesrc name=a ) ! fakesink name=k", "CrvPipeline", 2, kNoError, "b>k" },
    ParseCase { "fakesrc name=a num-buffers=many ! fakesink name=b", "CrvPipeline", 2,
                CRV_PARSE_ERROR_COULD_NOT_SET_PROPERTY, "a>b" },
    ParseCase { "fakesrc name=p ! nosuchthing ! fakesink name=q", "CrvPipeline", 2, CRV_PARSE_ERROR_NO_SUCH_ELEMENT, "" },
    ParseCase { "fakesink name=r ! fakesrc name=t", "CrvPipeline", 2, CRV_PARSE_ERROR_LINK, "" },
    ParseCase { "nosuchthing", nullptr, 0, CRV_PARSE_ERROR_NO_SUCH_ELEMENT, "" },
    ParseCase { "fakesrc ! ! fakesink", nullptr, 0, CRV_PARSE_ERROR_SYNTAX, "" },
    ParseCase { "fakesrc name=\"open ! fakesink", nullptr, 0, CRV_PARSE_ERROR_SYNTAX, "" },
    ParseCase { "( fakesrc ! fakesink", nullptr, 0, CRV_PARSE_ERROR_SYNTAX, "" },
    ParseCase { "fakesrc ! video/x-raw", nullptr, 0, CRV_PARSE_ERROR_SYNTAX, "" },
    ParseCase { "", nullptr, 0, CRV_PARSE_ERROR_EMPTY, "" }));

// Words keep their blanks: a property value may hold a whole caps text.
TEST (Launch, WordsKeepTheirBlanks)
{
  const gchar *words[] = { "fakesrc", "!", "capsfilter", "name=f", "caps=video/x-raw, width=(int)320", "!",
                           "fakesink", nullptr };
  GError *error = nullptr;
  CrvElement *pipeline = crv_parse_launchv (words, &error);
  ASSERT_NE (pipeline, nullptr) << (error ? error->message : "");
  EXPECT_EQ (error, nullptr);
  CrvElement *filter = crv_bin_get_by_name (CRV_BIN (pipeline), "f");
  CrvCaps *caps = nullptr;
  // g_object_get hands over caps that the caller has to release, as is done below for the filter
  // too.
  g_object_get (filter, "caps", &caps, NULL);
  ASSERT_NE (caps, nullptr);
  gchar *text = crv_caps_to_string (caps);
  EXPECT_STREQ (text, "video/x-raw, width=(int)320");
  g_free (text);
  crv_caps_unref (caps);
  crv_object_unref (filter);
  crv_object_unref (pipeline);

  // An array with nothing before its terminator is the word form of an empty description.
  const gchar *none[] = { nullptr };
  EXPECT_EQ (crv_parse_launchv (none, &error), nullptr);
  EXPECT_TRUE (g_error_matches (error, CRV_PARSE_ERROR, CRV_PARSE_ERROR_EMPTY));
  g_clear_error (&error);
}

// A pipeline described alone comes out of the parser's holder with its
// own bus again, so its messages reach the program.
TEST (Launch, PipelineAloneKeepsItsBus)
{
  GError *error = nullptr;
  CrvElement *pipeline = crv_parse_launch ("pipeline name=inner", &error);
  ASSERT_NE (pipeline, nullptr) << (error ? error->message : "");
  CrvBus *bus = crv_element_get_bus (pipeline);
  ASSERT_NE (bus, nullptr);
  crv_element_post_message (pipeline, crv_message_new_eos (CRV_OBJECT (pipeline)));
  // The pop takes no timeout, so the message has to be in the queue by the time the post returns.
  CrvMessage *message = crv_bus_pop_filtered (bus, CRV_MESSAGE_EOS);
  ASSERT_NE (message, nullptr);
  crv_message_unref (message);
  crv_object_unref (bus);
  crv_object_unref (pipeline);
}

TEST (Launch, BinFromDescriptionGhostsItsUnlinkedPads)
{
  GError *error = nullptr;
  CrvElement *bin = crv_parse_bin_from_description ("identity ! queue", TRUE, &error);
  ASSERT_NE (bin, nullptr);
  EXPECT_EQ (error, nullptr);
  EXPECT_TRUE (CRV_IS_BIN (bin));
  // The identity's input and the queue's output are the two ends left unlinked, and each must show
  // up on the bin under its usual name.
  for (const char *name : { "sink", "src" }) {
    CrvPad *pad = crv_element_get_static_pad (bin, name);
    ASSERT_NE (pad, nullptr) << name;
    EXPECT_TRUE (CRV_IS_GHOST_PAD (pad));
    // Being a ghost pad is not enough, as one can exist without a target; the target shows that it
    // leads to an inner pad.
    CrvPad *target = crv_ghost_pad_get_target (CRV_GHOST_PAD (pad));
    ASSERT_NE (target, nullptr);
    crv_object_unref (target);
    crv_object_unref (pad);
  }
  crv_object_unref (crv_object_ref_sink (bin));
}

TEST (Launch, BinFromDescriptionFullFollowsItsFlags)
{
  const struct {
    const char *description;
    // Combining two enumerators with | gives an int in C++, hence the int here and the cast at the
    // call.
    int flags;
    const char *top_type;  // nullptr: no element
    // Tells whether the "sink" pad is a ghost: false for a bare fakesink, whose pad is its own.
    // Rows without an element do not use it.
    bool ghosts;
    const char *missing;   // names the context gathered, space separated
  } cases[] = {
    { "fakesink", CRV_PARSE_FLAG_NO_SINGLE_ELEMENT_BINS | CRV_PARSE_FLAG_PLACE_IN_BIN, "CrvFakeSink", false, "" },
    { "fakesink", CRV_PARSE_FLAG_NONE, "CrvBin", true, "" },
    { "identity ! fakesink", CRV_PARSE_FLAG_NO_SINGLE_ELEMENT_BINS, "CrvBin", true, "" },
    { "identity ! nosuchthing", CRV_PARSE_FLAG_NONE, "CrvBin", true, "nosuchthing" },
    { "identity ! nosuchthing", CRV_PARSE_FLAG_FATAL_ERRORS, nullptr, false, "nosuchthing" },
    { "nosuchthing", CRV_PARSE_FLAG_NO_SINGLE_ELEMENT_BINS, nullptr, false, "nosuchthing" },
  };
  // The same "identity ! nosuchthing" gives a bin without flags and nothing with FATAL_ERRORS,
  // while nosuchthing alone gives nothing even without that flag. The context has to name the
  // missing element in all three.
  for (const auto &c : cases) {
    CrvParseContext *context = crv_parse_context_new ();
    GError *error = nullptr;
    CrvElement *element = crv_parse_bin_from_description_full (c.description, TRUE, context,
        (CrvParseFlags) c.flags, &error);
    if (c.top_type == nullptr) {
      EXPECT_EQ (element, nullptr) << c.description;
      EXPECT_NE (error, nullptr) << c.description;
    } else {
      ASSERT_NE (element, nullptr) << c.description;
      EXPECT_STREQ (G_OBJECT_TYPE_NAME (element), c.top_type) << c.description;
      CrvPad *sink = crv_element_get_static_pad (element, "sink");
      ASSERT_NE (sink, nullptr) << c.description;
      EXPECT_EQ (CRV_IS_GHOST_PAD (sink), c.ghosts) << c.description;
      crv_object_unref (sink);
      crv_object_unref (crv_object_ref_sink (element));
    }
    g_clear_error (&error);
    gchar **missing = crv_parse_context_get_missing_elements (context);
    // The context may return null instead of an empty array, so an allocated empty text stands in,
    // which g_free can take like a joined one.
    gchar *joined = missing ? g_strjoinv (" ", missing) : g_strdup ("");
    EXPECT_STREQ (joined, c.missing) << c.description;
    g_free (joined);
    g_strfreev (missing);
    crv_parse_context_free (context);
  }
}

TEST (DebugColor, TermColorSequencesAndTheMode)
{
  // The order within a sequence is fixed: reset 00, then bold 01 or underline 04, then foreground,
  // then background. Underlined yellow on blue thus gives 00, 04, 33, 44.
  const struct {
    guint color;
    const char *sequence;
  } colors[] = {
    { CRV_DEBUG_FG_RED, "\033[00;31m" },
    { CRV_DEBUG_FG_GREEN | CRV_DEBUG_BOLD, "\033[00;01;32m" },
    { CRV_DEBUG_FG_YELLOW | CRV_DEBUG_BG_BLUE | CRV_DEBUG_UNDERLINE, "\033[00;04;33;44m" },
    { 0, "\033[00m" },
  };
  for (const auto &c : colors) {
    gchar *sequence = crv_debug_construct_term_color (c.color);
    EXPECT_STREQ (sequence, c.sequence) << c.color;
    g_free (sequence);
  }
  crv_debug_set_color_mode (CRV_DEBUG_COLOR_MODE_UNIX);
  EXPECT_EQ (crv_debug_get_color_mode (), CRV_DEBUG_COLOR_MODE_UNIX);
  // The boolean setter and the mode share one state, so turning color off must replace UNIX by
  // OFF.
  crv_debug_set_colored (FALSE);
  EXPECT_EQ (crv_debug_get_color_mode (), CRV_DEBUG_COLOR_MODE_OFF);
  crv_debug_set_colored (TRUE);
  crv_debug_set_color_mode (CRV_DEBUG_COLOR_MODE_ON);
}

} // namespace

// The object model: names, parents and paths, deep notification, bins and
// their children, pads and templates, and the caps operations of linking.
#include "crv-test-env.h"

#include <string>
#include <vector>

namespace {

// Registered during static initialisation, before the tests start. The preset path points at the
// test data, and the user's data directory at a place that should not exist, so presets stored
// there cannot disturb the count of two in the Presets test.
const auto *env = ::testing::AddGlobalTestEnvironment (new crv_test::PluginEnv (
    CRV_BUILTIN_PLUGIN_DIR, CRV_TEST_PLUGIN_DIR,
    {{"CRV_PRESET_PATH", CRV_TEST_DATA_DIR "/presets"},
     {"XDG_DATA_HOME", "/nonexistent-crv-test-data"}}));

using crv_test::take;

// The element comes back with a floating reference: either a bin takes it over or the test sinks
// it itself.
CrvElement *
make (const char *factory, const char *name)
{
  CrvElement *element = crv_element_factory_make (factory, name);
  EXPECT_NE (element, nullptr) << factory;
  return element;
}

// Builds top / middle / leaf, reads the paths, then tries the changes that an object inside a tree
// has to refuse.
TEST (Objects, PathStringsAndParents)
{
  CrvElement *pipeline = make ("pipeline", "top");
  CrvElement *bin = make ("bin", "middle");
  CrvElement *sink = make ("fakesink", "leaf");
  ASSERT_TRUE (crv_bin_add (CRV_BIN (bin), sink));
  ASSERT_TRUE (crv_bin_add (CRV_BIN (pipeline), bin));
  // The test's own reference to the root. The bin and the sink are owned by their parents, so
  // releasing the pipeline at the end frees the tree.
  g_object_ref_sink (pipeline);

  EXPECT_EQ (take (crv_object_get_path_string (CRV_OBJECT (sink))), "/top/middle/leaf");
  CrvPad *pad = crv_element_get_static_pad (sink, "sink");
  ASSERT_NE (pad, nullptr);
  // Elements are joined by a slash, but a pad follows its element after a colon.
  EXPECT_EQ (take (crv_object_get_path_string (CRV_OBJECT (pad))), "/top/middle/leaf:sink");
  crv_object_unref (pad);

  EXPECT_FALSE (crv_object_set_name (CRV_OBJECT (sink), "renamed"));  // has a parent
  EXPECT_FALSE (crv_object_set_parent (CRV_OBJECT (pipeline), CRV_OBJECT (sink)));  // a loop
  CrvElement *other = make ("bin", nullptr);
  g_object_ref_sink (other);
  EXPECT_FALSE (crv_bin_add (CRV_BIN (other), sink));  // already in a bin
  crv_object_unref (other);

  CrvElement *twin = make ("fakesink", "leaf");
  EXPECT_FALSE (crv_bin_add (CRV_BIN (bin), twin));  // the name is taken; twin is released
  crv_object_unref (pipeline);
}

TEST (Objects, DefaultNamesCountPerPrefix)
{
  // Made straight from the type and without a name, so the name is the library's default.
  CrvObject *a = CRV_OBJECT (g_object_ref_sink (g_object_new (CRV_TYPE_BIN, nullptr)));
  CrvObject *b = CRV_OBJECT (g_object_ref_sink (g_object_new (CRV_TYPE_BIN, nullptr)));
  std::string first = CRV_OBJECT_NAME (a), second = CRV_OBJECT_NAME (b);
  // Just the prefix is checked, since other tests in this process also create unnamed bins and
  // move the count.
  EXPECT_EQ (first.rfind ("bin", 0), 0u);
  EXPECT_NE (first, second);
  // Uses up the first number of this prefix, so the next call gives 1. The dash keeps the count
  // apart from a prefix that ends in a digit: without it the name would read "mpeg21". No other
  // test may use this prefix.
  g_free (_crv_object_make_default_name ("mpeg2"));
  EXPECT_EQ (take (_crv_object_make_default_name ("mpeg2")), "mpeg2-1");
  crv_object_unref (a);
  crv_object_unref (b);
}

// Notes who heard the change and where it happened: "p<-s:sync" means that the handler on p was
// told about property sync of s.
void
on_deep_notify (CrvObject *self, CrvObject *orig, GParamSpec *pspec, std::vector<std::string> *seen)
{
  seen->push_back (std::string (CRV_OBJECT_NAME (self)) + "<-" + CRV_OBJECT_NAME (orig) + ":" + pspec->name);
}

TEST (Objects, DeepNotifyClimbsTheParentChain)
{
  CrvElement *pipeline = make ("pipeline", "p");
  CrvElement *sink = make ("fakesink", "s");
  crv_bin_add (CRV_BIN (pipeline), sink);
  g_object_ref_sink (pipeline);
  std::vector<std::string> seen;
  // The detail limits this handler to sync, while the one on the sink hears all properties. That
  // is why silent shows up once and sync twice, first at the sink and then at its parent.
  g_signal_connect (pipeline, "deep-notify::sync", G_CALLBACK (on_deep_notify), &seen);
  g_signal_connect (sink, "deep-notify", G_CALLBACK (on_deep_notify), &seen);
  g_object_set (sink, "sync", TRUE, nullptr);
  g_object_set (sink, "silent", FALSE, nullptr);
  EXPECT_EQ (seen, (std::vector<std::string>{ "s<-s:sync", "p<-s:sync", "s<-s:silent" }));
  crv_object_unref (pipeline);
}

// For a text that is refused, read_back is the value the property had before, or null where there
// is nothing to read.
struct ObjectArgCase {
  const char *factory, *property, *text;
  bool set;
  const char *read_back;  // the value's text form once set
};

TEST (Objects, SetObjectArgReadsTheTextForms)
{
  // Numbers may be hexadecimal (0x10 reads as 16), flags are written back in their own order (b+a
  // becomes a+b), and caps come back in quotes. A refused text leaves the old value: 201 is not
  // cut down to the limit, the property stays at 9.
  const ObjectArgCase cases[] = {
    { "propkinds", "an-int", "0x10", true, "16" },
    { "propkinds", "a-boolean", "no", true, "false" },
    { "propkinds", "an-enum", "second", true, "second" },
    { "propkinds", "some-flags", "b+a", true, "a+b" },
    { "propkinds", "a-double", "2.5", true, "2.5" },
    { "propkinds", "some-caps", "audio/x-raw, rate=(int)8000", true, "\"audio/x-raw, rate=(int)8000\"" },
    { "propkinds", "an-int", "many", false, "-1" },
    { "propkinds", "a-uchar", "201", false, "9" },  // above the range
    { "propkinds", "no-such-property", "1", false, nullptr },
    { "propkinds", "read-only", "1", false, nullptr },
  };

  for (const auto &c : cases) {
    SCOPED_TRACE (std::string (c.factory) + " " + c.property + "=" + c.text);
    // A fresh element for each case, so the refused texts can be checked against the property's
    // default.
    CrvElement *element = make (c.factory, nullptr);
    g_object_ref_sink (element);
    EXPECT_EQ ((bool) crv_util_set_object_arg (G_OBJECT (element), c.property, c.text), c.set);
    if (c.read_back) {
      // The value is set up with the property's own type. The pspec is not checked for null: rows
      // without a read_back, such as the unknown property, do not get here.
      GParamSpec *pspec = g_object_class_find_property (G_OBJECT_GET_CLASS (element), c.property);
      GValue value = G_VALUE_INIT;
      g_value_init (&value, pspec->value_type);
      g_object_get_property (G_OBJECT (element), c.property, &value);
      EXPECT_EQ (take (crv_value_serialize (&value)), c.read_back);
      g_value_unset (&value);
    }
    crv_object_unref (element);
  }
}

void
count_added (CrvBin *, CrvElement *child, std::vector<std::string> *seen)
{
  seen->push_back (CRV_OBJECT_NAME (child));
}

TEST (Bins, ChildrenInOrderAndSignals)
{
  CrvElement *bin = make ("bin", "b");
  g_object_ref_sink (bin);
  std::vector<std::string> added;
  // Connected before the children are added, so the handler sees all three in the order of the
  // call.
  g_signal_connect (bin, "element-added", G_CALLBACK (count_added), &added);
  crv_bin_add_many (CRV_BIN (bin), make ("fakesrc", "one"), make ("identity", "two"), make ("fakesink", "three"),
      nullptr);
  EXPECT_EQ (added, (std::vector<std::string>{ "one", "two", "three" }));
  EXPECT_EQ (crv_bin_get_children_count (CRV_BIN (bin)), 3u);
  // The returned reference keeps the child alive after the bin lets go of it, until the test
  // releases it.
  CrvElement *second = crv_bin_get_nth_child (CRV_BIN (bin), 1);
  EXPECT_STREQ (CRV_OBJECT_NAME (second), "two");
  EXPECT_TRUE (crv_bin_remove (CRV_BIN (bin), second));
  crv_object_unref (second);
  // Lists the children that are sinks, so the source "one" is left out. The list comes with a
  // reference to each element, released together with it.
  GList *sinks = crv_bin_list_sinks (CRV_BIN (bin));
  ASSERT_EQ (g_list_length (sinks), 1u);
  EXPECT_STREQ (CRV_OBJECT_NAME (sinks->data), "three");
  g_list_free_full (sinks, crv_object_unref);
  crv_object_unref (bin);

  // This bin arrives with two children of its own; nothing is added here.
  CrvElement *testbin = make ("testbin", nullptr);
  GList *children = crv_bin_list_children (CRV_BIN (testbin));
  ASSERT_EQ (g_list_length (children), 2u);
  EXPECT_STREQ (CRV_OBJECT_NAME (children->data), "inner-first");
  g_list_free_full (children, crv_object_unref);
  crv_object_unref (g_object_ref_sink (testbin));
}

void
collect_name (const GValue *item, gpointer user_data)
{
  static_cast<std::vector<std::string> *> (user_data)->push_back (CRV_OBJECT_NAME (g_value_get_object (item)));
}

TEST (Bins, IteratorsWalkSnapshots)
{
  CrvElement *outer = make ("bin", "outer");
  CrvElement *inner = make ("bin", "inner");
  crv_bin_add_many (CRV_BIN (inner), make ("fakesink", "deep1"), make ("identity", "deep2"), nullptr);
  crv_bin_add_many (CRV_BIN (outer), make ("fakesink", "top1"), inner, make ("fakesink", "top2"), nullptr);
  g_object_ref_sink (outer);

  std::vector<std::string> seen;
  // Walks depth first and gives a bin before its children: inner comes between top1 and top2,
  // directly followed by deep1 and deep2.
  CrvIterator *it = crv_bin_iterate_recurse (CRV_BIN (outer));
  EXPECT_EQ (crv_iterator_foreach (it, collect_name, &seen), CRV_ITERATOR_DONE);
  crv_iterator_free (it);
  EXPECT_EQ (seen, (std::vector<std::string>{ "top1", "inner", "deep1", "deep2", "top2" }));

  seen.clear ();
  // Also goes down into inner, but keeps just the elements made by that factory, so the bin and
  // the identity drop out.
  it = crv_bin_iterate_all_by_element_factory_name (CRV_BIN (outer), "fakesink");
  crv_iterator_foreach (it, collect_name, &seen);
  crv_iterator_free (it);
  EXPECT_EQ (seen, (std::vector<std::string>{ "top1", "deep1", "top2" }));
  crv_object_unref (outer);

  // Runs of digits count as numbers, so track2 comes before track10, and case does not decide: "a"
  // comes before "B", although its byte value is higher.
  const struct {
    const char *a, *b;
    int sign;
  } names[] = { { "track2.ctm", "track10.ctm", -1 }, { "B.ctm", "a.ctm", 1 }, { "same", "same", 0 } };
  for (const auto &n : names) {
    gint order = crv_util_filename_compare (n.a, n.b);
    // Reduced to -1, 0 or 1, because the size of the result is not part of the test.
    EXPECT_EQ ((order > 0) - (order < 0), n.sign) << n.a << " " << n.b;
  }
}

TEST (Pads, RequestPadsTakeTheFirstFreeNumber)
{
  CrvElement *element = make ("propkinds", nullptr);
  g_object_ref_sink (element);
  // The template's name asks for any free number and the lowest is taken: 0, then 1. A full name
  // such as aux_7 asks for that very pad.
  CrvPad *first = crv_element_request_pad_simple (element, "aux_%u");
  CrvPad *second = crv_element_request_pad_simple (element, "aux_%u");
  CrvPad *named = crv_element_request_pad_simple (element, "aux_7");
  ASSERT_TRUE (first && second && named);
  EXPECT_STREQ (CRV_OBJECT_NAME (first), "aux_0");
  EXPECT_STREQ (CRV_OBJECT_NAME (second), "aux_1");
  EXPECT_STREQ (CRV_OBJECT_NAME (named), "aux_7");
  EXPECT_EQ (crv_element_request_pad_simple (element, "src_%u"), nullptr);  // a sometimes template
  // The three requested pads and the one the element had from the start.
  EXPECT_EQ (CRV_ELEMENT (element)->numpads, 4);
  crv_element_release_request_pad (element, second);
  EXPECT_EQ (CRV_ELEMENT (element)->numpads, 3);
  // Releasing a pad takes it off the element, but the references from the requests are the test's
  // own, so second is dropped here with the others.
  for (CrvPad *pad : { first, second, named })
    crv_object_unref (pad);
  crv_object_unref (element);
}

TEST (Pads, TemplatesAreInheritedAndTyped)
{
  // Loads the class without creating an element. The reference is held while the metadata is read
  // and given back below.
  CrvElementClass *bin_class = CRV_ELEMENT_CLASS (g_type_class_ref (CRV_TYPE_BIN));
  EXPECT_STREQ (crv_element_class_get_metadata (bin_class, "long-name"), "Generic bin");
  CrvElementClass *pipeline_class = CRV_ELEMENT_CLASS (g_type_class_ref (CRV_TYPE_PIPELINE));
  // A pipeline is a bin, but its own long name takes the place of the inherited one.
  EXPECT_STREQ (crv_element_class_get_metadata (pipeline_class, "long-name"), "Pipeline object");
  g_type_class_unref (pipeline_class);
  g_type_class_unref (bin_class);

  CrvElement *sink = make ("fakesink", nullptr);
  g_object_ref_sink (sink);
  CrvPadTemplate *templ = crv_element_get_pad_template (sink, "sink");
  ASSERT_NE (templ, nullptr);
  EXPECT_EQ (templ->direction, CRV_PAD_SINK);
  EXPECT_EQ (templ->presence, CRV_PAD_ALWAYS);
  EXPECT_TRUE (crv_caps_is_any (templ->caps));
  EXPECT_TRUE (CRV_OBJECT_FLAG_IS_SET (sink, CRV_ELEMENT_FLAG_SINK));
  crv_object_unref (sink);
}

struct CapsPair {
  const char *a, *b, *intersection;
  bool a_in_b;
};

class CapsOps : public ::testing::TestWithParam<CapsPair> {};

// Checks three operations against each other: the intersection as text, the quick test that has to
// agree with whether that result is empty, and the subset relation, which is asked in one
// direction only, a within b.
TEST_P (CapsOps, IntersectAndSubset)
{
  CrvCaps *a = crv_caps_from_string (GetParam ().a);
  CrvCaps *b = crv_caps_from_string (GetParam ().b);
  ASSERT_TRUE (a && b);
  CrvCaps *common = crv_caps_intersect (a, b);
  EXPECT_EQ (take (crv_caps_to_string (common)), GetParam ().intersection);
  EXPECT_EQ (crv_caps_can_intersect (a, b), !crv_caps_is_empty (common));
  EXPECT_EQ (crv_caps_is_subset (a, b), GetParam ().a_in_b);
  crv_caps_unref (common);
  crv_caps_unref (a);
  crv_caps_unref (b);
}

// A field that one side lacks is unrestricted there. Ranges overlap to their common part, [100,
// 500] and [300, 900] to [300, 500], and a list loses the values outside the range, here 8000.
// Different formats, media types or memory features have nothing in common. A narrower text is a
// subset of a wider one, not the other way round.
INSTANTIATE_TEST_SUITE_P (Table, CapsOps, ::testing::Values (
    CapsPair{ "ANY", "video/x-raw", "video/x-raw", false },
    CapsPair{ "video/x-raw", "ANY", "video/x-raw", true },
    CapsPair{ "video/x-raw, width=(int)320", "video/x-raw, width=(int)[ 1, 1000 ]", "video/x-raw, width=(int)320", true },
    CapsPair{ "video/x-raw, width=(int)[ 100, 500 ]", "video/x-raw, width=(int)[ 300, 900 ]",
        "video/x-raw, width=(int)[ 300, 500 ]", false },
    CapsPair{ "audio/x-raw, rate=(int){ 8000, 44100, 48000 }", "audio/x-raw, rate=(int)[ 10000, 50000 ]",
        "audio/x-raw, rate=(int){ 44100, 48000 }", false },
    CapsPair{ "video/x-raw, format=(string)I420", "video/x-raw, format=(string)NV12", "EMPTY", false },
    CapsPair{ "video/x-raw", "audio/x-raw", "EMPTY", false },
    CapsPair{ "video/x-raw(memory:Foo)", "video/x-raw", "EMPTY", false },
    CapsPair{ "video/x-raw, framerate=(fraction)[ 0/1, 60/1 ]", "video/x-raw, framerate=(fraction)30/1",
        "video/x-raw, framerate=(fraction)30/1", false },
    CapsPair{ "video/x-raw, width=(int)2", "video/x-raw", "video/x-raw, width=(int)2", true }));

TEST (CapsOps, FixateTakesTheFirstOfEachChoice)
{
  CrvCaps *caps = crv_caps_from_string ("video/x-raw, width=(int)[ 16, 64 ], format=(string){ NV12, I420 }; audio/x-raw");
  EXPECT_FALSE (crv_caps_is_fixed (caps));
  // The call takes over the old caps and returns the fixed ones, so the variable is assigned again
  // and released once.
  caps = crv_caps_fixate (caps);
  EXPECT_TRUE (crv_caps_is_fixed (caps));
  // The first structure is kept and audio/x-raw dropped; the range gives its lower end, 16, and
  // the list its first entry, NV12.
  EXPECT_EQ (take (crv_caps_to_string (caps)), "video/x-raw, width=(int)16, format=(string)NV12");
  crv_caps_unref (caps);
}

// GObject needs an instance and a class structure, each starting with that of its parent, even
// though this type adds nothing.
struct TestPad {
  CrvPad parent;
};
struct TestPadClass {
  CrvPadClass parent_class;
};
// Declares the init and class-init functions and defines test_pad_get_type, so the two bodies that
// follow have to keep these names.
G_DEFINE_TYPE (TestPad, test_pad, CRV_TYPE_PAD)
void test_pad_class_init (TestPadClass *) {}
void test_pad_init (TestPad *) {}

struct TypedElement {
  CrvElement parent;
};
struct TypedElementClass {
  CrvElementClass parent_class;
};
// An element type with one source template, which asks for test_pad instances instead of plain
// pads.
G_DEFINE_TYPE (TypedElement, typed_element, CRV_TYPE_ELEMENT)
CrvStaticPadTemplate typed_src = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS, CRV_STATIC_CAPS_ANY);
void
typed_element_class_init (TypedElementClass *klass)
{
  // Runs when the class is first used. The template it reads is a static object, so it stays valid
  // as long as the class.
  crv_element_class_add_static_pad_template_with_gtype (CRV_ELEMENT_CLASS (klass), &typed_src, test_pad_get_type ());
}
void typed_element_init (TypedElement *) {}

TEST (Pads, TemplateOfACustomPadType)
{
  ASSERT_TRUE (crv_element_register (nullptr, "typedelement", CRV_RANK_NONE, typed_element_get_type ()));
  CrvElement *element = make ("typedelement", nullptr);
  g_object_ref_sink (element);
  CrvPadTemplate *templ = crv_element_get_pad_template (element, "src");
  ASSERT_NE (templ, nullptr);
  EXPECT_EQ (templ->gtype, test_pad_get_type ());
  // The pad is created with the type named in the template, and takes its direction from there
  // too.
  CrvPad *pad = crv_pad_new_from_template (templ, "src");
  EXPECT_EQ (G_OBJECT_TYPE (pad), test_pad_get_type ());
  EXPECT_EQ (crv_pad_get_direction (pad), CRV_PAD_SRC);
  EXPECT_TRUE (crv_element_add_pad (element, pad));
  // Returns a reference to the template the pad was made from, which the test releases.
  CrvPadTemplate *own = crv_pad_get_pad_template (pad);
  EXPECT_EQ (own, templ);
  crv_object_unref (own);
  crv_object_unref (element);
}

TEST (Presets, NamesMetaAndLoading)
{
  CrvElement *element = make ("presetthing", nullptr);
  g_object_ref_sink (element);
  ASSERT_TRUE (CRV_IS_PRESET (element));
  gchar **names = crv_preset_get_preset_names (CRV_PRESET (element));
  ASSERT_NE (names, nullptr);
  EXPECT_EQ (g_strv_length (names), 2u);
  // The names come in alphabetical order, as a null-terminated array that the caller frees.
  EXPECT_STREQ (names[0], "loud");
  EXPECT_STREQ (names[1], "quiet");
  g_strfreev (names);
  gchar *comment = nullptr;
  EXPECT_TRUE (crv_preset_get_meta (CRV_PRESET (element), "quiet", "comment", &comment));
  EXPECT_STREQ (comment, "Barely there");
  g_free (comment);
  // The failing call has to set the result to null: comment still holds the pointer freed above,
  // so the next check would notice if it were left alone.
  EXPECT_FALSE (crv_preset_get_meta (CRV_PRESET (element), "loud", "comment", &comment));
  EXPECT_EQ (comment, nullptr);
  EXPECT_TRUE (crv_preset_load_preset (CRV_PRESET (element), "loud"));
  gint level = 0;
  g_object_get (element, "level", &level, nullptr);
  // The initial 0 differs from the preset's 90, so the value must have come from the element after
  // loading.
  EXPECT_EQ (level, 90);
  EXPECT_FALSE (crv_preset_load_preset (CRV_PRESET (element), "missing"));
  crv_object_unref (element);
}

}  // namespace

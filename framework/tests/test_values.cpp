// Text forms of values, structures and caps: parse, print, round trip.
#include "crv-test-env.h"

#include <cstdio>
#include <string>

namespace {

// Feeds text to the parsers of caps, structures and single values and compares what comes back,
// largely through tables of cases. The caps tests print what was parsed and then parse the printed
// form again, while the value tests start from a GValue that already has its type. The
// intersection and comparison tests get their operands by parsing a structure with the fields a
// and b, so they depend on the same parser. The last test registers a date type, which nothing
// here removes again.
const auto *env = ::testing::AddGlobalTestEnvironment (
    new crv_test::PluginEnv ("", nullptr));

using crv_test::take;

// Unreadable text comes back as a marker instead of null, so refused and accepted inputs can share
// one table and one comparison.
std::string
caps_round_trip (const char *text)
{
  CrvCaps *caps = crv_caps_from_string (text);
  if (!caps)
    return "(unreadable)";
  std::string out = take (crv_caps_to_string (caps));
  crv_caps_unref (caps);
  return out;
}

struct TextCase {
  const char *input;
  const char *printed;
};

class CapsText : public ::testing::TestWithParam<TextCase> {};

TEST_P (CapsText, PrintsCanonicalForm)
{
  EXPECT_EQ (caps_round_trip (GetParam ().input), GetParam ().printed);
}

// Printing the printed form gives it back unchanged.
TEST_P (CapsText, PrintedFormIsStable)
{
  std::string printed = GetParam ().printed;
  // A refused row has no printed form to read again, so it passes here without a check.
  if (printed != "(unreadable)") {
    EXPECT_EQ (caps_round_trip (printed.c_str ()), printed);
  }
}

// Values without a type get one from their form: 320 is an int, 2.5 a double, true a boolean, 30/1
// a fraction and hello a string. Printing then names the type, leaves out memory:SystemMemory,
// reduces 4/8 to 1/2 and gives doubles a decimal point. The unreadable rows include a field
// without a value, an unclosed quote, a range that starts above its end, an unknown type and a
// name that begins with a digit.
INSTANTIATE_TEST_SUITE_P (Forms, CapsText, ::testing::Values (
    TextCase{ "ANY", "ANY" },
    TextCase{ "EMPTY", "EMPTY" },
    TextCase{ "NONE", "EMPTY" },
    TextCase{ "  video/x-raw  ", "video/x-raw" },
    TextCase{ "video/x-raw, format=(string)I420, width=(int)320, framerate=(fraction)30/1",
        "video/x-raw, format=(string)I420, width=(int)320, framerate=(fraction)30/1" },
    TextCase{ "video/x-raw, width=320, rate=2.5, ok=true, f=30/1, s=hello",
        "video/x-raw, width=(int)320, rate=(double)2.5, ok=(boolean)true, f=(fraction)30/1, s=(string)hello" },
    TextCase{ "audio/x-raw, rate={ 44100, 48000 }; video/x-raw",
        "audio/x-raw, rate=(int){ 44100, 48000 }; video/x-raw" },
    TextCase{ "video/x-raw(memory:SystemMemory), width=(int)1", "video/x-raw, width=(int)1" },
    TextCase{ "video/x-raw(memory:Foo, meta:Bar), width=[ 1, 2147483647 ]",
        "video/x-raw(memory:Foo, meta:Bar), width=(int)[ 1, 2147483647 ]" },
    TextCase{ "video/x-raw(ANY)", "video/x-raw(ANY)" },
    TextCase{ "a, r=(int)[ 2, 10, 2 ], d=(double)[ 0.5, 1 ], q=(fraction)[ 0/1, 30/1 ]",
        "a, r=(int)[ 2, 10, 2 ], d=(double)[ 0.5, 1.0 ], q=(fraction)[ 0/1, 30/1 ]" },
    TextCase{ "a, arr=(int)< 1, 2, 3 >, mixed={ (int)1, (string)x }",
        "a, arr=(int)< 1, 2, 3 >, mixed={ (int)1, (string)x }" },
    TextCase{ "a, s=(string)\"two words\", e=(string)\"q\\\"b\\\\\", n=(string)\"1\"",
        "a, s=(string)\"two words\", e=(string)\"q\\\"b\\\\\", n=(string)\"1\"" },
    TextCase{ "a, m=(bitmask)0x3, big=(int64)5000000000, u=(uint)7, f=(float)0.25",
        "a, m=(bitmask)0x3, big=(int64)5000000000, u=(uint)7, f=(float)0.25" },
    TextCase{ "a, d=(double)1", "a, d=(double)1.0" },
    TextCase{ "a, c=(CrvCaps)\"video/x-raw, width=(int)2\"",
        "a, c=(CrvCaps)\"video/x-raw, width=(int)2\"" },
    TextCase{ "a, c=(caps)[video/x-raw, width=(int)2]", "a, c=(CrvCaps)\"video/x-raw, width=(int)2\"" },
    TextCase{ "a, s=(CrvStructure)\"b, x=(int)1;\"", "a, s=(CrvStructure)\"b, x=(int)1;\"" },
    TextCase{ "a, f=(fraction)4/8", "a, f=(fraction)1/2" },
    TextCase{ "a, m=(CrvPadMode)CRV_PAD_MODE_PULL, t=(CrvURIType)2", "a, m=(CrvPadMode)pull, t=(CrvURIType)src" },
    TextCase{ "a, b=c, d", "(unreadable)" },
    TextCase{ "video/x-raw(+)", "(unreadable)" },
    TextCase{ "a, s=\"open", "(unreadable)" },
    TextCase{ "a, r=(int)[ 5, 1 ]", "(unreadable)" },
    TextCase{ "a, x=(nosuchtype)1", "(unreadable)" },
    TextCase{ "1a", "(unreadable)" }));

// The type is a function and not a GType, so calls such as crv_fraction_get_type are made when a
// test runs and not while the table is built.
struct ValueCase {
  GType (*type) ();
  const char *text;
  const char *serialized;
};

// The G_TYPE_ names are constants, so these wrappers give them the same shape as the get_type
// functions in the table.
GType int_type () { return G_TYPE_INT; }
GType double_type () { return G_TYPE_DOUBLE; }
GType string_type () { return G_TYPE_STRING; }
GType boolean_type () { return G_TYPE_BOOLEAN; }
GType uint64_type () { return G_TYPE_UINT64; }

class ValueText : public ::testing::TestWithParam<ValueCase> {};

TEST_P (ValueText, DeserializesIntoTypeAndSerializesBack)
{
  GValue value = G_VALUE_INIT;
  // The type set here decides how the text is read: "2" comes back as "2" from an int but as "2.0"
  // from a double.
  g_value_init (&value, GetParam ().type ());
  ASSERT_TRUE (crv_value_deserialize (&value, GetParam ().text)) << GetParam ().text;
  EXPECT_EQ (take (crv_value_serialize (&value)), GetParam ().serialized);
  g_value_unset (&value);
}

// Strings are quoted only where the text needs it, so "two words" gains quotes and "quoted" loses
// them. In -2/-4 the signs cancel and 2 divides out, leaving 1/2. The uint64 row is 2^64 - 1,
// which would not survive a pass through a signed 64-bit number.
INSTANTIATE_TEST_SUITE_P (Kinds, ValueText, ::testing::Values (
    ValueCase{ int_type, "320", "320" },
    ValueCase{ int_type, "0x10", "16" },
    ValueCase{ int_type, "-7", "-7" },
    ValueCase{ double_type, "0.1", "0.1" },
    ValueCase{ double_type, "2", "2.0" },
    ValueCase{ string_type, "two words", "\"two words\"" },
    ValueCase{ string_type, "\"quoted\"", "quoted" },
    ValueCase{ boolean_type, "yes", "true" },
    ValueCase{ uint64_type, "18446744073709551615", "18446744073709551615" },
    ValueCase{ crv_fraction_get_type, "30/1", "30/1" },
    ValueCase{ crv_fraction_get_type, "-2/-4", "1/2" },
    ValueCase{ crv_int_range_get_type, "[ 1, 5 ]", "[ 1, 5 ]" },
    ValueCase{ crv_value_list_get_type, "{ 1, 2 }", "{ 1, 2 }" },
    ValueCase{ crv_value_array_get_type, "< a, b >", "< a, b >" },
    ValueCase{ crv_bitmask_get_type, "0xff", "0xff" }));

TEST (ValueText, DeepNestingIsRefusedNotOverflowed)
{
  // A parser that recurses once for each brace could run out of stack on 100000 levels, so the
  // text has to be refused instead. Ten levels must still be read, which means that any limit from
  // 10 to 99999 passes.
  std::string deep = "s, v=" + std::string (100000, '{') + "1" + std::string (100000, '}');
  EXPECT_EQ (crv_structure_from_string (deep.c_str (), nullptr), nullptr);
  std::string fine = "s, v=" + std::string (10, '{') + "1" + std::string (10, '}');
  CrvStructure *s = crv_structure_from_string (fine.c_str (), nullptr);
  EXPECT_NE (s, nullptr);
  if (s)
    crv_structure_free (s);
}

TEST (ValueText, RefusesTextOfAnotherType)
{
  // 99999999999 is above the int maximum of 2147483647, 1/0 has no value, "1.5x" has text left
  // after the number, and [ 3, 3 ] spans nothing.
  const struct {
    GType (*type) ();
    const char *text;
  } cases[] = {
    { int_type, "abc" }, { int_type, "99999999999" }, { boolean_type, "maybe" },
    { crv_fraction_get_type, "1/0" }, { double_type, "1.5x" }, { crv_int_range_get_type, "[ 3, 3 ]" },
  };
  for (const auto &c : cases) {
    GValue value = G_VALUE_INIT;
    g_value_init (&value, c.type ());
    EXPECT_FALSE (crv_value_deserialize (&value, c.text)) << c.text;
    // The value keeps its type after a refusal, so it is unset here just as after a success.
    g_value_unset (&value);
  }
}

TEST (StructureText, FieldsKeepOrderAndTypes)
{
  gchar *end = nullptr;
  // Parsing stops behind the semicolon, so end is left at " rest" with its leading space. It
  // points into the input text and is not freed.
  CrvStructure *s = crv_structure_from_string ("test, b=(int)2, a=(string)x; rest", &end);
  ASSERT_NE (s, nullptr);
  EXPECT_STREQ (end, " rest");
  EXPECT_STREQ (crv_structure_get_name (s), "test");
  ASSERT_EQ (crv_structure_n_fields (s), 2);
  EXPECT_STREQ (crv_structure_nth_field_name (s, 0), "b");
  gint b = 0;
  EXPECT_TRUE (crv_structure_get_int (s, "b", &b));
  EXPECT_EQ (b, 2);
  EXPECT_STREQ (crv_structure_get_string (s, "a"), "x");
  // A structure printed on its own has no closing semicolon, while one nested as a field value is
  // printed with it.
  EXPECT_EQ (take (crv_structure_to_string (s)), "test, b=(int)2, a=(string)x");
  crv_structure_free (s);
}

TEST (StructureText, NestedStructureAndEnum)
{
  CrvStructure *inner = crv_structure_new ("inner", "v", G_TYPE_INT, 1, "state", CRV_TYPE_STATE,
      CRV_STATE_PAUSED, NULL);
  // The outer structure holds a copy, which is why inner is still freed separately at the end.
  CrvStructure *outer = crv_structure_new ("outer", "s", CRV_TYPE_STRUCTURE, inner, NULL);
  std::string text = take (crv_structure_to_string (outer));
  EXPECT_EQ (text, "outer, s=(CrvStructure)\"inner, v=(int)1, state=(CrvState)paused;\"");
  CrvStructure *back = crv_structure_from_string (text.c_str (), nullptr);
  ASSERT_NE (back, nullptr);
  EXPECT_TRUE (crv_structure_is_equal (outer, back));
  crv_structure_free (back);
  crv_structure_free (outer);
  crv_structure_free (inner);
}

}  // namespace

namespace {

// The operands carry their type, as in "(int)5", and the intersection is compared as exact printed
// text, type included.
struct OpCase {
  const char *a, *b;
  const char *intersection;  // "" when there is none
};

class ValueIntersect : public ::testing::TestWithParam<OpCase> {};

// Both operands are read as field values, so the table uses the field text.
TEST_P (ValueIntersect, CommonValues)
{
  std::string text = std::string ("s, a=") + GetParam ().a + ", b=" + GetParam ().b;
  CrvStructure *s = crv_structure_from_string (text.c_str (), nullptr);
  ASSERT_NE (s, nullptr) << text;
  // Both pointers lead into s, so it may be freed only after the last use of a and b.
  const GValue *a = crv_structure_get_value (s, "a");
  const GValue *b = crv_structure_get_value (s, "b");
  GValue common = G_VALUE_INIT;
  gboolean found = crv_value_intersect (&common, a, b);
  EXPECT_EQ (found, crv_value_can_intersect (a, b));
  // The operands are swapped here, since an intersection must not depend on which side is the
  // range, list or single value.
  EXPECT_EQ (found, crv_value_can_intersect (b, a)) << "not symmetric";
  if (!found) {
    EXPECT_STREQ (GetParam ().intersection, "");
  } else {
    CrvStructure *out = crv_structure_new_empty ("s");
    // The structure takes over the contents of common, so no unset follows.
    crv_structure_take_value (out, "v", &common);
    gchar *printed = crv_structure_to_string (out);
    EXPECT_EQ (std::string (printed), std::string ("s, v=") + GetParam ().intersection);
    g_free (printed);
    crv_structure_free (out);
  }
  crv_structure_free (s);
}

// Stepped ranges meet where both steps agree: multiples of 4 and the values 2, 8, 14 and so on
// first share 8, then every 12, the least common multiple, up to 92 because 104 is above 100. With
// the step 1073741824 the common step would be 3221225472, too large for an int, so only one value
// is left and it prints as a plain int. Even and odd values share nothing. Lists keep their common
// members, while arrays must match as a whole.
INSTANTIATE_TEST_SUITE_P (Table, ValueIntersect, ::testing::Values (
    OpCase{ "(int)5", "(int)5", "(int)5" },
    OpCase{ "(int)5", "(int)6", "" },
    OpCase{ "(int)5", "(int)[ 1, 10 ]", "(int)5" },
    OpCase{ "(int)5", "(int)[ 0, 10, 2 ]", "" },
    OpCase{ "(int)[ 0, 100, 4 ]", "(int)[ 2, 100, 6 ]", "(int)[ 8, 92, 12 ]" },
    OpCase{ "(int)[ 0, 100, 2 ]", "(int)[ 1, 100, 2 ]", "" },
    OpCase{ "(int)[ 0, 2147483647, 1073741824 ]", "(int)[ 1, 2147483647, 3 ]", "(int)1073741824" },
    OpCase{ "(int)[ 1, 5 ]", "(int)[ 5, 9 ]", "(int)5" },
    OpCase{ "(double)[ 0.5, 2.0 ]", "(double)1.5", "(double)1.5" },
    OpCase{ "(fraction)[ 1/2, 3/1 ]", "(fraction)[ 2/1, 5/1 ]", "(fraction)[ 2/1, 3/1 ]" },
    OpCase{ "(int){ 1, 2, 3 }", "(int){ 2, 3, 4 }", "(int){ 2, 3 }" },
    OpCase{ "(string){ I420, NV12 }", "(string)NV12", "(string)NV12" },
    OpCase{ "(int)< 1, 2 >", "(int)< 1, 2 >", "(int)< 1, 2 >" },
    OpCase{ "(int)< 1, 2 >", "(int)< 1, 3 >", "" },
    OpCase{ "(string)a", "(int)1", "" }));

TEST (ValueCompare, OrdersAndEqualities)
{
  // Lists compare as sets, so { 1, 2 } equals { 2, 1 }, but arrays compare by position. Unordered
  // stands for values that differ without a rank, such as two booleans, and for operands of
  // different types, even 1 and 1.0.
  const struct {
    const char *a, *b;
    int order;
  } cases[] = {
    { "(int)1", "(int)2", CRV_VALUE_LESS_THAN },
    { "(fraction)1/2", "(fraction)2/4", CRV_VALUE_EQUAL },
    { "(fraction)2/3", "(fraction)1/2", CRV_VALUE_GREATER_THAN },
    { "(string)abc", "(string)abd", CRV_VALUE_LESS_THAN },
    { "(int){ 1, 2 }", "(int){ 2, 1 }", CRV_VALUE_EQUAL },
    { "(int)< 1, 2 >", "(int)< 2, 1 >", CRV_VALUE_UNORDERED },
    { "(int)1", "(double)1.0", CRV_VALUE_UNORDERED },
    { "(boolean)true", "(boolean)false", CRV_VALUE_UNORDERED },
  };
  for (const auto &c : cases) {
    std::string text = std::string ("s, a=") + c.a + ", b=" + c.b;
    CrvStructure *s = crv_structure_from_string (text.c_str (), nullptr);
    ASSERT_NE (s, nullptr) << text;
    EXPECT_EQ (crv_value_compare (crv_structure_get_value (s, "a"), crv_structure_get_value (s, "b")), c.order)
        << text;
    crv_structure_free (s);
  }
}

}  // namespace

namespace {

// The date stays owned by the value, while the returned text is newly allocated. Zero padding
// gives forms such as 2024-03-01.
gchar *
date_serialize (const GValue *value)
{
  const GDate *date = static_cast<const GDate *> (g_value_get_boxed (value));
  return g_strdup_printf ("%04d-%02d-%02d", g_date_get_year (date), g_date_get_month (date), g_date_get_day (date));
}

gboolean
date_deserialize (GValue *dest, const gchar *text)
{
  guint y, m, d;
  // The field count is tested first, so y, m and d are not read unless all three were filled.
  // 2023-02-29 has three numbers but fails the calendar check, because 2023 is not a leap year.
  if (sscanf (text, "%u-%u-%u", &y, &m, &d) != 3 || !g_date_valid_dmy (d, (GDateMonth) m, y))
    return FALSE;
  // The new date is handed over to the value without another copy, so it is not freed here.
  g_value_take_boxed (dest, g_date_new_dmy (d, (GDateMonth) m, y));
  return TRUE;
}

gint
date_compare (const GValue *a, const GValue *b)
{
  // Only the sign of g_date_compare has a meaning, so it is mapped to the named results and not
  // returned as it is.
  gint order = g_date_compare (static_cast<const GDate *> (g_value_get_boxed (a)),
      static_cast<const GDate *> (g_value_get_boxed (b)));
  return order < 0 ? CRV_VALUE_LESS_THAN : order > 0 ? CRV_VALUE_GREATER_THAN : CRV_VALUE_EQUAL;
}

TEST (ValueTables, RegisteredTypeJoinsTheTextForms)
{
  CrvValueTable table = {};
  table.type = G_TYPE_DATE;
  table.name = "date";
  table.compare = date_compare;
  table.serialize = date_serialize;
  table.deserialize = date_deserialize;
  // Registration has to come before the parsing below, because a type name that is not known makes
  // the whole text unreadable.
  crv_value_register (&table);

  // Both the registered name and the GType name are accepted on input, but printing uses the
  // registered name for both fields.
  CrvStructure *s = crv_structure_from_string ("s, when=(date)2024-02-29, other=(GDate)2024-03-01", nullptr);
  ASSERT_NE (s, nullptr);
  EXPECT_EQ (take (crv_structure_to_string (s)), "s, when=(date)2024-02-29, other=(date)2024-03-01");
  EXPECT_EQ (crv_value_compare (crv_structure_get_value (s, "when"), crv_structure_get_value (s, "other")),
      CRV_VALUE_LESS_THAN);
  crv_structure_free (s);
  // When the deserializer refuses one field, the whole structure is refused.
  EXPECT_EQ (crv_structure_from_string ("s, when=(date)2023-02-29", nullptr), nullptr);
}

}  // namespace

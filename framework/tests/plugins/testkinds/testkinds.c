/* Test plugin "testkinds": one element with every kind of property, flag
 * and signal that the inspector prints, a bin, a preset element, URI
 * handlers, an abstract factory, type finders, a tracer, a device provider
 * and a dynamic type. Its status texts and release date are fixed. */
#include <corvane/corvane.h>
#include <corvane/crvpropstore.h>

/* ---- enum and flags types ------------------------------------------- */

typedef enum { TEST_MODE_FIRST = 0, TEST_MODE_SECOND = 1, TEST_MODE_LAST = 5 } TestMode;
/* Each value is a single bit and bit value 2 has no name, so A and B together give 5. */
typedef enum { TEST_FLAG_A = 1, TEST_FLAG_B = 4, TEST_FLAG_C = 8 } TestFlags;

/* Registers the enum on first use. One thread passes g_once_init_enter while others wait until
   g_once_init_leave stores the type, so the name is registered once. */
static GType
test_mode_get_type (void)
{
  static gsize type = 0;
  /* GLib keeps a pointer to this table instead of copying it, so it must be static and end with
     the zero entry. The values jump from 1 to 5, which leaves 2, 3 and 4 without a name. */
  static const GEnumValue values[] = {
    { TEST_MODE_FIRST, "TEST_MODE_FIRST", "first" },
    { TEST_MODE_SECOND, "TEST_MODE_SECOND", "second" },
    { TEST_MODE_LAST, "TEST_MODE_LAST", "last" },
    { 0, NULL, NULL }
  };
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_enum_register_static ("CrvTestMode", values));
  return type;
}

static GType
test_flags_get_type (void)
{
  static gsize type = 0;
  /* As with the enum table, GLib goes on reading this after registration. */
  static const GFlagsValue values[] = {
    { TEST_FLAG_A, "TEST_FLAG_A", "a" },
    { TEST_FLAG_B, "TEST_FLAG_B", "b" },
    { TEST_FLAG_C, "TEST_FLAG_C", "c" },
    { 0, NULL, NULL }
  };
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_flags_register_static ("CrvTestFlags", values));
  return type;
}

/* ---- propkinds ------------------------------------------------------ */

#define CRV_TYPE_TEST_PROP_KINDS (crv_test_prop_kinds_get_type ())
/* Declares the class struct, the cast macro CRV_TEST_PROP_KINDS and the type function; the
   instance struct has to be written out below. */
G_DECLARE_FINAL_TYPE (CrvTestPropKinds, crv_test_prop_kinds, CRV, TEST_PROP_KINDS, CrvElement)

struct _CrvTestPropKinds {
  /* Must stay the first field, because GObject casts the same pointer between parent and child
     types. */
  CrvElement parent;
  /* Holds the property values, indexed by property id. The instance init fills it and finalize
     clears it. */
  CrvPropStore store;
};

/* Supplies the type function and crv_test_prop_kinds_parent_class, which finalize needs to chain
   up. */
G_DEFINE_TYPE (CrvTestPropKinds, crv_test_prop_kinds, CRV_TYPE_ELEMENT)

enum {
  /* GObject reserves id 0, so real ids start at 1. They double as indexes into kinds_props and
     into the store's values, so a new property needs an entry before N_PROPS and a spec in
     class_init. */
  PROP_0, PROP_BOOLEAN, PROP_ULONG, PROP_LONG, PROP_UINT, PROP_INT, PROP_UINT64, PROP_INT64,
  PROP_FLOAT, PROP_DOUBLE, PROP_STRING, PROP_STRING_NULL, PROP_CHAR, PROP_UCHAR, PROP_CAPS, PROP_ENUM,
  PROP_ENUM_ODD, PROP_FLAGS, PROP_OBJECT, PROP_BOXED, PROP_POINTER, PROP_GTYPE_POINTER,
  PROP_VALUE_ARRAY, PROP_FRACTION, PROP_CRV_ARRAY, PROP_READ_ONLY, PROP_WRITE_ONLY, PROP_CONSTRUCT_ONLY,
  PROP_CONTROLLABLE, PROP_CONDITIONAL, PROP_DEPRECATED, PROP_MUTABLE_READY, PROP_MUTABLE_PAUSED,
  PROP_MUTABLE_PLAYING, PROP_USER_FLAG, N_PROPS
};

/* Filled once by class_init and then read by the init of each instance. Slot 0 stays NULL, as
   g_object_class_install_properties expects. */
static GParamSpec *kinds_props[N_PROPS];

/* The SIG_ entries are plain signals, while the ACT_ entries carry G_SIGNAL_ACTION, which marks
   them as meant for callers to emit. */
enum { SIG_STRINGS, SIG_DECIDE, ACT_RENAME, ACT_KICK, N_SIGNALS };
static guint kinds_signals[N_SIGNALS];

/* Two structures with the same media type, the second told apart by its memory feature. The init
   also makes the element's one real pad from this template. */
static CrvStaticPadTemplate kinds_sink = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS ("video/x-raw, format=(string){ I420, NV12 }, width=(int)[ 1, 4096 ]; "
        "video/x-raw(memory:CrvTestMemory), format=(string)I420"));
/* Together with the request template below and the sink above, this covers the three presences:
   always, sometimes and request. No pad is made from this one or from the request template. */
static CrvStaticPadTemplate kinds_sometimes = CRV_STATIC_PAD_TEMPLATE ("src_%u", CRV_PAD_SRC,
    CRV_PAD_SOMETIMES, CRV_STATIC_CAPS_ANY);
static CrvStaticPadTemplate kinds_request = CRV_STATIC_PAD_TEMPLATE ("aux_%u", CRV_PAD_SRC,
    CRV_PAD_REQUEST, CRV_STATIC_CAPS ("audio/x-raw"));

/* No switch on prop_id is needed, because the id itself picks the slot in the store. GObject has
   already checked the value against its spec. */
static void
kinds_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  (void) pspec;
  crv_prop_store_set (&CRV_TEST_PROP_KINDS (object)->store, object, prop_id, value);
}

static void
kinds_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  (void) pspec;
  crv_prop_store_get (&CRV_TEST_PROP_KINDS (object)->store, prop_id, value);
}

/* The store is cleared before chaining up, while the instance is still whole; the parent's
   finalize has to come last. */
static void
kinds_finalize (GObject *object)
{
  crv_prop_store_clear (&CRV_TEST_PROP_KINDS (object)->store);
  G_OBJECT_CLASS (crv_test_prop_kinds_parent_class)->finalize (object);
}

/* Default handler of the "rename" action. The new string belongs to whoever emits the signal: "x"
   gives "renamed-x", and a NULL name gives just "renamed-", since g_strconcat stops at the first
   NULL. */
static gchar *
kinds_rename (CrvTestPropKinds *self, const gchar *name)
{
  (void) self;
  return g_strconcat ("renamed-", name, NULL);
}

static void
crv_test_prop_kinds_class_init (CrvTestPropKindsClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  CrvElementClass *element_class = CRV_ELEMENT_CLASS (klass);
  gobject_class->set_property = kinds_set_property;
  gobject_class->get_property = kinds_get_property;
  gobject_class->finalize = kinds_finalize;

  /* G_PARAM_STATIC_STRINGS makes GLib keep the name, nick and blurb pointers without copying, so
     these must be literals or live as long. */
  const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  kinds_props[PROP_BOOLEAN] = g_param_spec_boolean ("a-boolean", "Boolean", "A boolean property", TRUE, rw);
  kinds_props[PROP_ULONG] = g_param_spec_ulong ("a-ulong", "Ulong", "An unsigned long property", 0, 100, 7, rw);
  kinds_props[PROP_LONG] = g_param_spec_long ("a-long", "Long", "A long property", -100, 100, -7, rw);
  kinds_props[PROP_UINT] = g_param_spec_uint ("a-uint", "Uint", "An unsigned integer property", 0, G_MAXUINT, 42, rw);
  kinds_props[PROP_INT] = g_param_spec_int ("an-int", "Int", "An integer property", G_MININT, G_MAXINT, -1, rw);
  /* The default equals the maximum, 2^64 - 1, which a signed 64-bit reading would show as -1. */
  kinds_props[PROP_UINT64] = g_param_spec_uint64 ("a-uint64", "Uint64", "An unsigned 64-bit property",
      0, G_MAXUINT64, G_MAXUINT64, rw);
  /* The default does not fit in 32 bits: cut to its low half, it would read 705032704. */
  kinds_props[PROP_INT64] = g_param_spec_int64 ("an-int64", "Int64", "A 64-bit property",
      G_MININT64, G_MAXINT64, 5000000000, rw);
  kinds_props[PROP_FLOAT] = g_param_spec_float ("a-float", "Float", "A float property", -1.5f, 1000.0f, 0.25f, rw);
  kinds_props[PROP_DOUBLE] = g_param_spec_double ("a-double", "Double", "A double property",
      0.0, 1e10, 3.14159265, rw);
  kinds_props[PROP_STRING] = g_param_spec_string ("a-string", "String", "A string property", "hello", rw);
  /* A NULL default is not the same as an empty string, so a printer has to tell them apart. */
  kinds_props[PROP_STRING_NULL] = g_param_spec_string ("a-null-string", "Null string",
      "A string property without a default", NULL, rw);
  kinds_props[PROP_CHAR] = g_param_spec_char ("a-char", "Char", "A char property", -10, 10, 3, rw);
  kinds_props[PROP_UCHAR] = g_param_spec_uchar ("a-uchar", "Uchar", "An unsigned char property", 0, 200, 9, rw);
  /* A boxed spec has no place for a default, so the init stores the caps in each instance. */
  kinds_props[PROP_CAPS] = g_param_spec_boxed ("some-caps", "Caps", "A caps property", CRV_TYPE_CAPS, rw);
  kinds_props[PROP_ENUM] = g_param_spec_enum ("an-enum", "Enum", "An enum property", test_mode_get_type (),
      TEST_MODE_SECOND, rw);
  /* The spec needs a valid default and takes TEST_MODE_FIRST; the odd value is put in later, by
     the init. */
  kinds_props[PROP_ENUM_ODD] = g_param_spec_enum ("an-odd-enum", "Odd enum",
      "An enum property whose value matches no entry", test_mode_get_type (), TEST_MODE_FIRST, rw);
  /* The default is 1 | 4, so 5, a combination with no single entry in the table. */
  kinds_props[PROP_FLAGS] = g_param_spec_flags ("some-flags", "Flags", "A flags property", test_flags_get_type (),
      TEST_FLAG_A | TEST_FLAG_B, rw);
  kinds_props[PROP_OBJECT] = g_param_spec_object ("an-object", "Object", "An object property", CRV_TYPE_PAD, rw);
  kinds_props[PROP_BOXED] = g_param_spec_boxed ("a-structure", "Structure", "A structure property",
      CRV_TYPE_STRUCTURE, rw);
  kinds_props[PROP_POINTER] = g_param_spec_pointer ("a-pointer", "Pointer", "A plain pointer property", rw);
  /* G_TYPE_NONE places no limit on which types the property accepts. */
  kinds_props[PROP_GTYPE_POINTER] = g_param_spec_gtype ("a-gtype", "GType", "A type property", G_TYPE_NONE, rw);
  /* The inner spec describes one element of the array, not a property of the object; its name is
     never installed on the class. */
  kinds_props[PROP_VALUE_ARRAY] = g_param_spec_value_array ("a-value-array", "Value array",
      "A GLib value array property", g_param_spec_int ("item", "Item", "An item", 0, 10, 0, rw), rw);
  /* The six numbers are three fractions: least 0/1, greatest 120/1 and default 30/1. */
  kinds_props[PROP_FRACTION] = crv_param_spec_fraction ("a-fraction", "Fraction", "A fraction property",
      0, 1, 120, 1, 30, 1, rw);
  kinds_props[PROP_CRV_ARRAY] = crv_param_spec_array ("an-array", "Array", "A value array property",
      g_param_spec_int ("entry", "Entry", "An entry", 0, 100, 0, rw), rw);
  /* Spelled out without rw, which would add the write flag; the write-only spec below leaves out
     the read flag in the same way. */
  kinds_props[PROP_READ_ONLY] = g_param_spec_int ("read-only", "Read only", "A read-only property",
      0, 10, 2, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  kinds_props[PROP_WRITE_ONLY] = g_param_spec_int ("write-only", "Write only", "A write-only property",
      0, 10, 4, G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS);
  /* GObject sets this on every new object, to 1 if the caller gives no value. That happens after
     the instance init has run, so the init must already have prepared the store. */
  kinds_props[PROP_CONSTRUCT_ONLY] = g_param_spec_int ("construct-only", "Construct only",
      "A construct-only property", 0, 10, 1, rw | G_PARAM_CONSTRUCT_ONLY);
  kinds_props[PROP_CONTROLLABLE] = g_param_spec_int ("controllable", "Controllable", "A controllable property",
      0, 10, 0, rw | CRV_PARAM_CONTROLLABLE);
  kinds_props[PROP_CONDITIONAL] = g_param_spec_int ("conditional", "Conditional",
      "A conditionally available property", 0, 10, 0, rw | CRV_PARAM_CONDITIONALLY_AVAILABLE);
  kinds_props[PROP_DEPRECATED] = g_param_spec_int ("deprecated", "Deprecated", "A deprecated property",
      0, 10, 0, rw | G_PARAM_DEPRECATED);
  /* This and the next two specs differ in the flag for the highest state in which a change is
     allowed. Here the flag is only advertised: kinds_set_property does not look at the element's
     state. */
  kinds_props[PROP_MUTABLE_READY] = g_param_spec_int ("mutable-ready", "Mutable ready",
      "Changeable in NULL or READY", 0, 10, 0, rw | CRV_PARAM_MUTABLE_READY);
  kinds_props[PROP_MUTABLE_PAUSED] = g_param_spec_int ("mutable-paused", "Mutable paused",
      "Changeable up to PAUSED", 0, 10, 0, rw | CRV_PARAM_MUTABLE_PAUSED);
  kinds_props[PROP_MUTABLE_PLAYING] = g_param_spec_int ("mutable-playing", "Mutable playing",
      "Changeable in every state", 0, 10, 0, rw | CRV_PARAM_MUTABLE_PLAYING);
  /* Bit 16 lies in the range GLib leaves to its users, which starts at G_PARAM_USER_SHIFT, bit 8. */
  kinds_props[PROP_USER_FLAG] = g_param_spec_int ("user-flag", "User flag", "A property with a flag of its own",
      0, 10, 0, rw | (1 << 16));
  /* Gives each spec its array position as id, so every slot from 1 to N_PROPS - 1 must be filled
     by now. */
  g_object_class_install_properties (gobject_class, N_PROPS, kinds_props);

  GType type = G_TYPE_FROM_CLASS (klass);
  /* Class offset 0 means there is no default handler, and the NULL marshaller selects GLib's
     generic one. The six argument types range from plain values to boxed and object types. */
  kinds_signals[SIG_STRINGS] = g_signal_new ("got-values", type, G_SIGNAL_RUN_LAST, 0, NULL, NULL, NULL,
      G_TYPE_NONE, 6, G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRV, G_TYPE_POINTER, CRV_TYPE_CAPS, CRV_TYPE_PAD);
  /* Without an accumulator, the emitter gets the value returned by the handler that ran last. */
  kinds_signals[SIG_DECIDE] = g_signal_new ("decide", type, G_SIGNAL_RUN_LAST, 0, NULL, NULL, NULL,
      G_TYPE_BOOLEAN, 1, G_TYPE_UINT);
  /* The handler is given as a function, because the class struct of a final type has no slot for
     it. With G_SIGNAL_RUN_LAST it runs after handlers connected the normal way, so its string is
     the result. */
  kinds_signals[ACT_RENAME] = g_signal_new_class_handler ("rename", type, G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION,
      G_CALLBACK (kinds_rename), NULL, NULL, NULL, G_TYPE_STRING, 1, G_TYPE_STRING);
  /* This action has no default handler, so emitting it does nothing until something is connected. */
  kinds_signals[ACT_KICK] = g_signal_new ("kick", type, G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION, 0, NULL, NULL,
      NULL, G_TYPE_NONE, 2, G_TYPE_INT, G_TYPE_DOUBLE);

  crv_element_class_add_static_pad_template (element_class, &kinds_sink);
  crv_element_class_add_static_pad_template (element_class, &kinds_sometimes);
  crv_element_class_add_static_pad_template (element_class, &kinds_request);
  crv_element_class_set_static_metadata (element_class, "Property kinds", "Testing/Filter/Video",
      "Carries every kind of property, flag and signal", "Corvane test suite <tests@corvane.invalid>");
  crv_element_class_add_static_metadata (element_class, "icon-name", "crv-test");
}

static void
crv_test_prop_kinds_init (CrvTestPropKinds *self)
{
  /* Must come first: the lines below write straight into store.values, which this call sets up
     from the specs. */
  crv_prop_store_init (&self->store, G_OBJECT (self), kinds_props, N_PROPS);
  /* g_value_take_boxed hands the new caps to the value without a copy, so there is nothing to
     release here; clearing the store does that. */
  g_value_take_boxed (&self->store.values[PROP_CAPS], crv_caps_from_string ("video/x-raw(memory:CrvTestMemory), width=(int)320"));
  g_value_take_boxed (&self->store.values[PROP_BOXED],
      crv_structure_from_string ("settings, level=(int)3, name=(string)low", NULL));
  /* Written directly because 3 is no entry of the enum: g_object_set would check it against the
     spec and refuse it. */
  g_value_set_enum (&self->store.values[PROP_ENUM_ODD], 3);
  /* Gives every instance a real sink pad, so a live element has a pad to show next to its
     templates. */
  crv_element_add_pad (CRV_ELEMENT (self), crv_pad_new_from_static_template (&kinds_sink, "sink"));
  CRV_OBJECT_FLAG_SET (self, CRV_ELEMENT_FLAG_REQUIRE_CLOCK | CRV_ELEMENT_FLAG_PROVIDE_CLOCK);
}

/* ---- testbin: a bin subclass with two children ------------------------ */

#define CRV_TYPE_TEST_BIN (crv_test_bin_get_type ())
G_DECLARE_FINAL_TYPE (CrvTestBin, crv_test_bin, CRV, TEST_BIN, CrvBin)
struct _CrvTestBin {
  CrvBin parent;
};
G_DEFINE_TYPE (CrvTestBin, crv_test_bin, CRV_TYPE_BIN)

static void
crv_test_bin_class_init (CrvTestBinClass *klass)
{
  /* The id is not kept, since nothing here emits the signal; listeners can still find it by name. */
  g_signal_new ("refreshed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL, NULL, G_TYPE_NONE, 0);
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Test bin", "Testing/Bin",
      "A bin holding two elements", "Corvane test suite");
}

/* The children are made from their GType and not through a factory, so testbin does not depend on
   "propkinds" being registered. Their fixed names tell them apart inside the bin. */
static void
crv_test_bin_init (CrvTestBin *self)
{
  crv_bin_add (CRV_BIN (self), g_object_new (CRV_TYPE_TEST_PROP_KINDS, "name", "inner-first", NULL));
  crv_bin_add (CRV_BIN (self), g_object_new (CRV_TYPE_TEST_PROP_KINDS, "name", "inner-second", NULL));
}

/* ---- presetthing: presets from CRV_PRESET_PATH ------------------------ */

#define CRV_TYPE_TEST_PRESET_THING (crv_test_preset_thing_get_type ())
G_DECLARE_FINAL_TYPE (CrvTestPresetThing, crv_test_preset_thing, CRV, TEST_PRESET_THING, CrvElement)
struct _CrvTestPresetThing {
  CrvElement parent;
  /* Backs the "level" property and stays within 0 to 100 when set through it. */
  gint level;
};

/* Overrides nothing, so the methods that the preset interface itself provides stay in place. */
static void preset_iface_init (CrvPresetInterface *iface) { (void) iface; }

/* G_IMPLEMENT_INTERFACE adds the preset interface while the type is being registered, before any
   class or instance of it exists. */
G_DEFINE_TYPE_WITH_CODE (CrvTestPresetThing, crv_test_preset_thing, CRV_TYPE_ELEMENT,
    G_IMPLEMENT_INTERFACE (CRV_TYPE_PRESET, preset_iface_init))

static void
preset_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  (void) prop_id;
  (void) pspec;
  /* The class has a single property, so the id needs no check. A second one would need a switch
     here and in the getter. */
  CRV_TEST_PRESET_THING (object)->level = g_value_get_int (value);
}

static void
preset_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  (void) prop_id;
  (void) pspec;
  g_value_set_int (value, CRV_TEST_PRESET_THING (object)->level);
}

static void
crv_test_preset_thing_class_init (CrvTestPresetThingClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = preset_set_property;
  gobject_class->get_property = preset_get_property;
  /* Id 1 is the lowest allowed. The spec is not a construct property, so GObject does not apply
     the default 10 to new objects by itself. */
  g_object_class_install_property (gobject_class, 1, g_param_spec_int ("level", "Level", "A level to preset",
      0, 100, 10, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Preset thing", "Testing/Filter",
      "An element with presets", "Corvane test suite");
}

static void
crv_test_preset_thing_init (CrvTestPresetThing *self)
{
  /* Has to match the default in the spec; otherwise a fresh element would look as if its level had
     been changed. */
  self->level = 10;
}

/* ---- URI source and sink --------------------------------------------- */

#define DEFINE_URI_ELEMENT(TypeName, type_name, TYPE, uri_type, longname, klass_text, ...) \
  G_DECLARE_FINAL_TYPE (TypeName, type_name, CRV, TYPE, CrvElement) \
  struct _##TypeName { CrvElement parent; gchar *uri; }; \
  static CrvURIType type_name##_uri_type (GType type) { (void) type; return uri_type; } \
  static const gchar *const *type_name##_protocols (GType type) \
  { (void) type; static const gchar *const protocols[] = { __VA_ARGS__, NULL }; return protocols; } \
  static gchar *type_name##_get_uri (CrvUriHandler *handler) { return g_strdup (((TypeName *) handler)->uri); } \
  static gboolean type_name##_set_uri (CrvUriHandler *handler, const gchar *uri, GError **error) \
  { (void) error; g_free (((TypeName *) handler)->uri); ((TypeName *) handler)->uri = g_strdup (uri); return TRUE; } \
  static void type_name##_uri_init (CrvUriHandlerInterface *iface) \
  { iface->get_type = type_name##_uri_type; iface->get_protocols = type_name##_protocols; \
    iface->get_uri = type_name##_get_uri; iface->set_uri = type_name##_set_uri; } \
  G_DEFINE_TYPE_WITH_CODE (TypeName, type_name, CRV_TYPE_ELEMENT, \
      G_IMPLEMENT_INTERFACE (CRV_TYPE_URI_HANDLER, type_name##_uri_init)) \
  static void type_name##_finalize (GObject *object) \
  { g_free (((TypeName *) object)->uri); G_OBJECT_CLASS (type_name##_parent_class)->finalize (object); } \
  static void type_name##_class_init (TypeName##Class *klass) \
  { G_OBJECT_CLASS (klass)->finalize = type_name##_finalize; \
    crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), longname, klass_text, \
        "Reads or writes test URIs", "Corvane test suite"); } \
  static void type_name##_init (TypeName *self) { (void) self; }

/* The trailing arguments are the protocols, to which the macro adds the closing NULL, so a lone
   NULL makes an empty list. The uri field starts as NULL, set_uri replaces it with a copy whatever
   its scheme, get_uri returns a copy for the caller to free, and finalize releases the last one. */
DEFINE_URI_ELEMENT (CrvTestUriSrc, crv_test_uri_src, TEST_URI_SRC, CRV_URI_SRC, "Test URI source",
    "Testing/Source", "crvtest", "crvtest2")
DEFINE_URI_ELEMENT (CrvTestUriSink, crv_test_uri_sink, TEST_URI_SINK, CRV_URI_SINK, "Test URI sink",
    "Testing/Sink", "crvout")
DEFINE_URI_ELEMENT (CrvTestUriNone, crv_test_uri_none, TEST_URI_NONE, CRV_URI_UNKNOWN, "Test URI without protocols",
    "Testing/Source", NULL)

/* ---- an element with its own documentation address, one skipped, an
 * abstract one -------------------------------------------------------- */

#define DEFINE_PLAIN_ELEMENT(TypeName, type_name, TYPE, flags, body) \
  G_DECLARE_FINAL_TYPE (TypeName, type_name, CRV, TYPE, CrvElement) \
  struct _##TypeName { CrvElement parent; }; \
  G_DEFINE_TYPE (TypeName, type_name, CRV_TYPE_ELEMENT) \
  static void type_name##_class_init (TypeName##Class *klass) { CrvElementClass *ec = CRV_ELEMENT_CLASS (klass); body } \
  static void type_name##_init (TypeName *self) { CRV_OBJECT_FLAG_SET (self, flags); }

DEFINE_PLAIN_ELEMENT (CrvTestDocUri, crv_test_doc_uri, TEST_DOC_URI, 0,
    crv_element_class_set_static_metadata (ec, "Documented elsewhere", "Testing", "Has its own documentation",
        "Corvane test suite");
    crv_element_class_add_static_metadata (ec, "doc-uri", "https://docs.corvane.invalid/docuri");)
DEFINE_PLAIN_ELEMENT (CrvTestSkipped, crv_test_skipped, TEST_SKIPPED, CRV_ELEMENT_FLAG_SINK,
    crv_element_class_set_static_metadata (ec, "Skipped", "Testing/Sink", "Not documented", "Corvane test suite");)

typedef struct { CrvElement parent; } CrvTestAbstract;
/* Both structs are written by hand because G_DEFINE_ABSTRACT_TYPE uses them but does not declare
   them. */
typedef struct { CrvElementClass parent_class; } CrvTestAbstractClass;
/* GObject refuses to create an instance of an abstract type, yet its class can still be loaded, so
   the metadata set below remains readable. */
G_DEFINE_ABSTRACT_TYPE (CrvTestAbstract, crv_test_abstract, CRV_TYPE_ELEMENT)
static void
crv_test_abstract_class_init (CrvTestAbstractClass *klass)
{
  crv_element_class_set_static_metadata (CRV_ELEMENT_CLASS (klass), "Abstract", "Testing",
      "No element can be made of it", "Corvane test suite");
}
/* No instance ever reaches this, but the type macro refers to the function, so it must exist. */
static void crv_test_abstract_init (CrvTestAbstract *self) { (void) self; }

/* ---- type finders, tracer, device provider, dynamic type -------------- */

static void
find_nothing (CrvTypeFind *find, gpointer data)
{
  (void) find;
  (void) data;
}

/* verbosity backs the tracer's only property, which is why its getter and setter ignore the id. */
typedef struct { CrvTracer parent; gint verbosity; } CrvTestTracer;
typedef struct { CrvTracerClass parent_class; } CrvTestTracerClass;
G_DEFINE_TYPE (CrvTestTracer, crv_test_tracer, CRV_TYPE_TRACER)

static void
tracer_set_property (GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  (void) prop_id;
  (void) pspec;
  ((CrvTestTracer *) object)->verbosity = g_value_get_int (value);
}

static void
tracer_get_property (GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  (void) prop_id;
  (void) pspec;
  g_value_set_int (value, ((CrvTestTracer *) object)->verbosity);
}

static void
crv_test_tracer_class_init (CrvTestTracerClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  gobject_class->set_property = tracer_set_property;
  gobject_class->get_property = tracer_get_property;
  g_object_class_install_property (gobject_class, 1, g_param_spec_int ("verbosity", "Verbosity",
      "How much to trace", 0, 9, 1, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
}
/* Repeats the default 1 from the spec, which GObject does not apply to a property without a
   construct flag. */
static void crv_test_tracer_init (CrvTestTracer *self) { self->verbosity = 1; }

typedef struct { CrvDeviceProvider parent; } CrvTestDevices;
typedef struct { CrvDeviceProviderClass parent_class; } CrvTestDevicesClass;
/* Only metadata is added to the base class; no method is overridden, so the type brings no devices
   of its own. */
G_DEFINE_TYPE (CrvTestDevices, crv_test_devices, CRV_TYPE_DEVICE_PROVIDER)
static void
crv_test_devices_class_init (CrvTestDevicesClass *klass)
{
  crv_device_provider_class_set_static_metadata (CRV_DEVICE_PROVIDER_CLASS (klass), "Test devices",
      "Source/Audio", "Lists no device", "Corvane test suite");
}
static void crv_test_devices_init (CrvTestDevices *self) { (void) self; }

/* Derives from plain GObject and not from an element, so it is registered as a dynamic type and
   gets no element factory. */
typedef struct { GObject parent; } CrvTestDynamic;
typedef struct { GObjectClass parent_class; } CrvTestDynamicClass;
G_DEFINE_TYPE (CrvTestDynamic, crv_test_dynamic, G_TYPE_OBJECT)
static void crv_test_dynamic_class_init (CrvTestDynamicClass *klass) { (void) klass; }
static void crv_test_dynamic_init (CrvTestDynamic *self) { (void) self; }

/* Records the status texts, marks one type as undocumented, then registers every feature. Each
   type function called on the way registers its GType on first use. */
static gboolean
plugin_init (CrvPlugin *plugin)
{
  crv_plugin_add_status_info (plugin, "Test plugin loaded");
  crv_plugin_add_status_warning (plugin, "Test plugin warns");
  /* Recording an error does not stop the plugin: the result depends only on the registrations
     below. */
  crv_plugin_add_status_error (plugin, "Test plugin reports an error");
  /* The mark is set on the GType and not on a factory, so it can be placed before "skipped" is
     registered. */
  crv_element_type_set_skip_documentation (crv_test_skipped_get_type ());
  /* Used by the "testtype" finder alone; "noexttype" passes NULL for both its extensions and its
     caps. */
  CrvCaps *found = crv_caps_from_string ("application/x-crv-test");
  /* The && chain stops at the first failure, so later features are then left out and ok is FALSE.
     Those already registered are not undone here. */
  gboolean ok = crv_element_register (plugin, "propkinds", CRV_RANK_PRIMARY + 1, CRV_TYPE_TEST_PROP_KINDS)
      && crv_element_register (plugin, "testbin", CRV_RANK_NONE, CRV_TYPE_TEST_BIN)
      && crv_element_register (plugin, "presetthing", CRV_RANK_MARGINAL, CRV_TYPE_TEST_PRESET_THING)
      && crv_element_register (plugin, "testurisrc", CRV_RANK_SECONDARY, crv_test_uri_src_get_type ())
      && crv_element_register (plugin, "testurisink", 192, crv_test_uri_sink_get_type ())
      && crv_element_register (plugin, "testurinone", CRV_RANK_NONE, crv_test_uri_none_get_type ())
      && crv_element_register (plugin, "docuri", CRV_RANK_NONE, crv_test_doc_uri_get_type ())
      && crv_element_register (plugin, "skipped", CRV_RANK_NONE, crv_test_skipped_get_type ())
      && crv_element_register (plugin, "abstractthing", CRV_RANK_NONE, crv_test_abstract_get_type ())
      && crv_type_find_register (plugin, "testtype", CRV_RANK_PRIMARY, find_nothing, "tst,test", found, NULL, NULL)
      && crv_type_find_register (plugin, "noexttype", CRV_RANK_NONE, find_nothing, NULL, NULL, NULL, NULL)
      && crv_tracer_register (plugin, "testtracer", crv_test_tracer_get_type ())
      && crv_device_provider_register (plugin, "testdevices", CRV_RANK_PRIMARY, crv_test_devices_get_type ())
      && crv_dynamic_type_register (plugin, crv_test_dynamic_get_type ());
  /* There is no early return above, so this reference is dropped whether or not the chain
     succeeded. */
  crv_caps_unref (found);
  return ok;
}

/* The last argument is the fixed release date, which testcodecs leaves as NULL, so the two plugins
   cover both cases. */
CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "testkinds", "Elements of every kind for tests",
    plugin_init, "1.29.2", "LGPL", "crv-plugins-good", "Corvane test plugins", "https://corvane.invalid/tests",
    "2025-03-11T12:00Z")

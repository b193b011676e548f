/* The filters of the plugin: identity, capsfilter, queue, tee and the
 * typefind element. */
#include "coreelements.h"

/* Declares five pass-through elements that share the CrvCoreElement struct and are told apart by
   their GType, property table, pad templates and signals. For each of them class init builds the
   specs into a static table and passes it to crv_core_element_class_setup together with the pads
   and the descriptive strings; instance init then gives the same table to crv_core_element_setup.
   Property values sit in an array indexed by the element's own property enum, so the table, the
   enum and the count passed along have to stay in step. */
static CrvStaticPadTemplate any_sink = CRV_STATIC_PAD_TEMPLATE ("sink", CRV_PAD_SINK, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);
static CrvStaticPadTemplate any_src = CRV_STATIC_PAD_TEMPLATE ("src", CRV_PAD_SRC, CRV_PAD_ALWAYS,
    CRV_STATIC_CAPS_ANY);
/* Used by tee alone. The pad is made on request and its name is a pattern with a number in it,
   unlike the fixed "sink" and "src" above. */
static CrvStaticPadTemplate request_src = CRV_STATIC_PAD_TEMPLATE ("src_%u", CRV_PAD_SRC, CRV_PAD_REQUEST,
    CRV_STATIC_CAPS_ANY);

/* G_PARAM_STATIC_STRINGS stops GLib from copying the name, nick and blurb, so specs built with
   these flags need string literals or text that lives as long as the program. */
static const GParamFlags rw = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;

/* identity */
typedef CrvCoreElement CrvIdentity;
/* All the instance typedefs here name the same struct, so the compiler does not notice when one
   element is passed for another; the property enum used has to match the real type. */
typedef CrvCoreElementClass CrvIdentityClass;
G_DEFINE_TYPE (CrvIdentity, crv_identity, CRV_TYPE_ELEMENT)
static GParamSpec *identity_specs[CRV_IDENTITY_N_PROPS];

static void
crv_identity_class_init (CrvIdentityClass *klass)
{
  identity_specs[CRV_IDENTITY_PROP_SILENT] = g_param_spec_boolean ("silent", "silent", "silent", TRUE, rw);
  identity_specs[CRV_IDENTITY_PROP_SYNC] = g_param_spec_boolean ("sync", "Synchronize",
      "Synchronize to pipeline clock", FALSE, rw);
  /* -1 is the lowest value allowed and the default; it lies outside the buffer counts from 0 up,
     so it can stand for a limit that is not set. */
  identity_specs[CRV_IDENTITY_PROP_ERROR_AFTER] = g_param_spec_int ("error-after", "Error After",
      "Error after N buffers", -1, G_MAXINT, -1, rw);
  identity_specs[CRV_IDENTITY_PROP_EOS_AFTER] = g_param_spec_int ("eos-after", "EOS After",
      "EOS after N buffers", -1, G_MAXINT, -1, rw);
  identity_specs[CRV_IDENTITY_PROP_SLEEP_TIME] = g_param_spec_uint ("sleep-time", "Sleep time",
      "Microseconds to sleep between processing", 0, G_MAXUINT, 0, rw);
  identity_specs[CRV_IDENTITY_PROP_DUMP] = g_param_spec_boolean ("dump", "Dump", "Dump buffer contents to stdout",
      FALSE, rw);
  identity_specs[CRV_IDENTITY_PROP_SIGNAL_HANDOFFS] = g_param_spec_boolean ("signal-handoffs", "Signal handoffs",
      "Send a signal before pushing the buffer", TRUE, rw);
  crv_core_element_class_setup (klass, identity_specs, CRV_IDENTITY_N_PROPS, &any_sink, &any_src,
      "Identity", "Generic", "Pass data without modification");
  /* The buffer travels as a plain G_TYPE_POINTER, for which GLib takes no reference. A handler
     that wants the buffer after it returns has to take its own. */
  g_signal_new ("handoff", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL, NULL, G_TYPE_NONE, 1,
      G_TYPE_POINTER);
}

static void
crv_identity_init (CrvIdentity *self)
{
  crv_core_element_setup (self, identity_specs, CRV_IDENTITY_N_PROPS);
}

/* capsfilter */
typedef CrvCoreElement CrvCapsFilter;
typedef CrvCoreElementClass CrvCapsFilterClass;
G_DEFINE_TYPE (CrvCapsFilter, crv_caps_filter, CRV_TYPE_ELEMENT)
static GParamSpec *capsfilter_specs[CRV_CAPS_FILTER_N_PROPS];

static void
crv_caps_filter_class_init (CrvCapsFilterClass *klass)
{
  /* A boxed spec has no default argument, so its default is NULL; the instance init puts real caps
     in its place. */
  capsfilter_specs[CRV_CAPS_FILTER_PROP_CAPS] = g_param_spec_boxed ("caps", "Filter caps",
      "Restrict the possible allowed capabilities (NULL means ANY)", CRV_TYPE_CAPS, rw | CRV_PARAM_MUTABLE_PLAYING);
  crv_core_element_class_setup (klass, capsfilter_specs, CRV_CAPS_FILTER_N_PROPS, &any_sink, &any_src,
      "CapsFilter", "Generic", "Pass data without modification, limiting formats");
}

static void
crv_caps_filter_init (CrvCapsFilter *self)
{
  crv_core_element_setup (self, capsfilter_specs, CRV_CAPS_FILTER_N_PROPS);
  /* Replaces the NULL default with ANY caps, so a reader gets a caps object until someone sets
     NULL. The value takes over the new caps, so they are not released here. Setup has to come
     first, as g_value_take_boxed needs a GValue already initialised to the boxed type. */
  g_value_take_boxed (&self->props.values[CRV_CAPS_FILTER_PROP_CAPS], crv_caps_new_any ());
}

/* queue */
static GType
queue_leaky_get_type (void)
{
  /* Zero means not registered yet; g_once_init_enter relies on that and lets one thread through
     while others wait for the result. */
  static gsize type = 0;
  /* GLib keeps a pointer to this array instead of copying it, so it has to be static. The entry
     with NULL names ends it. */
  static const GEnumValue values[] = {
    { CRV_QUEUE_NO_LEAK, "Not Leaky", "no" },
    { CRV_QUEUE_LEAK_UPSTREAM, "Leaky on upstream (new buffers)", "upstream" },
    { CRV_QUEUE_LEAK_DOWNSTREAM, "Leaky on downstream (old buffers)", "downstream" },
    { 0, NULL, NULL }
  };
  /* Registering the same type name twice fails in GLib, hence the once guard around the call. */
  if (g_once_init_enter (&type))
    g_once_init_leave (&type, g_enum_register_static ("CrvQueueLeaky", values));
  return type;
}

typedef CrvCoreElement CrvQueue;
typedef CrvCoreElementClass CrvQueueClass;
G_DEFINE_TYPE (CrvQueue, crv_queue, CRV_TYPE_ELEMENT)
static GParamSpec *queue_specs[CRV_QUEUE_N_PROPS];

static void
crv_queue_class_init (CrvQueueClass *klass)
{
  /* The three limits count different things: 200 buffers, 10485760 bytes (10 * 1024 * 1024, or 10
     MiB) and 1000000000 ns (one second). The time limit needs the 64-bit spec, since a 32-bit
     count of nanoseconds ends at about 4.3 seconds. */
  queue_specs[CRV_QUEUE_PROP_MAX_SIZE_BUFFERS] = g_param_spec_uint ("max-size-buffers", "Max. size (buffers)",
      "Max. number of buffers in the queue (0=disable)", 0, G_MAXUINT, 200, rw | CRV_PARAM_MUTABLE_PLAYING);
  queue_specs[CRV_QUEUE_PROP_MAX_SIZE_BYTES] = g_param_spec_uint ("max-size-bytes", "Max. size (kB)",
      "Max. amount of data in the queue (bytes, 0=disable)", 0, G_MAXUINT, 10485760, rw | CRV_PARAM_MUTABLE_PLAYING);
  queue_specs[CRV_QUEUE_PROP_MAX_SIZE_TIME] = g_param_spec_uint64 ("max-size-time", "Max. size (ns)",
      "Max. amount of data in the queue (in ns, 0=disable)", 0, G_MAXUINT64, 1000000000, rw | CRV_PARAM_MUTABLE_PLAYING);
  /* Calling the get_type function here registers the enum before the spec is made; the default has
     to be one of its values. */
  queue_specs[CRV_QUEUE_PROP_LEAKY] = g_param_spec_enum ("leaky", "Leaky",
      "Where the queue leaks, if at all", queue_leaky_get_type (), CRV_QUEUE_NO_LEAK, rw);
  /* Readable only, so it leaves out the shared rw flags and spells out the static strings flag
     itself. */
  queue_specs[CRV_QUEUE_PROP_CURRENT_LEVEL_BUFFERS] = g_param_spec_uint ("current-level-buffers",
      "Current level (buffers)", "Current number of buffers in the queue", 0, G_MAXUINT, 0,
      G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  queue_specs[CRV_QUEUE_PROP_SILENT] = g_param_spec_boolean ("silent", "Silent",
      "Don't emit queue signals", FALSE, rw);
  crv_core_element_class_setup (klass, queue_specs, CRV_QUEUE_N_PROPS, &any_sink, &any_src,
      "Queue", "Generic", "Simple data queue");
  GType type = G_TYPE_FROM_CLASS (klass);
  /* Neither signal carries arguments, so a handler learns just which queue emitted it. */
  g_signal_new ("underrun", type, G_SIGNAL_RUN_FIRST, 0, NULL, NULL, NULL, G_TYPE_NONE, 0);
  g_signal_new ("overrun", type, G_SIGNAL_RUN_FIRST, 0, NULL, NULL, NULL, G_TYPE_NONE, 0);
}

static void
crv_queue_init (CrvQueue *self)
{
  crv_core_element_setup (self, queue_specs, CRV_QUEUE_N_PROPS);
}

/* tee */
typedef CrvCoreElement CrvTee;
typedef CrvCoreElementClass CrvTeeClass;
G_DEFINE_TYPE (CrvTee, crv_tee, CRV_TYPE_ELEMENT)
static GParamSpec *tee_specs[CRV_TEE_N_PROPS];

static void
crv_tee_class_init (CrvTeeClass *klass)
{
  tee_specs[CRV_TEE_PROP_NUM_SRC_PADS] = g_param_spec_int ("num-src-pads", "Num Src Pads",
      "The number of source pads", 0, G_MAXINT, 0, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  tee_specs[CRV_TEE_PROP_ALLOW_NOT_LINKED] = g_param_spec_boolean ("allow-not-linked", "Allow not linked",
      "Return OK even if there are no source pads or they are all unlinked", FALSE, rw);
  /* The request template takes the place of any_src, so the output pads come into being when asked
     for; this agrees with a num-src-pads default of 0. */
  crv_core_element_class_setup (klass, tee_specs, CRV_TEE_N_PROPS, &any_sink, &request_src,
      "Tee pipe fitting", "Generic", "1-to-N pipe fitting");
}

static void
crv_tee_init (CrvTee *self)
{
  crv_core_element_setup (self, tee_specs, CRV_TEE_N_PROPS);
}

/* typefind */
typedef CrvCoreElement CrvTypeFindElement;
typedef CrvCoreElementClass CrvTypeFindElementClass;
G_DEFINE_TYPE (CrvTypeFindElement, crv_type_find_element, CRV_TYPE_ELEMENT)
static GParamSpec *typefind_specs[CRV_TYPE_FIND_N_PROPS];

static void
crv_type_find_element_class_init (CrvTypeFindElementClass *klass)
{
  typefind_specs[CRV_TYPE_FIND_PROP_CAPS] = g_param_spec_boxed ("caps", "caps", "detected capabilities in stream",
      CRV_TYPE_CAPS, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  /* The range is 1 to 100 with 1 as the default, so 0 cannot be set. */
  typefind_specs[CRV_TYPE_FIND_PROP_MINIMUM] = g_param_spec_uint ("minimum", "minimum",
      "minimum probability required to accept caps", 1, 100, 1, rw);
  typefind_specs[CRV_TYPE_FIND_PROP_FORCE_CAPS] = g_param_spec_boxed ("force-caps", "force caps",
      "force caps without doing a typefind", CRV_TYPE_CAPS, rw);
  crv_core_element_class_setup (klass, typefind_specs, CRV_TYPE_FIND_N_PROPS, &any_sink, &any_src,
      "TypeFind", "Generic", "Finds the media type of a stream");
  /* Handlers get a uint and the caps. CRV_TYPE_CAPS is a boxed type, so the emission holds its own
     copy or reference of the caps, unlike the bare pointer of handoff. */
  g_signal_new ("have-type", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST, 0, NULL, NULL, NULL, G_TYPE_NONE, 2,
      G_TYPE_UINT, CRV_TYPE_CAPS);
}

static void
crv_type_find_element_init (CrvTypeFindElement *self)
{
  crv_core_element_setup (self, typefind_specs, CRV_TYPE_FIND_N_PROPS);
}

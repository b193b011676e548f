/* Pipelines from text. The description is read into a small tree first
 * (syntax errors end there), then built: elements and bins are made and
 * their properties set, and only when every name is known are the links
 * made, so a named element may be referred to before it appears. */
#include "corvane/corvane.h"
#include "crvruntime-private.h"

#include <string.h>

/* The public launch and bin functions all go through parse and differ in the top factory, the
   unwrapping of single elements and the handling of faults. A Reader moves one position through
   the text by recursive descent, and NULL from a reading function ends the whole parse. The
   Builder carries the state of the second half, where faults are recorded but do not stop the
   work, so a partly built result can come back together with a set error. Links that cannot be
   made directly go through ghost pads on bins or wait in a DelayedLink for "pad-added". */
G_DEFINE_QUARK (crv-parse-error-quark, crv_parse_error)

typedef enum { NODE_ELEMENT, NODE_BIN, NODE_REFERENCE, NODE_CAPS } NodeKind;

typedef struct _Node Node;

/* value is NULL only after an unclosed quote; read_properties then fails, so set_properties never
   sees such an entry. */
typedef struct {
  gchar *name;
  gchar *value;
} Property;

struct _Node {
  NodeKind kind;
  gchar *factory;      /* element or bin factory; caps text for NODE_CAPS */
  gchar *name;         /* reference: the element's name */
  gchar *pad;          /* reference: the pad, or NULL for any */
  GPtrArray *properties; /* Property* */
  GPtrArray *chains;   /* bin: GPtrArray* of Node* */
  CrvElement *element; /* set while building (borrowed from its bin) */
};

/* Bins nest by recursion: deeper text is refused before it can use up the
 * stack. */
#define MAX_BIN_DEPTH 256

/* text is borrowed and must end in NUL; the character after pos is looked at only once the one at
   pos is known not to be NUL. too_deep lets parse tell the nesting limit from other syntax errors. */
typedef struct {
  const gchar *text;
  gsize pos;
  guint depth;        /* bins open around the position */
  gboolean too_deep;
} Reader;

/* chains is set only for bins. Freeing a node drops its whole subtree, so this recurses as deep as
   the bins nest. */
static void
node_free (gpointer data)
{
  Node *node = data;
  g_free (node->factory);
  g_free (node->name);
  g_free (node->pad);
  if (node->properties)
    g_ptr_array_unref (node->properties);
  if (node->chains)
    g_ptr_array_unref (node->chains);
  g_free (node);
}

static void
property_free (gpointer data)
{
  Property *property = data;
  g_free (property->name);
  g_free (property->value);
  g_free (property);
}

static Node *
node_new (NodeKind kind)
{
  Node *node = g_new0 (Node, 1);
  node->kind = kind;
  node->properties = g_ptr_array_new_with_free_func (property_free);
  return node;
}

/* ---- reading ---------------------------------------------------------- */

static gchar
peek (Reader *reader)
{
  return reader->text[reader->pos];
}

static void
skip_space (Reader *reader)
{
  while (g_ascii_isspace (peek (reader)))
    reader->pos++;
}

/* The dot is not a name character: read_name has to stop at it for read_item to see "name.pad" and
   "factory.(". */
static gboolean
is_name_char (gchar c)
{
  return g_ascii_isalnum (c) || c == '_' || c == '-' || c == '+' || c == ':';
}

/* A value: quoted (its quotes removed, backslash escapes resolved), or up to
 * white space, "!" or a ")" that closes an enclosing bin; parentheses inside
 * a value, as in "(string)I420", are balanced. With until_link the value
 * also takes blanks and ends only at "!" (caps filters). */
static gchar *
read_value (Reader *reader, gboolean until_link)
{
  GString *value = g_string_new (NULL);
  gint depth = 0;
  for (;;) {
    gchar c = peek (reader);
    if (c == '\0')
      break;
    /* A quoted stretch may start in the middle of a value, and its content goes in without a test
       for "!", blanks or parentheses, so a="x ! y"z gives "x ! yz". */
    if (c == '"' || c == '\'') {
      gchar quote = c;
      gsize start = reader->pos++;
      while (peek (reader) != quote) {
        if (peek (reader) == '\0') {
          reader->pos = start;
          g_string_free (value, TRUE);
          return NULL;
        }
        if (peek (reader) == '\\' && reader->text[reader->pos + 1] != '\0')
          reader->pos++;
        g_string_append_c (value, peek (reader));
        reader->pos++;
      }
      reader->pos++;
      continue;
    }
    /* A backslash takes the next character literally, so an escaped "!" or blank stays in the
       value. As the last character of the text it has nothing to escape and is kept. */
    if (c == '\\' && reader->text[reader->pos + 1] != '\0') {
      g_string_append_c (value, reader->text[reader->pos + 1]);
      reader->pos += 2;
      continue;
    }
    if (c == '!')
      break;
    /* Inside parentheses a ")" belongs to the value: "(string)I420" goes to depth 1, back to 0 and
       reads on. A further ")" at depth 0 is left for read_bin, and this holds for caps filters
       too. */
    if (c == ')' && depth == 0)
      break;
    if (!until_link && g_ascii_isspace (c))
      break;
    if (c == '(')
      depth++;
    else if (c == ')')
      depth--;
    g_string_append_c (value, c);
    reader->pos++;
  }
  /* The blanks before "!" were taken as part of the caps: "video/x-raw ! b" first reads as
     "video/x-raw ". */
  if (until_link)
    while (value->len > 0 && g_ascii_isspace (value->str[value->len - 1]))
      g_string_truncate (value, value->len - 1);
  return g_string_free (value, FALSE);
}

static gchar *
read_name (Reader *reader)
{
  gsize start = reader->pos;
  while (is_name_char (peek (reader)))
    reader->pos++;
  return g_strndup (reader->text + start, reader->pos - start);
}

/* At a name followed by "=": one property. */
static gboolean
looks_like_property (Reader *reader)
{
  gsize pos = reader->pos;
  while (is_name_char (reader->text[pos]))
    pos++;
  return pos > reader->pos && reader->text[pos] == '=';
}

/* A media type ("video/x-raw") before any "=": a caps filter. */
static gboolean
looks_like_caps (Reader *reader)
{
  const gchar *p = reader->text + reader->pos;
  if (!g_ascii_isalpha (*p))
    return FALSE;
  for (; *p && !g_ascii_isspace (*p) && *p != '!' && *p != '=' && *p != ','; p++)
    if (*p == '/')
      return TRUE;
  return FALSE;
}

/* Finding no property is success: in "a x=1 b" the word b has no "=" and is left as the start of
   the next chain. */
static gboolean
read_properties (Reader *reader, GPtrArray *properties)
{
  for (;;) {
    skip_space (reader);
    if (!looks_like_property (reader))
      return TRUE;
    Property *property = g_new0 (Property, 1);
    property->name = read_name (reader);
    reader->pos++; /* "=" */
    property->value = read_value (reader, FALSE);
    /* Added before the check so that the node's array frees the property when its value could not
       be read. */
    g_ptr_array_add (properties, property);
    if (property->value == NULL)
      return FALSE;
  }
}

static GPtrArray *read_description (Reader *reader, gboolean in_bin);

/* Takes over factory, which is NULL for a bare "(". Once it is in the node, node_free releases it
   on each failure. */
static Node *
read_bin (Reader *reader, gchar *factory)
{
  reader->pos++; /* "(" */
  Node *node = node_new (NODE_BIN);
  node->factory = factory;
  /* depth counts the bins already open, so the 256th nested bin is still read and the 257th is
     refused before the recursion goes on. */
  if (reader->depth == MAX_BIN_DEPTH) {
    reader->too_deep = TRUE;
    node_free (node);
    return NULL;
  }
  /* Properties directly after "(" belong to the bin itself: in "( name=x a )" the name is set on
     the bin, not on a. */
  if (!read_properties (reader, node->properties)) {
    node_free (node);
    return NULL;
  }
  reader->depth++;
  node->chains = read_description (reader, TRUE);
  reader->depth--;
  /* read_description also stops at the end of the text, so an absent ")" is found here. */
  if (node->chains == NULL || peek (reader) != ')') {
    node_free (node);
    return NULL;
  }
  reader->pos++;
  return node;
}

static Node *
read_item (Reader *reader, gboolean after_link)
{
  skip_space (reader);
  if (peek (reader) == '(')
    return read_bin (reader, NULL);
  /* Caps are recognised only after "!". At the start of a chain "video/x-raw" reads as an element
     "video", and the slash left behind is a syntax error. */
  if (after_link && looks_like_caps (reader)) {
    Node *node = node_new (NODE_CAPS);
    node->factory = read_value (reader, TRUE);
    if (node->factory == NULL || *node->factory == '\0') {
      node_free (node);
      return NULL;
    }
    return node;
  }
  gchar *word = read_name (reader);
  if (*word == '\0') {
    g_free (word);
    return NULL;
  }
  if (peek (reader) == '.' && reader->text[reader->pos + 1] == '(') {
    reader->pos++;
    return read_bin (reader, word);
  }
  /* "t.src" asks for that pad of t, "t." for whichever pad fits. word moves into the node without
     being copied. */
  if (peek (reader) == '.') {
    reader->pos++;
    Node *node = node_new (NODE_REFERENCE);
    node->name = word;
    gsize start = reader->pos;
    while (is_name_char (peek (reader)) || peek (reader) == '%')
      reader->pos++;
    if (reader->pos > start)
      node->pad = g_strndup (reader->text + start, reader->pos - start);
    return node;
  }
  Node *node = node_new (NODE_ELEMENT);
  node->factory = word;
  if (!read_properties (reader, node->properties)) {
    node_free (node);
    return NULL;
  }
  return node;
}

/* A description: chains of items joined by "!", until the end of the text
 * or, inside a bin, its ")". NULL on a syntax error. */
static GPtrArray *
read_description (Reader *reader, gboolean in_bin)
{
  GPtrArray *chains = g_ptr_array_new_with_free_func ((GDestroyNotify) g_ptr_array_unref);
  for (;;) {
    skip_space (reader);
    gchar c = peek (reader);
    if (c == '\0' || (c == ')' && in_bin))
      break;
    if (c == ',') { /* an optional separator between chains */
      reader->pos++;
      continue;
    }
    GPtrArray *chain = g_ptr_array_new_with_free_func (node_free);
    /* The chain belongs to chains before it is filled, so dropping chains on an error frees the
       nodes read so far. */
    g_ptr_array_add (chains, chain);
    gboolean after_link = FALSE;
    for (;;) {
      Node *node = read_item (reader, after_link);
      if (node == NULL) {
        g_ptr_array_unref (chains);
        return NULL;
      }
      g_ptr_array_add (chain, node);
      skip_space (reader);
      /* Without "!" the next item starts a new, unlinked chain: "a ! b c" gives the chains [a, b]
         and [c]. */
      if (peek (reader) != '!')
        break;
      reader->pos++;
      after_link = TRUE;
    }
    /* The chain has at least one node here. A caps filter needs a neighbour on both sides, so "a !
       video/x-raw" is refused. */
    if (((Node *) g_ptr_array_index (chain, 0))->kind == NODE_CAPS
        || ((Node *) g_ptr_array_index (chain, chain->len - 1))->kind == NODE_CAPS) {
      g_ptr_array_unref (chains);
      return NULL;
    }
  }
  return chains;
}

/* ---- building ---------------------------------------------------------- */

typedef struct {
  GError **error;
  gboolean failed;  /* a fault was recorded (the first one is reported) */
  GPtrArray *links; /* Link* */
  CrvBin *top;
  GPtrArray *missing; /* factory names not found, or NULL */
} Builder;

typedef struct {
  Node *src;
  Node *sink;
} Link;

static void
record_error (Builder *builder, CrvParseError code, const gchar *format, ...) G_GNUC_PRINTF (3, 4);

static void
record_error (Builder *builder, CrvParseError code, const gchar *format, ...)
{
  builder->failed = TRUE;
  /* failed is set above even when the caller passed no GError. An error already there is left
     alone, as GLib warns when one is set over another. */
  if (builder->error == NULL || *builder->error != NULL)
    return;
  va_list args;
  va_start (args, format);
  gchar *message = g_strdup_vprintf (format, args);
  va_end (args);
  g_set_error_literal (builder->error, CRV_PARSE_ERROR, code, message);
  g_free (message);
}

/* Unknown properties and values that cannot be set are recorded and passed over; the others are
   still set, in the order of the text. */
static void
set_properties (Builder *builder, CrvElement *element, GPtrArray *properties)
{
  for (guint i = 0; i < properties->len; i++) {
    Property *property = g_ptr_array_index (properties, i);
    GParamSpec *pspec = g_object_class_find_property (G_OBJECT_GET_CLASS (element), property->name);
    if (pspec == NULL) {
      record_error (builder, CRV_PARSE_ERROR_NO_SUCH_PROPERTY, "no property \"%s\" in element \"%s\"",
          property->name, CRV_OBJECT_NAME (element));
      continue;
    }
    if (!_crv_util_set_object_arg (G_OBJECT (element), pspec, property->value))
      record_error (builder, CRV_PARSE_ERROR_COULD_NOT_SET_PROPERTY,
          "could not set property \"%s\" in element \"%s\" to \"%s\"",
          property->name, CRV_OBJECT_NAME (element), property->value);
  }
}

static void build_chains (Builder *builder, CrvBin *bin, GPtrArray *chains);

/* Makes the element of one item and adds it to bin; references are left
 * for the linking. */
static void
build_node (Builder *builder, CrvBin *bin, Node *node)
{
  CrvElement *element = NULL;
  switch (node->kind) {
    case NODE_REFERENCE:
      return;
    case NODE_CAPS: {
      CrvCaps *caps = crv_caps_from_string (node->factory);
      if (caps == NULL) {
        record_error (builder, CRV_PARSE_ERROR_COULD_NOT_SET_PROPERTY,
            "could not parse caps \"%s\"", node->factory);
        return;
      }
      element = crv_element_factory_make ("capsfilter", NULL);
      if (element == NULL) {
        crv_caps_unref (caps);
        record_error (builder, CRV_PARSE_ERROR_NO_SUCH_ELEMENT, "no element \"%s\"", "capsfilter");
        return;
      }
      g_object_set (element, "caps", caps, NULL);
      crv_caps_unref (caps);
      break;
    }
    case NODE_ELEMENT:
      element = crv_element_factory_make (node->factory, NULL);
      if (element == NULL) {
        if (builder->missing)
          g_ptr_array_add (builder->missing, g_strdup (node->factory));
        record_error (builder, CRV_PARSE_ERROR_NO_SUCH_ELEMENT, "no element \"%s\"", node->factory);
        return;
      }
      set_properties (builder, element, node->properties);
      break;
    case NODE_BIN:
      element = crv_element_factory_make (node->factory ? node->factory : "bin", NULL);
      if (element == NULL) {
        record_error (builder, CRV_PARSE_ERROR_NO_SUCH_ELEMENT, "no bin \"%s\"", node->factory);
        return;
      }
      if (!CRV_IS_BIN (element)) {
        record_error (builder, CRV_PARSE_ERROR_NO_SUCH_ELEMENT, "no bin \"%s\"", node->factory);
        g_object_ref_sink (element);
        g_object_unref (element);
        return;
      }
      set_properties (builder, element, node->properties);
      build_chains (builder, CRV_BIN (element), node->chains);
      if (node->chains->len == 0)
        record_error (builder, CRV_PARSE_ERROR_EMPTY_BIN, "specified empty bin \"%s\", not allowed",
            CRV_OBJECT_NAME (element));
      break;
  }
  if (!crv_bin_add (bin, element)) {
    record_error (builder, CRV_PARSE_ERROR_LINK, "could not add element \"%s\" to \"%s\"",
        CRV_OBJECT_NAME (element), CRV_OBJECT_NAME (bin));
    return;
  }
  /* Set only on success. For a node that failed, resolve returns NULL and make_link drops its
     links without a second message. */
  node->element = element;
}

static void
build_chains (Builder *builder, CrvBin *bin, GPtrArray *chains)
{
  for (guint c = 0; c < chains->len; c++) {
    GPtrArray *chain = g_ptr_array_index (chains, c);
    for (guint i = 0; i < chain->len; i++) {
      Node *node = g_ptr_array_index (chain, i);
      /* Comes before the link is queued, so links inside a bin precede links to it: "c ! ( a ! b
         )" queues a to b, then c to the bin. The search for a pad to ghost relies on this, as it
         takes one that the inner links left free. */
      build_node (builder, bin, node);
      if (i > 0) {
        Link *link = g_new0 (Link, 1);
        link->src = g_ptr_array_index (chain, i - 1);
        link->sink = node;
        g_ptr_array_add (builder->links, link);
      }
    }
  }
}

/* References are looked up from the top bin, whatever bin they were written in, and the element
   found is kept in the node for later calls. */
static CrvElement *
resolve (Builder *builder, Node *node)
{
  if (node->kind != NODE_REFERENCE)
    return node->element;
  if (node->element == NULL) {
    node->element = crv_bin_get_by_name (builder->top, node->name);
    if (node->element == NULL) {
      record_error (builder, CRV_PARSE_ERROR_NO_SUCH_ELEMENT, "no element \"%s\"", node->name);
      return NULL;
    }
    g_object_unref (node->element); /* the bin keeps it */
  }
  return node->element;
}

/* A link that waits for a "sometimes" pad of its source. */
typedef struct {
  CrvElement *sink;
  gchar *src_pad;
  gchar *sink_pad;
  gulong handler;
} DelayedLink;

/* GObject runs this when the handler goes away, by disconnecting or together with src. The weak
   pointer has to be removed before the struct is freed, otherwise the later end of sink would
   write into freed memory. */
static void
delayed_link_free (gpointer data, GClosure *closure)
{
  (void) closure;
  DelayedLink *link = data;
  if (link->sink)
    g_object_remove_weak_pointer (G_OBJECT (link->sink), (gpointer *) &link->sink);
  g_free (link->src_pad);
  g_free (link->sink_pad);
  g_free (link);
}

static void
on_pad_added (CrvElement *src, CrvPad *pad, DelayedLink *link)
{
  if (link->sink == NULL || crv_pad_get_direction (pad) != CRV_PAD_SRC || crv_pad_is_linked (pad))
    return;
  if (link->src_pad && !g_pattern_match_simple (link->src_pad, CRV_OBJECT_NAME (pad)))
    return;
  /* The handler goes only after a successful link; until then each further pad is tried.
     Disconnecting also leads to link being freed, so nothing may use it after this. */
  if (crv_element_link_pads (src, CRV_OBJECT_NAME (pad), link->sink, link->sink_pad))
    g_signal_handler_disconnect (src, link->handler);
}

static gboolean
has_sometimes_src_template (CrvElement *element)
{
  for (GList *l = crv_element_class_get_pad_template_list (CRV_ELEMENT_GET_CLASS (element)); l; l = l->next) {
    CrvPadTemplate *templ = l->data;
    if (templ->direction == CRV_PAD_SRC && templ->presence == CRV_PAD_SOMETIMES)
      return TRUE;
  }
  return FALSE;
}

static CrvPad *find_unlinked_pad (CrvBin *bin, CrvPadDirection direction);

/* A bin links through a ghost pad for the first unlinked pad inside it. */
static gboolean
ghost_for_link (CrvElement *element, CrvPadDirection direction)
{
  if (!CRV_IS_BIN (element))
    return FALSE;
  CrvPad *target = find_unlinked_pad (CRV_BIN (element), direction);
  if (target == NULL)
    return FALSE;
  /* The current pad count numbers the new pad: a bin without source pads gets "src_0", one that
     has two gets "src_2". */
  gchar *name = g_strdup_printf ("%s_%u", direction == CRV_PAD_SRC ? "src" : "sink",
      direction == CRV_PAD_SRC ? element->numsrcpads : element->numsinkpads);
  CrvPad *ghost = crv_ghost_pad_new (name, target);
  g_free (name);
  g_object_unref (target);
  return ghost != NULL && crv_element_add_pad (element, ghost);
}

/* Tries in turn a direct link, a ghost pad on the source bin, a ghost pad on the sink bin, and
   last a link made when a pad appears. The ghost pads are tried only on a side where the text
   names no pad. */
static void
make_link (Builder *builder, Link *link)
{
  CrvElement *src = resolve (builder, link->src);
  CrvElement *sink = resolve (builder, link->sink);
  if (src == NULL || sink == NULL)
    return; /* the missing element was reported */
  const gchar *src_pad = link->src->kind == NODE_REFERENCE ? link->src->pad : NULL;
  const gchar *sink_pad = link->sink->kind == NODE_REFERENCE ? link->sink->pad : NULL;
  if (crv_element_link_pads (src, src_pad, sink, sink_pad))
    return;
  if (src_pad == NULL && ghost_for_link (src, CRV_PAD_SRC) && crv_element_link_pads (src, NULL, sink, sink_pad))
    return;
  /* For two bins, as in "( a ) ! ( b )", the step before may already have given src its ghost pad;
     this link can use it once sink has one as well. */
  if (sink_pad == NULL && ghost_for_link (sink, CRV_PAD_SINK) && crv_element_link_pads (src, src_pad, sink, NULL))
    return;
  /* Waiting counts as success: no fault is recorded, even if the pad never comes. */
  if (has_sometimes_src_template (src)) {
    DelayedLink *delayed = g_new0 (DelayedLink, 1);
    delayed->sink = sink;
    /* delayed holds no reference to sink; GObject clears the field when sink goes away, and
       on_pad_added tests for that. */
    g_object_add_weak_pointer (G_OBJECT (sink), (gpointer *) &delayed->sink);
    delayed->src_pad = g_strdup (src_pad);
    delayed->sink_pad = g_strdup (sink_pad);
    delayed->handler = g_signal_connect_data (src, "pad-added", G_CALLBACK (on_pad_added), delayed,
        delayed_link_free, 0);
    return;
  }
  record_error (builder, CRV_PARSE_ERROR_LINK, "could not link %s to %s",
      CRV_OBJECT_NAME (src), CRV_OBJECT_NAME (sink));
}

/* The one child of bin, taken out of it, or NULL when it has another number
 * of children. */
static CrvElement *
take_only_child (CrvBin *bin)
{
  if (crv_bin_get_children_count (bin) != 1)
    return NULL;
  CrvElement *child = crv_bin_get_nth_child (bin, 0);
  crv_bin_remove (bin, child);
  return child; /* the reference of crv_bin_get_nth_child */
}

/* A bin counts as one element however much it holds: "( a ! b )" is one node, so unwrapping gives
   that bin itself. */
static gboolean
top_is_one_element (GPtrArray *chains)
{
  if (chains->len != 1)
    return FALSE;
  GPtrArray *chain = g_ptr_array_index (chains, 0);
  return chain->len == 1;
}

/* failed and unwrapped are written only after the text was read without an error, so callers
   preset them. Faults in building do not void the result: if only a can be made, "a ! nosuch"
   gives a bin holding a, with error set. */
static CrvElement *
parse (const gchar *description, const gchar *top_factory, gboolean unwrap_single,
    CrvParseContext *context, gboolean *failed, gboolean *unwrapped, GError **error)
{
  g_return_val_if_fail (description != NULL, NULL);
  _crv_runtime_ensure_init ();
  Reader reader = { description, 0, 0, FALSE };
  GPtrArray *chains = read_description (&reader, FALSE);
  if (chains == NULL || peek (&reader) != '\0') {
    if (reader.too_deep)
      g_set_error (error, CRV_PARSE_ERROR, CRV_PARSE_ERROR_SYNTAX,
          "syntax error: bins nested more than %d deep", MAX_BIN_DEPTH);
    else
      g_set_error (error, CRV_PARSE_ERROR, CRV_PARSE_ERROR_SYNTAX, "syntax error");
    if (chains)
      g_ptr_array_unref (chains);
    return NULL;
  }
  if (chains->len == 0) {
    g_set_error (error, CRV_PARSE_ERROR, CRV_PARSE_ERROR_EMPTY, "empty pipeline not allowed");
    g_ptr_array_unref (chains);
    return NULL;
  }
  /* A description of one element yields that element alone: the bin that
   * holds it while it is built is named, so it uses up no default name. */
  gboolean single = unwrap_single && top_is_one_element (chains);
  if (unwrapped)
    *unwrapped = single;
  CrvElement *top = crv_element_factory_make (top_factory, single ? "parse-holder" : NULL);
  if (top == NULL) {
    g_set_error (error, CRV_PARSE_ERROR, CRV_PARSE_ERROR_NO_SUCH_ELEMENT, "no element \"%s\"", top_factory);
    g_ptr_array_unref (chains);
    return NULL;
  }
  g_object_ref_sink (top);
  /* The list frees just the Link structs; the nodes they point to belong to chains, which is
     therefore released later. */
  Builder builder = { error, FALSE, g_ptr_array_new_with_free_func (g_free), CRV_BIN (top),
    context ? context->missing : NULL };
  build_chains (&builder, CRV_BIN (top), chains);
  for (guint i = 0; i < builder.links->len; i++)
    make_link (&builder, g_ptr_array_index (builder.links, i));
  g_ptr_array_unref (builder.links);
  if (failed)
    *failed = builder.failed;

  CrvElement *result = top;
  if (crv_bin_get_children_count (CRV_BIN (top)) == 0) {
    result = NULL;
  } else if (single) {
    result = take_only_child (CRV_BIN (top));
  }
  /* g_object_ref_sink above left one reference here. It is either dropped, or turned back into a
     floating one like that of a fresh element, which the caller takes over by sinking it. */
  if (result != top)
    g_object_unref (top);
  else
    g_object_force_floating (G_OBJECT (top));
  g_ptr_array_unref (chains);
  return result;
}

/* A single element comes back alone, not in a pipeline: "queue name=q" gives the queue, while "a !
   b" gives a pipeline. */
CrvElement *
crv_parse_launch (const gchar *description, GError **error)
{
  return parse (description, "pipeline", TRUE, NULL, NULL, NULL, error);
}

/* Each word is quoted so that its blanks and quotes stay in it. */
CrvElement *
crv_parse_launchv (const gchar **words, GError **error)
{
  g_return_val_if_fail (words != NULL, NULL);
  GString *text = g_string_new (NULL);
  for (const gchar **word = words; *word; word++) {
    if (text->len > 0)
      g_string_append_c (text, ' ');
    /* The word "location=my file" gets a backslash before its blank, which read_value takes away
       again. "!" is passed on bare, so a word "!" still links. */
    for (const gchar *c = *word; *c; c++) {
      if (g_ascii_isspace (*c) || *c == '\\')
        g_string_append_c (text, '\\');
      g_string_append_c (text, *c);
    }
  }
  CrvElement *element = crv_parse_launch (text->str, error);
  g_string_free (text, TRUE);
  return element;
}

/* Takes the first child that has such a pad; the caller owns the returned reference. A nested bin
   without a free pad of its own is given a ghost pad, one level at a time, and is then asked
   again. */
static CrvPad *
find_unlinked_pad (CrvBin *bin, CrvPadDirection direction)
{
  CrvPad *found = NULL;
  guint n = crv_bin_get_children_count (bin);
  for (guint i = 0; i < n && found == NULL; i++) {
    CrvElement *child = crv_bin_get_nth_child (bin, i);
    found = crv_element_get_unlinked_pad (child, direction);
    if (found == NULL && CRV_IS_BIN (child) && ghost_for_link (child, direction))
      found = crv_element_get_unlinked_pad (child, direction);
    g_object_unref (child);
  }
  return found;
}

CrvParseContext *
crv_parse_context_new (void)
{
  CrvParseContext *context = g_new0 (CrvParseContext, 1);
  context->missing = g_ptr_array_new_with_free_func (g_free);
  return context;
}

void
crv_parse_context_free (CrvParseContext *context)
{
  if (context == NULL)
    return;
  g_ptr_array_unref (context->missing);
  g_free (context);
}

/* The result is a NULL-terminated copy for g_strfreev, or NULL when the list is empty. A name
   appears as often as making it failed. */
gchar **
crv_parse_context_get_missing_elements (CrvParseContext *context)
{
  g_return_val_if_fail (context != NULL, NULL);
  if (context->missing->len == 0)
    return NULL;
  gchar **names = g_new0 (gchar *, context->missing->len + 1);
  for (guint i = 0; i < context->missing->len; i++)
    names[i] = g_strdup (g_ptr_array_index (context->missing, i));
  return names;
}

CrvElement *
crv_parse_bin_from_description (const gchar *description, gboolean ghost_unlinked_pads, GError **error)
{
  return crv_parse_bin_from_description_full (description, ghost_unlinked_pads, NULL,
      CRV_PARSE_FLAG_NONE, error);
}

CrvElement *
crv_parse_bin_from_description_full (const gchar *description, gboolean ghost_unlinked_pads,
    CrvParseContext *context, CrvParseFlags flags, GError **error)
{
  gboolean failed = FALSE, unwrapped = FALSE;
  gboolean unwrap = (flags & CRV_PARSE_FLAG_NO_SINGLE_ELEMENT_BINS) != 0;
  CrvElement *bin = parse (description, "bin", unwrap, context, &failed, &unwrapped, error);
  /* Without CRV_PARSE_FLAG_FATAL_ERRORS a bin with recorded faults is still returned, so callers
     that need a complete one must look at error too. */
  if (bin != NULL && failed && (flags & CRV_PARSE_FLAG_FATAL_ERRORS)) {
    g_object_ref_sink (bin);
    g_object_unref (bin);
    return NULL;
  }
  /* An unwrapped element already shows its own pads and need not be a bin, so the CRV_BIN cast
     below must not be reached with it. */
  if (bin == NULL || !ghost_unlinked_pads || unwrapped)
    return bin;
  static const struct { CrvPadDirection direction; const gchar *name; } ghosts[] = {
    { CRV_PAD_SRC, "src" }, { CRV_PAD_SINK, "sink" },
  };
  /* Makes at most one ghost pad for each direction; with two free source pads only the first one
     found becomes "src". */
  for (guint i = 0; i < G_N_ELEMENTS (ghosts); i++) {
    CrvPad *target = find_unlinked_pad (CRV_BIN (bin), ghosts[i].direction);
    if (target == NULL)
      continue;
    crv_element_add_pad (bin, crv_ghost_pad_new (ghosts[i].name, target));
    g_object_unref (target);
  }
  return bin;
}

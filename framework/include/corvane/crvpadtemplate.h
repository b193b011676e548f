/* CrvPadTemplate: what pads an element class can have (name template,
 * direction, presence, caps and the type of pad it makes). */
#pragma once

#include <corvane/crvobject.h>
#include <corvane/crvpad.h>

/* Describes pads before they exist, in two forms. The static form is plain data that a source file
   can fill in at compile time; crv_static_pad_template_get and its gtype variant turn it into the
   CrvPadTemplate object, which is what crv_pad_new_from_template takes. */
G_BEGIN_DECLS

#define CRV_TYPE_PAD_TEMPLATE (crv_pad_template_get_type ())
#define CRV_PAD_TEMPLATE(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_PAD_TEMPLATE, CrvPadTemplate))
#define CRV_IS_PAD_TEMPLATE(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_PAD_TEMPLATE))
#define CRV_PAD_TEMPLATE_CAST(obj) ((CrvPadTemplate *) (obj))

struct _CrvPadTemplate {
  CrvObject object;

  /*< public >*/
  gchar *name_template;
  CrvPadDirection direction;
  CrvPadPresence presence;
  CrvCaps *caps;
  /* The type of pad to make, which lets a template ask for a subclass of CrvPad. */
  GType gtype;
  CrvCaps *documentation_caps;

  /*< private >*/
  gpointer _crv_reserved[4];
};

struct _CrvPadTemplateClass {
  CrvObjectClass parent_class;
  /* signals */
  void (*pad_created) (CrvPadTemplate *templ, CrvPad *pad);
  gpointer _crv_reserved[4];
};

/* A template written in a class's source file. */
struct _CrvStaticPadTemplate {
  const gchar *name_template;
  CrvPadDirection direction;
  CrvPadPresence presence;
  /* Held by value, so the whole template can be one static initialiser. */
  CrvStaticCaps static_caps;
};

/* Expands to a brace list in field order, so it works only as an initialiser. Braces do not
   protect commas from the preprocessor: caps written as a bare { a, b } would count as two
   arguments. */
#define CRV_STATIC_PAD_TEMPLATE(padname, dir, pres, caps) \
  { padname, dir, pres, caps }

#define CRV_PAD_TEMPLATE_NAME_TEMPLATE(templ) (CRV_PAD_TEMPLATE_CAST (templ)->name_template)
#define CRV_PAD_TEMPLATE_DIRECTION(templ) (CRV_PAD_TEMPLATE_CAST (templ)->direction)
#define CRV_PAD_TEMPLATE_PRESENCE(templ) (CRV_PAD_TEMPLATE_CAST (templ)->presence)
/* Borrowed from the template, so not to be unreferenced; crv_pad_template_get_caps gives a
   reference of its own. */
#define CRV_PAD_TEMPLATE_CAPS(templ) (CRV_PAD_TEMPLATE_CAST (templ)->caps)

GType crv_pad_template_get_type (void);
/* The static struct has no GObject header, so instance casts and checks such as CRV_PAD_TEMPLATE
   cannot be used on it. */
GType crv_static_pad_template_get_type (void);
#define CRV_TYPE_STATIC_PAD_TEMPLATE (crv_static_pad_template_get_type ())

/* Takes no ownership of caps (a reference is added). */
CrvPadTemplate *crv_pad_template_new (const gchar *name_template, CrvPadDirection direction,
    CrvPadPresence presence, CrvCaps *caps);
CrvPadTemplate *crv_pad_template_new_with_gtype (const gchar *name_template, CrvPadDirection direction,
    CrvPadPresence presence, CrvCaps *caps, GType pad_type);
CrvPadTemplate *crv_pad_template_new_from_static_pad_template_with_gtype (CrvStaticPadTemplate *pad_template,
    GType pad_type);
CrvPadTemplate *crv_static_pad_template_get (CrvStaticPadTemplate *pad_template);
CrvCaps *crv_static_pad_template_get_caps (CrvStaticPadTemplate *templ);

/* A new reference. */
CrvCaps *crv_pad_template_get_caps (CrvPadTemplate *templ);
void crv_pad_template_set_documentation_caps (CrvPadTemplate *templ, CrvCaps *caps);
CrvCaps *crv_pad_template_get_documentation_caps (CrvPadTemplate *templ);
void crv_pad_template_pad_created (CrvPadTemplate *templ, CrvPad *pad);

G_END_DECLS

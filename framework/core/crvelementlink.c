/* Element links: pads chosen by name, by compatibility or from request
 * templates, and linked through the pads' own links. */
#include "crvruntime-private.h"

/* Links elements by finding one pad on each side and handing the pair to crv_pad_link. The link
   functions for whole elements, chains and filters come down to crv_element_link_pads, which
   settles the source pad while link_pad_pair settles the sink pad. Pad lists are walked under the
   element's object lock, and a reference is taken on each pad kept, so that linking and unlinking
   can run after the lock is released. Unlinking likewise collects the matching pads first and cuts
   them afterwards. */
static CrvPad *
pad_by_name (CrvElement *element, const gchar *name)
{
  CrvPad *pad = crv_element_get_static_pad (element, name);
  return pad ? pad : crv_element_request_pad_simple (element, name);
}

/* Returns a reference the caller must drop, or NULL when no pad of that side is free. Any
   direction other than CRV_PAD_SRC searches the sink pads. */
CrvPad *
crv_element_get_unlinked_pad (CrvElement *element, CrvPadDirection direction)
{
  CrvPad *found = NULL;
  CRV_OBJECT_LOCK (element);
  for (GList *l = direction == CRV_PAD_SRC ? element->srcpads : element->sinkpads; l && !found; l = l->next) {
    CrvPad *pad = l->data;
    /* The reference is taken while the lock is held, so the pad stays valid after the unlock.
       Another thread may still link it before the caller does. */
    if (pad->peer == NULL)
      found = g_object_ref (pad);
  }
  CRV_OBJECT_UNLOCK (element);
  return found;
}

/* A request pad of the direction from the element's first such template. */
static CrvPad *
request_any (CrvElement *element, CrvPadDirection direction)
{
  for (GList *l = crv_element_get_pad_template_list (element); l; l = l->next) {
    CrvPadTemplate *templ = l->data;
    /* The first match decides: if its request yields NULL, later templates are not tried. */
    if (templ->direction == direction && templ->presence == CRV_PAD_REQUEST)
      return crv_element_request_pad (element, templ, NULL, NULL);
  }
  return NULL;
}

/* Without a name, the sink pad is picked by compatibility with srcpad. The reference obtained here
   is dropped whether or not the link succeeds. */
static gboolean
link_pad_pair (CrvPad *srcpad, CrvElement *dest, const gchar *destpadname)
{
  CrvPad *sinkpad = destpadname ? pad_by_name (dest, destpadname)
                                : crv_element_get_compatible_pad (dest, srcpad, NULL);
  if (sinkpad == NULL)
    return FALSE;
  gboolean ok = crv_pad_link (srcpad, sinkpad) == CRV_PAD_LINK_OK;
  g_object_unref (sinkpad);
  return ok;
}

/* A named source pad is the only one tried. Without a name, the unlinked source pads are tried in
   list order, and a new pad is requested only when none of them links. */
gboolean
crv_element_link_pads (CrvElement *src, const gchar *srcpadname, CrvElement *dest, const gchar *destpadname)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (src) && CRV_IS_ELEMENT (dest), FALSE);
  if (srcpadname) {
    CrvPad *srcpad = pad_by_name (src, srcpadname);
    if (srcpad == NULL)
      return FALSE;
    gboolean ok = link_pad_pair (srcpad, dest, destpadname);
    g_object_unref (srcpad);
    return ok;
  }
  /* The free pads are copied into a list of their own, each with a reference, because
     link_pad_pair must run without the lock on src and the pad list may change meanwhile. */
  GList *candidates = NULL;
  CRV_OBJECT_LOCK (src);
  for (GList *l = src->srcpads; l; l = l->next)
    if (CRV_PAD (l->data)->peer == NULL)
      candidates = g_list_append (candidates, g_object_ref (l->data));
  CRV_OBJECT_UNLOCK (src);
  gboolean ok = FALSE;
  for (GList *l = candidates; l && !ok; l = l->next)
    ok = link_pad_pair (l->data, dest, destpadname);
  g_list_free_full (candidates, g_object_unref);
  /* Reached with no free pad as well as after failed attempts, since an empty list leaves ok
     FALSE. */
  if (!ok) {
    CrvPad *requested = request_any (src, CRV_PAD_SRC);
    if (requested) {
      ok = link_pad_pair (requested, dest, destpadname);
      /* A pad requested just for this link goes back to the element when the link fails. The local
         reference is separate and is dropped in both cases. */
      if (!ok)
        crv_element_release_request_pad (src, requested);
      g_object_unref (requested);
    }
  }
  return ok;
}

gboolean
crv_element_link (CrvElement *src, CrvElement *dest)
{
  return crv_element_link_pads (src, NULL, dest, NULL);
}

/* The arguments must end with a NULL pointer. For a, b, c, NULL it links a to b, then b to c. The
   first failure ends the walk, and links made before it stay. */
gboolean
crv_element_link_many (CrvElement *element_1, CrvElement *element_2, ...)
{
  va_list args;
  va_start (args, element_2);
  gboolean ok = TRUE;
  CrvElement *from = element_1, *to = element_2;
  while (to != NULL) {
    if (!crv_element_link (from, to)) {
      ok = FALSE;
      break;
    }
    from = to;
    to = va_arg (args, CrvElement *);
  }
  va_end (args);
  return ok;
}

/* Puts a capsfilter element between the two, so src must already sit in a bin. A NULL filter means
   a plain link. */
gboolean
crv_element_link_pads_filtered (CrvElement *src, const gchar *srcpadname, CrvElement *dest,
    const gchar *destpadname, CrvCaps *filter)
{
  if (filter == NULL)
    return crv_element_link_pads (src, srcpadname, dest, destpadname);
  CrvObject *bin = crv_object_get_parent (CRV_OBJECT (src));
  if (bin == NULL || !CRV_IS_BIN (bin)) {
    if (bin)
      g_object_unref (bin);
    return FALSE;
  }
  CrvElement *capsfilter = crv_element_factory_make ("capsfilter", NULL);
  gboolean ok = capsfilter != NULL;
  if (ok) {
    g_object_set (capsfilter, "caps", filter, NULL);
    /* The order matters: the filter joins the bin of src before its pads are linked, and each step
       runs only if the one before it succeeded. */
    ok = crv_bin_add (CRV_BIN (bin), capsfilter)
        && crv_element_link_pads (src, srcpadname, capsfilter, "sink")
        && crv_element_link_pads (capsfilter, "src", dest, destpadname);
  }
  g_object_unref (bin);
  return ok;
}

gboolean
crv_element_link_filtered (CrvElement *src, CrvElement *dest, CrvCaps *filter)
{
  return crv_element_link_pads_filtered (src, NULL, dest, NULL, filter);
}

/* Cuts only links that run from source pads of src to pads whose parent is dest; links in the
   other direction stay. */
void
crv_element_unlink (CrvElement *src, CrvElement *dest)
{
  GList *links = NULL;
  CRV_OBJECT_LOCK (src);
  for (GList *l = src->srcpads; l; l = l->next) {
    CrvPad *pad = l->data;
    if (pad->peer && CRV_OBJECT_PARENT (pad->peer) == CRV_OBJECT (dest))
      links = g_list_append (links, g_object_ref (pad));
  }
  CRV_OBJECT_UNLOCK (src);
  for (GList *l = links; l; l = l->next) {
    /* The peer is fetched again because the lock was released after the first pass; a pad unlinked
       in between has none and is skipped. */
    CrvPad *peer = crv_pad_get_peer (l->data);
    if (peer) {
      crv_pad_unlink (l->data, peer);
      g_object_unref (peer);
    }
  }
  g_list_free_full (links, g_object_unref);
}

/* Walks a NULL-terminated chain pair by pair like crv_element_link_many, but has no failure to
   stop at, since unlinking returns nothing. */
void
crv_element_unlink_many (CrvElement *element_1, CrvElement *element_2, ...)
{
  va_list args;
  va_start (args, element_2);
  CrvElement *from = element_1, *to = element_2;
  while (to != NULL) {
    crv_element_unlink (from, to);
    from = to;
    to = va_arg (args, CrvElement *);
  }
  va_end (args);
}

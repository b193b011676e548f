/* Media descriptors: what a medium holds (container, duration,
 * seekability, tags, streams with their caps and tags, and optionally each
 * frame with its times, key-frame flag, size and checksum), written by
 * running a monitored pipeline over the medium, stored as XML and compared. */
#pragma once

#include <corvane/validate/validate-types.h>

G_BEGIN_DECLS

#define CRV_TYPE_VALIDATE_MEDIA_DESCRIPTOR (crv_validate_media_descriptor_get_type ())
G_DECLARE_DERIVABLE_TYPE (CrvValidateMediaDescriptor, crv_validate_media_descriptor, CRV, VALIDATE_MEDIA_DESCRIPTOR,
    GObject)
struct _CrvValidateMediaDescriptorClass {
  GObjectClass parent_class;
};

#define CRV_TYPE_VALIDATE_MEDIA_DESCRIPTOR_WRITER (crv_validate_media_descriptor_writer_get_type ())
G_DECLARE_FINAL_TYPE (CrvValidateMediaDescriptorWriter, crv_validate_media_descriptor_writer, CRV,
    VALIDATE_MEDIA_DESCRIPTOR_WRITER, CrvValidateMediaDescriptor)
#define CRV_TYPE_VALIDATE_MEDIA_DESCRIPTOR_PARSER (crv_validate_media_descriptor_parser_get_type ())
G_DECLARE_FINAL_TYPE (CrvValidateMediaDescriptorParser, crv_validate_media_descriptor_parser, CRV,
    VALIDATE_MEDIA_DESCRIPTOR_PARSER, CrvValidateMediaDescriptor)

typedef enum {
  CRV_VALIDATE_MEDIA_DESCRIPTOR_WRITER_FLAGS_NONE = 1 << 0,
  CRV_VALIDATE_MEDIA_DESCRIPTOR_WRITER_FLAGS_NO_PARSER = 1 << 1,
  CRV_VALIDATE_MEDIA_DESCRIPTOR_WRITER_FLAGS_FULL = 1 << 2,
  CRV_VALIDATE_MEDIA_DESCRIPTOR_WRITER_FLAGS_HANDLE_GLOGS = 1 << 3,
} CrvValidateMediaDescriptorWriterFlags;

/* Stored descriptors above this size are refused unread. */
#define CRV_VALIDATE_MEDIA_DESCRIPTOR_MAX_SIZE (64 * 1024 * 1024)

/* Plays the medium to its end under the monitors; FULL records frames.
 * NULL with the error when it does not play. */
CrvValidateMediaDescriptorWriter *crv_validate_media_descriptor_writer_new_discover (CrvValidateRunner *runner,
    const gchar *uri, CrvValidateMediaDescriptorWriterFlags flags, GError **error);
/* Written whole under a temporary name and renamed into place. */
gboolean crv_validate_media_descriptor_writer_write (CrvValidateMediaDescriptorWriter *writer, const gchar *path);
gchar *crv_validate_media_descriptor_writer_serialize (CrvValidateMediaDescriptorWriter *writer);
CrvValidateMediaDescriptorParser *crv_validate_media_descriptor_parser_new (CrvValidateRunner *runner,
    const gchar *path, GError **error);
CrvValidateMediaDescriptorParser *crv_validate_media_descriptor_parser_new_from_xml (CrvValidateRunner *runner,
    const gchar *xml, GError **error);

gchar *crv_validate_media_descriptor_serialize (CrvValidateMediaDescriptor *descriptor);
gboolean crv_validate_media_descriptor_has_frame_info (CrvValidateMediaDescriptor *descriptor);
/* TRUE when they match; each difference is reported, by the new one. */
gboolean crv_validate_media_descriptors_compare (CrvValidateMediaDescriptor *reference,
    CrvValidateMediaDescriptor *compared);

G_END_DECLS

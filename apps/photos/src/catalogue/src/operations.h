#pragma once

// The operations each resource of the photos catalogue carries, in the order it carries them.

#include <string>

#include "quen/actions/resource.h"
#include "quen/photos/records.h"

namespace quen::photos::catalogue {

using actions::Resource;

// The open photograph: view, rotations, crop, open, copy, share, export (with content), save and
// reset (when edited). `resource_id` is the open-image resource's id.
void add_image_operations(Resource& resource, const OpenImage& image, const Edits& edits);

// Open a photograph file (or the picker): the open image's "open" and the library's "import".
actions::ActionSpec open_file_operation(std::string name, std::string label);

void add_library_operations(Resource& resource);
void add_library_analysis_operations(Resource& resource);
void add_people_operations(Resource& resource);
void add_album_operations(Resource& resource, const Album& album);
void add_person_operations(Resource& resource, const std::string& person);

// The photograph's operations; those of its analysis go on the analysis resources.
void add_photo_operations(Resource& resource, const LibraryPhoto& photo, bool local_vision_ready);
actions::ActionSpec ocr_refresh(const std::string& photo_id, const std::string& language);
actions::ActionSpec vision_refresh(const std::string& photo_id, bool local_vision_ready);
actions::ActionSpec analysis_remove(const std::string& photo_id);

}  // namespace quen::photos::catalogue

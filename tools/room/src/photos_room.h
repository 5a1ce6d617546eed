#pragma once

// What quen-room does differently when it hosts the photo library: where the library comes from
// (a saved document, a JSON description with image files, or an empty library) and the summary
// it prints after every change.

#include <filesystem>
#include <string>
#include <string_view>

#include <automerge/automerge.h>

#include "host_options.h"
#include "hosted_document.h"
#include "quen/base/error.h"

namespace quen::room {

inline constexpr std::string_view kPhotosApp = "so.quen.photos";

bool hosts_photos(const HostOptions& options);

// The library to host: --load of a saved document (which must hold a photo library) or of a
// ".json" library description; otherwise an empty library.
Result<HostedDocument> photos_starting_document(const HostOptions& options);

// A document made from a library description: {"photos": [{"file": ..., "favorite", "folder",
// "people", "tags", "captured_at", "location"}], "albums": [{"id", "name", "files": [...]}]}.
// Files are read relative to the description; each photograph is named by its content hash.
Result<automerge::Document> photos_from_description(std::string_view host_actor,
                                                    const std::filesystem::path& path);

// A readable summary of the library, the open image and its edits.
std::string photos_summary(const automerge::Document& doc);

}  // namespace quen::room

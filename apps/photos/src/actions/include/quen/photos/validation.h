#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quen/photos/records.h"

// The rules every photos action shares. Limits count Unicode characters unless bytes are named;
// trimming removes Unicode white space; a control character is one below U+0020 or from U+007F
// to U+009F.
namespace quen::photos::rules {

bool has_control(std::string_view text);
bool blank(std::string_view text);  // empty after trimming

bool photo_id(std::string_view id);
bool album_id(std::string_view id);
bool name(std::string_view name);  // album name, image name
bool person_label(std::string_view label);
bool metadata_label(std::string_view label);
bool label_list(std::span<const std::string> labels);
bool photo_metadata(const std::optional<std::string>& folder, std::span<const std::string> people,
                    std::span<const std::string> tags,
                    const std::optional<std::string>& captured_at);
bool shared_location(const PhotoLocation& location);
bool content_id(std::string_view id);
bool crop(const Rect01& crop);
// 1 to `most` ids, each a photograph id, no two equal.
bool id_batch(std::span<const std::string> ids, std::size_t most = 256);
bool unique(std::span<const std::string> ids);

// The canonical form of a capture time, or none when the text is not accepted.
std::optional<std::string> canonical_capture_time(std::string_view text);
bool valid_date(std::string_view date);

bool provenance(const AnalysisProvenance& provenance);
bool analysis(const ImageAnalysis& analysis);

}  // namespace quen::photos::rules

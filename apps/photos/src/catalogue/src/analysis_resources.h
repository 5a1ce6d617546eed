#pragma once

// The shared analysis of a photograph as resources: recognised text, the visual analysis and who
// produced each, with long texts cut into parts.

#include <string>
#include <string_view>
#include <vector>

#include "quen/actions/resource.h"
#include "quen/photos/records.h"

namespace quen::photos::catalogue {

// Longest part of a text fact, and longest label of a provenance field, in bytes of UTF-8.
inline constexpr std::size_t kTextPartBytes = 480;
// Parts of a text fact that become children.
inline constexpr std::size_t kTextPartsListed = 12;

// "{label} · {n} characters · {k} parts" with the first 12 parts as children "{id}/{i}".
actions::Resource text_fact(std::string id, std::string kind, std::string_view label,
                            std::string_view text);

// "{n} {noun}s" with one child "{id}/{i}" per label.
actions::Resource label_list(std::string id, std::string kind, std::string_view noun,
                             const std::vector<std::string>& labels);

// "{name} provenance" under "{component id}/provenance", one child per field.
actions::Resource provenance_resource(const std::string& component_id, std::string_view name,
                                      const AnalysisProvenance& provenance);

// "{photo id}#analysis": the OCR and vision components with their operations, then "remove".
actions::Resource analysis_resource(const std::string& photo_id, const ImageAnalysis& analysis,
                                    bool local_vision_ready);

}  // namespace quen::photos::catalogue

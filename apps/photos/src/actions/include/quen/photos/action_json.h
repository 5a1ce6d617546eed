#pragma once

#include <string>
#include <string_view>

#include "quen/base/error.h"
#include "quen/base/json.h"
#include "quen/photos/photos_action.h"

// The JSON text of photos actions: {"Variant":{fields in order}}, every field written, absent
// optionals as null. Change values are a bare name ("Keep") or {"Set": data}.
namespace quen::photos {

Json to_json(const PhotosAction& action);
std::string write_json(const PhotosAction& action);
// Reads an action; unknown members are ignored, a missing optional field reads as absent.
Result<PhotosAction> parse_action(std::string_view text);
Result<PhotosAction> read_action(const Json& value);

Json write_value(const FieldChange& change);
Json write_value(const LabelChange& change);
Json write_value(const LocationChange& change);
Status read_into(const Json& value, FieldChange& out);
Status read_into(const Json& value, LabelChange& out);
Status read_into(const Json& value, LocationChange& out);

}  // namespace quen::photos

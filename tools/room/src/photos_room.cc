#include "photos_room.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <map>

#include "quen/base/content_hash.h"
#include "quen/base/json.h"
#include "quen/photos/library.h"
#include "quen/photos/open_image.h"
#include "quen/photos/records_json.h"
#include "quen/qdoc/blobstore.h"

namespace quen::room {
namespace {

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read {}", path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Result<std::vector<std::string>> strings_member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::vector<std::string>{};
  std::vector<std::string> out;
  if (!photos::fields::read_into(*it, out)) return fail("\"{}\" must be a list of texts", key);
  return out;
}

Result<photos::LibraryPhoto> described_photo(const Json& entry,
                                             const std::filesystem::path& folder) {
  auto file = json_string(entry, "file");
  if (!file) return fail("every photograph needs a \"file\"");
  const std::filesystem::path path = std::filesystem::absolute(folder / *file);
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                     bytes->size());
  const auto size = qdoc::blobstore::sniff(view);
  if (size.width == 0 || size.height == 0) return fail("{} is not an image", path.string());
  // The pixels stay in this process's content store; the library carries only their id.
  const std::string content = qdoc::blobstore::put(view);
  auto photo = photos::new_photo(
      {path.string(), path.filename().string(), size.width, size.height, content});
  photo.favorite = json_bool(entry, "favorite").value_or(false);
  photo.folder = json_string(entry, "folder");
  auto people = strings_member(entry, "people");
  auto tags = strings_member(entry, "tags");
  if (!people) return std::unexpected(std::move(people.error()));
  if (!tags) return std::unexpected(std::move(tags.error()));
  photo.people = std::move(*people);
  photo.tags = std::move(*tags);
  photo.captured_at = json_string(entry, "captured_at");
  if (auto it = entry.find("location"); it != entry.end() && !it->is_null()) {
    auto location = photos::from_json<photos::PhotoLocation>(*it);
    if (!location) return fail("the location of {}: {}", *file, location.error().message());
    photo.location = std::move(*location);
  }
  return photo;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

}  // namespace

bool hosts_photos(const HostOptions& options) { return options.app == kPhotosApp; }

Result<automerge::Document> photos_from_description(std::string_view host_actor,
                                                    const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto parsed = parse_json(*text);
  if (!parsed) return std::unexpected(std::move(parsed.error()).context("read the description"));
  if (!parsed->is_object()) return fail("a library description is a JSON object");
  photos::PhotoLibrary library;
  std::map<std::string, std::string, std::less<>> ids_by_file;
  if (auto it = parsed->find("photos"); it != parsed->end() && it->is_array()) {
    for (const auto& entry : *it) {
      auto photo = described_photo(entry, path.parent_path());
      if (!photo) return std::unexpected(std::move(photo.error()));
      ids_by_file[photo->image.name] = photo->id;
      if (!library.find_photo(photo->id)) library.photos.push_back(std::move(*photo));
    }
  }
  if (auto it = parsed->find("albums"); it != parsed->end() && it->is_array()) {
    for (const auto& entry : *it) {
      photos::Album album{
          json_string(entry, "id").value_or(""), json_string(entry, "name").value_or(""), {}};
      auto files = strings_member(entry, "files");
      if (!files) return std::unexpected(std::move(files.error()));
      for (const auto& file : *files) {
        auto found = ids_by_file.find(std::filesystem::path(file).filename().string());
        if (found == ids_by_file.end())
          return fail("album {} names an unknown file {}", album.id, file);
        album.photo_ids.push_back(found->second);
      }
      library.albums.push_back(std::move(album));
    }
  }
  automerge::Document doc(actor_named(host_actor));
  photos::write_library(doc, library);
  doc.commit(automerge::CommitOptions{std::string("describe the library"), std::nullopt});
  return doc;
}

Result<HostedDocument> photos_starting_document(const HostOptions& options) {
  if (options.load && options.load->extension() == ".json") {
    auto doc = photos_from_description(options.name, *options.load);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return HostedDocument::adopt(options.name, std::move(*doc));
  }
  if (options.load) {
    auto bytes = read_file(*options.load);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                       bytes->size());
    auto doc = automerge::Document::load(view, actor_named(options.name));
    if (!doc) return fail("the saved document does not load: {}", doc.error().message);
    if (!photos::holds_photo_library(*doc))
      return fail("the saved document holds no photo library");
    return HostedDocument::adopt(options.name, std::move(*doc));
  }
  automerge::Document doc(actor_named(options.name));
  (void)photos::ensure_library_schema(doc);
  doc.commit(automerge::CommitOptions{std::string("start an empty library"), std::nullopt});
  return HostedDocument::adopt(options.name, std::move(doc));
}

std::string photos_summary(const automerge::Document& doc) {
  const photos::PhotoLibrary library = photos::read_library(doc);
  std::map<std::string_view, std::string_view> names;
  for (const auto& photo : library.photos) names[photo.id] = photo.image.name;
  std::string out = fmt::format("photo library: {} photograph{}, {} album{}\n",
                                library.photos.size(), library.photos.size() == 1 ? "" : "s",
                                library.albums.size(), library.albums.size() == 1 ? "" : "s");
  for (const auto& photo : library.photos) {
    out += fmt::format("  {} {} ({}x{})", photo.favorite ? "*" : "-", photo.image.name,
                       photo.image.width, photo.image.height);
    if (photo.folder) out += fmt::format("  folder: {}", *photo.folder);
    if (!photo.people.empty()) out += fmt::format("  people: {}", joined(photo.people));
    if (!photo.tags.empty()) out += fmt::format("  tags: {}", joined(photo.tags));
    if (photo.captured_at) out += fmt::format("  taken: {}", *photo.captured_at);
    if (photo.location) {
      out += fmt::format("  at: {} ({}, {})", photo.location->label.value_or("unnamed"),
                         photo.location->latitude, photo.location->longitude);
    }
    if (photo.analysis) {
      const auto& a = *photo.analysis;
      if (!a.ocr_text.empty()) out += fmt::format("  text: \"{}\"", a.ocr_text);
      if (!a.description.empty()) out += fmt::format("  shows: {}", a.description);
    }
    out += '\n';
  }
  for (const auto& album : library.albums) {
    std::vector<std::string> members;
    for (const auto& id : album.photo_ids) {
      auto found = names.find(id);
      members.emplace_back(found == names.end() ? id : std::string(found->second));
    }
    out +=
        fmt::format("  album {}: {}\n", album.name, members.empty() ? "(empty)" : joined(members));
  }
  if (auto open = photos::read_open_image(doc)) {
    const auto edits = photos::read_edits(doc);
    out += fmt::format("  open: {} (crop {} {} {} {}, {} quarter turn{})\n", open->name,
                       edits.crop.x, edits.crop.y, edits.crop.w, edits.crop.h,
                       edits.rotate_quarters, edits.rotate_quarters == 1 ? "" : "s");
  }
  return out;
}

}  // namespace quen::room

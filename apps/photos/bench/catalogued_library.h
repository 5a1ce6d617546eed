#pragma once

// The library the photos benchmarks measure: 20,000 photographs as people keep them.
#include <cstdint>
#include <string>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/content_hash.h"
#include "quen/photos/library.h"
#include "quen/photos/open_image.h"

namespace photos_bench {

using namespace quen;

inline constexpr int kPhotos = 20'000;

// A library as people keep one: folders, tags, people, a year and a half of capture days, some
// locations, analyses with recognised text and labels, 30 albums; an image open in the editor.
inline automerge::Document make_catalogued_library() {
  photos::PhotoLibrary library;
  library.photos.reserve(kPhotos);
  for (int i = 0; i < kPhotos; ++i) {
    const std::string name = "IMG_" + std::to_string(10000 + i) + ".jpg";
    auto photo = photos::new_photo({"/pictures/" + name, name, 4032, 3024, hash_bytes(name)});
    photo.favorite = i % 11 == 0;
    photo.folder = "Trip " + std::to_string(i % 40);
    photo.tags = {"tag " + std::to_string(i % 300), "summer"};
    if (i % 3 == 0) photo.people = {"Person " + std::to_string(i % 50)};
    const int day = i % 540;
    photo.captured_at = std::to_string(2023 + day / 360) + "-" +
                        (day / 30 % 12 + 1 < 10 ? "0" : "") + std::to_string(day / 30 % 12 + 1) +
                        "-" + (day % 30 + 1 < 10 ? "0" : "") + std::to_string(day % 30 + 1) +
                        "T07:08:09Z";
    if (i % 5 == 0) {
      photo.location = photos::PhotoLocation{
          43.3 + (i % 17) * 0.01, 5.4, "Harbour " + std::to_string(i % 17), {"user", "shared"}};
    }
    if (i % 7 == 0) {
      photos::ImageAnalysis analysis;
      analysis.ocr_text = std::string(700, 'x') + std::to_string(i);
      analysis.description = "A view over the water";
      analysis.objects = {"boat", "object " + std::to_string(i % 60)};
      if (i % 2 == 0) analysis.pets = {"dog"};
      analysis.provenance = {"local-ocr", "", "", "", "en", *photo.image.content, "shared"};
      analysis.ocr_provenance = analysis.provenance;
      photo.analysis = analysis;
    }
    library.photos.push_back(std::move(photo));
  }
  for (int a = 0; a < 30; ++a) {
    photos::Album album{"photos.album:a" + std::to_string(a), "Album " + std::to_string(a), {}};
    for (int i = a; i < kPhotos; i += 97) album.photo_ids.push_back(library.photos[i].id);
    library.albums.push_back(std::move(album));
  }
  automerge::Document doc(automerge::ActorId::random());
  photos::write_library(doc, library);
  photos::open_image(doc, library.photos[3].image);
  photos::write_edits(doc, photos::Edits{photos::Rect01{0.1, 0.1, 0.5, 0.5}, 1});
  doc.commit();
  return doc;
}

// Changes one photograph of a library made by make_catalogued_library the way people do between
// two instructions, a different photograph each time. Kinds: 0 a favourite flipped, 1 a tag added,
// 2 a photograph imported (appended to the order, as the library writer does).
class OnePhotographEditor {
 public:
  explicit OnePhotographEditor(const automerge::Document& doc)
      : library_(doc.get(automerge::ObjId::root(), std::string("photos_library"))->obj_id),
        favorite_(map(doc, "photo_favorite")),
        tags_(map(doc, "photo_tags")),
        core_(map(doc, "photo_core")),
        order_(map(doc, "photo_order")),
        photos_(photos::read_library(doc).photos),
        core_text_(doc.get(core_, photos_[5].id)->scalar) {}

  const automerge::ObjId& favorites() const { return favorite_; }

  void change(automerge::Document& doc, std::int64_t kind, std::size_t n) const {
    const auto& photo = photos_[n % photos_.size()];
    switch (kind) {
      case 0:
        (void)doc.put(favorite_, photo.id, std::string(n % 2 ? "true" : "false"));
        break;
      case 1:
        (void)doc.put(doc.get(tags_, photo.id)->obj_id, "bench " + std::to_string(n), true);
        break;
      default: {
        const std::string id = "photos.photo:bench-" + std::to_string(n);
        (void)doc.put(core_, id, core_text_);
        (void)doc.insert(order_, doc.length(order_), id);
      }
    }
  }

  const std::string& photo_id(std::size_t n) const { return photos_[n % photos_.size()].id; }

 private:
  automerge::ObjId map(const automerge::Document& doc, const char* key) const {
    return doc.get(library_, std::string(key))->obj_id;
  }

  automerge::ObjId library_, favorite_, tags_, core_, order_;
  std::vector<photos::LibraryPhoto> photos_;
  automerge::ScalarValue core_text_;
};

}  // namespace photos_bench

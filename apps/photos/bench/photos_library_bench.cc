// Reading a 20,000-photograph library and marking one photograph as a favorite in it.
//
//   build/apps/photos/bench/quen_photos_library_bench
//
// The favorite's counter "change_bytes" is the size of the change the action publishes: it
// touches one photograph, however large the library.
#include <benchmark/benchmark.h>

#include <string>

#include "quen/base/content_hash.h"
#include "quen/photos/apply.h"
#include "quen/photos/library.h"

namespace {

using namespace quen;

constexpr int kPhotos = 20'000;

// A library as people keep one: every photograph with a folder, a tag or two, a capture time,
// some with people, a location and an OCR analysis; a few albums.
automerge::Document make_library() {
  photos::PhotoLibrary library;
  library.photos.reserve(kPhotos);
  for (int i = 0; i < kPhotos; ++i) {
    const std::string name = "IMG_" + std::to_string(10000 + i) + ".jpg";
    auto photo = photos::new_photo({"/pictures/" + name, name, 4032, 3024, hash_bytes(name)});
    photo.folder = "Trip " + std::to_string(i % 40);
    photo.tags = {"tag " + std::to_string(i % 300), "summer"};
    if (i % 3 == 0) photo.people = {"Person " + std::to_string(i % 50)};
    photo.captured_at = "2024-05-" + std::to_string(10 + i % 18) + "T07:08:09Z";
    if (i % 5 == 0) {
      photo.location = photos::PhotoLocation{43.3, 5.4, "Harbour", {"user", "shared"}};
    }
    if (i % 7 == 0) {
      photos::ImageAnalysis analysis;
      analysis.ocr_text = "EXIT " + std::to_string(i);
      analysis.provenance = {"local-ocr", "", "", "", "en", *photo.image.content, "shared"};
      analysis.ocr_provenance = analysis.provenance;
      photo.analysis = analysis;
    }
    library.photos.push_back(std::move(photo));
  }
  for (int a = 0; a < 24; ++a) {
    photos::Album album{"photos.album:a" + std::to_string(a), "Album " + std::to_string(a), {}};
    for (int i = a; i < kPhotos; i += 97) album.photo_ids.push_back(library.photos[i].id);
    library.albums.push_back(std::move(album));
  }
  automerge::Document doc(automerge::ActorId::random());
  photos::write_library(doc, library);
  doc.commit();
  return doc;
}

automerge::Document& library_doc() {
  static automerge::Document doc = make_library();
  return doc;
}

void BM_ReadLibrary(benchmark::State& state) {
  const auto& doc = library_doc();
  for (auto _ : state) {
    auto library = photos::read_library(doc);
    benchmark::DoNotOptimize(library);
  }
  state.counters["photos"] = static_cast<double>(photos::read_library(doc).photos.size());
}
BENCHMARK(BM_ReadLibrary)->Unit(benchmark::kMillisecond);

void BM_SetFavoriteOnePhotograph(benchmark::State& state) {
  auto& doc = library_doc();
  (void)doc.save_incremental();
  const std::string id = "photos.photo:" + hash_bytes(std::string_view("IMG_15000.jpg"));
  bool favorite = false;
  std::size_t change_bytes = 0;
  for (auto _ : state) {
    favorite = !favorite;
    auto applied = photos::apply_action(doc, photos::PhotosAction::SetFavorite{id, favorite});
    if (!applied) state.SkipWithError("the favorite was refused");
    doc.commit();
    change_bytes = doc.save_incremental().size();
  }
  state.counters["change_bytes"] = static_cast<double>(change_bytes);
}
BENCHMARK(BM_SetFavoriteOnePhotograph)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

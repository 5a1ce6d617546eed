// The photos catalogue of a 20,000-photograph library: from the document (reading the library,
// the open image and the local model's readiness, then building the tree), the tree alone from
// a library already read, the kept catalogue of a document nobody changed, and the catalogue
// after one photograph changed, followed from the change report as the agent does.
//
//   build/apps/photos/bench/quen_photos_catalogue_bench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <string>

#include "catalogued_library.h"
#include "quen/actions/registry.h"
#include "quen/base/content_hash.h"
#include "quen/photos/catalogue.h"
#include "quen/photos/catalogue_cache.h"
#include "quen/photos/library.h"
#include "quen/photos/open_image.h"

namespace {

using namespace quen;
using photos_bench::make_catalogued_library;

automerge::Document& catalogued_doc() {
  static automerge::Document doc = make_catalogued_library();
  return doc;
}

std::size_t count_resources(const std::vector<actions::Resource>& resources) {
  std::size_t n = 0;
  for (const auto& r : resources) n += 1 + count_resources(r.children);
  return n;
}

void BM_PhotosCatalogueFromDocument(benchmark::State& state) {
  const auto& doc = catalogued_doc();
  std::size_t resources = 0;
  for (auto _ : state) {
    auto built = photos::build_photos_resources(doc);
    resources = count_resources(built);
    benchmark::DoNotOptimize(built);
  }
  state.counters["resources"] = static_cast<double>(resources);
}
BENCHMARK(BM_PhotosCatalogueFromDocument)->Unit(benchmark::kMillisecond);

void BM_PhotosCatalogueFromLibrary(benchmark::State& state) {
  const auto& doc = catalogued_doc();
  const photos::PhotoLibrary library = photos::read_library(doc);
  photos::PhotosCatalogueInput input;
  input.library = &library;
  input.image = photos::read_open_image(doc);
  input.edits = photos::read_edits(doc);
  for (auto _ : state) {
    auto built = photos::build_photos_resources(input);
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_PhotosCatalogueFromLibrary)->Unit(benchmark::kMillisecond);

// What the agent pays between instructions when nobody changed the library: the kept catalogue
// of the same committed state, lent to a registry.
void BM_PhotosCatalogueKeptUnchanged(benchmark::State& state) {
  const auto& doc = catalogued_doc();
  photos::PhotosCatalogueCache cache;
  (void)cache.resources(doc, false);
  for (auto _ : state) {
    actions::ActionRegistry registry;
    registry.share_resources(cache.resources(doc, false));
    benchmark::DoNotOptimize(registry);
  }
}
BENCHMARK(BM_PhotosCatalogueKeptUnchanged)->Unit(benchmark::kMillisecond);

// What the agent pays after one photograph changed: the change report taken, the library
// followed from it, the catalogue built and lent to the registry. Arguments: 0 a favourite
// flipped, 1 a tag added to a photograph, 2 a photograph added, 3 a peer's favourite merged.
void BM_PhotosCatalogueOnePhotographChanged(benchmark::State& state) {
  automerge::Document doc = make_catalogued_library();
  const photos_bench::OnePhotographEditor editor(doc);
  automerge::Document peer = doc.fork(automerge::ActorId::random());

  photos::PhotosCatalogueCache cache;
  doc.report_changes(true);
  (void)doc.take_changes();
  auto heads = doc.heads();
  (void)cache.resources(doc, false);
  std::size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (state.range(0) == 3) {
      (void)peer.put(editor.favorites(), editor.photo_id(n), std::string(n % 2 ? "true" : "false"));
      peer.commit();
      (void)doc.merge(peer);
    } else {
      editor.change(doc, state.range(0), n);
    }
    doc.commit();
    ++n;
    state.ResumeTiming();

    const automerge::ChangeReport report = doc.take_changes();
    const photos::ReportedChanges changes{heads, report};
    actions::ActionRegistry registry;
    registry.share_resources(cache.resources(doc, false, &changes));
    heads = doc.heads();
    benchmark::DoNotOptimize(registry);
  }
  if (cache.last_source() != photos::PhotosCatalogueCache::Source::Followed) {
    state.SkipWithError("the change was not followed from its report");
  }
}
BENCHMARK(BM_PhotosCatalogueOnePhotographChanged)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The photos registry exactly as the agent asks for it at every instruction, for a replica of a
// 20,000-photograph library after one photograph changed: the replica's change reports taken,
// the library followed, the catalogue built and lent to the registry.
//
//   build/apps/photos/bench/quen_photos_registry_bench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include "catalogued_library.h"
#include "quen/agent/replicas/replica.h"
#include "quen/agent/run/photos_adapter.h"

namespace {

using namespace quen;

// Arguments: 0 a favourite flipped, 1 a tag added to a photograph, 2 a photograph imported.
void BM_PhotosRegistryOnePhotographChanged(benchmark::State& state) {
  agent::replicas::Replica replica{photos_bench::make_catalogued_library(), "bench", std::nullopt,
                                   automerge::ActorId::random(), nullptr};
  auto& doc = replica.doc;
  const auto library = doc.get(automerge::ObjId::root(), std::string("photos_library"))->obj_id;
  auto map = [&](const char* key) { return doc.get(library, std::string(key))->obj_id; };
  const auto favorite = map("photo_favorite"), tags = map("photo_tags"), core = map("photo_core");
  const auto order = map("photo_order");
  const auto photos = photos::read_library(doc).photos;
  const auto core_text = doc.get(core, photos[5].id)->scalar;
  (void)agent::photos_registry(doc, &replica.reports);

  std::size_t n = 0;
  std::size_t resources = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto& photo = photos[n % photos.size()];
    switch (state.range(0)) {
      case 0:
        (void)doc.put(favorite, photo.id, std::string(n % 2 ? "true" : "false"));
        break;
      case 1:
        (void)doc.put(doc.get(tags, photo.id)->obj_id, "bench " + std::to_string(n), true);
        break;
      default: {
        const std::string id = "photos.photo:bench-" + std::to_string(n);
        (void)doc.put(core, id, core_text);
        (void)doc.insert(order, doc.length(order), id);
      }
    }
    doc.commit();
    ++n;
    state.ResumeTiming();

    auto registry = agent::photos_registry(doc, &replica.reports);
    resources = registry.resources().size();
    benchmark::DoNotOptimize(registry);
  }
  state.counters["roots"] = static_cast<double>(resources);
}
BENCHMARK(BM_PhotosRegistryOnePhotographChanged)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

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
  const photos_bench::OnePhotographEditor editor(doc);
  (void)agent::photos_registry(doc, &replica.reports);

  std::size_t n = 0;
  std::size_t resources = 0;
  for (auto _ : state) {
    state.PauseTiming();
    editor.change(doc, state.range(0), n);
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

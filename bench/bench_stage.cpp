// Costs of the stage on the main thread: laying out the detail panel's text, the update cycle of a
// stage whose props did not change (posters and headings reused), and gathering the prefetch list.
#include "VornStage/StagePanelContent.h"
#include "VornStage/StagePreload.h"
#include "VornStage/StageState.h"
#include "VornStage/VornStageView.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

// The values go in by position, so they depend on the order in which StageMetrics declares its
// fields.
StageMetrics metrics() {
    return StageMetrics{402, 270, 780, 360, 240, 14, 18, 6};
}

// Item ids restart at 0 in every row, so an id alone does not identify an item; the picture
// addresses stay distinct because they include the row key, as in row2/5/poster.jpg. With 8 rows
// of 40 items and pictures on, that makes 320 items and 960 addresses.
std::vector<StageRow> rows(int count, int items, bool pictures) {
    std::vector<StageRow> out;
    for (int r = 0; r < count; ++r) {
        StageRow row;
        row.key = "row" + std::to_string(r);
        row.label = "Row " + std::to_string(r);
        row.index = r;
        row.total = items;
        for (int k = 0; k < items; ++k) {
            StageItem item;
            item.id = std::to_string(k);
            item.name = "Title " + std::to_string(k);
            if (pictures) {
                const std::string base = "https://img.example/" + row.key + "/" + item.id;
                item.poster = base + "/poster.jpg";
                item.posterSmall = base + "/small.jpg";
                item.backdrop = base + "/backdrop.jpg";
            }
            row.items.push_back(item);
        }
        out.push_back(row);
    }
    return out;
}

void BM_PanelContentBuild(benchmark::State& state) {
    auto container = ui::View::make({0, 0, 780, 402});
    StageItem item;
    item.id = "dune";
    item.name = "Dune: Part Two";
    item.overview = "Paul Atreides unites with Chani and the Fremen while seeking revenge against the "
                    "conspirators who destroyed his family, facing a choice between the love of his life "
                    "and the fate of the universe.";
    item.played = 40;
    item.chips = {{"2024", "plain"}, {"4K", "gold"}, {"Science fiction", "muted"}};
    StageCredits credits{
        "dune",
        {{"Timothée Chalamet", "Paul"}, {"Zendaya", "Chani"}, {"Rebecca Ferguson", "Jessica"}},
        {{"Denis Villeneuve", "Director"}, {"Hans Zimmer", "Music"}}};
    const std::optional<StageMetrics> m = metrics();
    for (auto _ : state) {
        // The same container is passed each time, so every build after the first starts from what
        // the previous one left. The default colours and labels are constructed inside the loop
        // and count towards the time.
        StagePanelContent::build(*container, item, credits, m, StageColors{}, StageLabels{});
        benchmark::DoNotOptimize(container->subviews().size());
    }
}
BENCHMARK(BM_PanelContentBuild);

void BM_StageUpdateUnchanged(benchmark::State& state) {
    auto view = std::make_shared<VornStageView>(nullptr);
    view->setFrame({0, 0, 1920, 1080});
    view->setMetrics(metrics());
    // Built without pictures, so the items name no image to load.
    const auto sent = rows(8, 40, false);
    view->setRows(sent);
    // The first update runs untimed, which keeps the initial set-up of the rows out of the result.
    view->propsUpdated();
    for (auto _ : state) {
        // setRows takes its argument by value, so the timing includes copying all 320 items.
        view->setRows(sent); // the script sends the whole list again
        view->propsUpdated();
    }
    state.counters["posters"] = static_cast<double>(view->posterViews().size());
}
BENCHMARK(BM_StageUpdateUnchanged);

void BM_PreloadUrls(benchmark::State& state) {
    StageState stage;
    // Row indices run from 0 to 7 without repeats, so no row overwrites another in rowAt, and the
    // 2 set below is among its keys.
    for (auto& row : rows(8, 40, true))
        stage.rowAt[row.index] = row;
    stage.stage = 2;
    stage.width = 1920;
    stage.height = 1080;
    // The state is filled by hand, as no view is involved here to derive the geometry from the
    // metrics.
    stage.geo = Geo::from(metrics());
    for (auto _ : state) {
        // The list is built and freed in each iteration, so its allocations are part of the cost.
        auto urls = preloadUrls(stage);
        benchmark::DoNotOptimize(urls);
    }
}
BENCHMARK(BM_PreloadUrls);

} // namespace

BENCHMARK_MAIN();

// Costs of the stage on the main thread, and of the "rows" value on its way from the script.
//
// The update cycle that only moves the stage (a new "resetKey") and the conversion of "rows" from a
// script array to records are measured at 1, 10 and 100 times a catalogue of 6 rows of 40 items;
// the end of the run prints them as ratios: the cycle at each size against the cycle at the
// smallest (its cost should follow what is on screen, not the catalogue), and the conversion per
// item against the engine's own JSON.stringify of the same array, measured in the same run.
#include "VornStage/StagePanelContent.h"
#include "VornStage/StagePreload.h"
#include "VornStage/StageState.h"
#include "VornStage/VornStageModule.h"
#include "VornStage/VornStageView.h"
#include "platform/script/JsConvert.h"
#include "platform/script/ModuleDefinition.h"
#include "platform/script/ScriptEngine.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>
#include <js/JSON.h>
#include <js/PropertyAndElement.h>

#include <cstdio>
#include <map>
#include <string>

using namespace vorn;

namespace {

// The values go in by position, so they depend on the order in which StageMetrics declares its
// fields.
StageMetrics metrics() {
    return StageMetrics{402, 270, 780, 360, 240, 14, 18, 6};
}

// The catalogue at a scale: 1 is 6 rows of 40 items, 10 is 20 rows of 120, 100 is 60 rows of 400.
struct Size {
    int rows;
    int items;
};
Size sizeAt(std::int64_t scale) {
    switch (scale) {
    case 1:
        return {6, 40};
    case 10:
        return {20, 120};
    default:
        return {60, 400};
    }
}

std::vector<StageRow> rows(int count, int items) {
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
            row.items.push_back(item);
        }
        out.push_back(row);
    }
    return out;
}

// The rows as a catalogue script makes them: every item with its three pictures; with `details`
// also an overview and chips for the panel.
const char* kMakeRows = R"js(
globalThis.makeRows = (count, items, details) => Array.from({ length: count }, (_, r) => ({
    key: "row" + r, label: "Row " + r, index: r, total: items,
    items: Array.from({ length: items }, (_, k) => {
        const base = "https://img.example/row" + r + "/" + k;
        const item = {
            id: "t" + r + "-" + k, name: "Title number " + k,
            poster: base + "/poster.jpg", posterSmall: base + "/small.jpg", backdrop: base + "/backdrop.jpg",
            played: k % 3 ? -1 : 40, hasTrailer: k % 2 === 0,
        };
        if (details) {
            item.overview = "An overview of the title, a sentence or two long, as catalogues write them.";
            item.chips = [{ label: "2024" }, { label: "4K", kind: "gold" }, { label: "Drama", kind: "muted" }];
        }
        return item;
    }),
}));
)js";

// One engine for the conversion benchmarks, made on the benchmark thread.
script::ScriptEngine& engine() {
    static script::ScriptEngine e;
    static bool ready = e.ok() && e.evaluate(kMakeRows, "rows.js");
    (void)ready;
    return e;
}

// The script's rows at a scale, as a rooted script value.
bool scriptRows(const benchmark::State& state, JS::MutableHandleValue out) {
    auto& e = engine();
    if (!e.ok()) return false;
    const Size size = sizeAt(state.range(0));
    const std::string call = "globalThis.rows = makeRows(" + std::to_string(size.rows) + ", " +
                             std::to_string(size.items) + ", " + (state.range(1) ? "true" : "false") + ");";
    if (!e.evaluate(call, "call.js")) return false;
    return JS_GetProperty(e.context(), e.global(), "rows", out);
}

void setItems(benchmark::State& state) {
    const Size size = sizeAt(state.range(0));
    state.SetItemsProcessed(state.iterations() * size.rows * size.items);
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

// An update that only sends a new "resetKey": the rows are those of the cycle before, and every
// poster and heading is made again at the starting position.
void BM_UpdateCycle(benchmark::State& state) {
    auto view = std::make_shared<VornStageView>(nullptr);
    view->setFrame({0, 0, 1920, 1080});
    view->setMetrics(metrics());
    const Size size = sizeAt(state.range(0));
    view->setRows(rows(size.rows, size.items));
    view->setStage(2);
    view->propsUpdated();
    std::int64_t key = 0;
    for (auto _ : state) {
        view->setResetKey(std::to_string(++key));
        view->propsUpdated();
    }
    setItems(state);
    state.counters["posters"] = static_cast<double>(view->posterViews().size());
}
BENCHMARK(BM_UpdateCycle)->Args({1, 0})->Args({10, 0})->Args({100, 0})->Unit(benchmark::kMicrosecond);

// "rows" from the script to a value that can cross to the main thread.
void BM_RowsToValue(benchmark::State& state) {
    JS::RootedValue value(engine().context());
    if (!scriptRows(state, &value)) return state.SkipWithError("no script rows");
    for (auto _ : state) {
        core::Value out;
        std::string error;
        if (!script::jsvalue::toValue(engine().context(), value, out, error))
            return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out);
    }
    setItems(state);
}

// "rows" as the runtime converts it now: read where it is on the script thread into the stage's
// records, which the main thread then hands to the setter.
void BM_RowsWhereTheyAre(benchmark::State& state) {
    JSContext* cx = engine().context();
    JS::RootedValue value(cx);
    if (!scriptRows(state, &value)) return state.SkipWithError("no script rows");
    VornStageModule module(nullptr);
    const script::ModuleDefinition definition = module.definition();
    const script::PropDefinition* prop = definition.viewDefinition()->findProp("rows");
    auto view = std::make_shared<VornStageView>(nullptr);
    for (auto _ : state) {
        std::shared_ptr<void> prepared;
        script::jsvalue::readWhereItIs(cx, value, [&](script::ValueSource& source) {
            prepared = prop->prepare(source);
            return prepared != nullptr;
        });
        if (!prepared) return state.SkipWithError("the rows did not convert");
        prop->applyPrepared(*view, prepared);
    }
    setItems(state);
}

// The crossing value to the stage view's records, through the prop as the main thread applies a
// value that crossed (the way of props that do not convert where they are).
void BM_RowsToRecords(benchmark::State& state) {
    JS::RootedValue value(engine().context());
    core::Value rowsValue;
    std::string error;
    if (!scriptRows(state, &value) || !script::jsvalue::toValue(engine().context(), value, rowsValue, error))
        return state.SkipWithError("no script rows");
    VornStageModule module(nullptr);
    const script::ModuleDefinition definition = module.definition();
    const script::PropDefinition* prop = definition.viewDefinition()->findProp("rows");
    auto view = std::make_shared<VornStageView>(nullptr);
    for (auto _ : state) {
        if (!prop->apply(*view, rowsValue, error)) return state.SkipWithError(error.c_str());
    }
    setItems(state);
}

// The engine's own walk of the same array: JSON.stringify into a buffer.
void BM_RowsStringify(benchmark::State& state) {
    JSContext* cx = engine().context();
    JS::RootedValue value(cx);
    if (!scriptRows(state, &value)) return state.SkipWithError("no script rows");
    for (auto _ : state) {
        std::string text;
        auto append = [](const char16_t* chars, std::uint32_t length, void* data) {
            static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(chars), length * 2);
            return true;
        };
        JS::RootedObject replacer(cx);
        JS::RootedValue space(cx);
        if (!JS_Stringify(cx, &value, replacer, space, append, &text))
            return state.SkipWithError("JSON.stringify failed");
        benchmark::DoNotOptimize(text);
    }
    setItems(state);
}

// Scale, and whether the items carry the panel's details.
void conversionArgs(benchmark::internal::Benchmark* b) {
    for (int details : {0, 1})
        for (int scale : {1, 10, 100})
            b->Args({scale, details});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_RowsWhereTheyAre)->Apply(conversionArgs);
BENCHMARK(BM_RowsToValue)->Apply(conversionArgs);
BENCHMARK(BM_RowsToRecords)->Apply(conversionArgs);
BENCHMARK(BM_RowsStringify)->Apply(conversionArgs);

void BM_PreloadUrls(benchmark::State& state) {
    StageState stage;
    for (auto& row : rows(8, 40)) {
        for (auto& item : row.items) {
            const std::string base = "https://img.example/" + row.key + "/" + item.id;
            item.poster = base + "/poster.jpg";
            item.posterSmall = base + "/small.jpg";
            item.backdrop = base + "/backdrop.jpg";
        }
        stage.rowAt[row.index] = row;
    }
    stage.stage = 2;
    stage.width = 1920;
    stage.height = 1080;
    stage.geo = Geo::from(metrics());
    for (auto _ : state) {
        auto urls = preloadUrls(stage);
        benchmark::DoNotOptimize(urls);
    }
}
BENCHMARK(BM_PreloadUrls);

// Keeps each run's real time per iteration, in microseconds, by name, and prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                micros[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations) * 1e6;
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nThe update cycle with a new resetKey, against the same cycle over 6 x 40 items:\n");
        const double base = at("BM_UpdateCycle", 1, 0);
        for (int scale : {10, 100}) {
            const double here = at("BM_UpdateCycle", scale, 0);
            if (base > 0 && here > 0)
                std::printf("  x%-3d %5d items: %.2f\n", scale, items(scale), here / base);
        }
        for (int details : {0, 1}) {
            std::printf("\n\"rows\" from the script to records (items with pictures%s), per item, against\n"
                        "JSON.stringify of the same array; and by way of a crossing value:\n",
                        details ? ", an overview and chips" : "");
            for (int scale : {1, 10, 100}) {
                const double n = items(scale);
                const double direct = at("BM_RowsWhereTheyAre", scale, details),
                             toValue = at("BM_RowsToValue", scale, details),
                             toRecords = at("BM_RowsToRecords", scale, details),
                             stringify = at("BM_RowsStringify", scale, details);
                if (direct > 0 && toValue > 0 && toRecords > 0 && stringify > 0)
                    std::printf(
                        "  x%-3d %5.0f items: %.2f us per item, %.2f x JSON.stringify (%.2f us per item); "
                        "crossing %.2f us per item (%.2f to a value, %.2f to records)\n",
                        scale, n, direct / n, direct / stringify, stringify / n, (toValue + toRecords) / n,
                        toValue / n, toRecords / n);
            }
        }
    }

private:
    static int items(int scale) { return sizeAt(scale).rows * sizeAt(scale).items; }
    double at(const std::string& name, int scale, int details) const {
        auto it = micros.find(name + "/" + std::to_string(scale) + "/" + std::to_string(details));
        return it == micros.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> micros;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

// Every native view the script reaches, made through the script host in a window, gets every prop
// and every async function with hostile values: each value in place of each part of a valid sample,
// through the same conversions the runtime uses, and then values only a script can make, through
// the script itself. After each case the window lays out and composites and the clock moves on.
// Only a crash, a hang or a sanitizer report fails.
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/script/AppContext.h"
#include "platform/script/BaseViewProps.h"
#include "platform/script/JsConvert.h"
#include "platform/script/ModuleDefinition.h"
#include "platform/script/ModuleView.h"
#include "platform/script/Runtime.h"
#include "platform/script/ScriptHostFactory.h"
#include "platform/script/ViewManager.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/BundleRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

using namespace vorn;
using core::Array;
using core::Object;
using core::Value;

namespace {

// Wraps the number 1 depth times: nested(2, true) is [[1]], nested(2, false) is {"a":{"a":1}}, and
// a depth of 0 leaves the bare 1.
Value nested(int depth, bool arrays) {
    Value v = 1;
    for (int i = 0; i < depth; ++i)
        v = arrays ? Value(Array{v}) : Value(Object{{"a", v}});
    return v;
}

std::string fileUrl(const std::string& path) {
    return "file://" + path;
}

// Built once on first use and shared by all cases, as the list holds two containers of 10000
// members and a string of 1048576 bytes.
const std::vector<Value>& hostileValues() {
    static const std::vector<Value> values = [] {
        const double inf = std::numeric_limits<double>::infinity();
        Array many(10000, Value(7));
        Object wide;
        for (int i = 0; i < 10000; ++i)
            wide.set("k" + std::to_string(i), i);
        // The whole numbers sit at the edges of integer types: 2147483648 is one more than a
        // signed 32-bit integer holds, 4294967296 one more than an unsigned one, and
        // 9223372036854775808 one more than a signed 64-bit one. The negative 64-bit literal
        // rounds to -2^63 as a double, which still fits. The string with a zero byte needs its
        // length given, or it would end after the "a". Reading /dev/zero never reaches an end, so
        // code that waits for one hangs and the watchdog reports it. The last two are nested
        // exactly to the converter's depth limit.
        std::vector<Value> v = {Value(),
                                true,
                                std::nan(""),
                                inf,
                                -inf,
                                -0.0,
                                1e308,
                                -1e308,
                                9223372036854775808.0,
                                -9223372036854775809.0,
                                1e18,
                                -1e18,
                                4294967296.0,
                                2147483648.0,
                                -1.0,
                                1e-320,
                                0.5,
                                "",
                                " ",
                                std::string(1 << 20, 'x'),
                                std::string("a\0b", 3),
                                "\xff\xfe\xc0\x80",
                                "\xed\xa0\x80 \xe2\x82",
                                "#",
                                "#12345",
                                "#GGGGGG",
                                "rgb(",
                                "rgba(1e999,1e999,1e999,1e999)",
                                "NaN",
                                "-1e308",
                                "file:///dev/zero",
                                "file:///proc/self/mem",
                                "http://[::1",
                                "http://127.0.0.1:1/x",
                                "/dev/zero",
                                "/proc/self/mem",
                                "/",
                                "file:///",
                                "data:,",
                                "file:///%00",
                                fileUrl(test::fixturePath("images")),
                                fileUrl(test::fixturePath("images/huge.png")),
                                fileUrl(test::fixturePath("images/huge.jpg")),
                                fileUrl(test::fixturePath("images/huge.webp")),
                                fileUrl(test::fixturePath("images/huge.avif")),
                                Object{},
                                Object{{"a", 1}},
                                Array{},
                                Array{1, "x", Value()},
                                Value(std::move(many)),
                                Value(std::move(wide)),
                                nested(script::jsvalue::maxDepth, true),
                                nested(script::jsvalue::maxDepth, false)};
        return v;
    }();
    return values;
}

// Calls `use` with every value made from `sample` by putting one hostile value in place of one of
// its parts (itself included), and with each of its arrays grown to thousands of its first element.
void eachVariant(const Value& sample, const std::function<void(const Value&)>& use) {
    // The whole sample is replaced first. With H hostile values a plain number gives H variants,
    // and {"x":0,"y":0} gives 3H: H for the object and H for each member.
    for (const Value& h : hostileValues())
        use(h);
    if (const Array* a = sample.asArray()) {
        // An empty array has no element to repeat and no part to replace, so it is only replaced
        // as a whole.
        if (!a->empty()) use(Value(Array(5000, (*a)[0])));
        for (std::size_t i = 0; i < a->size(); ++i)
            eachVariant((*a)[i], [&](const Value& part) {
                // Each level puts the changed part back into a copy of its parent, so the caller
                // gets a complete sample with one thing wrong. For a frame whose x is replaced, y,
                // width and height stay valid, and the conversion gets as far as x instead of
                // failing earlier.
                Array copy = *a;
                copy[i] = part;
                use(Value(std::move(copy)));
            });
    } else if (const Object* o = sample.asObject()) {
        for (const auto& [key, member] : *o)
            eachVariant(member, [&](const Value& part) {
                Object copy = *o;
                copy.set(key, part);
                use(Value(std::move(copy)));
            });
    }
}

// Aborts, naming the case, when one case runs far longer than any should.
class Watchdog {
public:
    Watchdog()
        : thread([this] {
              // The lock is held except while waiting, so the name and start time read below
              // belong to the same case.
              std::unique_lock lock(mutex);
              while (!done) {
                  // Waiting gives the mutex up, which lets begin() in. A wake-up without cause
                  // does no harm, because both conditions are tested again.
                  woken.wait_for(lock, std::chrono::seconds(1));
                  // The end may have been announced during the wait, hence the second look at
                  // done. With one look a second, a case is stopped roughly 60 to 61 seconds after
                  // its begin().
                  if (!done && std::chrono::steady_clock::now() - since > std::chrono::seconds(60)) {
                      std::fprintf(stderr, "hang in case %s\n", current.c_str());
                      // A hung test thread cannot be brought back from here, so the whole process
                      // ends, after the case has been named.
                      std::abort();
                  }
              }
          }) {}
    ~Watchdog() {
        {
            // The flag is set under the lock and the lock released before the wake-up, so the
            // thread can go on at once. Without the wake-up the join would wait out the rest of
            // the second, and without the join the thread's destructor would end the program.
            std::lock_guard lock(mutex);
            done = true;
        }
        woken.notify_all();
        thread.join();
    }
    // Names the case and restarts its 60 seconds. It has to be called ahead of each case;
    // otherwise several share one allowance and a hang is reported under the wrong name.
    void begin(std::string name) {
        std::lock_guard lock(mutex);
        current = std::move(name);
        since = std::chrono::steady_clock::now();
    }

private:
    std::mutex mutex;
    std::condition_variable woken;
    std::string current;
    // Counts from construction, so the set-up before the first begin() is timed as well, though
    // with an empty name.
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    bool done = false;
    // Has to stay the last member: members are made in the order declared, and the thread uses all
    // the others as soon as it starts.
    std::thread thread;
};

const std::string missingImage = "file:///nonexistent/poster.png";

// Added to the props of each target. Those the view does not declare itself go through
// applyBaseViewProp.
const Object baseSample{{"frame", Object{{"x", 0}, {"y", 0}, {"width", 320}, {"height", 180}}},
                        {"backgroundColor", "#102030"},
                        {"borderColor", 0xFF00FF00u},
                        {"alpha", 1},
                        {"cornerRadius", 4},
                        {"borderWidth", 1},
                        {"hidden", false},
                        {"clipsToBounds", true}};

// One native view type: a valid value of each of its props and a valid argument list of each of
// its async functions (or view-manager methods; the view's tag is filled in for "<tag>").
struct Target {
    std::string name;
    Object props;
    std::vector<std::pair<std::string, Array>> calls;
};

// GoogleTest finds this by argument type and then prints a target by its name instead of its raw
// bytes.
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

// The samples have to be valid, since the test expects each one to be taken after the hostile
// values have passed. They must also name every prop the view declares and hold one call for each
// function, so a prop or function added to a native view needs an entry here.
std::vector<Target> targets() {
    const Object stageItem{{"id", "a"},
                           {"name", "A"},
                           {"poster", missingImage},
                           {"posterSmall", missingImage},
                           {"backdrop", missingImage},
                           {"overview", "About A"},
                           {"chips", Array{Object{{"label", "HD"}, {"kind", "plain"}}}},
                           {"played", 0.5},
                           {"hasTrailer", true}};
    const Object heroChip{{"label", "HD"},       {"bg", "#1F1F22"}, {"fg", "#FFFFFF"},
                          {"border", "#FFFFFF"}, {"weight", 700},   {"italic", true}};
    const Object heroPerson{{"name", "N"}, {"detail", "D"}, {"prefix", "P"}, {"accentDetail", true}};
    const Object heroModel{{"id", "a"},
                           {"kind", "title"},
                           {"logo", missingImage},
                           {"title", "T"},
                           {"episode", "S1 E1"},
                           {"chips", Array{heroChip}},
                           {"genres", Array{heroChip}},
                           {"overview", "O"},
                           {"showCredits", true},
                           {"castHeading", "Cast"},
                           {"crewHeading", "Crew"},
                           {"cast", Array{heroPerson}},
                           {"crew", Array{heroPerson}},
                           {"airing", "Now"},
                           {"libraryChip", "Library"},
                           {"portrait", missingImage},
                           {"personChips", Array{"x"}}};
    // An empty prop list still leaves the shared base props to try, and an empty argument list
    // still gets the hostile arrays as arguments. The seek call starts with "<tag>" because a
    // view-manager method is handed the manager, not the view.
    return {
        {"View", {}, {}},
        {"Text",
         {{"text", "hello"},
          {"color", "#FFFFFF"},
          {"fontSize", 17},
          {"fontFamily", "Sans"},
          {"fontWeight", 700},
          {"numberOfLines", 2},
          {"textAlign", "center"}},
         {}},
        {"VlcPlayer",
         {{"source",
           Object{{"uri", "file:///nonexistent/movie.mp4"},
                  {"headers", Object{{"User-Agent", "a"}, {"Referer", "b"}, {"X-Key", "c"}}},
                  {"subtitleStyle", Object{{"scale", 1}, {"margin", 2}, {"backgroundOpacity", 0.5}}},
                  {"startPosition", 3},
                  {"audioUri", "file:///nonexistent/audio.mp3"}}},
          {"paused", false},
          {"textTracks", Array{Object{{"uri", "file:///nonexistent/sub.srt"}}}},
          {"selectedAudioIndex", 1},
          {"selectedSubtitleIndex", 1},
          {"muted", false},
          {"volume", 0.5},
          {"fill", true}},
         {{"seek", Array{"<tag>", 10}}}},
        {"AssOverlay",
         {{"src", test::fixturePath("ass/styled.ass")}, {"time", 1000}, {"fontsDir", "/usr/share/fonts"}},
         {}},
        {"VornStage",
         {{"metrics", Object{{"featuredH", 200},
                             {"posterW", 100},
                             {"backdropW", 180},
                             {"stripH", 150},
                             {"stripW", 640},
                             {"gap", 14},
                             {"rowGap", 18},
                             {"radius", 6}}},
          {"colors", Object{{"accent", "#FF7A1A"},
                            {"primary", "#FF7A1A"},
                            {"text", "#FFFFFF"},
                            {"textSecondary", "#9E9E9E"}}},
          {"rows", Array{Object{{"key", "r0"},
                                {"label", "Row"},
                                {"index", 0},
                                {"total", 3},
                                {"items", Array{stageItem, stageItem}}}}},
          {"rowCount", 1},
          {"resetKey", "k"},
          {"stage", 1},
          {"indices", Object{{"r0", 1}}},
          {"credits", Object{{"id", "a"},
                             {"cast", Array{Object{{"name", "N"}, {"role", "R"}}}},
                             {"crew", Array{Object{{"name", "M"}}}}}},
          {"labels", Object{{"cast", "Cast"}, {"crew", "Crew"}}},
          {"autoFocus", true},
          {"trailerActive", false}},
         {{"requestStageFocus", {}}}},
        {"VornHero",
         {{"colors", Object{{"text", "#FFFFFF"}, {"textSecondary", "#9E9E9E"}, {"primary", "#FF7A1A"}}},
          {"topInset", 20},
          {"creditsHidden", false}},
         {{"setModel", Array{heroModel, true}}}},
        {"VornBackdrop",
         {{"background", "#000000"}, {"wallpaper", missingImage}},
         {{"setBackdrop", Array{missingImage, "a", true}},
          {"playTrailer", Array{"a", "file:///nonexistent/trailer.mp4", Value()}},
          {"stopTrailer", {}},
          {"setImmersive", Array{true, 300}}}},
        {"VornTvButton",
         {{"restFill", 0xFF202020u},
          {"focusFill", 0xFFFFFFFFu},
          {"restBorder", 0xFF404040u},
          {"focusBorder", 0xFFFF7A1Au},
          {"borderWidth", 2},
          {"radius", 8},
          {"focusScale", 1.1},
          {"swapContent", false},
          {"preferredFocus", false},
          {"disabled", false},
          {"nextFocusUpTag", 1},
          {"nextFocusDownTag", 1},
          {"nextFocusLeftTag", 1},
          {"nextFocusRightTag", 1}},
         {{"requestButtonFocus", {}}}},
        {"VornTvSeekbar",
         {{"progress", 0.5},
          {"trackColor", 0xFF404040u},
          {"fillColor", 0xFFFF7A1Au},
          {"knobColor", 0xFFFFFFFFu},
          {"restFillColor", 0xFF808080u}},
         {{"requestSeekbarFocus", {}}}},
    };
}

// Values only a script can make; each is sent as every prop and as every argument.
const char* scriptValues = R"js(
    const cyclic = { a: 1 }; cyclic.self = cyclic;
    let deepArray = []; for (let i = 0; i < 100000; i++) deepArray = [deepArray];
    let deepObject = {}; for (let i = 0; i < 100000; i++) deepObject = { a: deepObject };
    const hostile = [cyclic, deepArray, deepObject, 10n, () => 1, Symbol("s"), "\uD800", "a\0b", "\uFFFF\uDFFF",
        { get x() { throw new Error("getter"); } }, new Proxy({}, { ownKeys() { throw new Error("keys"); } }),
        new Array(2 ** 20), new Array(2 ** 20 + 1), new Uint8Array(16), new Date(NaN), undefined,
        [undefined, () => 1, Symbol("t")], Object.create(null), "x".repeat(1 << 20), -0, NaN, 2 ** 1023 * 2];
)js";

// The marker view stands beside the probed one to show when the later script has finished. Both
// are kept on globalThis, as that script is evaluated separately and finds the marker there by
// name.
const std::string bundle = R"js(
    vorn.registerApp("main", ({ rootTag, initialProps }) => {
        globalThis.probe = vorn.createView(initialProps.name, initialProps.props);
        globalThis.marker = vorn.createView("Text", { text: "" });
        vorn.setChildren(rootTag, [globalThis.probe, globalThis.marker]);
    });
)js";

class HostileInput : public testing::TestWithParam<Target> {
protected:
    // The cases run into the thousands, so their messages are kept off standard error; TearDown
    // turns the echo back on for the tests that follow.
    void SetUp() override { core::log::setEchoToStandardError(false); }
    void TearDown() override { core::log::setEchoToStandardError(true); }

    // One case done: layout, a composited frame and a few seconds of timers.
    void settle() {
        // Layout comes first, so that the snapshot draws the geometry the case has just set. A
        // missing snapshot fails the test but only leaves this function, and the caller goes on to
        // the next case.
        run->window()->layoutPass();
        ASSERT_TRUE(run->window()->snapshot());
        // Two steps rather than one of 3, so a timer set by a callback of the first step can still
        // come due in the second.
        time.advance(1.5);
        time.advance(1.5);
    }

    test::ManualTime time;
    core::log::Capture log;
    Watchdog watchdog;
    // Declared last and so destroyed first: the window and runtime go while the manual clock, the
    // log capture and the watchdog still exist, and a hang on the way down is caught too.
    std::unique_ptr<test::BundleRun> run;
};

TEST_P(HostileInput, EveryPropAndFunctionTakesHostileValues) {
    const Target& target = GetParam();
    // The target's own samples replace shared ones of the same name: VornTvButton ends up with a
    // borderWidth of 2, not 1.
    Object props = baseSample;
    for (const auto& [key, value] : target.props)
        props.set(key, value);
    run = std::make_unique<test::BundleRun>(bundle, gfx::Rect(0, 0, 640, 360),
                                            Object{{"name", target.name}, {"props", props}});
    // Both views must be there before they are fetched by position: the probed one is child 0, the
    // marker child 1.
    ASSERT_TRUE(run->waitFor([&] { return run->children().size() == 2; }));
    auto view = run->children()[0];
    auto marker = run->child<ui::Label>(1);
    auto runtime = run->host().runtime();

    // The view's own props and functions, as the runtime finds them.
    const script::ViewDefinition* module = nullptr;
    // A view is declared either by a module definition or by a view manager. The code below asks
    // the module first where both are found, and the assertion needs at least one.
    for (const auto& definition : runtime->appContext()->definitions())
        if (definition.name() == target.name && definition.viewDefinition())
            module = &*definition.viewDefinition();
    const script::ViewManagerDescription* managed = script::ViewManagerRegistry::shared().find(target.name);
    ASSERT_TRUE(module || managed);
    std::unique_ptr<script::ViewManager> manager;
    if (managed) {
        // A manager of the test's own, joined to the runtime's UI manager so that its methods work
        // with the views the running script made.
        manager = managed->makeManager();
        manager->setUIManager(runtime->uiManager());
    }
    // Null when the view is no module view. It is dereferenced only where module is set.
    auto* moduleView = dynamic_cast<script::ModuleView*>(view.get());

    // The samples cover every prop and function the view declares.
    std::vector<std::string> declared, functions;
    if (module) {
        for (const auto& p : module->props)
            declared.push_back(p.name);
        for (const auto& f : module->asyncFunctions)
            functions.push_back(f.name);
    } else {
        // Event props are left out, as they carry no value to take a sample of.
        for (const auto& p : managed->props)
            if (!p.isEvent) declared.push_back(p.name);
        for (const auto& m : managed->methods)
            functions.push_back(m.name);
    }
    // Expectations rather than assertions, so one run names all the missing samples.
    for (const auto& name : declared)
        EXPECT_TRUE(target.props.contains(name)) << target.name << " has no sample for " << name;
    EXPECT_EQ(functions.size(), target.calls.size()) << target.name;

    // Each answers whether the value was taken, as the runtime does, the after-props hook included.
    auto apply = [&](const std::string& key, const Value& value) {
        std::string error;
        bool taken = false;
        // A bad value is to be refused through the result and the error text. An exception counts
        // as a failure, but it is caught here so that the remaining cases still run.
        try {
            // The view's own props are looked up before the shared ones, so a view that declares
            // borderWidth itself gets the value, not the base view.
            if (module && module->findProp(key)) {
                taken = module->findProp(key)->apply(*moduleView, value, error);
                // The hook runs only after a value that was taken; a refused one has changed no
                // prop to follow up.
                if (taken && module->afterPropsUpdated) module->afterPropsUpdated(*moduleView);
            } else if (managed && managed->findProp(key)) {
                taken = managed->findProp(key)->apply(*manager, *view, value, error);
            } else {
                // No answer at all counts the same as a refusal.
                taken = script::applyBaseViewProp(*view, key, value, error).value_or(false);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << target.name << "." << key << " threw: " << e.what();
        }
        return taken;
    };
    // The name has to be one the view declares, as the function found is called straight away. The
    // result and the error text are dropped; callers only learn whether the call was accepted.
    auto call = [&](const std::string& name, const Array& args) {
        std::string error;
        std::optional<Value> result;
        try {
            if (module) return module->findAsyncFunction(name)->call(*moduleView, args, result, error);
            return managed->findMethod(name)->call(*manager, args, error);
        } catch (const std::exception& e) {
            ADD_FAILURE() << target.name << "." << name << " threw: " << e.what();
        }
        return false;
    };

    std::size_t cases = 0;
    // All cases run on the same view, so whatever one value leaves behind is still there for the
    // next.
    for (const auto& [key, sample] : props) {
        eachVariant(sample, [&](const Value& v) {
            // The number runs on through all props and calls of the target, so it names one case
            // even where the variants look alike.
            watchdog.begin(target.name + "." + key + " #" + std::to_string(++cases));
            // The answer is ignored, since refusing a hostile value is as good as taking it.
            apply(key, v);
            settle();
        });
        // After all its hostile values the prop must still take the valid one. This also puts it
        // back, so the next prop is tried with the earlier ones valid again.
        EXPECT_TRUE(apply(key, sample)) << target.name << "." << key << " refuses its sample";
    }
    // Taken by value, because the tag is written into the arguments and the target itself is
    // const.
    for (auto [name, sample] : target.calls) {
        // The view's tag is known only now that the view exists. It goes in as a double, and only
        // arguments at the top level are compared with the placeholder.
        for (auto& arg : sample)
            if (arg == Value("<tag>")) arg = Value(static_cast<double>(view->tag()));
        eachVariant(sample, [&](const Value& v) {
            watchdog.begin(target.name + "." + name + " #" + std::to_string(++cases));
            // Arguments must form a list, so variants that are no array make no call. The hostile
            // arrays do go through, which also tries wrong counts: the empty array passes no
            // arguments, and the sample ["<tag>", 10] grown passes the tag 5000 times.
            if (const Array* args = v.asArray()) call(name, *args);
            settle();
        });
        // As with the props, the function must still accept its valid arguments once the hostile
        // ones are through.
        EXPECT_TRUE(call(name, sample)) << target.name << "." << name << " refuses its sample";
        settle();
    }

    // Through the script: every script-made value as every prop and every argument.
    std::string js = scriptValues;
    // The target's data goes ahead of the loops as constants. JSON text can stand as a script
    // literal, and the view's name needs no escaping because the names in targets() are plain
    // letters.
    js += "const tag = " + std::to_string(view->tag()) + ", name = '" + target.name + "';\n";
    js += "const props = " + Value(props).toJson() + ";\n";
    js += "const functions = " + Value(Array(functions.begin(), functions.end())).toJson() + ";\n";
    // Each prop gets its sample back after the hostile values. Each function is called with every
    // value in four shapes: alone, twice, four times and after the tag, so 22 values make 88
    // calls. VlcPlayer goes through its view manager, the other views through callAsync. The
    // marker is written last and outside attempt, so its text changes only if the script got
    // through both loops.
    js += R"js(
        // A value that cannot cross throws here, and a rejected call is the script's to catch.
        const attempt = (f) => {
            try {
                const p = f();
                if (p && p.catch) p.catch(() => {});
            } catch (e) {}
        };
        for (const key of Object.keys(props)) {
            for (const v of hostile) attempt(() => vorn.updateView(tag, { [key]: v }));
            vorn.updateView(tag, { [key]: props[key] });
        }
        for (const f of functions) {
            for (const v of hostile) {
                for (const args of [[v], [v, v], [v, v, v, v], [tag, v]]) {
                    if (name === "VlcPlayer") attempt(() => vorn.callViewManager(name, f, ...args));
                    else attempt(() => vorn.callAsync(tag, f, ...args));
                }
            }
        }
        vorn.updateView(marker, { text: "done" });
    )js";
    // The whole script counts as one case: evaluating it, waiting for the marker and the last
    // settle share one allowance of 60 seconds.
    watchdog.begin(target.name + " through the script");
    runtime->evaluate(js, "hostile.js");
    // The marker's text is the only sign of completion, because the promises of the calls are not
    // awaited. An error that escapes the loops leaves it empty, and the wait then fails.
    ASSERT_TRUE(run->waitFor([&] { return marker->text() == "done"; }, 120));
    settle();
}

// Runs the test once for each target and names it after the view. GoogleTest wants these names
// unique and made of letters, digits and underscores, which holds for Target names too.
INSTANTIATE_TEST_SUITE_P(Views, HostileInput, testing::ValuesIn(targets()),
                         [](const testing::TestParamInfo<Target>& info) { return info.param.name; });

} // namespace

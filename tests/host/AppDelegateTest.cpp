// The host's launch, link routing, bundle location and casting set-up.
#include "host/AppDelegate.h"
#include "host/ScriptDelegate.h"
#include "platform/cast/CastContext.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/script/AppDelegateSubscriber.h"
#include "platform/script/Application.h"
#include "platform/script/LinkHandler.h"
#include "platform/script/ModuleList.h"
#include "platform/script/Runtime.h"
#include "platform/script/ScriptHostFactory.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Answers each event as told (none: does not handle it) and records what it saw.
class Subscriber : public script::AppDelegateSubscriber {
public:
    std::optional<bool> launch, link, activity;
    std::vector<std::string>* journal = nullptr;
    std::string name;
    bool sawWindowVisible = false;
    bool sawCastContext = false;

    std::optional<bool> didFinishLaunchingWithOptions(script::Application&,
                                                      const std::optional<script::LaunchOptions>&) override {
        // Without a launch answer nothing is noted: no journal entry, and both flags stay false.
        if (!launch) return std::nullopt;
        if (journal) journal->push_back(name);
        // Read inside the callback, because afterwards a test could no longer tell whether the
        // window was already up when the subscriber was told.
        sawWindowVisible = script::Application::shared().keyWindow() &&
                           script::Application::shared().keyWindow()->isVisible();
        sawCastContext = cast::CastContext::sharedInstance() != nullptr;
        return launch;
    }
    std::optional<bool> openUrl(script::Application&, const core::Url&, const core::Object&) override {
        // Only a subscriber with an answer writes its name, so the journal lists those that handle
        // links, not all that were called.
        if (link && journal) journal->push_back(name);
        return link;
    }
    std::optional<bool> continueUserActivity(script::Application&, const script::UserActivity&,
                                             const script::RestorationHandler&) override {
        if (activity && journal) journal->push_back(name);
        return activity;
    }
};

// The subscriber keeps the journal's address, so the journal must live as long as events can still
// arrive. The tests declare it first for that reason.
std::shared_ptr<Subscriber> subscriber(std::string name, std::vector<std::string>& journal) {
    auto s = std::make_shared<Subscriber>();
    s->name = std::move(name);
    s->journal = &journal;
    return s;
}

// Records the links that reach the runtime's link handler, also as "link handler" in the
// subscribers' journal, so the journal shows who was asked in which order.
class LinkHandlerCalls {
public:
    explicit LinkHandlerCalls(std::vector<std::string>& journal) {
        // The callback holds this object and the journal by reference: the object has to stay
        // where it was made, and the destructor takes the observer away before either is gone.
        token = core::NotificationCenter::shared().addObserver(
            script::LinkHandler::openUrlNotification, nullptr, nullptr,
            [this, &journal](const core::Notification& n) {
                urls.push_back(*n.userInfo.get("url")->asString());
                journal.push_back("link handler");
            });
    }
    ~LinkHandlerCalls() { core::NotificationCenter::shared().removeObserver(token); }
    std::vector<std::string> urls;

private:
    core::NotificationCenter::ObserverToken token;
};

class PackageTest : public testing::Test {
protected:
    // The files are written before the Bundle over their folder is made the main one. Without a
    // bundle argument there is no main.jsbundle, whereas an empty string writes an empty one.
    void usePackage(std::optional<std::string> bundle, const std::string& info = "{}") {
        core::paths::writeFile(dir.file("Info.json"), info);
        if (bundle) core::paths::writeFile(dir.file("main.jsbundle"), *bundle);
        core::Bundle::setMain(std::make_shared<core::Bundle>(dir.path()));
    }
    test::TempDir dir;
};

using LaunchTest = PackageTest;

// Shows its initial props as JSON, so a test can read from the label what the launch handed to the
// script.
const char* echoBundle = R"js(
    vorn.registerApp("main", ({ rootTag, initialProps }) => {
        vorn.setChildren(rootTag, [vorn.createView("Text", { text: JSON.stringify(initialProps) })]);
    });
)js";

// Null while there is no window, no root view in it or nothing drawn in the root, and also when
// the first child is not a label. That makes it usable as the condition of a run loop wait.
std::shared_ptr<ui::Label> shownLabel(AppDelegate& delegate) {
    if (!delegate.window() || delegate.window()->subviews().empty()) return nullptr;
    const auto& root = delegate.window()->subviews()[0]->subviews();
    return root.empty() ? nullptr : std::dynamic_pointer_cast<ui::Label>(root[0]);
}

} // namespace

TEST_F(LaunchTest, StartsCastingAndTheScriptApplicationThenTellsTheSubscribers) {
    // Declares the general service but not the one for the application id, so that just one of the
    // two warnings checked below is due.
    usePackage(echoBundle, R"({"localNetworkServices": ["_googlecast._tcp"]})");
    core::log::Capture log;
    std::vector<std::string> journal;
    auto first = subscriber("first", journal);
    auto second = subscriber("second", journal);
    auto silent = subscriber("silent", journal);
    first->launch = false;
    second->launch = false;
    // The silent subscriber stands between the other two, so the journal also shows that one
    // without an answer does not stop the round.
    AppDelegate delegate({first, silent, second});
    // The window comes with the launch, not with the constructor.
    EXPECT_FALSE(delegate.window());

    // Every subscriber answering false still gives true.
    EXPECT_TRUE(delegate.didFinishLaunchingWithOptions(script::Application::shared(),
                                                       core::Object{{"url", "vorn://title/7"}}));
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
    // Both flags were taken during the callback: the window is visible and the cast context set up
    // before a subscriber hears of the launch.
    EXPECT_TRUE(first->sawWindowVisible);
    EXPECT_TRUE(first->sawCastContext);

    cast::CastContext* context = cast::CastContext::sharedInstance();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->options().discoveryCriteria.applicationId(), "CC1AD845");
    EXPECT_FALSE(context->options().disableDiscoveryAutostart);
    EXPECT_TRUE(context->options().startDiscoveryAfterFirstTapOnCastButton);
    EXPECT_TRUE(context->options().suspendSessionsWhenBackgrounded);
    EXPECT_TRUE(context->useDefaultExpandedMediaControls());
    // The missing name is made of the application id and the general service: CC1AD845 gives
    // _CC1AD845._googlecast._tcp.
    EXPECT_TRUE(log.contains("Casting: the package does not declare the local network service "
                             "_CC1AD845._googlecast._tcp; receivers may not be found"));
    EXPECT_FALSE(log.contains("Casting: the package does not declare the local network service "
                              "_googlecast._tcp; receivers may not be found"));

    ASSERT_TRUE(delegate.window());
    EXPECT_EQ(delegate.window()->frame(), ui::Screen::main().bounds());
    // The qualified call takes the base class's own answer, so the delegate must hand out that
    // same factory.
    EXPECT_EQ(delegate.scriptHostFactory(), delegate.script::AppDelegateBase::scriptHostFactory());
    EXPECT_TRUE(delegate.scriptHostDelegate()->dependencyProvider);
    // The script draws while the main run loop turns, so the label has to be waited for. The
    // assertion ends the test before a null label could be read.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return shownLabel(delegate) != nullptr; }, 10));
    EXPECT_EQ(shownLabel(delegate)->text(), R"({"url":"vorn://title/7"})");

    // The process-wide cast context is set up once.
    EXPECT_FALSE(cast::CastContext::setSharedInstance(cast::CastOptions(cast::DiscoveryCriteria("other"))));
    // A refused second set-up must leave the first context in place, hence the comparison of
    // pointers.
    EXPECT_EQ(cast::CastContext::sharedInstance(), context);
}

TEST_F(LaunchTest, WithoutOptionsTheApplicationGetsNone) {
    usePackage(echoBundle);
    AppDelegate delegate(std::vector<std::shared_ptr<script::AppDelegateSubscriber>>{});
    EXPECT_TRUE(delegate.didFinishLaunchingWithOptions(script::Application::shared(), std::nullopt));
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return shownLabel(delegate) != nullptr; }, 10));
    // Missing options reach the script as an empty object, not as null.
    EXPECT_EQ(shownLabel(delegate)->text(), "{}");
}

TEST(LinkRouting, SubscribersFirstThenTheLinkHandler) {
    // The answers a and b are given to the two subscribers, none meaning that links are not
    // handled; asked is the whole journal expected, in order.
    struct Case {
        std::optional<bool> a, b;
        bool handled;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        // Nobody handles it: the link handler's answer.
        {std::nullopt, std::nullopt, true, {"link handler"}},
        {false, false, true, {"a", "b", "link handler"}},
        // A handling subscriber keeps it from the link handler; every subscriber that handles
        // links is asked, even after one said true.
        {false, true, true, {"a", "b"}},
        {true, std::nullopt, true, {"a"}},
    };
    // Each case has its own journal, delegate and observer. The observer is declared after the
    // journal, so it is removed before the journal goes, and no later case writes into an old one.
    for (const Case& c : cases) {
        std::vector<std::string> journal;
        auto a = subscriber("a", journal), b = subscriber("b", journal);
        a->link = c.a;
        b->link = c.b;
        AppDelegate delegate({a, b});
        LinkHandlerCalls calls(journal);
        auto url = *core::Url::parse("vorn://title/42");
        EXPECT_EQ(delegate.openUrl(script::Application::shared(), url, {}), c.handled);
        EXPECT_EQ(journal, c.asked);
        // Only the cases that get as far as the link handler have an address to compare; the
        // journal check above already settles which those are.
        if (!calls.urls.empty()) {
            EXPECT_EQ(calls.urls[0], "vorn://title/42");
        }
    }
}

TEST(LinkRouting, UserActivitiesReachBothTheLinkHandlerAndTheSubscribers) {
    script::UserActivity web{
        script::UserActivity::browsingWeb, core::Url::parse("https://vorn.example/t/1"), {}};
    // Neither a browsing activity nor one with an address, so the link handler passes it by and
    // only the subscriber's answer counts.
    script::UserActivity other{"org.vornmedia.activity.search", std::nullopt, {}};
    struct Case {
        const script::UserActivity* activity;
        std::optional<bool> subscriber;
        // The two answers combine as an or: a web activity with a subscriber saying false gives
        // true, while the other activity with the same subscriber gives false.
        bool handled;
        std::vector<std::string> asked;
    };
    // The link handler first (it takes only web-browsing activities), then the subscribers.
    const Case cases[] = {
        // The link handler answered true and the subscriber is still asked.
        {&web, true, true, {"link handler", "s"}},
        {&web, false, true, {"link handler", "s"}},
        {&web, std::nullopt, true, {"link handler"}},
        {&other, true, true, {"s"}},
        {&other, false, false, {"s"}},
        {&other, std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> journal;
        auto s = subscriber("s", journal);
        s->activity = c.subscriber;
        AppDelegate delegate({s});
        LinkHandlerCalls calls(journal);
        // Counts calls of the restoration handler. The subscriber here ignores it, so any call
        // would come from the routing itself, which has to leave it alone.
        int restored = 0;
        script::RestorationHandler handler = [&](auto) { ++restored; };
        EXPECT_EQ(delegate.continueUserActivity(script::Application::shared(), *c.activity, handler),
                  c.handled);
        EXPECT_EQ(journal, c.asked);
        EXPECT_EQ(restored, 0);
    }
}

using BundleLocationTest = PackageTest;

TEST_F(BundleLocationTest, TheBridgesLocationElseThePackagesBundleElseNone) {
    // The steps build on each other: first no bundle anywhere, then one in the package, then a
    // location set on the runtime as well.
    usePackage(std::nullopt);
    ScriptDelegate delegate;
    auto runtime = script::Runtime::make(nullptr);
    EXPECT_FALSE(delegate.bundleUrl());
    EXPECT_FALSE(delegate.sourceUrl(*runtime));

    // An empty file is enough, since only its presence decides. The same delegate finds it
    // although it answered none a moment ago, so the location is looked up anew at each call.
    core::paths::writeFile(dir.file("main.jsbundle"), "");
    ASSERT_TRUE(delegate.bundleUrl());
    EXPECT_EQ(delegate.bundleUrl()->filePath(), dir.file("main.jsbundle"));
    EXPECT_EQ(delegate.sourceUrl(*runtime), delegate.bundleUrl());

    // The package's own bundle is still there, so the result shows that the runtime's location
    // goes first.
    runtime->setBundleUrl(core::Url::parse("file:///elsewhere/main.jsbundle"));
    EXPECT_EQ(delegate.sourceUrl(*runtime)->absoluteString(), "file:///elsewhere/main.jsbundle");
}

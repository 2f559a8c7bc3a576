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
    // Set by the test before the event is sent; the three are independent, so a subscriber can
    // handle links and ignore the launch.
    std::optional<bool> launch, link, activity;
    // Not owned, and shared by several subscribers, so the order of its entries is the order in
    // which they were asked.
    std::vector<std::string>* journal = nullptr;
    std::string name;
    // Taken during the launch call itself, since afterwards a test could not tell whether the
    // window and the cast context were there before the subscribers were asked.
    bool sawWindowVisible = false;
    bool sawCastContext = false;

    std::optional<bool> didFinishLaunchingWithOptions(script::Application&,
                                                      const std::optional<script::LaunchOptions>&) override {
        // Returns before anything is recorded, so a subscriber that does not handle the launch
        // leaves no entry in the journal.
        if (!launch) return std::nullopt;
        if (journal) journal->push_back(name);
        sawWindowVisible = script::Application::shared().keyWindow() &&
                           script::Application::shared().keyWindow()->isVisible();
        sawCastContext = cast::CastContext::sharedInstance() != nullptr;
        return launch;
    }
    std::optional<bool> openUrl(script::Application&, const core::Url&, const core::Object&) override {
        if (link && journal) journal->push_back(name);
        return link;
    }
    std::optional<bool> continueUserActivity(script::Application&, const script::UserActivity&,
                                             const script::RestorationHandler&) override {
        if (activity && journal) journal->push_back(name);
        return activity;
    }
};

// Keeps the address of the journal, which must therefore outlive the subscriber.
std::shared_ptr<Subscriber> subscriber(std::string name, std::vector<std::string>& journal) {
    auto s = std::make_shared<Subscriber>();
    s->name = std::move(name);
    s->journal = &journal;
    return s;
}

// Counts the links that reach the runtime's link handler.
class LinkHandlerCalls {
public:
    LinkHandlerCalls() {
        // The callback holds this object's address and expects "url" in the notification to be
        // text.
        token = core::NotificationCenter::shared().addObserver(
            script::LinkHandler::openUrlNotification, nullptr, nullptr,
            [this](const core::Notification& n) { urls.push_back(*n.userInfo.get("url")->asString()); });
    }
    // The notification center outlives this object, so an observer left behind would write to a
    // destroyed vector.
    ~LinkHandlerCalls() { core::NotificationCenter::shared().removeObserver(token); }
    std::vector<std::string> urls;

private:
    core::NotificationCenter::ObserverToken token;
};

// Gives each test a temporary directory posing as the application's package.
class PackageTest : public testing::Test {
protected:
    // Without a bundle text no main.jsbundle is written, which leaves a package with no script.
    // The files are in place before the bundle object is made from the directory.
    void usePackage(std::optional<std::string> bundle, const std::string& info = "{}") {
        core::paths::writeFile(dir.file("Info.json"), info);
        if (bundle) core::paths::writeFile(dir.file("main.jsbundle"), *bundle);
        // The main bundle is shared by the whole process and stays set after the test, so each
        // test that depends on it calls usePackage first.
        core::Bundle::setMain(std::make_shared<core::Bundle>(dir.path()));
    }
    test::TempDir dir;
};

using LaunchTest = PackageTest;

// Shows its initial props as JSON text, so a test can read from the screen what the launch passed
// to the script.
const char* echoBundle = R"js(
    vorn.registerApp("main", ({ rootTag, initialProps }) => {
        vorn.setChildren(rootTag, [vorn.createView("Text", { text: JSON.stringify(initialProps) })]);
    });
)js";

// Null until the script has put its text on screen, which makes it usable as the condition to wait
// for. The path is window, root view, first child, and that child must be a label.
std::shared_ptr<ui::Label> shownLabel(AppDelegate& delegate) {
    if (!delegate.window() || delegate.window()->subviews().empty()) return nullptr;
    const auto& root = delegate.window()->subviews()[0]->subviews();
    return root.empty() ? nullptr : std::dynamic_pointer_cast<ui::Label>(root[0]);
}

} // namespace

TEST_F(LaunchTest, StartsCastingAndTheScriptApplicationThenTellsTheSubscribers) {
    // Declares the general cast service but not the one named after the application id, so exactly
    // one of the two warnings checked below is expected.
    usePackage(echoBundle, R"({"localNetworkServices": ["_googlecast._tcp"]})");
    core::log::Capture log;
    std::vector<std::string> journal;
    auto first = subscriber("first", journal);
    auto second = subscriber("second", journal);
    auto silent = subscriber("silent", journal);
    first->launch = false;
    second->launch = false;
    AppDelegate delegate({first, silent, second});
    // The window is made by the launch, not by the constructor.
    EXPECT_FALSE(delegate.window());

    // Every subscriber answering false still gives true.
    EXPECT_TRUE(delegate.didFinishLaunchingWithOptions(script::Application::shared(),
                                                       core::Object{{"url", "vorn://title/7"}}));
    // The silent subscriber sits between the two and was passed over, without stopping the one
    // after it.
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(first->sawWindowVisible);
    EXPECT_TRUE(first->sawCastContext);

    cast::CastContext* context = cast::CastContext::sharedInstance();
    ASSERT_TRUE(context);
    // The launch chose this id itself: nothing in the package written above names it.
    EXPECT_EQ(context->options().discoveryCriteria.applicationId(), "CC1AD845");
    EXPECT_FALSE(context->options().disableDiscoveryAutostart);
    EXPECT_TRUE(context->options().startDiscoveryAfterFirstTapOnCastButton);
    EXPECT_TRUE(context->options().suspendSessionsWhenBackgrounded);
    EXPECT_TRUE(context->useDefaultExpandedMediaControls());
    EXPECT_TRUE(log.contains("Casting: the package does not declare the local network service "
                             "_CC1AD845._googlecast._tcp; receivers may not be found"));
    EXPECT_FALSE(log.contains("Casting: the package does not declare the local network service "
                              "_googlecast._tcp; receivers may not be found"));

    ASSERT_TRUE(delegate.window());
    EXPECT_EQ(delegate.window()->frame(), ui::Screen::main().bounds());
    // The qualified call runs the base class's own version, and both must give the same factory.
    EXPECT_EQ(delegate.scriptHostFactory(), delegate.script::AppDelegateBase::scriptHostFactory());
    EXPECT_TRUE(delegate.scriptHostDelegate()->dependencyProvider);
    // The window exists as soon as the launch returns, but the script's text appears only as the
    // main run loop turns, so the test runs the loop for up to 10 seconds.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return shownLabel(delegate) != nullptr; }, 10));
    // The launch options reach the script unchanged as its initial props.
    EXPECT_EQ(shownLabel(delegate)->text(), R"({"url":"vorn://title/7"})");

    // The process-wide cast context is set up once.
    EXPECT_FALSE(cast::CastContext::setSharedInstance(cast::CastOptions(cast::DiscoveryCriteria("other"))));
    // The refused second set-up left the first context in place.
    EXPECT_EQ(cast::CastContext::sharedInstance(), context);
}

TEST_F(LaunchTest, WithoutOptionsTheApplicationGetsNone) {
    usePackage(echoBundle);
    AppDelegate delegate(std::vector<std::shared_ptr<script::AppDelegateSubscriber>>{});
    EXPECT_TRUE(delegate.didFinishLaunchingWithOptions(script::Application::shared(), std::nullopt));
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return shownLabel(delegate) != nullptr; }, 10));
    // No launch options reach the script as an empty object, not as null.
    EXPECT_EQ(shownLabel(delegate)->text(), "{}");
}

// Runs each pairing of two subscriber answers through openUrl, and tells from the notification
// whether the link went on to the link handler.
TEST(LinkRouting, SubscribersFirstThenTheLinkHandler) {
    struct Case {
        std::optional<bool> a, b;
        bool handled;
        bool reachesLinkHandler;
    };
    // The rule behind the table: one true among the subscribers settles it, while false and no
    // answer both let the link through, and the link handler's own answer is true.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, true}, // nobody handles it: the link handler's answer
        {false, false, true, true},
        {false, true, true, false}, // a handling subscriber keeps it from the link handler
        {true, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> journal;
        auto a = subscriber("a", journal), b = subscriber("b", journal);
        a->link = c.a;
        b->link = c.b;
        AppDelegate delegate({a, b});
        // Made anew for each case, so the count starts at zero and the observer is gone before the
        // next case.
        LinkHandlerCalls calls;
        auto url = *core::Url::parse("vorn://title/42");
        EXPECT_EQ(delegate.openUrl(script::Application::shared(), url, {}), c.handled);
        EXPECT_EQ(calls.urls.size(), c.reachesLinkHandler ? 1u : 0u);
        // Every subscriber that handles links is asked, even after one said true.
        EXPECT_EQ(journal.size(), std::size_t(c.a.has_value()) + std::size_t(c.b.has_value()));
    }
}

// Unlike links, where a subscriber's true ends the matter, a web activity goes to the link handler
// whatever the subscriber answers.
TEST(LinkRouting, UserActivitiesReachBothTheLinkHandlerAndTheSubscribers) {
    script::UserActivity web{
        script::UserActivity::browsingWeb, core::Url::parse("https://vorn.example/t/1"), {}};
    // Neither of the web type nor carrying a URL, so there is nothing in it for the link handler.
    script::UserActivity other{"org.vornmedia.activity.search", std::nullopt, {}};
    struct Case {
        const script::UserActivity* activity;
        std::optional<bool> subscriber;
        bool handled;
    };
    // The result is true when either side says so: the web activity is handled in all three cases,
    // the other one only when the subscriber answers true.
    const Case cases[] = {
        {&web, true, true}, // the link handler answered true and the subscriber is still asked
        {&web, false, true},    {&web, std::nullopt, true},    {&other, true, true},
        {&other, false, false}, {&other, std::nullopt, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> journal;
        auto s = subscriber("s", journal);
        s->activity = c.subscriber;
        AppDelegate delegate({s});
        LinkHandlerCalls calls;
        int restored = 0;
        // Counts its calls; neither the delegate nor the test subscriber is expected to restore
        // anything, so it stays at zero.
        script::RestorationHandler handler = [&](auto) { ++restored; };
        EXPECT_EQ(delegate.continueUserActivity(script::Application::shared(), *c.activity, handler),
                  c.handled);
        EXPECT_EQ(calls.urls.size(), c.activity == &web ? 1u : 0u);
        EXPECT_EQ(journal.size(), c.subscriber ? 1u : 0u);
        EXPECT_EQ(restored, 0);
    }
}

using BundleLocationTest = PackageTest;

// Goes through the three sources in turn on one delegate: no bundle at all, then the package's
// file, then a location set on the runtime.
TEST_F(BundleLocationTest, TheBridgesLocationElseThePackagesBundleElseNone) {
    usePackage(std::nullopt);
    ScriptDelegate delegate;
    auto runtime = script::Runtime::make(nullptr);
    EXPECT_FALSE(delegate.bundleUrl());
    EXPECT_FALSE(delegate.sourceUrl(*runtime));

    // An empty file is enough, since only its presence counts here. The delegate was made before
    // the file, so the location must be looked up at each call and not remembered.
    core::paths::writeFile(dir.file("main.jsbundle"), "");
    ASSERT_TRUE(delegate.bundleUrl());
    EXPECT_EQ(delegate.bundleUrl()->filePath(), dir.file("main.jsbundle"));
    EXPECT_EQ(delegate.sourceUrl(*runtime), delegate.bundleUrl());

    // The runtime's own location wins over the package's file, and is taken as given although no
    // such file exists.
    runtime->setBundleUrl(core::Url::parse("file:///elsewhere/main.jsbundle"));
    EXPECT_EQ(delegate.sourceUrl(*runtime)->absoluteString(), "file:///elsewhere/main.jsbundle");
}

/*
 * Checks the application's module list on its own and after a context has taken it in, so a module
 * or subscriber added, dropped or moved shows up as a changed count or order.
 */
#include "host/AppModuleList.h"
#include "platform/script/AppContext.h"
#include "platform/script/AppDelegateSubscriberRepository.h"
#include "platform/script/ModuleDefinition.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(ModuleList, IsFoundByItsFixedNameWithItsFourAnswers) {
    auto list = script::ModuleList::find();
    // The list is looked up, not constructed, so this also shows that it is linked in and
    // registered.
    ASSERT_TRUE(std::dynamic_pointer_cast<AppModuleList>(list));

    auto modules = list->moduleClasses();
    ASSERT_EQ(modules.size(), 38u);
    std::vector<std::string> lastFive;
    // Indices 33 to 37 are the last five of the 38 modules.
    for (std::size_t i = 33; i < 38; ++i)
        lastFive.push_back(modules[i].name);
    EXPECT_EQ(lastFive, (std::vector<std::string>{"VornStageModule", "VornHeroModule", "VornBackdropModule",
                                                  "VornTvButtonModule", "VornTvSeekbarModule"}));

    EXPECT_EQ(list->appDelegateSubscribers().size(), 7u);
    auto handlers = list->rootViewControllerHandlers();
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(handlers[0].first.size(), 23u);
    EXPECT_TRUE(list->codeSigningEntitlements().empty());
}

TEST(ModuleList, GivesTheRuntimeItsModulesAndTheFanOutItsSubscribers) {
    // Making the context is what fills the shared subscriber repository read further down.
    auto context = script::AppContext::make(script::ModuleList::find());
    ASSERT_EQ(context->modules().size(), 38u);
    const auto& definitions = context->definitions();
    // The definitions keep the order of the module classes, but go by the names the script uses,
    // without the "Module" ending.
    std::vector<std::string> lastFive;
    for (std::size_t i = 33; i < 38; ++i)
        lastFive.push_back(definitions[i].name());
    EXPECT_EQ(lastFive, (std::vector<std::string>{"VornStage", "VornHero", "VornBackdrop", "VornTvButton",
                                                  "VornTvSeekbar"}));
    EXPECT_TRUE(context->entitlements().empty());

    // The framework's compatibility subscriber comes first, then the list's seven.
    EXPECT_EQ(script::AppDelegateSubscriberRepository::shared().subscribers().size(), 8u);
    EXPECT_EQ(script::AppDelegateSubscriberRepository::shared().rootViewControllerHandlers().size(), 1u);
}

/*
 * Answers which native classes make up the application, from tables written in code. A static
 * registration makes the list available under the framework's fixed name, and the four overrides
 * then return their tables without sharing any state. An entry pairs a C++ type with a name
 * string; the compiler checks the type but not the string, so the two must be kept in step by
 * hand. A package with a module, a subscriber and a root-view handler needs an entry in three
 * separate lists, as the screen orientation package has.
 */
#include "host/AppModuleList.h"

#include "VornStage/VornBackdropModule.h"
#include "VornStage/VornHeroModule.h"
#include "VornStage/VornStageModule.h"
#include "VornStage/VornTvControlsModule.h"
#include "platform/packages/Packages.h"
#include "platform/script/ClassRegistry.h"

namespace vorn {
namespace {

// Nothing refers to this object by name; its constructor does the work during static
// initialisation. This file must therefore be linked into the program even if no other code calls
// it, or the registration does not take place.
const script::ClassRegistration<script::ModuleList, AppModuleList>
    registration(script::ModuleList::fixedClassName);

using script::ModuleClass;
using script::SubscriberClass;
namespace p = packages;

} // namespace

// The first 33 entries come from the packages namespace, the last five from the stage interface.
// One feature may take several entries: notifications alone has ten, so removing a feature means
// removing its whole group here and its subscriber below.
std::vector<ModuleClass> AppModuleList::moduleClasses() const {
    return {
        ModuleClass::of<p::FetchModule>("FetchModule"),
        ModuleClass::of<p::ApplicationInfoModule>("ApplicationInfoModule"),
        ModuleClass::of<p::AssetsModule>("AssetsModule"),
        ModuleClass::of<p::AudioModule>("AudioModule"),
        ModuleClass::of<p::BackgroundTaskModule>("BackgroundTaskModule"),
        ModuleClass::of<p::ConstantsModule>("ConstantsModule"),
        ModuleClass::of<p::FileSystemModule>("FileSystemModule"),
        ModuleClass::of<p::FileSystemEarlierModule>("FileSystemEarlierModule"),
        ModuleClass::of<p::FontLoaderModule>("FontLoaderModule"),
        ModuleClass::of<p::FontUtilsModule>("FontUtilsModule"),
        ModuleClass::of<p::ImageViewModule>("ImageViewModule"),
        ModuleClass::of<p::KeepAwakeModule>("KeepAwakeModule"),
        ModuleClass::of<p::LinearGradientModule>("LinearGradientModule"),
        ModuleClass::of<p::LinkingModule>("LinkingModule"),
        ModuleClass::of<p::LocalizationModule>("LocalizationModule"),
        ModuleClass::of<p::NetworkStateModule>("NetworkStateModule"),
        ModuleClass::of<p::NotificationsBackgroundTaskModule>("NotificationsBackgroundTaskModule"),
        ModuleClass::of<p::NotificationsBadgeModule>("NotificationsBadgeModule"),
        ModuleClass::of<p::NotificationsCategoriesModule>("NotificationsCategoriesModule"),
        ModuleClass::of<p::NotificationsEmitterModule>("NotificationsEmitterModule"),
        ModuleClass::of<p::NotificationsHandlerModule>("NotificationsHandlerModule"),
        ModuleClass::of<p::NotificationsPermissionsModule>("NotificationsPermissionsModule"),
        ModuleClass::of<p::NotificationsPresentationModule>("NotificationsPresentationModule"),
        ModuleClass::of<p::NotificationsPushTokenModule>("NotificationsPushTokenModule"),
        ModuleClass::of<p::NotificationsSchedulerModule>("NotificationsSchedulerModule"),
        ModuleClass::of<p::NotificationsServerRegistrationModule>("NotificationsServerRegistrationModule"),
        ModuleClass::of<p::RouterUserActivityModule>("RouterUserActivityModule"),
        ModuleClass::of<p::RouterLinkPreviewModule>("RouterLinkPreviewModule"),
        ModuleClass::of<p::ScreenOrientationModule>("ScreenOrientationModule"),
        ModuleClass::of<p::SecureStoreModule>("SecureStoreModule"),
        ModuleClass::of<p::SplashScreenModule>("SplashScreenModule"),
        ModuleClass::of<p::VideoModule>("VideoModule"),
        ModuleClass::of<p::WebBrowserModule>("WebBrowserModule"),
        ModuleClass::of<VornStageModule>("VornStageModule"),
        ModuleClass::of<VornHeroModule>("VornHeroModule"),
        ModuleClass::of<VornBackdropModule>("VornBackdropModule"),
        ModuleClass::of<VornTvButtonModule>("VornTvButtonModule"),
        ModuleClass::of<VornTvSeekbarModule>("VornTvSeekbarModule"),
    };
}

// Listing a module above does not subscribe it to application events; that takes an entry here.
// The ten notification modules, for example, share a single subscriber, while the video module has
// none.
std::vector<SubscriberClass> AppModuleList::appDelegateSubscribers() const {
    return {
        SubscriberClass::of<p::BackgroundTaskSubscriber>("BackgroundTaskSubscriber"),
        SubscriberClass::of<p::FileSystemTransferSubscriber>("FileSystemTransferSubscriber"),
        SubscriberClass::of<p::LinkingSubscriber>("LinkingSubscriber"),
        SubscriberClass::of<p::NotificationsSubscriber>("NotificationsSubscriber"),
        SubscriberClass::of<p::RouterUserActivitySubscriber>("RouterUserActivitySubscriber"),
        SubscriberClass::of<p::ScreenOrientationSubscriber>("ScreenOrientationSubscriber"),
        SubscriberClass::of<p::SplashScreenSubscriber>("SplashScreenSubscriber"),
    };
}

// Pairs a package's name with its handler class. The key is the package's own constant rather than
// a literal, so it follows the package if the name changes there.
std::vector<std::pair<std::string, script::RootViewControllerHandlerClass>>
AppModuleList::rootViewControllerHandlers() const {
    return {{p::screenOrientationPackage,
             script::RootViewControllerHandlerClass::of<p::ScreenOrientationRootViewHandler>(
                 "ScreenOrientationRootViewHandler")}};
}

// The text parses as an empty JSON object, so no entitlement key is present. Entitlements to be
// reported have to be written into this text.
script::Entitlements AppModuleList::codeSigningEntitlements() const {
    return script::Entitlements::fromJson("{}");
}

} // namespace vorn

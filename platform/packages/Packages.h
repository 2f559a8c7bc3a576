#pragma once

#include "platform/packages/PackageModule.h"

namespace vorn::packages {

// The feature packages that only the script uses, by kind.
using FetchModule = PackageModule<"Fetch">;
using ApplicationInfoModule = PackageModule<"ApplicationInfo">;
using AssetsModule = PackageModule<"Assets">;
using AudioModule = PackageModule<"Audio">;
using BackgroundTaskModule = PackageModule<"BackgroundTask">;
using ConstantsModule = PackageModule<"Constants">;
using FileSystemModule = PackageModule<"FileSystem">;
using FileSystemEarlierModule = PackageModule<"FileSystemEarlier">;
using FontLoaderModule = PackageModule<"FontLoader">;
using FontUtilsModule = PackageModule<"FontUtils">;
using ImageViewModule = PackageModule<"ImageView">;
using KeepAwakeModule = PackageModule<"KeepAwake">;
using LinearGradientModule = PackageModule<"LinearGradient">;
using LinkingModule = PackageModule<"Linking">;
using LocalizationModule = PackageModule<"Localization">;
using NetworkStateModule = PackageModule<"NetworkState">;
using NotificationsBackgroundTaskModule = PackageModule<"NotificationsBackgroundTask">;
using NotificationsBadgeModule = PackageModule<"NotificationsBadge">;
using NotificationsCategoriesModule = PackageModule<"NotificationsCategories">;
using NotificationsEmitterModule = PackageModule<"NotificationsEmitter">;
using NotificationsHandlerModule = PackageModule<"NotificationsHandler">;
using NotificationsPermissionsModule = PackageModule<"NotificationsPermissions">;
using NotificationsPresentationModule = PackageModule<"NotificationsPresentation">;
using NotificationsPushTokenModule = PackageModule<"NotificationsPushToken">;
using NotificationsSchedulerModule = PackageModule<"NotificationsScheduler">;
using NotificationsServerRegistrationModule = PackageModule<"NotificationsServerRegistration">;
using RouterUserActivityModule = PackageModule<"RouterUserActivity">;
using RouterLinkPreviewModule = PackageModule<"RouterLinkPreview">;
using ScreenOrientationModule = PackageModule<"ScreenOrientation">;
using SecureStoreModule = PackageModule<"SecureStore">;
using SplashScreenModule = PackageModule<"SplashScreen">;
using VideoModule = PackageModule<"Video">;
using WebBrowserModule = PackageModule<"WebBrowser">;

using BackgroundTaskSubscriber = PackageSubscriber<"background-task">;
using FileSystemTransferSubscriber = PackageSubscriber<"file-system-transfers">;
using LinkingSubscriber = PackageSubscriber<"linking">;
using NotificationsSubscriber = PackageSubscriber<"notifications">;
using RouterUserActivitySubscriber = PackageSubscriber<"router-user-activity">;
using ScreenOrientationSubscriber = PackageSubscriber<"screen-orientation">;
using SplashScreenSubscriber = PackageSubscriber<"splash-screen">;

// The screen-orientation package's name (the key of its root-view handler).
inline constexpr const char* screenOrientationPackage = "vorn-screen-orientation";

} // namespace vorn::packages

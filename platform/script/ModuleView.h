#pragma once

#include "platform/core/Value.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::script {

class AppContext;
class EventSender;

// The view base of module views. A module view is made only by the framework, with the
// application context; it holds its events as EventSender fields named after them:
//
//     class VornBackdropView : public script::ModuleView {
//     public:
//         explicit VornBackdropView(const std::shared_ptr<script::AppContext>& appContext);
//         script::EventSender onTrailer{*this, "onTrailer"};
//     };
//
// Main thread only, like every view.
class ModuleView : public ui::View {
public:
    explicit ModuleView(const std::shared_ptr<AppContext>& appContext);
    ~ModuleView() override;

    const char* className() const override { return "ModuleView"; }

    // Null once the runtime is gone.
    std::shared_ptr<AppContext> appContext() const { return context.lock(); }

    // The framework's side: the sender of an event by name (null when the view holds none), and the
    // binding of every sender to the script (a sink taking the event's name and payload).
    using EventSink = std::function<void(const std::string& eventName, core::Object payload)>;
    const EventSender* eventSender(std::string_view name) const;
    void bindEvents(EventSink sink);

private:
    friend class EventSender;
    void addEventSender(const EventSender* sender);
    void send(const std::string& eventName, core::Object payload) const;

    std::weak_ptr<AppContext> context;
    std::vector<const EventSender*> senders; // members of the view itself
    std::shared_ptr<const EventSink> sink;
};

} // namespace vorn::script

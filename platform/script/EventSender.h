#pragma once

#include "platform/core/Value.h"

#include <string>

namespace vorn::script {

class ModuleView;

// An event sender held by a module view under its event's name:
//
//     class VornBackdropView : public script::ModuleView {
//         script::EventSender onTrailer{*this, "onTrailer"};
//     };
//
// The framework binds the view's senders to the script when it makes the view; before that, and
// after the runtime is gone, sending does nothing. Callable from any thread; the event reaches the
// script as a queued call with the payload and the view's tag.
class EventSender {
public:
    EventSender(ModuleView& owner, std::string eventName);
    EventSender(const EventSender&) = delete;
    EventSender& operator=(const EventSender&) = delete;

    void operator()(core::Object payload = {}) const;
    const std::string& name() const { return eventName; }

private:
    ModuleView& owner;
    std::string eventName;
};

} // namespace vorn::script

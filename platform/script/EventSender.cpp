/*
 * Forwards a payload under a fixed event name to the owning view, with which the sender registers
 * itself on construction.
 */
#include "platform/script/EventSender.h"

#include "platform/script/ModuleView.h"

namespace vorn::script {

EventSender::EventSender(ModuleView& owner, std::string eventName)
    : owner(owner), eventName(std::move(eventName)) {
    owner.addEventSender(this);
}

void EventSender::operator()(core::Object payload) const {
    owner.send(eventName, std::move(payload));
}

} // namespace vorn::script

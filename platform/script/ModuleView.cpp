/*
 * Routes events from a view's senders to a replaceable sink, which each send looks up at the
 * moment it runs.
 */
#include "platform/script/ModuleView.h"

#include "platform/script/EventSender.h"

#include <atomic>

namespace vorn::script {

ModuleView::ModuleView(const std::shared_ptr<AppContext>& appContext) : context(appContext) {}

ModuleView::~ModuleView() = default;

const EventSender* ModuleView::eventSender(std::string_view name) const {
    for (const EventSender* s : senders)
        if (s->name() == name) return s;
    return nullptr;
}

void ModuleView::bindEvents(EventSink eventSink) {
    // Publishes a fresh immutable sink rather than altering the old one; a send already under way
    // keeps its own reference and finishes with the former sink.
    std::atomic_store(&sink, std::make_shared<const EventSink>(std::move(eventSink)));
}

void ModuleView::addEventSender(const EventSender* sender) {
    senders.push_back(sender);
}

void ModuleView::send(const std::string& eventName, core::Object payload) const {
    // Senders may be called off the main thread; the sink is swapped atomically.
    auto current = std::atomic_load(&sink);
    // Events sent before a sink is bound, or while an empty one is, are dropped.
    if (current && *current) (*current)(eventName, std::move(payload));
}

} // namespace vorn::script

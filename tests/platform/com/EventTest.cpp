#include "Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

TEST(EventTest, HandlersRunInOrderAndSeeWhatEarlierHandlersLeftInByReferenceArguments) {
    Event<int, std::string&, bool&> event;
    std::string trace;
    auto first = event.Connect([&](int n, std::string& text, bool&) {
        trace += "1";
        text += std::to_string(n);
    });
    auto second = event.Connect([&](int, std::string& text, bool& cancel) {
        trace += "2";
        cancel = text == "a5";
    });
    std::string text = "a";
    bool cancel = false;
    event.Raise(5, text, cancel);
    EXPECT_EQ(trace, "12");
    EXPECT_EQ(text, "a5");
    EXPECT_TRUE(cancel);
}

TEST(EventTest, UnguardedRaiseStopsAtAHandlerErrorGuardedRaiseGoesOn) {
    Event<int&> event;
    auto failing = event.Connect([](int&) { throw std::runtime_error("handler failed"); });
    auto counting = event.Connect([](int& calls) { ++calls; });
    int calls = 0;
    EXPECT_THROW(event.Raise(calls), std::runtime_error);
    EXPECT_EQ(calls, 0);
    event.RaiseGuarded(calls);
    EXPECT_EQ(calls, 1);
}

TEST(EventTest, DisconnectedHandlersAreNotCalled) {
    Event<> event;
    std::string trace;
    EventConnection a = event.Connect([&] { trace += "a"; });
    EventConnection b;
    EventConnection late;
    bool lateConnected = false;
    // a takes b away during the raise; c connects a handler that first runs at the next raise.
    EventConnection c = event.Connect([&] {
        trace += "c";
        if (!lateConnected) {
            late = event.Connect([&] { trace += "l"; });
            lateConnected = true;
        }
    });
    b = event.Connect([&] { trace += "b"; });
    auto remover = event.Connect([&] { b.Disconnect(); });
    event.Raise();
    EXPECT_EQ(trace, "acb") << "b ran before it was taken away";
    trace.clear();
    event.Raise();
    EXPECT_EQ(trace, "acl");
    trace.clear();
    { EventConnection gone = std::move(a); }
    event.Raise();
    EXPECT_EQ(trace, "cl");
}

TEST(EventTest, HandlerMayDisconnectItselfAndConnectionsMayOutliveTheEvent) {
    auto event = std::make_unique<Event<>>();
    int calls = 0;
    EventConnection self;
    self = event->Connect([&] {
        ++calls;
        self.Disconnect();
    });
    EventConnection survivor = event->Connect([] {});
    event->Raise();
    event->Raise();
    EXPECT_EQ(calls, 1);
    event.reset();
    survivor.Disconnect();
}

} // namespace

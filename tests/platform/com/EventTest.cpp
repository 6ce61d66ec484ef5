/*
 * Tests the order in which Event calls its handlers, how their errors travel, and what happens
 * when connections or the event itself change during a raise. Connect returns an EventConnection,
 * and a handler stays connected only while that object lives, so the tests keep it in a variable
 * even when they never use it again. Handlers add marks to a trace, and the finished text shows
 * who ran and in which order.
 */
#include "platform/com/Event.h"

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
        // The first handler has already turned "a" into "a5", so the comparison holds only if the
        // same string reached both.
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
    // The failing handler was connected first, so this raise ends before the counting one and
    // calls stays 0. The guarded raise passes the error by and reaches it.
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
        // Without the flag, c would connect a new handler at every raise and replace the one in
        // late.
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
    // The inner scope moved a's connection into gone, whose end disconnected the handler, so "a"
    // is missing from the trace.
    event.Raise();
    EXPECT_EQ(trace, "cl");
}

TEST(EventTest, HandlerMayDisconnectItselfAndConnectionsMayOutliveTheEvent) {
    auto event = std::make_unique<Event<>>();
    int calls = 0;
    EventConnection self;
    // self is declared before it is assigned because the handler refers to it. The handler then
    // ends its own connection while it is still running.
    self = event->Connect([&] {
        ++calls;
        self.Disconnect();
    });
    EventConnection survivor = event->Connect([] {});
    event->Raise();
    event->Raise();
    EXPECT_EQ(calls, 1);
    event.reset();
    // The event is gone by now, so disconnecting must do nothing and touch nothing.
    survivor.Disconnect();
}

// Raises may nest, and a handler may end the raising object: each raise calls the handlers connected when it
// began and still connected, in order.
TEST(EventTest, RaisesNestAndOutliveTheirEvent) {
    auto event = std::make_unique<Event<int>>();
    std::string trace;
    EventConnection late;
    EventConnection second;
    auto first = event->Connect([&](int depth) {
        trace += "1." + std::to_string(depth) + " ";
        if (depth == 0) {
            late = event->Connect([&](int d) { trace += "L." + std::to_string(d) + " "; });
            event->Raise(1);
        } else {
            second.Disconnect();
        }
    });
    second = event->Connect([&](int depth) { trace += "2." + std::to_string(depth) + " "; });
    auto ender = event->Connect([&](int depth) {
        trace += "E." + std::to_string(depth) + " ";
        if (depth == 0) {
            event.reset();
        }
    });
    auto last = event->Connect([&](int depth) { trace += "3." + std::to_string(depth) + " "; });
    // The outer raise prints 1.0, connects late and starts the inner raise. That one prints 1.1,
    // takes second away, and goes on with E.1, 3.1 and L.1, as late was connected before it began.
    // Back outside, second is skipped, E.0 destroys the event, and 3.0 still runs. late is not
    // called at depth 0, because it came after the outer raise had begun.
    event->Raise(0);
    EXPECT_EQ(trace, "1.0 1.1 E.1 3.1 L.1 E.0 3.0 ");
    EXPECT_FALSE(event);
    late.Disconnect();
    first.Disconnect();

    // A sole handler, which the event raises with less upkeep, ending its event in the outer or the inner raise.
    for (const int endsAt : {0, 1}) {
        auto sole = std::make_unique<Event<int>>();
        int calls = 0;
        auto only = sole->Connect([&](int depth) {
            ++calls;
            if (depth == 0) {
                sole->Raise(1);
            }
            // With endsAt 0 the inner call returns first and the outer one destroys the event.
            // With endsAt 1 the inner call destroys it, and the outer raise has to finish without
            // its event. Either way the handler runs twice.
            if (depth == endsAt && sole) {
                sole.reset();
            }
        });
        sole->Raise(0);
        EXPECT_EQ(calls, 2) << endsAt;
        EXPECT_FALSE(sole) << endsAt;
    }
}

} // namespace

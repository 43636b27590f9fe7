// Several observers of one job, each for as long as its subscription lasts.

#include "jobs/JobObservers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records "name: text" in a shared list, then runs onNotice when one is set.
struct Listener : JobObserver {
    std::string name;
    std::vector<std::string>* heard;
    std::function<void()> onNotice;
    // heard is kept by pointer, so the vector must outlive the listener's notices.
    Listener(std::string name, std::vector<std::string>& heard) : name(std::move(name)), heard(&heard) {}
    void jobNotice(const std::string& text) override
    {
        heard->push_back(name + ": " + text);
        if (onNotice)
            onNotice();
    }
    void jobEnded(const JobResult&) override {}
};

// Tells every current subscriber the notice through observers.tell.
void notice(const JobObservers& observers, const std::string& text)
{
    observers.tell([&](JobObserver& o) { o.jobNotice(text); });
}

TEST(JobObserversTest, EverySubscriberHearsUntilItsSubscriptionGoes)
{
    JobObservers observers;
    std::vector<std::string> heard;
    Listener window("window", heard), log("log", heard);
    auto first = observers.subscribe(window);
    {
        auto second = observers.subscribe(log);
        // Both subscribers hear a, in the order they subscribed.
        notice(observers, "a");
    }
    // The inner scope has ended log's subscription, so only window hears b.
    notice(observers, "b");
    first.reset();
    notice(observers, "c");
    EXPECT_EQ(heard, (std::vector<std::string>{"window: a", "log: a", "window: b"}));
    // With both subscriptions gone the list is empty.
    EXPECT_EQ(observers.size(), 0u);
}

TEST(JobObserversTest, ASubscriberRemovedWhileAnEventIsToldHearsNoMore)
{
    JobObservers observers;
    std::vector<std::string> heard;
    Listener first("first", heard), second("second", heard);
    auto secondSubscription = observers.subscribe(second);
    JobObservers::Subscription firstSubscription;
    // The first to hear ends the other's subscription, then its own.
    Listener remover("remover", heard);
    remover.onNotice = [&] {
        secondSubscription.reset();
        firstSubscription.reset();
    };
    auto removerSubscription = observers.subscribe(remover);
    // firstSubscription is assigned before any notice, so the remover's first reset ends a live
    // subscription.
    firstSubscription = observers.subscribe(first);
    // Order: second, remover, first. The remover ends second (already told)
    // and first (not yet told).
    notice(observers, "x");
    // On y the remover resets two subscriptions already empty, which ends nothing.
    notice(observers, "y");
    EXPECT_EQ(heard, (std::vector<std::string>{"second: x", "remover: x", "remover: y"}));
}

TEST(JobObserversTest, ASubscriptionMayOutliveTheJob)
{
    std::vector<std::string> heard;
    Listener late("late", heard);
    JobObservers::Subscription kept;
    {
        JobObservers observers;
        kept = observers.subscribe(late);
        // Once the observers are destroyed the kept subscription reports itself inactive.
        EXPECT_TRUE(kept.active());
    }
    EXPECT_FALSE(kept.active());
    kept.reset(); // nothing left to leave
}

TEST(JobObserversTest, AMovedSubscriptionIsTheOnlyOneThatEnds)
{
    JobObservers observers;
    std::vector<std::string> heard;
    Listener a("a", heard);
    auto moved = observers.subscribe(a);
    // Moving hands the subscription over and leaves moved empty.
    JobObservers::Subscription target = std::move(moved);
    moved.reset(); // empty after the move: ends nothing
    notice(observers, "1");
    // Assigning an empty subscription ends the one target held, so a hears 1 but not 2.
    target = JobObservers::Subscription{};
    notice(observers, "2");
    EXPECT_EQ(heard, (std::vector<std::string>{"a: 1"}));
}

} // namespace

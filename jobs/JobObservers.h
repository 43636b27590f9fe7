#pragma once
// Everyone who listens to one job: the window, the command line, a station,
// tests. A subscription is a handle: it ends when the handle goes, and a
// handle that outlives the job is harmless.

#include "jobs/JobEvents.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

class JobObservers {
    struct Entry {
        int id;
        JobObserver* observer;
    };
    struct List {
        std::vector<Entry> entries;
        int lastId = 0;
    };

public:
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept : list(std::move(other.list)), id(std::exchange(other.id, 0)) {}
        Subscription& operator=(Subscription&& other) noexcept
        {
            if (this != &other) {
                reset();
                list = std::move(other.list);
                id = std::exchange(other.id, 0);
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }

        // The observer hears nothing more from now on, even in the middle
        // of telling an event.
        void reset()
        {
            if (auto entries = list.lock())
                std::erase_if(entries->entries, [this](const Entry& e) { return e.id == id; });
            list.reset();
            id = 0;
        }
        bool active() const { return !list.expired() && id != 0; }

    private:
        friend class JobObservers;
        Subscription(std::weak_ptr<List> list, int id) : list(std::move(list)), id(id) {}
        std::weak_ptr<List> list;
        int id = 0;
    };

    // observer hears every event until the subscription ends; it must live
    // as long as the subscription.
    [[nodiscard]] Subscription subscribe(JobObserver& observer)
    {
        list->entries.push_back(Entry{++list->lastId, &observer});
        return Subscription(list, list->lastId);
    }

    // Each observer in the order they subscribed. One may end its own or
    // another's subscription meanwhile: a removed one hears no more, one
    // added meanwhile hears the next event.
    template <typename Tell> void tell(Tell&& event) const
    {
        std::vector<int> ids;
        ids.reserve(list->entries.size());
        for (const Entry& e : list->entries)
            ids.push_back(e.id);
        for (int id : ids) {
            auto it =
                std::find_if(list->entries.begin(), list->entries.end(), [id](const Entry& e) { return e.id == id; });
            if (it != list->entries.end())
                event(*it->observer);
        }
    }

    std::size_t size() const { return list->entries.size(); }

private:
    std::shared_ptr<List> list = std::make_shared<List>();
};

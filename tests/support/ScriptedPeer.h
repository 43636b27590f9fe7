#pragma once
// A unit played by a script over the in-memory port: each rule waits for
// what the PC writes and answers it.

#include "serial/MemoryBackend.h"

#include <string>
#include <vector>

// Answers what the PC writes, one rule after another.
class ScriptedPeer {
public:
    struct Rule {
        std::string trigger; // empty: fires at the next tick
        std::string reply;
        int times = 1;
        bool anyBytes = false; // fires on any new bytes
    };

    ScriptedPeer(serial::MemoryBackend::Shared& line, serial::MemoryBackend*& port, std::vector<Rule> rules)
        : line(line), port(port), rules(std::move(rules))
    {
    }

    void step()
    {
        if (next >= rules.size())
            return;
        Rule& rule = rules[next];
        std::string fresh(line.written.begin() + static_cast<long>(seen), line.written.end());
        std::size_t end = 0;
        if (rule.anyBytes) {
            if (fresh.empty())
                return;
            end = fresh.size();
        } else if (!rule.trigger.empty()) {
            auto at = fresh.find(rule.trigger);
            if (at == std::string::npos)
                return;
            end = at + rule.trigger.size();
        }
        seen += end;
        port->deliver(rule.reply);
        if (--rule.times == 0)
            ++next;
    }

private:
    serial::MemoryBackend::Shared& line;
    serial::MemoryBackend*& port;
    std::vector<Rule> rules;
    std::size_t next = 0;
    std::size_t seen = 0;
};

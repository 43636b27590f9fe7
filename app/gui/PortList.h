#pragma once
// The serial devices a station may use, each ticked or not: its device, its
// by-id name and its USB serial number, so that a bench can tell its cables
// apart.

#include <QListWidget>

#include <string>
#include <vector>

struct PortChoice {
    std::string device;
    std::string byIdPath;
    std::string serialNumber;
    bool present = true;

    // The path a station keeps: the by-id link where there is one, so that
    // a re-plugged adapter is the same port whatever node it gets.
    const std::string& path() const { return byIdPath.empty() ? device : byIdPath; }
};

// The serial devices present, and the remembered paths that stand for none
// of them (shown as not present).
std::vector<PortChoice> stationPortChoices(const std::vector<std::string>& remembered);

class PortList : public QListWidget {
    Q_OBJECT
public:
    explicit PortList(QWidget* parent = nullptr);

    // Those whose path is in ticked are ticked.
    void setChoices(const std::vector<PortChoice>& choices, const std::vector<std::string>& ticked);
    // The ticked ports, in the list's order.
    std::vector<PortChoice> tickedChoices() const;
    std::vector<std::string> tickedPaths() const;
    void setTicked(const std::string& path, bool ticked);

private:
    std::vector<PortChoice> choices;
};

/*
 * Gathers the serial ports a station may tick and shows them as a checkable list.
 * stationPortChoices puts the system's serial devices first, then each remembered path that none
 * of them stands for. setChoices shows that list and keeps it in choices, where entry i is row i;
 * tickedChoices, tickedPaths and setTicked all rely on that. Ticks match either the kept path or
 * the device node, so a remembered node or a remembered by-id link ticks the same row.
 */
#include "app/gui/PortList.h"

#include "serial/PortMap.h"
#include "serial/SameDevice.h"

#include <algorithm>

std::vector<PortChoice> stationPortChoices(const std::vector<std::string>& remembered)
{
    std::vector<PortChoice> choices;
    for (const std::string& device : serial::PortMap::systemSerialDevices()) {
        const serial::DeviceDetails details = serial::PortMap::details(device);
        choices.push_back(PortChoice{device, details.byIdPath, details.serialNumber, true});
    }
    for (const std::string& path : remembered) {
        // A remembered path is already listed when it is a device's node or by-id link, or when it
        // names the same present device by another route. A second copy in remembered matches the
        // row that its first copy added, so it is shown once.
        const bool listed = std::any_of(choices.begin(), choices.end(), [&path](const PortChoice& c) {
            return c.device == path || c.byIdPath == path || (c.present && serial::sameDevice(c.device, path));
        });
        if (!listed) {
            // A device the system does not list as serial (a pseudo-terminal
            // link) is still a port where it exists.
            const serial::DeviceDetails details = serial::PortMap::details(path);
            choices.push_back(PortChoice{path, details.byIdPath, details.serialNumber, details.present});
        }
    }
    return choices;
}

PortList::PortList(QWidget* parent) : QListWidget(parent)
{
    setObjectName("PortList");
}

void PortList::setChoices(const std::vector<PortChoice>& given, const std::vector<std::string>& ticked)
{
    // Stored before the rows are made, because row i and choices[i] must stay the same port.
    choices = given;
    clear();
    for (const PortChoice& c : choices) {
        QString text = QString::fromStdString(c.device);
        if (!c.byIdPath.empty())
            text += "   " + QString::fromStdString(c.byIdPath.substr(c.byIdPath.find_last_of('/') + 1));
        text += "   " + (c.serialNumber.empty() ? QString("no USB serial number")
                                                   : "USB serial number " + QString::fromStdString(c.serialNumber));
        // A port that is not present shows only its path; the by-id and serial details built above
        // are dropped.
        if (!c.present)
            text = QString::fromStdString(c.device) + "   (not present)";
        auto* item = new QListWidgetItem(text, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // A ticked "/dev/ttyUSB0" ticks that node's row even when the row keeps the by-id link as
        // its path.
        const bool on = std::find_if(ticked.begin(), ticked.end(), [&c](const std::string& path) {
                            return path == c.path() || path == c.device;
                        }) != ticked.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(QString::fromStdString(c.path()));
    }
}

std::vector<PortChoice> PortList::tickedChoices() const
{
    std::vector<PortChoice> result;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->checkState() == Qt::Checked)
            result.push_back(choices.at(static_cast<std::size_t>(i)));
    }
    return result;
}

std::vector<std::string> PortList::tickedPaths() const
{
    std::vector<std::string> paths;
    for (const PortChoice& c : tickedChoices())
        paths.push_back(c.path());
    return paths;
}

void PortList::setTicked(const std::string& path, bool ticked)
{
    for (int i = 0; i < count(); ++i) {
        const PortChoice& c = choices.at(static_cast<std::size_t>(i));
        if (c.path() == path || c.device == path)
            item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

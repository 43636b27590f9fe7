#include "app/gui/PortWatch.h"

#include <QDir>

PortWatch::PortWatch(QStringList directories, QObject* parent) : QObject(parent), directories(std::move(directories))
{
    watchExisting();
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A directory made or removed since (by-id with the first USB
        // adapter) is taken up or dropped here.
        watchExisting();
        emit changed();
    });
}

QStringList PortWatch::deviceDirectories()
{
    return {"/dev", "/dev/serial", "/dev/serial/by-id"};
}

void PortWatch::watchExisting()
{
    const QStringList watched = watcher.directories();
    for (const QString& dir : directories)
        if (!watched.contains(dir) && QDir(dir).exists())
            watcher.addPath(dir);
}

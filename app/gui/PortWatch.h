#pragma once
// Tells when serial devices may have come or gone: a change in any of the
// watched directories (deviceDirectories(): /dev and its serial links). Directories
// that do not exist yet are watched once they appear.

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>

class PortWatch : public QObject {
    Q_OBJECT
public:
    explicit PortWatch(QStringList directories, QObject* parent = nullptr);

    static QStringList deviceDirectories();

signals:
    void changed();

private:
    void watchExisting();

    QStringList directories;
    QFileSystemWatcher watcher;
};

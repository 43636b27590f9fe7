#pragma once
// The station's short sound for a failed unit and a complete lot: an
// operator looking at the next tray hears what the screen shows.

#include <QObject>

#include <memory>

class QSoundEffect;

class AlertSound : public QObject {
    Q_OBJECT
public:
    explicit AlertSound(QObject* parent = nullptr);
    ~AlertSound() override;
    // Plays the sound shipped with the program; a machine without sound
    // stays silent.
    void play();

private:
    QSoundEffect* effect;
};

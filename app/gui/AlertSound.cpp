/*
 * Holds one QSoundEffect, owned as a Qt child, loaded from the program's resources when built and
 * played on demand.
 */
#include "app/gui/AlertSound.h"

#include <QSoundEffect>
#include <QUrl>

AlertSound::AlertSound(QObject* parent) : QObject(parent), effect(new QSoundEffect(this))
{
    effect->setSource(QUrl("qrc:/sounds/alert.wav"));
}

AlertSound::~AlertSound() = default;

void AlertSound::play()
{
    effect->play();
}

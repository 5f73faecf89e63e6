#include "engine/overlay/OverlayModel.h"

OverlayModel::OverlayModel(QObject* parent) : QObject(parent) {}

QList<double> OverlayModel::flatLevels() {
    return QList<double>(kLevelCount, 0.0);
}

void OverlayModel::setState(TarvelState state) {
    m_state = state;
    emit stateChanged();
}

void OverlayModel::setMessage(const std::optional<QString>& message) {
    m_message = message;
    emit messageChanged();
}

void OverlayModel::setTone(OverlayTone tone) {
    m_tone = tone;
    emit toneChanged();
}

void OverlayModel::setLevels(const QList<double>& levels) {
    m_levels = levels;
    emit levelsChanged();
}

void OverlayModel::resetLevels() {
    setLevels(flatLevels());
}

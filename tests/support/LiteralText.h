#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

// A text that reads differently as rich text ("Bold term", in bold) and as plain text.
inline const QString kTagLikeText = QStringLiteral("<b>Bold</b> term");

// The labels under `root` that show `text` (whole or in part), each as "<object or class name>:
// <format>" where the format is "plain" when the label shows its text literally and "rich"
// otherwise. Empty when no label shows it.
inline QStringList labelsShowing(const QWidget* root, const QString& text) {
    QStringList found;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->text().contains(text)) {
            continue;
        }
        const bool plain = label->textFormat() == Qt::PlainText ||
                           (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text));
        found << QStringLiteral("%1: %2").arg(
            label->objectName().isEmpty() ? QString::fromLatin1(label->metaObject()->className())
                                          : label->objectName(),
            plain ? QStringLiteral("plain") : QStringLiteral("rich"));
    }
    return found;
}

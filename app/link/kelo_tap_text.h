#pragma once

#include "link/kelo_link_text.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// State of the KeloTapText control: the pieces of the shown text as rich text
// (links as anchors, everything else escaped), rebuilt only when the text changes.
class KeloTapTextState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY textChanged)
    Q_PROPERTY(QString richText READ richText NOTIFY textChanged)
public:
    using QObject::QObject;

    [[nodiscard]] QString text() const { return _text; }
    void setText(const QString &text);
    [[nodiscard]] qreal lineHeight() const { return _lineHeight; }
    void setLineHeight(qreal lineHeight);
    [[nodiscard]] QString richText() const { return _richText; }

    // Opens a link in the system browser; anything that is not a web address is ignored.
    Q_INVOKABLE void _open(const QString &link) const;

signals:
    void textChanged();

private:
    void _build();

    QString _text;
    qreal _lineHeight = 1.0;
    QString _richText = keloLinkRichText({});
};

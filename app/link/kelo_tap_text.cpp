#include "link/kelo_tap_text.h"

#include <QDesktopServices>
#include <QUrl>

void KeloTapTextState::setText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    _build();
    emit textChanged();
}

void KeloTapTextState::setLineHeight(qreal lineHeight)
{
    if (qFuzzyCompare(_lineHeight, lineHeight))
        return;
    _lineHeight = lineHeight;
    _build();
    emit textChanged();
}

void KeloTapTextState::_build()
{
    _richText = keloLinkRichText(keloLinkPieces(_text), _lineHeight);
}

void KeloTapTextState::_open(const QString &link) const
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QDesktopServices::openUrl(url);
}

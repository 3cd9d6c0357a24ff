#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

class Prefs;

// The current UI language; notifies only on a real change.
class AppLang : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value NOTIFY changed)
public:
    using QObject::QObject;
    [[nodiscard]] QString value() const { return _value; }
    void setValue(const QString &value);

signals:
    void changed();

private:
    QString _value = QStringLiteral("en");
};

AppLang &appLang();

// Loads the catalogue (the ":/assets/i18n.json" resource unless a path is given)
// and the saved language. Never fails: anything broken means English.
void initI18n(Prefs *prefs, const QString &catalogPath = {});
QString t(const QString &text);
void setLang(const QString &code);

// Code → native name, in menu order.
const QList<QPair<QString, QString>> &languageNames();
const QMap<QString, QString> &languageBadges();
bool isSupportedLang(const QString &code);

#include "platform/settings.h"

#include <QDebug>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString defaultBaseUrl = QStringLiteral("https://mail.zolmar.app");
const QString defaultMailDomain = QStringLiteral("zolmar.app");

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

bool isLoopback(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Only the scheme and host are named: a refused value may carry user
// information that has no place on the console.
void warnRefused(const QString &url)
{
    const QUrl parsed(url);
    qWarning().noquote() << QStringLiteral("postdesk: ignoring baseUrl %1://%2 (only https, or http to this "
                                           "computer, is allowed)")
                                .arg(parsed.scheme(), parsed.host());
}

QString configFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ZOLMAR/postdesk.conf");
}

} // namespace

bool Settings::acceptableOrigin(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    if (parsed.scheme() == u"https")
        return true;
    return parsed.scheme() == u"http" && isLoopback(parsed.host());
}

Settings Settings::resolve(const QString &fileBaseUrl, const QString &fileDomain, const QString &envBaseUrl,
                           const QString &envDomain)
{
    Settings settings{defaultBaseUrl, defaultMailDomain};
    // Later layers win: the file over the compiled values, the environment over the file.
    for (const QString &candidate : {fileBaseUrl, envBaseUrl}) {
        const QString url = withoutTrailingSlash(candidate.trimmed());
        if (url.isEmpty())
            continue;
        if (acceptableOrigin(url))
            settings.baseUrl = url;
        else
            warnRefused(url);
    }
    for (const QString &candidate : {fileDomain, envDomain}) {
        if (!candidate.trimmed().isEmpty())
            settings.mailDomain = candidate.trimmed();
    }
    return settings;
}

const Settings &Settings::current()
{
    static const Settings settings = [] {
        const QSettings file(configFile(), QSettings::IniFormat);
        return resolve(file.value(QStringLiteral("baseUrl")).toString(),
                       file.value(QStringLiteral("mailDomain")).toString(),
                       qEnvironmentVariable("ZOLMAR_BASE_URL"), qEnvironmentVariable("ZOLMAR_MAIL_DOMAIN"));
    }();
    return settings;
}

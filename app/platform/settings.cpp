/*
 * Works out the app's fixed settings from three layers, compiled defaults, an INI file in the
 * user's config folder and environment variables, keeping a service address only when it is https
 * or plain http to this computer. resolve holds the layering rule and reads nothing itself;
 * current() feeds it the file and the environment once and keeps the result in a function-local
 * static. installTrustedCa then reads current().caFile, also once, and adds its certificates to
 * the default TLS configuration, which affects connections configured after it runs.
 */
#include "platform/settings.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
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

// Only the name "localhost" in any case, or a literal loopback address, counts; other host names
// are not looked up.
bool isLoopback(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Only the scheme, host and port are named: a refused value may carry user
// information that has no place on the console or the screen.
QString shownForm(const QString &url)
{
    const QUrl parsed(url);
    // With no host there is nothing fit to show, so refusedBaseUrl stays empty while refusedIn
    // still names the layer.
    if (parsed.host().isEmpty())
        return {};
    QString shown = parsed.scheme() + QStringLiteral("://") + parsed.host(QUrl::FullyEncoded);
    // A port of -1 means the address gave none.
    if (parsed.port() != -1)
        shown += u':' + QString::number(parsed.port());
    return shown;
}

void warnRefused(const QString &shown)
{
    qWarning().noquote() << QStringLiteral("postdesk: refusing baseUrl %1 (only https, or http to this "
                                           "computer, is allowed); nothing will be sent")
                                .arg(shown);
}

QString configFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ZOLMAR/postdesk.conf");
}

} // namespace

bool Settings::acceptableOrigin(const QString &url)
{
    // StrictMode marks a malformed address invalid instead of repairing it; a host is required as
    // well.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    if (parsed.scheme() == u"https")
        return true;
    // Any other scheme, and http to a host that is not this computer, is refused.
    return parsed.scheme() == u"http" && isLoopback(parsed.host());
}

Settings Settings::resolve(const QString &fileBaseUrl, const QString &fileDomain, const QString &envBaseUrl,
                           const QString &envDomain)
{
    Settings settings{defaultBaseUrl, defaultMailDomain, {}, {}, {}};
    // Later layers win: the file over the compiled values, the environment over the file.
    const QList<QPair<QString, QString>> layers{{fileBaseUrl, configFile()},
                                                {envBaseUrl, QStringLiteral("ZOLMAR_BASE_URL")}};
    // Every non-empty layer overwrites all three fields: a refused file address followed by an
    // accepted environment one clears the refusal, while an accepted file address followed by a
    // refused environment one leaves baseUrl empty.
    for (const auto &[candidate, layer] : layers) {
        const QString url = withoutTrailingSlash(candidate.trimmed());
        if (url.isEmpty())
            continue;
        const bool accepted = acceptableOrigin(url);
        settings.baseUrl = accepted ? url : QString();
        settings.refusedBaseUrl = accepted ? QString() : shownForm(url);
        settings.refusedIn = accepted ? QString() : layer;
    }
    // At most one warning, for the outcome of the last layer that named an address.
    if (!settings.refusedIn.isEmpty())
        warnRefused(settings.refusedBaseUrl);
    // The domain is not checked; the last layer with a non-blank value wins, trimmed.
    for (const QString &candidate : {fileDomain, envDomain}) {
        if (!candidate.trimmed().isEmpty())
            settings.mailDomain = candidate.trimmed();
    }
    return settings;
}

const Settings &Settings::current()
{
    static const Settings settings = [] {
        // A missing file yields empty values, which resolve skips, so the compiled defaults stay.
        const QSettings file(configFile(), QSettings::IniFormat);
        Settings resolved =
            resolve(file.value(QStringLiteral("baseUrl")).toString(),
                    file.value(QStringLiteral("mailDomain")).toString(),
                    qEnvironmentVariable("ZOLMAR_BASE_URL"), qEnvironmentVariable("ZOLMAR_MAIL_DOMAIN"));
        resolved.caFile =
            qEnvironmentVariable("ZOLMAR_CA_FILE", file.value(QStringLiteral("caFile")).toString());
        return resolved;
    }();
    return settings;
}

void installTrustedCa()
{
    // The static holds the lambda's result, so the file is read on the first call only, whether or
    // not it worked.
    static const bool installed = [] {
        const QString path = Settings::current().caFile.trimmed();
        if (path.isEmpty())
            return false;
        QFile file(path);
        // An unreadable file and a file with no PEM certificate both end in an empty list.
        const QList<QSslCertificate> authorities = file.open(QIODevice::ReadOnly)
                                                       ? QSslCertificate::fromData(file.readAll(), QSsl::Pem)
                                                       : QList<QSslCertificate>();
        if (authorities.isEmpty()) {
            qWarning().noquote() << QStringLiteral("postdesk: no certificate in caFile %1").arg(path);
            return false;
        }
        // The system's authorities are named too: an explicit list replaces loading them on demand.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + authorities);
        // Replaces the process-wide default that new TLS sockets copy.
        QSslConfiguration::setDefaultConfiguration(configuration);
        return true;
    }();
    Q_UNUSED(installed);
}

#pragma once

#include <QString>

// Settings fixed for the life of the app: the service origin and the default
// mail domain. Compiled defaults, overridden by the config file
// (<config>/ZOLMAR/postdesk.conf) and then by the environment
// (ZOLMAR_BASE_URL, ZOLMAR_MAIL_DOMAIN).
struct Settings
{
    QString baseUrl;
    QString mailDomain;

    static const Settings &current();
    // Pure form of the rule, for tests: a non-https origin is refused unless its
    // host is a loopback address; a refused or unreadable value keeps the default.
    static Settings resolve(const QString &fileBaseUrl, const QString &fileDomain, const QString &envBaseUrl,
                            const QString &envDomain);
    static bool acceptableOrigin(const QString &url);
};

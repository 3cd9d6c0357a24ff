#pragma once

#include <QString>

// Settings fixed for the life of the app: the service origin and the default
// mail domain. Compiled defaults, overridden by the config file
// (<config>/ZOLMAR/postdesk.conf) and then by the environment
// (ZOLMAR_BASE_URL, ZOLMAR_MAIL_DOMAIN).
struct Settings
{
    // Empty when the configured address was refused: then nothing may be sent
    // anywhere, and the sign-in screen says why.
    QString baseUrl;
    QString mailDomain;
    // Where a refused address was set ("ZOLMAR_BASE_URL" or the config file;
    // empty when nothing was refused) and the address as it may be shown
    // (scheme, host and port only; empty when it has no host).
    QString refusedIn;
    QString refusedBaseUrl;

    [[nodiscard]] bool baseUrlRefused() const { return !refusedIn.isEmpty(); }
    // A PEM file of extra certificate authorities trusted for the service (config "caFile",
    // environment ZOLMAR_CA_FILE), e.g. for a service on this computer with its own CA. It only
    // adds trust: certificates are always checked.
    QString caFile;

    static const Settings &current();
    // Pure form of the rule, for tests: a non-https origin is refused unless its
    // host is a loopback address. The last layer that names an address decides;
    // when it is refused there is no address at all, never a silent fallback to
    // another one the user did not choose.
    static Settings resolve(const QString &fileBaseUrl, const QString &fileDomain, const QString &envBaseUrl,
                            const QString &envDomain);
    static bool acceptableOrigin(const QString &url);
};

// Adds the authorities of Settings::current().caFile to the ones every TLS connection of the app
// trusts. Runs once; later calls do nothing. An unreadable file adds nothing.
void installTrustedCa();

// Runs the local ZOLMAR service for a test: `zolmar-service --demo --faults --port 0` on a fresh
// temporary data folder, and drives its test controls (faults, offline paths, clock, update offer,
// placements). It starts without placements, so they cover no screen a test did not ask for.
//
// Control calls block until the service has answered (they talk to another process, so no event loop
// is needed); they return false when the service refused or could not be reached.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class LocalService
{
public:
    // The demo accounts of the default seed (see server/README.md).
    struct Demo
    {
        static constexpr const char *user = "asha";
        static constexpr const char *password = "asha-demo-1";
        static constexpr const char *admin = "ravi";
        static constexpr const char *adminPassword = "ravi-demo-1";
        static constexpr const char *twoStepUser = "meera";
        static constexpr const char *twoStepPassword = "meera-demo-1";
        static constexpr const char *totpSecretBase32 = "PJXWY3LBOIWWIZLNN4WXI33UOAWWWZLZ";
        static constexpr const char *totpSecret = "zolmar-demo-totp-key"; // the raw key bytes
        static constexpr const char *newUser = "kiran";
        static constexpr const char *newUserPassword = "kiran-demo-1";
        static constexpr const char *customerEmail = "neha@marto.test";
        static constexpr const char *customerPhone = "+919800000001";
        static constexpr const char *customerPassword = "neha-demo-1";
        static constexpr const char *domain = "zolmar.test";

        // The six-digit code of the two-step user's authenticator at `unixSeconds`
        // (RFC 6238: HMAC-SHA1, 30-second steps).
        static QString totpCode(qint64 unixSeconds);
    };

    LocalService();
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;

    // Starts the service and waits (up to 20 s) for its port line. `extraArguments` are appended.
    bool start(const QStringList &extraArguments = {});
    // Starts it serving HTTPS with the test certificate for 127.0.0.1, issued by the test CA (caFile()).
    bool startTls(const QStringList &extraArguments = {});
    // The PEM file of the CA that issued the service's test certificate.
    static QString caFile();
    void stop();

    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] QString baseUrl() const; // "http(s)://127.0.0.1:<port>"
    [[nodiscard]] quint16 port() const { return _port; }
    [[nodiscard]] qint64 processId() const { return _process ? _process->processId() : 0; }
    [[nodiscard]] QString dataDir() const;
    [[nodiscard]] QString startupOutput() const { return _startup; }

    // Requests whose path starts with `pathPrefix` lose their connection without an answer.
    bool setOffline(const QString &pathPrefix, bool offline);
    // Adds one fault rule: {"path": prefix, "method"?, "delay_ms"?, "status"?, "body"?: "malformed" |
    // "non_utf8" | "empty", "drop"?: "before_answer" | "mid_body", "times"?: n}.
    bool setFault(const QJsonObject &rule);
    // Removes every fault rule and every offline prefix.
    bool clearFaults();
    // Moves the service's clock forward.
    bool advanceClock(qint64 seconds);
    // Serves `byLanguage` ({"en": [item, ...], ...}) as the placements; showDemoPlacements() the demo set
    // (a few calm items), showEveryPlacement() a set with every kind of item in every place for English
    // and Hindi (placements-every-type.json next to this file).
    bool setPlacements(const QJsonObject &byLanguage);
    bool showDemoPlacements();
    bool showEveryPlacement();
    // Publishes a package of `build` for the mail app in the registry; 0 withdraws it.
    bool offerUpdate(qint64 build);
    // Leaves the apps `ids` out of the published registry; an empty list publishes them all again.
    bool hideApps(const QStringList &ids);
    // Publishes the ZIP file `package` as build `build`; `declared` may override the registry's
    // "size" and "sha256". Yields the registry's "windows" entry, or nothing when refused.
    std::optional<QJsonObject> publishUpdate(qint64 build, const QString &package,
                                             const QJsonObject &declared = {});

    // One POST to a control path; the decoded answer, or nothing when it failed.
    std::optional<QJsonObject> control(const QString &path, const QJsonObject &body);

private:
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<QProcess> _process;
    quint16 _port = 0;
    QString _startup;
    QJsonArray _rules;
    bool _tls = false;
};

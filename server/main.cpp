// zolmar-service: the local stand-in for the ZOLMAR service, for running and testing the client on one
// machine. Prints "port N" as its first line once it listens.
#include "demo.h"
#include "service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>

#include <sys/stat.h>

namespace {

// Exits with status 2 after one line on stderr. Every bad option and startup failure ends here,
// before anything listens.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "zolmar-service: %s\n", qPrintable(message));
    std::exit(2);
}

QSslConfiguration tlsConfiguration(const QString &certFile, const QString &keyFile)
{
    QFile cert(certFile);
    QFile key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the TLS certificate or key"));
    // Reads every certificate in the file, so a full chain can be given. The list is empty when
    // nothing parses as PEM.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(cert.readAll(), QSsl::Pem);
    const QByteArray keyBytes = key.readAll();
    // The key type is not given, so RSA is tried first and EC second. A key of any other type
    // stays null and is refused below.
    QSslKey privateKey(keyBytes, QSsl::Rsa, QSsl::Pem);
    if (privateKey.isNull())
        privateKey = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || privateKey.isNull())
        fail(QStringLiteral("the TLS certificate or key is not valid PEM"));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(privateKey);
    // On the server side this means clients are not asked for certificates.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

void printDemo(const zs::DemoInfo &info)
{
    std::printf("demo accounts:\n");
    for (const zs::DemoAccount &account : info.accounts)
        std::printf("  %-45s %-18s password %-13s %s\n", qPrintable(account.role), qPrintable(account.login),
                    qPrintable(account.password), qPrintable(account.address));
    std::printf("two-step user meera: TOTP secret (base32) %s, backup codes %s\n",
                qPrintable(info.totpSecret), qPrintable(info.backupCodes.join(QStringLiteral(", "))));
}

} // namespace

// Checks the options, opens the service on the data folder and seeds demo data when asked. It then
// starts the HTTP(S) server and prints the port before entering the event loop. The umask is set
// first, so every file the service creates is readable only by this user.
int main(int argc, char *argv[])
{
    // Mail, files and the session store are readable by this user only.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zolmar-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local ZOLMAR service for running and testing the mail client."));
    parser.addHelpOption();
    const QCommandLineOption port("port", "Port to listen on; 0 picks a free one.", "port", "0");
    const QCommandLineOption data("data", "Folder for the database, files and published content.", "folder",
                                  "zolmar-data");
    const QCommandLineOption demo("demo", "Fill an empty data folder with demo accounts and mail.");
    const QCommandLineOption seed("seed", "Seed of the demo data.", "number", "2026");
    const QCommandLineOption listen("listen", "Address to listen on.", "address", "127.0.0.1");
    const QCommandLineOption allowRemote("allow-remote",
                                         "Allow listening on an address other than loopback.");
    const QCommandLineOption cert("tls-cert", "PEM certificate (chain) to serve HTTPS with.", "file");
    const QCommandLineOption key("tls-key", "PEM private key of the certificate.", "file");
    const QCommandLineOption domain("domain", "The mail domain.", "domain", "zolmar.test");
    const QCommandLineOption faults("faults", "Enable the test controls under /__faults (loopback only).");
    // A default-built HttpLimits supplies the defaults shown in the help for the three limit
    // options.
    const zs::HttpLimits defaults;
    const QCommandLineOption maxConnections("max-connections", "Connections served at once.", "number",
                                            QString::number(defaults.maxConnections));
    const QCommandLineOption idleTimeout("idle-timeout", "Close a kept-alive connection idle this long.",
                                         "ms", QString::number(defaults.idleTimeoutMs));
    const QCommandLineOption requestTimeout(
        "request-timeout", "Time for a request's headers to arrive (its body gets more for its length).",
        "ms", QString::number(defaults.requestTimeoutMs));
    parser.addOptions({port, data, demo, seed, listen, allowRemote, cert, key, domain, faults, maxConnections,
                       idleTimeout, requestTimeout});
    parser.process(app);

    // The one ok flag is shared by the number checks below and, by reference, by the positive
    // lambda.
    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    // A port of 0 is passed on and lets the system pick one. The real port is read back after
    // listen.
    if (!ok || portNumber > 65535)
        fail(QStringLiteral("--port must be from 0 to 65535"));
    const quint32 seedNumber = parser.value(seed).toUInt(&ok);
    if (!ok)
        fail(QStringLiteral("--seed must be a number"));
    const QHostAddress address(parser.value(listen));
    if (address.isNull())
        fail(QStringLiteral("--listen must be an IP address"));
    if (!address.isLoopback() && !parser.isSet(allowRemote))
        fail(QStringLiteral("refusing to listen on %1 without --allow-remote").arg(address.toString()));
    // The two options go together: setting only one is refused, and setting neither serves plain
    // HTTP.
    if (parser.isSet(cert) != parser.isSet(key))
        fail(QStringLiteral("--tls-cert and --tls-key go together"));
    zs::HttpLimits limits;
    // Refuses zero, negatives and text, naming the option by its first name, for example
    // "--idle-timeout must be a positive number".
    const auto positive = [&](const QCommandLineOption &option) {
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value <= 0)
            fail(QStringLiteral("--%1 must be a positive number").arg(option.names().constFirst()));
        return value;
    };
    limits.maxConnections = positive(maxConnections);
    limits.idleTimeoutMs = positive(idleTimeout);
    limits.requestTimeoutMs = positive(requestTimeout);

    zs::ServiceOptions options;
    options.dataDir = parser.value(data);
    // The domain is lowercased, so "Zolmar.TEST" and "zolmar.test" are the same domain.
    options.domain = parser.value(domain).toLower();
    options.faults = parser.isSet(faults);
    // Only DbError is caught here, so a database that cannot be opened or seeded exits through
    // fail with its message.
    try {
        zs::Service service(options);
        std::optional<zs::DemoInfo> info;
        // Demo data is seeded before the server listens, so no request can see a half-filled
        // folder.
        if (parser.isSet(demo))
            info = zs::seedDemo(service, seedNumber);

        // handle answers each request. admit receives the request head and a body length. plan is
        // set separately, right after. All three callbacks keep a reference to service, which
        // lives until exec returns.
        zs::HttpServer server([&service](const zs::HttpRequest &request) { return service.handle(request); },
                              [&service](const zs::HttpRequest &head, qint64 bodyLength) {
                                  return service.admit(head, bodyLength);
                              });
        server.setPlanner([&service](const zs::HttpRequest &request) { return service.plan(request); });
        server.setLimits(limits);
        if (parser.isSet(cert))
            server.setTls(tlsConfiguration(parser.value(cert), parser.value(key)));
        if (!server.listen(address, quint16(portNumber)))
            fail(QStringLiteral("cannot listen: %1").arg(server.errorString()));

        // The port is printed before the demo table and flushed before the event loop starts. A
        // process that waits for the "port N" line therefore gets it as the first line, even when
        // stdout goes to a pipe.
        std::printf("port %u\n", unsigned(server.serverPort()));
        if (info)
            printDemo(*info);
        std::fflush(stdout);
        return app.exec();
    } catch (const zs::DbError &error) {
        fail(QString::fromStdString(error.what()));
    }
}

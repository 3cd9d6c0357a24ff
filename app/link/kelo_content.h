#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class KeloShared;
class Prefs;
class QNetworkAccessManager;

// The names of the manifest's files to fetch, in manifest order: newer than this build, newer than
// the copy held (`versions`), and allowed for this build by "min_build".
QStringList keloContentToFetch(const QJsonObject &manifest, const QJsonObject &versions);

// The service's content files for this app ("/static/app-content/mail"), refreshed once per run
// into a folder of their own; the versions held are kept under "kelo.content.versions".
class KeloContent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int version READ version NOTIFY versionChanged)
public:
    // `dir` is the content folder (normally keloContentDir()).
    KeloContent(QString baseUrl, Prefs *prefs, QNetworkAccessManager *http, QString dir,
                QObject *parent = nullptr);
    ~KeloContent() override;

    // The number of files fetched by this run's refresh; later calls share the first one.
    QCoro::Task<int> refresh();
    // Raised by one after each refresh that fetched at least one file.
    [[nodiscard]] int version() const { return _version; }
    [[nodiscard]] QString dir() const { return _dir; }

signals:
    void versionChanged();

private:
    QCoro::Task<> run(std::shared_ptr<KeloShared> shared);
    QCoro::Task<int> fetchAll();
    QCoro::Task<bool> fetchOne(QString name, QJsonObject file, QJsonObject &versions);
    [[nodiscard]] QJsonObject versions() const;
    void saveVersions(const QJsonObject &versions);

    QString _baseUrl;
    Prefs *_prefs;
    QNetworkAccessManager *_http;
    QString _dir;
    int _version = 0;
    std::shared_ptr<KeloShared> _refresh;
};

// "kelo_content" in the per-user application-support folder.
QString keloContentDir();

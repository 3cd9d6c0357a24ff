#pragma once

#include "store/mail_store.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class Navigator;
class Session;

// The thread summaries the mailbox shows, in the order the service sent them.
class ThreadListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by MailboxScreenState")
public:
    enum Role {
        ThreadIdRole = Qt::UserRole + 1,
        TitleRole,
        SubjectRole,
        SnippetRole,
        TimeRole,
        UnreadRole,
        StarredRole,
        DraftRole,
        AttachmentsRole,
        AvatarNameRole,
        ChipsRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<QJsonObject> &items() const { return _items; }
    [[nodiscard]] int indexOf(qint64 threadId) const;
    void replaceAll(QList<QJsonObject> items);
    // Brings the rows to `items` with moves, inserts, removals and changes of single
    // rows, never a reset, so the view keeps its scroll position, current row and
    // delegates; rows that did not change are not touched.
    void update(QList<QJsonObject> items);
    void append(QList<QJsonObject> items);
    void removeAt(int row);
    void setStarred(int row, bool starred);
    // The chips follow the store's labels; rows are told only when the labels really changed.
    void setLabels(const QList<MailLabel> &labels);
    // Titles hold translated words ("me", "Draft"); a new language redraws them.
    void retranslate();

private:
    [[nodiscard]] QString title(const QJsonObject &thread) const;
    [[nodiscard]] QVariantList chips(const QJsonObject &thread) const;

    QList<QJsonObject> _items;
    QList<MailLabel> _labels;
};

// State of the mailbox screen: the list of the store's current folder or label,
// its paging, the search, and the row actions.
class MailboxScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MailStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(ThreadListModel *items READ items CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString q READ q NOTIFY qChanged)
    Q_PROPERTY(QString title READ title NOTIFY headingChanged)
    Q_PROPERTY(QString headingIcon READ headingIcon NOTIFY headingChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY headingChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY headingChanged)
    Q_PROPERTY(bool canEmptyTrash READ canEmptyTrash NOTIFY headingChanged)
    Q_PROPERTY(bool swipeable READ swipeable NOTIFY headingChanged)
    Q_PROPERTY(bool archiveSwipe READ archiveSwipe NOTIFY headingChanged)
public:
    // Scrolling within this many pixels of the end asks for the next page.
    static constexpr double pagingThreshold = 300.0;

    explicit MailboxScreenState(QObject *parent = nullptr);
    ~MailboxScreenState() override;

    void classBegin() override {}
    // Starts listening to the store and loads the first page.
    void componentComplete() override;

    [[nodiscard]] MailStore *store() const { return _store; }
    void setStore(MailStore *store);
    [[nodiscard]] Session *session() const;
    void setSession(Session *session);
    [[nodiscard]] Navigator *navigator() const;
    void setNavigator(Navigator *navigator);
    [[nodiscard]] ThreadListModel *items() const { return _items; }
    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] bool refreshing() const { return _refreshing; }
    [[nodiscard]] bool offline() const { return _offline; }
    [[nodiscard]] bool hasMore() const { return _hasMore; }
    [[nodiscard]] bool loadingMore() const { return _loadingMore; }
    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] QString q() const { return _q; }
    [[nodiscard]] int page() const { return _page; }

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString headingIcon() const;
    [[nodiscard]] QString emptyIcon() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] bool canEmptyTrash() const;
    [[nodiscard]] bool swipeable() const;
    [[nodiscard]] bool archiveSwipe() const;

    [[nodiscard]] QString _viewKey() const;
    [[nodiscard]] QString listKey() const;
    [[nodiscard]] QString cacheKey() const;
    [[nodiscard]] bool _sameList() const;

    Q_INVOKABLE void reload();
    // Pull-to-refresh and "Try again": like reload, with `refreshing` set until it ends.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void scrolled(double pixelsToEnd);
    Q_INVOKABLE void more();
    Q_INVOKABLE void submitSearch(const QString &text);
    Q_INVOKABLE void clearSearch();
    // Whether a swipe in that direction moves the row; otherwise it springs back.
    Q_INVOKABLE [[nodiscard]] bool swipeAccepted(bool rightwards) const;
    // A swipe the view accepted: archive when rightwards, trash when leftwards.
    Q_INVOKABLE void swiped(qint64 threadId, bool rightwards);
    Q_INVOKABLE void star(qint64 threadId);
    Q_INVOKABLE void open(qint64 threadId);
    Q_INVOKABLE void emptyTrash();

    QCoro::Task<> _reload();
    QCoro::Task<> _more();
    QCoro::Task<> _act(qint64 threadId, QString action);
    // Runs from the notice, which may outlive the screen: it needs only the store.
    static QCoro::Task<> _undo(QPointer<MailStore> store, qint64 threadId);
    QCoro::Task<> _star(qint64 threadId);
    QCoro::Task<> _open(qint64 threadId);
    QCoro::Task<> _emptyTrash();

signals:
    void storeChanged();
    void sessionChanged();
    void navigatorChanged();
    void loadingChanged();
    void refreshingChanged();
    void offlineChanged();
    void hasMoreChanged();
    void loadingMoreChanged();
    void errorChanged();
    void qChanged();
    void headingChanged();

private:
    void _listen();
    void _storeChanged();
    void _showSaved();
    void _sessionReady();
    void setLoading(bool value);
    void setRefreshing(bool value);
    void setOffline(bool value);
    void setHasMore(bool value);
    void setLoadingMore(bool value);
    void setError(const QString &value);
    void setQ(const QString &value);
    [[nodiscard]] std::optional<MailLabel> shownLabel() const;
    // A later answer of the service, to any request, ends the offline state by a reload.
    void _serviceAnswered();

    QPointer<MailStore> _store;
    QPointer<Session> _session;
    QPointer<Navigator> _navigator;
    ThreadListModel *_items;
    bool _started = false;
    bool _loading = true;
    bool _refreshing = false;
    bool _offline = false;
    bool _hasMore = false;
    bool _loadingMore = false;
    QString _error;
    int _page = 0;
    QString _q;
    QString _lastKey;
    QString _listKey;
    // Rows the last first page brought; the rows after them came from further pages.
    int _firstPageRows = 0;
    // The last load did not reach the service (saved copy or no copy at all).
    bool _outOfReach = false;
    // Each reload takes a new number; answers of an older reload, and pages asked
    // for before it, are dropped so a slow answer never replaces a newer list.
    quint64 _generation = 0;
};

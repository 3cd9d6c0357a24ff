#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class Prefs;

// A help topic is a string-keyed map as the service sends it: "id", "cat", "icon", "title", "route",
// "summary", "purpose", "who", "steps", "flow", "tips", "related", "tags".

// The topics saved by the last refresh ("kelo.help.topics"), or the built-in ones when nothing usable
// is saved.
QCoro::Task<QVariantList> keloHelpSaved(Prefs *prefs);
// This app's topics from the service at `baseUrl`, saved for the next time; none on any failure
// (the saved copy then stays as it is).
QCoro::Task<std::optional<QVariantList>> keloHelpRefresh(QString baseUrl, Prefs *prefs);

// A list of string-keyed maps shown by a view; each key named at construction is a role.
class KeloMapList : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    KeloMapList(const QList<QByteArray> &keys, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<QVariantMap> &items() const { return _items; }
    void setItems(QList<QVariantMap> items);
    void prepend(const QVariantMap &item);
    void replace(int row, const QVariantMap &item);

private:
    QHash<int, QByteArray> _roles;
    QList<QVariantMap> _items;
};

// The help centre's page: the topics (saved, then the service's), the search over them, the questions
// asked during this visit and the support form. Requests go straight to the service, never with the
// mail session's cookie or token.
class KeloHelpPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The topics of `_shown`: topicId, icon, title, summary, purpose, steps, flow, tips, open.
    Q_PROPERTY(KeloMapList *topics READ topics CONSTANT)
    // The questions of this visit, newest first: question, answer, answered, sources ({id, title}).
    Q_PROPERTY(KeloMapList *chats READ chats CONSTANT)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString openId READ openId NOTIFY openIdChanged)
    // The question field's text.
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
public:
    // The app's own service address and preference store.
    explicit KeloHelpPageState(QObject *parent = nullptr);
    KeloHelpPageState(QString baseUrl, Prefs *prefs, QObject *parent = nullptr);
    ~KeloHelpPageState() override;

    [[nodiscard]] KeloMapList *topics() const { return _shownList; }
    [[nodiscard]] KeloMapList *chats() const { return _chatList; }
    [[nodiscard]] bool offline() const { return _offline; }
    [[nodiscard]] QString query() const { return _query; }
    void setQuery(const QString &query);
    [[nodiscard]] QString openId() const { return _openId; }
    [[nodiscard]] QString question() const { return _question; }
    void setQuestion(const QString &question);
    [[nodiscard]] bool asking() const { return _asking; }

    // Shows the saved topics, then the service's.
    Q_INVOKABLE void load();
    Q_INVOKABLE void sendQuestion();
    // A source chip: its topic shows first, opened, and the search is emptied.
    Q_INVOKABLE void openSource(const QString &id);
    // Opens or closes a topic's card.
    Q_INVOKABLE void toggle(const QString &id);
    // The support form's fields as typed; the outcome comes as a `snack`.
    Q_INVOKABLE void contact(const QString &name, const QString &contact, const QString &message);
    // The service's full help pages, in the web browser.
    Q_INVOKABLE void openFullHelp() const;

    QCoro::Task<> _load();
    QCoro::Task<> _sendQuestion();
    QCoro::Task<> _contact(QString name, QString contact, QString message);
    // A topic's search text.
    static QString _text(const QVariantMap &topic);
    [[nodiscard]] QList<QVariantMap> _shown() const;

signals:
    void offlineChanged();
    void queryChanged();
    void openIdChanged();
    void questionChanged();
    void askingChanged();
    // A short notice, already translated.
    void snack(const QString &text);

private:
    void _showTopics(const QVariantList &topics);
    void _setAsking(bool asking);
    void _reshow();
    [[nodiscard]] bool _isOpen(const QString &id) const;
    [[nodiscard]] QString _openKey(const QString &id) const;

    QString _baseUrl;
    Prefs *_prefs;
    QList<QVariantMap> _topics;
    bool _offline = false;
    QString _query;
    QString _openId;
    QString _question;
    bool _asking = false;
    // Cards opened or closed by hand, by "help-" + id + "-" + whether it is the topic of `_openId`.
    QHash<QString, bool> _opened;
    KeloMapList *_shownList;
    KeloMapList *_chatList;
};

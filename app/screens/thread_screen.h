#pragma once

#include "store/mail_store.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class Navigator;
class Session;

// A name offered by the file-save dialog that stays a plain file name: path
// separators (and the drive or stream colon) become "_", and a name that would
// still mean a folder ("", ".", "..") becomes "attachment".
QString safeFileName(const QString &name);

// The messages of one conversation, oldest first, with which cards are open.
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ThreadScreenState")
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        AddressRole,
        RecipientsRole,
        TimeRole,
        TimeFullRole,
        BodyRole,
        BodyLineRole,
        OpenRole,
        DraftRole,
        AutoRole,
        AttachmentsRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<QJsonObject> &messages() const { return _messages; }
    // A reload of the same messages updates the cards in place, so the page keeps its scroll position.
    void setMessages(QList<QJsonObject> messages);
    void setExpanded(const QSet<qint64> &expanded);
    void retranslate();

private:
    void changedAll(const QList<int> &roles);

    QList<QJsonObject> _messages;
    QSet<qint64> _expanded;
};

// State of the conversation page: the thread (fresh or the saved copy), the open
// cards, the bar and menu entries for its folder, and its actions.
class ThreadScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MailStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(qint64 threadId READ threadId WRITE setThreadId NOTIFY threadIdChanged)
    Q_PROPERTY(MessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool hasData READ hasData NOTIFY contentChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY contentChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString subject READ subject NOTIFY contentChanged)
    Q_PROPERTY(QString folder READ folder NOTIFY contentChanged)
    Q_PROPERTY(bool starred READ starred NOTIFY contentChanged)
    Q_PROPERTY(QString otherSender READ otherSender NOTIFY contentChanged)
    Q_PROPERTY(QVariantList barActions READ barActions NOTIFY contentChanged)
    Q_PROPERTY(QVariantList menuEntries READ menuEntries NOTIFY contentChanged)
    Q_PROPERTY(bool showReplies READ showReplies NOTIFY contentChanged)
    Q_PROPERTY(bool showReplyAll READ showReplyAll NOTIFY contentChanged)
public:
    explicit ThreadScreenState(QObject *parent = nullptr);
    ~ThreadScreenState() override;

    void classBegin() override {}
    // The page loads on creation.
    void componentComplete() override;

    [[nodiscard]] MailStore *store() const { return _store; }
    void setStore(MailStore *store);
    [[nodiscard]] Session *session() const;
    void setSession(Session *session);
    [[nodiscard]] Navigator *navigator() const;
    void setNavigator(Navigator *navigator);
    [[nodiscard]] qint64 threadId() const { return _threadId; }
    void setThreadId(qint64 id);
    [[nodiscard]] MessageListModel *messages() const { return _messages; }
    [[nodiscard]] bool hasData() const { return _data.has_value(); }
    [[nodiscard]] bool offline() const { return _offline; }
    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] QSet<qint64> expanded() const { return _expanded; }

    [[nodiscard]] QList<QJsonObject> msgs() const;
    [[nodiscard]] QString subject() const;
    [[nodiscard]] QString folder() const;
    [[nodiscard]] bool starred() const;
    // Null when every sender is the user (or unknown).
    [[nodiscard]] QString _otherSender() const;
    [[nodiscard]] QString otherSender() const { return _otherSender(); }
    [[nodiscard]] static bool _many(const QJsonObject &message);
    // Maps {key, tooltip, icon}; empty until a conversation is shown.
    [[nodiscard]] QVariantList barActions() const;
    // Maps {key, text}.
    [[nodiscard]] QVariantList menuEntries() const;
    [[nodiscard]] bool showReplies() const;
    [[nodiscard]] bool showReplyAll() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void toggle(qint64 messageId);
    // Runs a bar action or menu entry by its key.
    Q_INVOKABLE void trigger(const QString &key);
    // Rows of the labels sheet: maps {id, name, color, checked}, in the store's order.
    Q_INVOKABLE [[nodiscard]] QVariantList labelRows() const;
    Q_INVOKABLE void chooseLabel(qint64 labelId);
    Q_INVOKABLE void createLabel(const QString &name);
    Q_INVOKABLE void block();
    // "reply", "all" or "forward", always on the last message.
    Q_INVOKABLE void reply(const QString &mode);
    Q_INVOKABLE void editDraft();
    Q_INVOKABLE void download(qint64 attachmentId, const QString &name);
    // The file-save dialog's answer for `ticket`: the chosen file, or an empty URL when cancelled.
    Q_INVOKABLE void saveAnswered(int ticket, const QUrl &file);
    // The file-save dialog for `ticket` could not be shown.
    Q_INVOKABLE void saveFailed(int ticket);
    Q_INVOKABLE void copy(qint64 messageId);

    QCoro::Task<> _load();
    QCoro::Task<> _act(QString action, bool close = true, std::optional<qint64> label = std::nullopt,
                       QString note = {});
    QCoro::Task<> _newLabel(QString name);
    QCoro::Task<> _block();
    QCoro::Task<> _reply(QJsonObject message, QString mode);
    QCoro::Task<> _editDraft();
    QCoro::Task<> _download(qint64 attachmentId, QString name);

signals:
    void storeChanged();
    void sessionChanged();
    void navigatorChanged();
    void threadIdChanged();
    void contentChanged();
    void errorChanged();
    // The view opens the labels sheet with labelRows().
    void labelsRequested();
    // The view shows the file-save dialog, offering `suggestedFile` (the safe name in the
    // user's download folder, or in the home folder when there is none), and answers with
    // saveAnswered(ticket, file), or saveFailed(ticket) when no dialog could be shown.
    void saveRequested(int ticket, const QString &suggestedName, const QUrl &suggestedFile);

private:
    void setError(const QString &value);
    void _notice(const QString &text);
    // Closes the page when there is a page to return to.
    void _close();
    void show(const QJsonObject &answer, bool fromCache);
    [[nodiscard]] QSet<qint64> carriedLabels() const;
    [[nodiscard]] std::optional<QJsonObject> messageById(qint64 id) const;

    QPointer<MailStore> _store;
    QPointer<Session> _session;
    QPointer<Navigator> _navigator;
    qint64 _threadId = 0;
    MessageListModel *_messages;
    std::optional<QJsonObject> _data;
    bool _offline = false;
    QString _error;
    QSet<qint64> _expanded;
    bool _started = false;
    int _lastTicket = 0;
    QHash<int, QByteArray> _pendingSaves;
};

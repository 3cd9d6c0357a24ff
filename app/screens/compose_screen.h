#pragma once

#include "api/api.h"
#include "store/mail_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class Navigator;
class QQuickItem;
Q_MOC_INCLUDE("main/mail_app.h")
Q_MOC_INCLUDE(<QQuickItem>)

// What the compose page starts from; every field is optional.
struct ComposeArgs
{
    QString mode = QStringLiteral("new"); // "new", "reply", "all" or "forward"
    std::optional<QJsonObject> replyTo;
    std::optional<qint64> draftThread;
    QString to;
    QString subject;
    QString body;
    QList<UploadFile> files;
    // Copy recipients of new mail, as "to" (an inbound mailto: link may carry them).
    QString cc;
    QString bcc;
};

// The one way to open the compose page: pushes ComposeScreen on `navigator`
// and completes when it closes.
QCoro::Task<> openCompose(Navigator *navigator, ComposeArgs args = {});

// The shared address pattern of every recipient field.
const QRegularExpression &_emailRe();

// One recipient list (To, Cc or Bcc) as chips, the text being typed, the
// directory suggestions and the error line. The list is the compose page's:
// the field adds to it and removes from it, and reports each edit with `changed`.
class RecipientFieldState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ComposeScreenState")
    // {address, outside} per recipient, in list order.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY recipientsChanged)
    Q_PROPERTY(QString input READ input WRITE _typed NOTIFY inputChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // {name, address} per suggestion, at most six.
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY suggestionsChanged)
    // The suggestion picked with the arrow keys, -1 for none.
    Q_PROPERTY(int highlighted READ highlighted NOTIFY suggestionsChanged)
public:
    static constexpr int lookupDelayMs = 300;
    static constexpr int maxSuggestions = 6;

    explicit RecipientFieldState(QObject *parent = nullptr);

    // The store gives the user's own domain and the directory.
    void setStore(MailStore *store);
    [[nodiscard]] const QStringList &recipients() const { return _recipients; }
    // Fills the list without reporting a change (the page's prefill).
    void setRecipients(QStringList recipients);
    [[nodiscard]] QVariantList chips() const;
    [[nodiscard]] QString input() const { return _input; }
    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] QVariantList suggestions() const;
    [[nodiscard]] int highlighted() const { return _highlighted; }
    [[nodiscard]] bool outside(const QString &address) const;

    // Runs on every change of the typed text.
    Q_INVOKABLE void _typed(const QString &text);
    // Turns raw text into a recipient, or into the error line.
    Q_INVOKABLE void _add(const QString &raw);
    // Enter in the input: the highlighted suggestion, else what is typed.
    Q_INVOKABLE void enter();
    // A press outside the input: what is typed joins before the press acts.
    Q_INVOKABLE void commit();
    Q_INVOKABLE void choose(int index);
    // Moves the highlight by `step` rows; false when there is nothing to move through.
    Q_INVOKABLE bool moveHighlight(int step);
    Q_INVOKABLE void remove(const QString &address);
    // Presses anywhere in the window outside `input` add what is typed first.
    Q_INVOKABLE void watchPresses(QQuickItem *input);

signals:
    void changed();
    void recipientsChanged();
    void inputChanged();
    void errorChanged();
    void suggestionsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> _lookup(QString query);
    void setInput(const QString &text);
    void setError(const QString &text);
    void setSuggestions(QJsonArray items);

    QPointer<MailStore> _store;
    QStringList _recipients;
    QString _input;
    QString _error;
    QJsonArray _suggestions;
    int _highlighted = -1;
    QTimer _debounce;
    QString _pendingQuery;
    QPointer<QQuickItem> _inputItem;
};

// State of the compose page: fills the form once from what it was opened
// with, saves it as a draft three seconds after the last change and on
// leaving, uploads attachments one at a time, and sends it.
class ComposeScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MailStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    // The seven values of openCompose, set once before the page completes.
    Q_PROPERTY(QString mode MEMBER _mode NOTIFY argsChanged)
    Q_PROPERTY(QVariantMap replyTo READ replyTo WRITE setReplyTo NOTIFY argsChanged)
    Q_PROPERTY(QVariant draftThread MEMBER _draftThreadArg NOTIFY argsChanged)
    Q_PROPERTY(QString to MEMBER _toArg NOTIFY argsChanged)
    Q_PROPERTY(QString subject MEMBER _subjectArg NOTIFY argsChanged)
    Q_PROPERTY(QString body MEMBER _bodyArg NOTIFY argsChanged)
    Q_PROPERTY(QVariantList files MEMBER _filesArg NOTIFY argsChanged)
    Q_PROPERTY(QString cc MEMBER _ccArg NOTIFY argsChanged)
    Q_PROPERTY(QString bcc MEMBER _bccArg NOTIFY argsChanged)

    Q_PROPERTY(QString title READ title NOTIFY argsChanged)
    Q_PROPERTY(QString fromLine READ fromLine NOTIFY storeChanged)
    Q_PROPERTY(RecipientFieldState *toField READ toField CONSTANT)
    Q_PROPERTY(RecipientFieldState *ccField READ ccField CONSTANT)
    Q_PROPERTY(RecipientFieldState *bccField READ bccField CONSTANT)
    Q_PROPERTY(QString subjectText READ subjectText WRITE setSubjectText NOTIFY subjectTextChanged)
    Q_PROPERTY(QString bodyText READ bodyText WRITE setBodyText NOTIFY bodyTextChanged)
    // The body field's document: its edits reach bodyText piece by piece, so a key
    // in a long body copies no whole text (they are not notified: the field shows them).
    Q_PROPERTY(
        QQuickTextDocument *bodyDocument READ bodyDocument WRITE setBodyDocument NOTIFY bodyDocumentChanged)
    // {id, label} per attachment chip.
    Q_PROPERTY(QVariantList attachments READ attachmentsVariant NOTIFY attachmentsChanged)
    Q_PROPERTY(bool showCc READ showCc NOTIFY formChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY formChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY formChanged)
    Q_PROPERTY(bool loadingDraft READ loadingDraft NOTIFY formChanged)
    Q_PROPERTY(QString error READ error NOTIFY formChanged)
    // The name of the file on its way up, while uploading.
    Q_PROPERTY(QString uploadName READ uploadName NOTIFY formChanged)
    // Bytes sent of the file on its way up, 0 to 1.
    Q_PROPERTY(qreal uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)
public:
    static constexpr int autosaveMs = 3000;

    explicit ComposeScreenState(QObject *parent = nullptr);
    ~ComposeScreenState() override;

    void classBegin() override {}
    // The fields are filled once, then changes are listened to.
    void componentComplete() override;

    [[nodiscard]] MailStore *store() const { return _store; }
    void setStore(MailStore *store);
    [[nodiscard]] Navigator *navigator() const;
    void setNavigator(Navigator *navigator);
    [[nodiscard]] QVariantMap replyTo() const;
    void setReplyTo(const QVariantMap &message);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString fromLine() const;
    [[nodiscard]] RecipientFieldState *toField() const { return _to; }
    [[nodiscard]] RecipientFieldState *ccField() const { return _cc; }
    [[nodiscard]] RecipientFieldState *bccField() const { return _bcc; }
    [[nodiscard]] QString subjectText() const { return _subject; }
    void setSubjectText(const QString &text);
    [[nodiscard]] QString bodyText() const { return _body; }
    void setBodyText(const QString &text);
    [[nodiscard]] QQuickTextDocument *bodyDocument() const { return _bodyDocument; }
    void setBodyDocument(QQuickTextDocument *document);
    [[nodiscard]] const QJsonArray &attachments() const { return _attachments; }
    [[nodiscard]] QVariantList attachmentsVariant() const;
    [[nodiscard]] bool showCc() const { return _showCc; }
    [[nodiscard]] bool sending() const { return _sending; }
    [[nodiscard]] bool uploading() const { return _uploading; }
    [[nodiscard]] bool loadingDraft() const { return _loadingDraft; }
    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] QString uploadName() const { return _uploadName; }
    [[nodiscard]] qreal uploadProgress() const { return _uploadProgress; }
    [[nodiscard]] std::optional<qint64> draftId() const { return _draftId; }
    [[nodiscard]] std::optional<qint64> inReplyTo() const { return _inReplyTo; }
    [[nodiscard]] bool dirty() const { return _dirty; }
    [[nodiscard]] bool autosavePending() const { return _autosave.isActive(); }
    [[nodiscard]] bool _empty() const;
    [[nodiscard]] QString signatureBlock() const;
    [[nodiscard]] QJsonObject _payload() const;

    Q_INVOKABLE void showCcFields();
    // A caret or selection move in the subject or body, which counts as a change.
    Q_INVOKABLE void caretMoved();
    Q_INVOKABLE void removeAttachment(int index);
    // The top bar's buttons, the keyboard and dropped files.
    Q_INVOKABLE void back();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void send();
    Q_INVOKABLE void attach();
    // The file dialog's answer (several files; empty when cancelled), also files dropped on the page.
    Q_INVOKABLE void filesChosen(const QList<QUrl> &files);

    QCoro::Task<> _prefill();
    void _changed();
    QCoro::Task<> _saveDraft();
    QCoro::Task<bool> _leave();
    QCoro::Task<> _discard();
    QCoro::Task<> _upload(QList<UploadFile> files);
    QCoro::Task<> _send();
    static QStringList _addrs(const QJsonValue &people);
    // A chosen or dropped file: a local file by its path, anything else read into memory.
    static std::optional<UploadFile> uploadFileFor(const QUrl &url);

    // Every compose page still open; the window's close button saves them first.
    static QList<ComposeScreenState *> openScreens();
    // Leaves every open compose page, saving what was typed.
    static QCoro::Task<> leaveAll();

signals:
    void storeChanged();
    void navigatorChanged();
    void argsChanged();
    void subjectTextChanged();
    void bodyTextChanged();
    void bodyDocumentChanged();
    void attachmentsChanged();
    void formChanged();
    void uploadProgressChanged();
    // The view opens the file-open dialog and answers with filesChosen().
    void attachRequested();
    // The view shows the outside-mail dialog with this text.
    void externalRequested(const QString &text);
    // A draft save finished, whatever its outcome.
    void saveSettled();

private:
    void setError(const QString &text);
    void setAttachments(QJsonArray attachments);
    void _bodyEdited(int from, int removed, int added);
    void _notice(const QString &text);
    void _close();
    void _fillNew();
    void _fillForward(const QJsonObject &message, const QString &body);
    void _fillReply(const QJsonObject &message, const QString &body, bool all);
    QCoro::Task<> _fillDraft(qint64 threadId);
    QCoro::Task<> _waitForSave();
    QCoro::Task<> _back();

    QPointer<MailStore> _store;
    QPointer<Navigator> _navigator;
    QString _mode = QStringLiteral("new");
    // The answered message without its body, which is kept as given: a long body is
    // copied once, into the quote, not first into a JSON object and out again.
    QJsonObject _replyTo;
    QVariant _replyBody;
    bool _hasReplyTo = false;
    QVariant _draftThreadArg;
    QString _toArg;
    QString _subjectArg;
    QString _bodyArg;
    QVariantList _filesArg;
    QString _ccArg;
    QString _bccArg;

    RecipientFieldState *_to;
    RecipientFieldState *_cc;
    RecipientFieldState *_bcc;
    QString _subject;
    QString _body;
    QPointer<QQuickTextDocument> _bodyDocument;
    QJsonArray _attachments;
    std::optional<qint64> _draftId;
    std::optional<qint64> _inReplyTo;
    bool _showCc = false;
    bool _sending = false;
    bool _uploading = false;
    bool _loadingDraft = false;
    bool _dirty = false;
    bool _saving = false;
    bool _closed = false;
    bool _listening = false;
    // Counts changes, so that a save answers for exactly what it sent.
    quint64 _edits = 0;
    QTimer _autosave;
    QString _error;
    QString _uploadName;
    qreal _uploadProgress = 0;
};

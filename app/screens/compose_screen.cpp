/*
 * Drives the compose page through two QML-facing objects: a RecipientFieldState for each of To, Cc
 * and Bcc, and a ComposeScreenState for the page, which openCompose pushes with its arguments. A
 * recipient field turns typed text into lower-cased address chips, asks the directory for
 * suggestions after a pause and drops answers for text that has since changed. The page fills
 * itself once, from a draft thread, a reply, a forward or plain arguments, and only then counts
 * edits; each edit marks it dirty and restarts the autosave timer. Draft saves run one at a time
 * through _saving and saveSettled, and leaving, discarding and sending wait for a save in flight
 * first, so they see the draft id it made. Every page sits in a shared list so leaveAll can reach
 * them all.
 */
#include "screens/compose_screen.h"

#include "api/mail_service.h"
#include "i18n/i18n.h"
#include "main/mail_app.h"
#include "store/mail_store.h"
#include "utils/fmt.h"
#include "utils/ist.h"
#include "utils/wire.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariantList>

#include <algorithm>
#include <stdexcept>

namespace {

QList<ComposeScreenState *> &liveScreens()
{
    // The constructor adds each page and the destructor removes it, so the list holds every
    // existing page, closed or not.
    static QList<ComposeScreenState *> screens;
    return screens;
}

QString text(const QJsonValue &value)
{
    // Values that are not strings go through QVariant's string form, e.g. the number 42 gives
    // "42".
    return value.isString() ? value.toString() : value.toVariant().toString();
}

std::optional<qint64> optionalId(const QJsonValue &value)
{
    // Only a JSON number gives an id; an id sent as a string gives nullopt.
    if (!value.isDouble())
        return std::nullopt;
    return integerPart(value);
}

QJsonArray copiesOf(const QJsonValue &list)
{
    // Entries that are not objects are dropped, and a value that is not an array gives an empty
    // list.
    QJsonArray copies;
    for (const QJsonValue &entry : list.toArray()) {
        if (entry.isObject())
            copies.append(entry.toObject());
    }
    return copies;
}

// Store and payload are taken by value, so the coroutine frame keeps them after the page that
// started it is destroyed.
QCoro::Task<> saveUnattended(QPointer<MailStore> store, QJsonObject payload)
{
    try {
        auto request = store->svc->saveDraft(payload);
        co_await request;
        // The store may be gone by the time the answer arrives.
        if (store)
            store->changed();
    } catch (...) {
        // Nobody is left to tell.
    }
}

} // namespace

QCoro::Task<> openCompose(Navigator *navigator, ComposeArgs args)
{
    if (!navigator)
        co_return;
    QVariantList files;
    for (const UploadFile &file : args.files) {
        QVariantMap entry{{QLatin1String("name"), file.name}, {QLatin1String("path"), file.path}};
        // The bytes key is present only for a file already read into memory; _prefill rebuilds
        // UploadFile from the same keys.
        if (file.bytes)
            entry.insert(QLatin1String("bytes"), *file.bytes);
        files.append(entry);
    }
    QVariantMap properties{{QLatin1String("mode"), args.mode},       {QLatin1String("to"), args.to},
                           {QLatin1String("subject"), args.subject}, {QLatin1String("body"), args.body},
                           {QLatin1String("files"), files},          {QLatin1String("cc"), args.cc},
                           {QLatin1String("bcc"), args.bcc}};
    // Optional arguments are added only when set, so the page keeps its own defaults otherwise.
    if (args.replyTo)
        properties.insert(QLatin1String("replyTo"), args.replyTo->toVariantMap());
    if (args.draftThread)
        properties.insert(QLatin1String("draftThread"), *args.draftThread);
    co_await navigator->push(QLatin1String("ComposeScreen"), properties);
}

const QRegularExpression &_emailRe()
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s<>,;\"]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    return pattern;
}

// ---------------------------------------------------------------------------
// Recipient field

RecipientFieldState::RecipientFieldState(QObject *parent) : QObject(parent)
{
    _debounce.setSingleShot(true);
    _debounce.setInterval(lookupDelayMs);
    // The lookup uses the query stored when the timer was last started.
    connect(&_debounce, &QTimer::timeout, this, [this] { _lookup(_pendingQuery); });
}

void RecipientFieldState::setStore(MailStore *store)
{
    _store = store;
    // Emitted because each chip's outside flag depends on the store's domain.
    emit recipientsChanged();
}

void RecipientFieldState::setRecipients(QStringList recipients)
{
    _recipients = std::move(recipients);
    emit recipientsChanged();
}

bool RecipientFieldState::outside(const QString &address) const
{
    const QString domain = _store ? _store->domain() : QString();
    return !address.endsWith(QLatin1Char('@') + domain);
}

QVariantList RecipientFieldState::chips() const
{
    QVariantList list;
    for (const QString &address : _recipients)
        list.append(
            QVariantMap{{QStringLiteral("address"), address}, {QStringLiteral("outside"), outside(address)}});
    return list;
}

QVariantList RecipientFieldState::suggestions() const
{
    QVariantList list;
    for (const QJsonValue &entry : _suggestions) {
        const QJsonObject item = entry.toObject();
        list.append(QVariantMap{{QStringLiteral("name"), text(item.value(QLatin1String("name")))},
                                {QStringLiteral("address"), text(item.value(QLatin1String("address")))}});
    }
    return list;
}

void RecipientFieldState::setInput(const QString &value)
{
    if (value == _input)
        return;
    _input = value;
    emit inputChanged();
}

void RecipientFieldState::setError(const QString &value)
{
    if (value == _error)
        return;
    _error = value;
    emit errorChanged();
}

void RecipientFieldState::setSuggestions(QJsonArray items)
{
    // Longer answers are cut to maxSuggestions before comparing.
    while (items.size() > maxSuggestions)
        items.removeLast();
    // A list equal to the current one with nothing highlighted changes nothing; any other call
    // resets the highlight.
    if (items == _suggestions && _highlighted == -1)
        return;
    _suggestions = std::move(items);
    _highlighted = -1;
    emit suggestionsChanged();
}

void RecipientFieldState::_typed(const QString &value)
{
    setInput(value);
    if (value.endsWith(QLatin1Char(',')) || value.endsWith(QLatin1Char(';')) ||
        value.endsWith(QLatin1Char(' '))) {
        _add(value);
        return;
    }
    // Each keystroke restarts the timer, so only a pause of lookupDelayMs sends a lookup.
    _debounce.stop();
    const QString query = value.trimmed();
    // One trimmed character or none clears the suggestions instead of asking.
    if (query.size() > 1) {
        _pendingQuery = query;
        _debounce.start();
        return;
    }
    setSuggestions({});
}

QCoro::Task<> RecipientFieldState::_lookup(QString query)
{
    if (!_store)
        co_return;
    // The field can be destroyed while the request is pending, so only self is used after the
    // await; failed requests are dropped silently.
    QPointer<RecipientFieldState> self(this);
    QJsonObject answer;
    try {
        auto request = _store->svc->directory(query);
        answer = co_await request;
    } catch (...) {
        co_return;
    }
    // An answer for text that has changed since is dropped.
    if (!self || self->_input.trimmed() != query)
        co_return;
    self->setSuggestions(answer.value(QLatin1String("items")).toArray());
}

void RecipientFieldState::_add(const QString &raw)
{
    QString s = raw.trimmed();
    if (s.endsWith(QLatin1Char(',')) || s.endsWith(QLatin1Char(';')))
        s.chop(1);
    s = s.trimmed().toLower();
    if (s.isEmpty())
        return;
    // The text stays in the input so it can be corrected, with the error shown beside it.
    if (!_emailRe().match(s).hasMatch()) {
        setError(t(QStringLiteral("Not an email address")) + QStringLiteral(": ") + s);
        return;
    }
    _debounce.stop();
    // A duplicate adds no chip, but the input is still cleared and changed is still emitted.
    if (!_recipients.contains(s)) {
        _recipients.append(s);
        emit recipientsChanged();
    }
    setInput({});
    setSuggestions({});
    setError({});
    emit changed();
}

void RecipientFieldState::enter()
{
    // A highlighted suggestion wins over the typed text.
    if (_highlighted >= 0 && _highlighted < _suggestions.size()) {
        choose(_highlighted);
        return;
    }
    _add(_input);
}

void RecipientFieldState::commit()
{
    // Blank input is left alone; invalid text keeps the input and sets the error.
    if (!_input.trimmed().isEmpty())
        _add(_input);
}

void RecipientFieldState::choose(int index)
{
    if (index < 0 || index >= _suggestions.size())
        return;
    _add(text(_suggestions.at(index).toObject().value(QLatin1String("address"))));
}

bool RecipientFieldState::moveHighlight(int step)
{
    if (_suggestions.isEmpty())
        return false;
    const int count = static_cast<int>(_suggestions.size());
    // Wraps round: from no highlight, down goes to the first and up to the last; with 3 items, +1
    // from 2 gives 0 and -1 from 0 gives (0-1+3)%3 = 2.
    _highlighted = _highlighted < 0 ? (step > 0 ? 0 : count - 1) : (_highlighted + step + count) % count;
    emit suggestionsChanged();
    return true;
}

void RecipientFieldState::remove(const QString &address)
{
    if (!_recipients.removeOne(address))
        return;
    emit recipientsChanged();
    emit changed();
}

void RecipientFieldState::watchPresses(QQuickItem *input)
{
    _inputItem = input;
    if (!input)
        return;
    // The filter sits on the window, so it sees presses anywhere on the page; windowChanged covers
    // an item that gets its window later.
    if (input->window())
        input->window()->installEventFilter(this);
    connect(input, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
        if (window)
            window->installEventFilter(this);
    });
}

bool RecipientFieldState::eventFilter(QObject *watched, QEvent *event)
{
    // Taken on the way down, before the item under the pointer (the Send button) acts.
    if (event->type() == QEvent::MouseButtonPress && _inputItem && _inputItem->isVisible() &&
        !_input.trimmed().isEmpty()) {
        const auto *press = static_cast<QMouseEvent *>(event);
        // A press outside the input while text is pending turns that text into a chip.
        if (!_inputItem->contains(_inputItem->mapFromScene(press->scenePosition())))
            commit();
    }
    // The event is never consumed, so the pressed item still acts.
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Compose page

ComposeScreenState::ComposeScreenState(QObject *parent)
    : QObject(parent), _to(new RecipientFieldState(this)), _cc(new RecipientFieldState(this)),
      _bcc(new RecipientFieldState(this))
{
    _autosave.setSingleShot(true);
    _autosave.setInterval(autosaveMs);
    connect(&_autosave, &QTimer::timeout, this, [this] { _saveDraft(); });
    // Chip changes in any field feed the same dirty flag and autosave timer as text edits.
    for (RecipientFieldState *field : {_to, _cc, _bcc})
        connect(field, &RecipientFieldState::changed, this, &ComposeScreenState::_changed);
    liveScreens().append(this);
}

ComposeScreenState::~ComposeScreenState()
{
    liveScreens().removeAll(this);
    // Taken away without leaving (every page above the shell closed at once): what was
    // typed is still saved.
    if (!_closed && _listening && _dirty && !_empty() && _store) {
        QJsonObject payload = _payload();
        if (_draftId)
            payload.insert(QStringLiteral("id"), *_draftId);
        // Not awaited; the coroutine outlives the page.
        saveUnattended(_store, payload);
    }
}

QList<ComposeScreenState *> ComposeScreenState::openScreens()
{
    QList<ComposeScreenState *> open;
    for (ComposeScreenState *screen : liveScreens()) {
        if (!screen->_closed)
            open.append(screen);
    }
    return open;
}

QCoro::Task<> ComposeScreenState::leaveAll()
{
    // A snapshot in QPointers, because awaiting a leave can destroy pages and change the live
    // list; pages are left one after another.
    QList<QPointer<ComposeScreenState>> screens;
    for (ComposeScreenState *screen : openScreens())
        screens.append(screen);
    for (const QPointer<ComposeScreenState> &screen : screens) {
        if (screen) {
            auto leave = screen->_leave();
            co_await leave;
        }
    }
}

void ComposeScreenState::setStore(MailStore *store)
{
    if (store == _store)
        return;
    _store = store;
    // Fields need the store for their outside flags and directory lookups.
    for (RecipientFieldState *field : {_to, _cc, _bcc})
        field->setStore(store);
    emit storeChanged();
}

Navigator *ComposeScreenState::navigator() const
{
    return _navigator;
}

void ComposeScreenState::setNavigator(Navigator *navigator)
{
    if (navigator == _navigator)
        return;
    _navigator = navigator;
    emit navigatorChanged();
}

void ComposeScreenState::setReplyTo(const QVariantMap &message)
{
    QVariantMap rest = message;
    // The body is kept apart as a QVariant and rejoined by replyTo(); an empty map means no reply.
    _replyBody = rest.take(QStringLiteral("body"));
    _replyTo = QJsonObject::fromVariantMap(rest);
    _hasReplyTo = !message.isEmpty();
    emit argsChanged();
}

QVariantMap ComposeScreenState::replyTo() const
{
    QVariantMap message = _replyTo.toVariantMap();
    if (_replyBody.isValid())
        message.insert(QStringLiteral("body"), _replyBody);
    return message;
}

QString ComposeScreenState::title() const
{
    // Forward mode takes precedence over the reply title.
    if (_mode == QLatin1String("forward"))
        return t(QStringLiteral("Forward"));
    return _hasReplyTo ? t(QStringLiteral("Reply")) : t(QStringLiteral("New mail"));
}

QString ComposeScreenState::fromLine() const
{
    if (!_store)
        return {};
    return t(QStringLiteral("From")) + QStringLiteral(": ") + _store->name() + QStringLiteral(" <") +
           _store->address() + QLatin1Char('>');
}

void ComposeScreenState::setSubjectText(const QString &value)
{
    if (value == _subject)
        return;
    _subject = value;
    emit subjectTextChanged();
    if (_listening)
        _changed();
}

void ComposeScreenState::setBodyText(const QString &value)
{
    if (value == _body)
        return;
    _body = value;
    emit bodyTextChanged();
    if (_listening)
        _changed();
}

void ComposeScreenState::setBodyDocument(QQuickTextDocument *document)
{
    if (document == _bodyDocument)
        return;
    // Signals of the old document to this object are cut, so only the current document updates
    // _body.
    if (_bodyDocument && _bodyDocument->textDocument())
        disconnect(_bodyDocument->textDocument(), nullptr, this, nullptr);
    _bodyDocument = document;
    if (document && document->textDocument())
        connect(document->textDocument(), &QTextDocument::contentsChange, this,
                &ComposeScreenState::_bodyEdited);
    emit bodyDocumentChanged();
}

// Keeps _body equal to the document's plain text piece by piece, without calling toPlainText on
// every keystroke. Typing "x" at 5 in a 10-character body gives from 5, removed 0, added 1: "x" is
// inserted at 5 and the size, 11, matches the document.
void ComposeScreenState::_bodyEdited(int from, int removed, int added)
{
    QTextDocument *document = _bodyDocument ? _bodyDocument->textDocument() : nullptr;
    if (!document)
        return;
    // The document ends in a block separator that is no part of the text; a change of the
    // whole document counts it on both sides.
    const int length = document->characterCount() - 1;
    // Positions are clamped to both the held text and the document, so a report past either end
    // cannot index out of range.
    from = std::clamp(from, 0, std::min(int(_body.size()), length));
    removed = std::clamp(removed, 0, int(_body.size()) - from);
    added = std::clamp(added, 0, length - from);
    QTextCursor piece(document);
    piece.setPosition(from);
    piece.setPosition(from + added, QTextCursor::KeepAnchor);
    // The characters the whole text would have here (as QTextDocument::toPlainText gives them).
    QString inserted = piece.selectedText();
    // Separator characters from selectedText become newlines and non-breaking spaces become
    // spaces.
    for (QChar &c : inserted) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c.unicode() == 0xfdd0 ||
            c.unicode() == 0xfdd1)
            c = QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
    // A change that leaves the text as it was, such as a format change, does not count as an edit.
    if (QStringView(_body).mid(from, removed) == inserted)
        return;
    _body.replace(from, removed, inserted);
    // A change reported short of what it touched: the whole text once.
    if (_body.size() != length)
        _body = document->toPlainText();
    if (_listening)
        _changed();
}

QVariantList ComposeScreenState::attachmentsVariant() const
{
    QVariantList list;
    for (const QJsonValue &entry : _attachments) {
        const QJsonObject file = entry.toObject();
        list.append(QVariantMap{
            {QStringLiteral("id"), integerPart(file.value(QLatin1String("id")))},
            {QStringLiteral("label"), text(file.value(QLatin1String("name"))) + QStringLiteral(" · ") +
                                          fileSize(file.value(QLatin1String("size")).toDouble())}});
    }
    return list;
}

bool ComposeScreenState::_empty() const
{
    // Whitespace-only subject and body count as empty; a body holding only the signature does not.
    return _to->recipients().isEmpty() && _cc->recipients().isEmpty() && _bcc->recipients().isEmpty() &&
           _subject.trimmed().isEmpty() && _body.trimmed().isEmpty() && _attachments.isEmpty();
}

QString ComposeScreenState::signatureBlock() const
{
    const QString signature =
        _store ? _store->me().value(QLatin1String("signature")).toVariant().toString().trimmed() : QString();
    // The signature goes below a "-- " line, e.g. signature "Ann" gives "\n\n-- \nAnn"; a blank
    // signature adds nothing.
    return signature.isEmpty() ? QString() : QStringLiteral("\n\n-- \n") + signature;
}

QJsonObject ComposeScreenState::_payload() const
{
    QJsonArray ids;
    // Attachments travel as ids only; the subject is trimmed but the body is sent as typed.
    for (const QJsonValue &entry : _attachments)
        ids.append(integerPart(entry.toObject().value(QLatin1String("id"))));
    QJsonObject payload{{QStringLiteral("to"), QJsonArray::fromStringList(_to->recipients())},
                        {QStringLiteral("cc"), QJsonArray::fromStringList(_cc->recipients())},
                        {QStringLiteral("bcc"), QJsonArray::fromStringList(_bcc->recipients())},
                        {QStringLiteral("subject"), _subject.trimmed()},
                        {QStringLiteral("body"), _body},
                        {QStringLiteral("attachments"), ids}};
    // The draft id or draft_id is added by the callers, not here.
    if (_inReplyTo)
        payload.insert(QStringLiteral("in_reply_to"), *_inReplyTo);
    return payload;
}

QStringList ComposeScreenState::_addrs(const QJsonValue &people)
{
    QStringList addresses;
    for (const QJsonValue &person : people.toArray())
        addresses.append(text(person.toObject().value(QLatin1String("address"))));
    return addresses;
}

void ComposeScreenState::setError(const QString &value)
{
    if (value == _error)
        return;
    _error = value;
    emit formChanged();
}

void ComposeScreenState::setAttachments(QJsonArray attachments)
{
    _attachments = std::move(attachments);
    emit attachmentsChanged();
}

void ComposeScreenState::_notice(const QString &value)
{
    if (_navigator)
        _navigator->showNotice(value);
}

void ComposeScreenState::_close()
{
    // Runs once; stopping the timer keeps a save from starting after the page is gone.
    if (_closed)
        return;
    _closed = true;
    _autosave.stop();
    if (_navigator)
        _navigator->pop();
}

void ComposeScreenState::componentComplete()
{
    // The returned task is not awaited.
    _prefill();
}

// ---------------------------------------------------------------------------
// Prefill

QCoro::Task<> ComposeScreenState::_prefill()
{
    // Listening starts before the draft loads, so filling the fields through the setters starts
    // the autosave timer; _fillDraft clears _dirty at the end, so that timer finds nothing to
    // save.
    if (_draftThreadArg.isValid() && !_draftThreadArg.isNull()) {
        _listening = true;
        auto fill = _fillDraft(_draftThreadArg.toLongLong());
        co_await fill;
        co_return;
    }
    if (_hasReplyTo && _mode == QLatin1String("forward"))
        _fillForward(_replyTo, _replyBody.toString());
    else if (_hasReplyTo)
        _fillReply(_replyTo, _replyBody.toString(), _mode == QLatin1String("all"));
    else
        _fillNew();
    // The fill's own text does not count as an unsaved change.
    _dirty = false;
    _listening = true;
    // Files given as arguments are uploaded only for new mail.
    if (!_hasReplyTo && !_filesArg.isEmpty()) {
        QList<UploadFile> files;
        for (const QVariant &entry : _filesArg) {
            const QVariantMap file = entry.toMap();
            UploadFile upload{file.value(QStringLiteral("name")).toString(),
                              file.value(QStringLiteral("path")).toString(), std::nullopt};
            if (file.contains(QStringLiteral("bytes")))
                upload.bytes = file.value(QStringLiteral("bytes")).toByteArray();
            files.append(upload);
        }
        // After the first frame of the page.
        QPointer<ComposeScreenState> self(this);
        QTimer::singleShot(0, this, [self, files] {
            if (self)
                self->_upload(files);
        });
    }
}

void ComposeScreenState::_fillNew()
{
    const auto pieces = [](const QString &list) {
        QStringList addresses;
        for (const QString &piece : list.split(QRegularExpression(QStringLiteral("[,;]")))) {
            if (!piece.trimmed().isEmpty())
                addresses.append(piece.trimmed());
        }
        return addresses;
    };
    _to->setRecipients(pieces(_toArg));
    _cc->setRecipients(pieces(_ccArg));
    _bcc->setRecipients(pieces(_bccArg));
    _showCc = !_cc->recipients().isEmpty() || !_bcc->recipients().isEmpty();
    _subject = _subjectArg;
    _body = _bodyArg + signatureBlock();
    emit subjectTextChanged();
    emit bodyTextChanged();
}

void ComposeScreenState::_fillForward(const QJsonObject &message, const QString &body)
{
    const QString subject = text(message.value(QLatin1String("subject")));
    _subject =
        subject.toLower().startsWith(QLatin1String("fwd:")) ? subject : QStringLiteral("Fwd: ") + subject;
    const QJsonObject from = message.value(QLatin1String("from")).toObject();
    // The signature comes first, above the forwarded block.
    _body = signatureBlock() + QStringLiteral("\n\n---------- ") + t(QStringLiteral("Forwarded message")) +
            QStringLiteral(" ----------\n") + t(QStringLiteral("From")) + QStringLiteral(": ") +
            text(from.value(QLatin1String("name"))) + QStringLiteral(" <") +
            text(from.value(QLatin1String("address"))) + QStringLiteral(">\n") + t(QStringLiteral("Date")) +
            QStringLiteral(": ") + mailTimeFull(message.value(QLatin1String("at"))) + QLatin1Char('\n') +
            t(QStringLiteral("Subject")) + QStringLiteral(": ") + subject + QLatin1Char('\n') +
            t(QStringLiteral("To")) + QStringLiteral(": ") +
            _addrs(message.value(QLatin1String("to"))).join(QStringLiteral(", ")) + QStringLiteral("\n\n") +
            body;
    // The original's attachments are carried over to the forward.
    setAttachments(copiesOf(message.value(QLatin1String("attachments"))));
    emit subjectTextChanged();
    emit bodyTextChanged();
}

void ComposeScreenState::_fillReply(const QJsonObject &message, const QString &answered, bool all)
{
    _inReplyTo = optionalId(message.value(QLatin1String("id")));
    const QString subject = text(message.value(QLatin1String("subject")));
    _subject =
        subject.toLower().startsWith(QLatin1String("re:")) ? subject : QStringLiteral("Re: ") + subject;

    const QJsonObject from = message.value(QLatin1String("from")).toObject();
    const QString own = _store ? _store->address() : QString();
    // A reply to one's own message goes to its recipients instead of back to oneself.
    QStringList to = isTrue(message.value(QLatin1String("mine")))
                         ? _addrs(message.value(QLatin1String("to")))
                         : QStringList{text(from.value(QLatin1String("address")))};
    // Reply-all leaves out one's own address and repeats: from a, to [me, b], cc [b, c] gives To
    // [a, b] and Cc [c].
    if (all) {
        for (const QString &address : _addrs(message.value(QLatin1String("to")))) {
            if (address != own && !to.contains(address))
                to.append(address);
        }
        QStringList cc;
        for (const QString &address : _addrs(message.value(QLatin1String("cc")))) {
            if (address != own && !to.contains(address))
                cc.append(address);
        }
        _cc->setRecipients(cc);
        _showCc = !cc.isEmpty();
    }
    _to->setRecipients(to);

    const QString sender = text(from.value(QLatin1String("name"))).isEmpty()
                               ? text(from.value(QLatin1String("address")))
                               : text(from.value(QLatin1String("name")));
    const QString header = t(QStringLiteral("On")) + QLatin1Char(' ') +
                           mailTimeFull(message.value(QLatin1String("at"))) + QStringLiteral(", ") + sender +
                           QLatin1Char(' ') + t(QStringLiteral("wrote")) + QLatin1Char(':');
    // One pass over the answered body: a reply to a long message stays linear in its size.
    QString body = signatureBlock() + QStringLiteral("\n\n") + header + QStringLiteral("\n> ");
    // Each newline in the answered text adds a two-character "> ", so this reserves room for all
    // of them at once.
    body.reserve(body.size() + answered.size() + 2 * answered.count(QLatin1Char('\n')));
    // The first line's "> " is already in the header string; each newline adds the next, so
    // "hi\nyo" becomes "> hi\n> yo".
    for (qsizetype from = 0;;) {
        const qsizetype end = answered.indexOf(QLatin1Char('\n'), from);
        if (end < 0) {
            body.append(QStringView(answered).mid(from));
            break;
        }
        body.append(QStringView(answered).mid(from, end + 1 - from));
        body.append(QStringLiteral("> "));
        from = end + 1;
    }
    _body = std::move(body);
    emit subjectTextChanged();
    emit bodyTextChanged();
    emit formChanged();
}

QCoro::Task<> ComposeScreenState::_fillDraft(qint64 threadId)
{
    QPointer<ComposeScreenState> self(this);
    _loadingDraft = true;
    emit formChanged();
    try {
        // Thrown so a missing store takes the same path as a failed request.
        if (!_store)
            throw std::runtime_error("no store");
        auto request = _store->svc->thread(threadId);
        const QJsonObject answer = co_await request;
        if (self) {
            QJsonObject draft;
            // The last message whose status is draft wins.
            for (const QJsonValue &entry : answer.value(QLatin1String("messages")).toArray()) {
                if (text(entry.toObject().value(QLatin1String("status"))) == QLatin1String("draft"))
                    draft = entry.toObject();
            }
            if (!draft.isEmpty()) {
                _draftId = optionalId(draft.value(QLatin1String("id")));
                _inReplyTo = optionalId(draft.value(QLatin1String("in_reply_to")));
                // Draft values are appended to what the fields already hold.
                _to->setRecipients(_to->recipients() + _addrs(draft.value(QLatin1String("to"))));
                _cc->setRecipients(_cc->recipients() + _addrs(draft.value(QLatin1String("cc"))));
                _bcc->setRecipients(_bcc->recipients() + _addrs(draft.value(QLatin1String("bcc"))));
                _showCc = !_cc->recipients().isEmpty() || !_bcc->recipients().isEmpty();
                setSubjectText(text(draft.value(QLatin1String("subject"))));
                setBodyText(text(draft.value(QLatin1String("body"))));
                QJsonArray attachments = _attachments;
                for (const QJsonValue &file : copiesOf(draft.value(QLatin1String("attachments"))))
                    attachments.append(file);
                setAttachments(attachments);
            }
        }
    } catch (...) {
        // An empty form: a later save makes a new draft.
    }
    if (!self)
        co_return;
    // The loaded draft is not saved back until it is edited.
    _loadingDraft = false;
    emit formChanged();
    _dirty = false;
}

// ---------------------------------------------------------------------------
// Changes and drafts

void ComposeScreenState::_changed()
{
    if (!_listening || _closed)
        return;
    // Every counted change bumps _edits, so a save in flight can tell whether anything changed
    // after it took its copy.
    _dirty = true;
    ++_edits;
    _autosave.start();
}

void ComposeScreenState::caretMoved()
{
    // A caret move is treated as an edit: it marks the page dirty and pushes the autosave back.
    _changed();
}

void ComposeScreenState::showCcFields()
{
    if (_showCc)
        return;
    _showCc = true;
    emit formChanged();
}

void ComposeScreenState::removeAttachment(int index)
{
    if (index < 0 || index >= _attachments.size())
        return;
    QJsonArray attachments = _attachments;
    attachments.removeAt(index);
    setAttachments(attachments);
    _changed();
}

QCoro::Task<> ComposeScreenState::_waitForSave()
{
    QPointer<ComposeScreenState> self(this);
    // Loops because another save can begin as soon as one settles.
    while (self && self->_saving)
        co_await qCoro(self.data(), &ComposeScreenState::saveSettled);
}

QCoro::Task<> ComposeScreenState::_saveDraft()
{
    QPointer<ComposeScreenState> self(this);
    // One save at a time: a second one would not know the draft the first is making.
    if (_saving) {
        auto earlier = _waitForSave();
        co_await earlier;
        if (!self)
            co_return;
    }
    // Checked after waiting, since the earlier save may have saved everything; a send in progress
    // or an empty page is never saved.
    if (!_dirty || _sending || _empty() || !_store)
        co_return;
    // The edit count at the moment the payload is built.
    const quint64 edits = _edits;
    QJsonObject payload = _payload();
    // With an id, the save names the draft already made instead of making another.
    if (_draftId)
        payload.insert(QStringLiteral("id"), *_draftId);
    _saving = true;
    try {
        auto request = _store->svc->saveDraft(payload);
        const QJsonObject answer = co_await request;
        if (!self)
            co_return;
        const QJsonObject draft = answer.value(QLatin1String("draft")).toObject();
        if (const auto id = optionalId(draft.value(QLatin1String("id"))))
            _draftId = id;
        // What was changed while the save was on its way stays to be saved.
        if (_edits == edits) {
            // The server's attachment list replaces the local one only when nothing changed during
            // the save.
            setAttachments(copiesOf(draft.value(QLatin1String("attachments"))));
            _dirty = false;
        }
    } catch (...) {
        // Saved again with the next change or on leaving.
    }
    if (!self)
        co_return;
    // Cleared after failures too, so code waiting in _waitForSave goes on.
    _saving = false;
    emit saveSettled();
}

// Always yields true; it waits out any save in flight, saves unsaved edits, and shows a notice
// only while the page is open and a draft id is known.
QCoro::Task<bool> ComposeScreenState::_leave()
{
    QPointer<ComposeScreenState> self(this);
    _autosave.stop();
    if (_saving) {
        auto earlier = _waitForSave();
        co_await earlier;
        if (!self)
            co_return true;
    }
    if (_dirty && !_empty()) {
        auto save = _saveDraft();
        co_await save;
        if (!self)
            co_return true;
        if (!_closed && _draftId) {
            _notice(t(QStringLiteral("Saved as draft")));
            if (_store)
                _store->changed();
        }
    }
    co_return true;
}

void ComposeScreenState::back()
{
    _back();
}

QCoro::Task<> ComposeScreenState::_back()
{
    QPointer<ComposeScreenState> self(this);
    auto leave = _leave();
    co_await leave;
    // The page closes only after leaving has finished saving.
    if (self)
        self->_close();
}

void ComposeScreenState::discard()
{
    _discard();
}

QCoro::Task<> ComposeScreenState::_discard()
{
    QPointer<ComposeScreenState> self(this);
    _autosave.stop();
    _dirty = false;
    // Listening stops first, so edits arriving during the wait neither mark the page dirty nor
    // start a save.
    _listening = false;
    // A save on its way would otherwise leave a draft behind.
    if (_saving) {
        auto earlier = _waitForSave();
        co_await earlier;
        if (!self)
            co_return;
    }
    if (_draftId && _store) {
        QPointer<MailStore> store = _store;
        try {
            auto request = store->svc->deleteDraft(*_draftId);
            const QJsonObject answer = co_await request;
            if (store) {
                // The counts in the delete answer go to the store.
                store->takeCounts(answer);
                store->changed();
            }
        } catch (...) {
            // The page closes anyway.
        }
    }
    if (self)
        self->_close();
}

// ---------------------------------------------------------------------------
// Attachments

void ComposeScreenState::attach()
{
    // No file picker while an upload runs or after the page closed.
    if (!_uploading && !_closed)
        emit attachRequested();
}

std::optional<UploadFile> ComposeScreenState::uploadFileFor(const QUrl &url)
{
    // A local file is named by its path and read later; a missing path or a folder gives nullopt.
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isFile())
            return std::nullopt;
        return UploadFile{QFileInfo(path).fileName(), path, std::nullopt};
    }
    // Anything else the dialog can name (a resource) is read at once.
    const QString source =
        url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toString();
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return UploadFile{QFileInfo(url.path()).fileName(), QString(), file.readAll()};
}

void ComposeScreenState::filesChosen(const QList<QUrl> &urls)
{
    if (_closed || urls.isEmpty())
        return;
    QList<UploadFile> files;
    for (const QUrl &url : urls) {
        if (auto file = uploadFileFor(url))
            files.append(*file);
    }
    _upload(files);
}

QCoro::Task<> ComposeScreenState::_upload(QList<UploadFile> files)
{
    // Files are uploaded one after another; a failed file shows a notice and the loop goes on with
    // the next.
    if (files.isEmpty() || _closed || !_store)
        co_return;
    QPointer<ComposeScreenState> self(this);
    QPointer<MailStore> store = _store;
    _uploading = true;
    emit formChanged();
    for (const UploadFile &file : files) {
        self->_uploadName = file.name;
        self->_uploadProgress = 0;
        emit self->formChanged();
        emit self->uploadProgressChanged();
        try {
            if (!store)
                throw std::runtime_error("no store");
            auto request =
                store->svc->api->upload({{QStringLiteral("file"), file}}, [self](qint64 sent, qint64 all) {
                    // A total of zero is skipped to avoid dividing by zero; 512 of 2048 bytes
                    // gives 0.25.
                    if (self && all > 0) {
                        self->_uploadProgress = static_cast<qreal>(sent) / static_cast<qreal>(all);
                        emit self->uploadProgressChanged();
                    }
                });
            const QJsonObject answer = co_await request;
            if (!self)
                co_return;
            QJsonArray attachments = self->_attachments;
            attachments.append(answer.value(QLatin1String("attachment")).toObject());
            self->setAttachments(attachments);
            // Marked dirty directly rather than through _changed, so autosave waits until the last
            // file is done.
            self->_dirty = true;
            ++self->_edits;
        } catch (const ApiException &failure) {
            if (!self)
                co_return;
            self->_notice(file.name + QStringLiteral(": ") + t(failure.message));
        } catch (...) {
            if (!self)
                co_return;
            self->_notice(file.name + QStringLiteral(": ") + t(QStringLiteral("Upload failed.")));
        }
    }
    self->_uploading = false;
    self->_uploadName.clear();
    emit self->formChanged();
    // One _changed at the end starts the autosave for everything uploaded.
    self->_changed();
}

// ---------------------------------------------------------------------------
// Sending

void ComposeScreenState::send()
{
    // A second press while sending, uploading or closed does nothing.
    if (_sending || _uploading || _closed)
        return;
    // Addresses still being typed join first, as a press on Send would add them.
    for (RecipientFieldState *field : {_to, _cc, _bcc})
        field->commit();
    _send();
}

QCoro::Task<> ComposeScreenState::_send()
{
    QPointer<ComposeScreenState> self(this);
    // One recipient in any field is enough.
    if (_to->recipients().isEmpty() && _cc->recipients().isEmpty() && _bcc->recipients().isEmpty()) {
        setError(t(QStringLiteral("Add at least one recipient.")));
        co_return;
    }
    if (!_store)
        co_return;
    QPointer<MailStore> store = _store;
    _autosave.stop();
    _sending = true;
    _error.clear();
    emit formChanged();
    // A draft save still on its way finishes first, so the send names (and removes) the draft
    // it made instead of that draft coming back after the mail went.
    if (_saving) {
        auto earlier = _waitForSave();
        co_await earlier;
        if (!self)
            co_return;
    }
    QJsonObject payload = _payload();
    if (_draftId)
        payload.insert(QStringLiteral("draft_id"), *_draftId);
    try {
        auto request = store->svc->send(payload);
        const QJsonObject answer = co_await request;
        // The counts are taken even when the page is already gone.
        if (store) {
            store->takeCounts(answer);
            store->changed();
        }
        if (!self || self->_closed)
            co_return;
        const QJsonValue external = answer.value(QLatin1String("external"));
        // A missing or non-object "external" counts as sent; otherwise its "sent" flag decides.
        const bool sent = !external.isObject() || isTrue(external.toObject().value(QLatin1String("sent")));
        self->_notice(
            sent ? t(QStringLiteral("Sent"))
                 : t(QStringLiteral("Sent inside ZOLMAR — the outside addresses could not be reached. "
                                    "See the note in your Inbox.")));
        self->_close();
        co_return;
    } catch (const ApiException &failure) {
        if (!self)
            co_return;
        self->_sending = false;
        if (failure.code == QLatin1String("external")) {
            emit self->formChanged();
            QString message =
                t(QStringLiteral("For now ZOLMAR Mail delivers between ZOLMAR addresses (@{domain}). "
                                 "Mail to Gmail, Outlook and others is the next step."));
            // The page's own message gets the store's domain put in place of {domain}.
            message.replace(QStringLiteral("{domain}"), store ? store->domain() : QString());
            emit self->externalRequested(message);
        } else if (failure.code == QLatin1String("terms")) {
            self->setError(t(QStringLiteral("Please accept the ZOLMAR Mail terms first.")));
        } else {
            self->setError(t(failure.message));
        }
    } catch (...) {
        if (!self)
            co_return;
        self->_sending = false;
        self->setError(t(zolmarUnreachable()));
    }
    // Tells the page the send ended, so the form is usable again.
    if (self)
        emit self->formChanged();
}

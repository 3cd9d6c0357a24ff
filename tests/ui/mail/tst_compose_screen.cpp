// The compose page's state and the recipient field against the local service:
// prefill, change tracking and drafts, uploads, sending and its failures, the
// address rules, the directory lookup, and inbound mailto: links.
#include "api/api.h"
#include "api/mail_service.h"
#include "i18n/i18n.h"
#include "link/kelo_hookup.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "memory_credentials.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "recording_server.h"
#include "screens/compose_screen.h"
#include "store/mail_store.h"
#include "store/session.h"
#include "utils/fmt.h"
#include "utils/ist.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <map>
#include <memory>

namespace {

// Blocks until the coroutine task finishes by running an event loop inside QCoro::waitFor, and
// returns the task's value. This lets each test call the page's asynchronous methods one after
// another, as plain sequential steps.
template <typename T> T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// One signed-in user of the service: the client's objects as the app makes them.
struct Account
{
    // Declared before prefs because members are built in declaration order. The directory must
    // exist before the preferences database is opened inside it, and it is removed only after
    // prefs has been destroyed.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.db"))};
    MemoryCredentials credentials;
    // api is built in the constructor's initialiser list from the base URL. svc, session and store
    // are declared after it and take its address, so this order must be kept.
    Api api;
    MailService svc{&api};
    Session session{&api, &prefs, &credentials};
    // The store is built with the mail domain for the test accounts. outsideMark relies on this
    // domain: its rows give the store an empty me object, so this is the only domain they supply.
    MailStore store{&svc, &prefs, QStringLiteral("zolmar.test")};
    Navigator navigator;
    // Holds every notice text the navigator showed, in the order shown. Tests compare the whole
    // list or check whether one entry is present.
    QStringList notices;

    explicit Account(const QString &baseUrl) : api(baseUrl)
    {
        // Appends only when the notice becomes shown, so hiding a notice adds nothing. The
        // navigator is the context object, so the connection ends together with it.
        QObject::connect(&navigator, &Navigator::noticeChanged, &navigator, [this] {
            if (navigator.noticeShown())
                notices << navigator.noticeText();
        });
    }
    // Before tearing down, waits with QTRY's default timeout until no QNetworkReply is left under
    // the api's client. A test that leaves a request in flight fails here instead of outliving the
    // objects it uses.
    ~Account() { QTRY_VERIFY(api.client()->findChildren<QNetworkReply *>().isEmpty()); }

    // Logs in, tells the store who the user is, and loads the store. It returns false at the first
    // step that fails, and signedIn turns that false into a null account.
    bool signIn(const QString &user, const QString &password)
    {
        if (!run(session.login(user, password)).ok)
            return false;
        store.setUser(user);
        run(store.load());
        return store.loaded();
    }

    // Fetches the thread list for a view name such as "inbox", "sent" or "drafts", passing 0 and
    // an empty value, and returns its "items" array. If the answer has no items, the result is an
    // empty array.
    QJsonArray threads(const QString &view) { return run(svc.threads(0, {}, view)).value("items").toArray(); }

    // Loads each thread from the drafts view in full and keeps only the messages whose status is
    // "draft". A thread that also holds delivered messages therefore adds just its draft. This
    // costs one request per thread.
    QList<QJsonObject> drafts()
    {
        QList<QJsonObject> found;
        for (const QJsonValue &summary : threads(QStringLiteral("drafts"))) {
            const QJsonObject thread = run(svc.thread(summary.toObject().value("thread_id").toInteger()));
            for (const QJsonValue &message : thread.value("messages").toArray()) {
                if (message.toObject().value("status").toString() == QLatin1String("draft"))
                    found << message.toObject();
            }
        }
        return found;
    }

    // A linear search over drafts(). An unknown id gives an empty object, so a later value("body")
    // on it reads as an empty string rather than failing.
    QJsonObject draft(qint64 id)
    {
        for (const QJsonObject &candidate : drafts()) {
            if (candidate.value("id").toInteger() == id)
                return candidate;
        }
        return {};
    }

    // A compose page as openCompose makes it, shown as the top page of the navigator.
    std::unique_ptr<ComposeScreenState> compose(const QVariantMap &properties = {})
    {
        // The store and navigator are set first and the caller's properties next.
        // componentComplete comes last, after every property is in place, as the QML engine does
        // for a declared object.
        auto screen = std::make_unique<ComposeScreenState>();
        screen->setStore(&store);
        screen->setNavigator(&navigator);
        for (auto it = properties.begin(); it != properties.end(); ++it)
            screen->setProperty(it.key().toUtf8(), it.value());
        // Pushes the page, so the navigator's depth is 1 while the page is open. The send and
        // discard tests expect depth 0 after the page closes, and the failed sends expect it to
        // stay at 1.
        navigator.open(QStringLiteral("ComposeScreen"));
        screen->componentComplete();
        return screen;
    }
};

// Builds the name and address object in the same shape the service uses for senders and
// recipients.
QJsonObject person(const QString &name, const QString &address)
{
    return {{"name", name}, {"address", address}};
}

QJsonArray people(const QStringList &addresses)
{
    QJsonArray list;
    for (const QString &address : addresses)
        list.append(person(address.section('@', 0, 0), address));
    return list;
}

// Returns the full path of the written file, or an empty string if it can't be opened. The QFile
// closes when it goes out of scope, so the bytes are on disk before the path is used.
QString writeFile(QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return file.fileName();
}

} // namespace

// One local service serves every test. It is started once in initTestCase, and its injected faults
// are cleared before each test, so accounts, drafts and sent mail pile up across tests. Each test
// therefore measures counts relative to a "before" value rather than absolute numbers.
class TestCompose : public QObject
{
    Q_OBJECT

    LocalService _service;
    // Holds the files that upload tests read from disk by path.
    QTemporaryDir _files;

    // Returns null when login or loading fails, so every caller follows it with QVERIFY.
    std::unique_ptr<Account> signedIn(const QString &user = QStringLiteral("asha"),
                                      const QString &password = QStringLiteral("asha-demo-1"))
    {
        auto account = std::make_unique<Account>(_service.baseUrl());
        if (!account->signIn(user, password))
            return nullptr;
        return account;
    }

private slots:
    void initTestCase()
    {
        // Translations are set up before any test compares user-facing text.
        initI18n(nullptr);
        // A failure here fails initTestCase, and QTest then runs none of the test functions.
        QVERIFY(_service.start());
    }

    // Runs before every test function and every data row. It drops any fault that a previous test
    // set but did not use up through its "times" count.
    void init() { _service.clearFaults(); }

    // ---- Prefill -------------------------------------------------------------

    void prefill_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonObject>("replyTo");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QStringList>("expectTo");
        QTest::addColumn<QStringList>("expectCc");
        QTest::addColumn<QString>("expectSubject");
        QTest::addColumn<QString>("expectBody");
        QTest::addColumn<int>("expectAttachments");

        // A fixed timestamp. The expected quote header is built with mailTimeFull, so the
        // expectation follows the same formatting the page uses.
        const QString at = QStringLiteral("2026-03-10T09:15:00Z");
        const QString when = mailTimeFull(at);
        // The source message for the reply and forward rows. It has a two-line body and one
        // attachment, and only forwards carry that attachment over.
        const QJsonObject plain{
            {"id", 41},
            {"from", person("Ravi Kumar", "ravi@zolmar.test")},
            {"to", people({"asha@zolmar.test"})},
            {"subject", "Plan"},
            {"body", "line one\nline two"},
            {"at", at},
            {"attachments", QJsonArray{QJsonObject{{"id", 7}, {"name", "a.pdf"}, {"size", 10}}}}};
        // Takes the message by value and returns a changed copy, so plain itself stays the same
        // for every row.
        auto with = [](QJsonObject message, const QString &key, const QJsonValue &value) {
            message.insert(key, value);
            return message;
        };
        // The reply quote is a blank line, the header line, and each body line with "> " in front.
        const QString quote = "\n\nOn " + when + ", Ravi Kumar wrote:\n> line one\n> line two";
        // The signature block is a blank line, "-- ", and the trimmed signature. In reply and
        // forward rows it comes before the quote.
        const QString sig = "\n\n-- \nAsha";

        QTest::newRow("new, to with semicolon, blank and semicolon")
            << "new" << QJsonObject() << "a@zolmar.test; ;B@Mail.in"
            << "Hello"
            << "" << QStringList{"a@zolmar.test", "B@Mail.in"} << QStringList() << ""
            << "Hello" << 0;
        // A signature made only of spaces and newlines adds no signature block at all.
        QTest::newRow("new, blank signature") << "new" << QJsonObject() << ""
                                              << "Hello"
                                              << "  \n " << QStringList() << QStringList() << ""
                                              << "Hello" << 0;
        // Surrounding whitespace is trimmed from the signature before it is appended. "Hello" plus
        // the block becomes "Hello\n\n-- \n" followed by the signature text.
        QTest::newRow("new, signature trimmed") << "new" << QJsonObject() << ""
                                                << "Hello"
                                                << "  Asha \n"
                                                << QStringList() << QStringList() << ""
                                                << "Hello" + sig << 0;
        // Replying gives To as the sender only and adds "Re: " to the subject. The body starts
        // with the signature block, then the quote. The attachment is not carried into a reply.
        QTest::newRow("reply, no prefix")
            << "reply" << plain << ""
            << ""
            << "Asha" << QStringList{"ravi@zolmar.test"} << QStringList() << "Re: Plan" << sig + quote << 0;
        // The "Re:" prefix is recognised in any case, so "RE: Plan" is left unchanged instead of
        // becoming "Re: RE: Plan".
        QTest::newRow("reply, RE: in capitals kept")
            << "reply" << with(plain, "subject", "RE: Plan") << ""
            << ""
            << "" << QStringList{"ravi@zolmar.test"} << QStringList() << "RE: Plan" << quote << 0;
        // A message with no body is quoted as one empty line, giving just "> ".
        QTest::newRow("reply, absent body quotes one line")
            << "reply" << with(plain, "body", QJsonValue()) << ""
            << ""
            << "" << QStringList{"ravi@zolmar.test"} << QStringList() << "Re: Plan"
            << "\n\nOn " + when + ", Ravi Kumar wrote:\n> " << 0;
        // When the sender has no name, its address stands in the quote header.
        QTest::newRow("reply, sender without name")
            << "reply" << with(plain, "from", person("", "ravi@zolmar.test")) << ""
            << ""
            << "" << QStringList{"ravi@zolmar.test"} << QStringList() << "Re: Plan"
            << "\n\nOn " + when + ", ravi@zolmar.test wrote:\n> line one\n> line two" << 0;
        // When the replied-to message is the user's own ("mine"), the reply goes to that message's
        // To list, not back to the sender.
        QTest::newRow("reply to own message")
            << "reply"
            << with(with(plain, "mine", true), "to", people({"sita@zolmar.test", "arjun@zolmar.test"})) << ""
            << ""
            << "" << QStringList{"sita@zolmar.test", "arjun@zolmar.test"} << QStringList() << "Re: Plan"
            << quote << 0;
        // Reply all removes the user from both lists. To becomes the sender followed by the other
        // To addresses. A Cc address already in To is dropped, so only the one address not in To
        // stays in Cc.
        QTest::newRow("reply all, user in To and Cc")
            << "all"
            << with(with(plain, "to", people({"asha@zolmar.test", "arjun@zolmar.test", "sita@zolmar.test"})),
                    "cc", people({"asha@zolmar.test", "sita@zolmar.test", "vikram@zolmar.test"}))
            << ""
            << ""
            << "" << QStringList{"ravi@zolmar.test", "arjun@zolmar.test", "sita@zolmar.test"}
            << QStringList{"vikram@zolmar.test"} << "Re: Plan" << quote << 0;
        // The forward header's %1 is filled with each row's original subject. The original's To
        // list and body follow the header.
        const QString forwardBody =
            "\n\n---------- Forwarded message ----------\nFrom: Ravi Kumar <ravi@zolmar.test>\nDate: " +
            when + "\nSubject: %1\nTo: asha@zolmar.test\n\nline one\nline two";
        // A "fwd:" prefix in any case is kept as it is. A forward carries the attachment, so one
        // is expected.
        QTest::newRow("forward, fwd: in any case kept")
            << "forward" << with(plain, "subject", "fWd: Plan") << ""
            << ""
            << "" << QStringList() << QStringList() << "fWd: Plan" << forwardBody.arg("fWd: Plan") << 1;
        // "Fw:" does not count as a forward prefix, so "Fwd: " is put in front of it.
        QTest::newRow("forward, Fw: gets Fwd: in front")
            << "forward" << with(plain, "subject", "Fw: Plan") << ""
            << ""
            << "Asha" << QStringList() << QStringList() << "Fwd: Fw: Plan"
            << sig + forwardBody.arg("Fw: Plan") << 1;
        // An empty subject still gets the prefix, leaving "Fwd: " with its trailing space.
        QTest::newRow("forward, empty subject")
            << "forward" << with(plain, "subject", "") << ""
            << ""
            << "" << QStringList() << QStringList() << "Fwd: " << forwardBody.arg("") << 1;
    }

    void prefill()
    {
        QFETCH(QString, mode);
        QFETCH(QJsonObject, replyTo);
        QFETCH(QString, to);
        QFETCH(QString, body);
        QFETCH(QString, signature);
        QFETCH(QStringList, expectTo);
        QFETCH(QStringList, expectCc);
        QFETCH(QString, expectSubject);
        QFETCH(QString, expectBody);
        QFETCH(int, expectAttachments);

        // No sign-in is needed here. setMe hands the store the user's address and signature
        // directly, and prefilling makes no request.
        Account account(_service.baseUrl());
        account.store.setMe({{"me", QJsonObject{{"address", "asha@zolmar.test"}, {"signature", signature}}}});
        QVariantMap properties{{"mode", mode}, {"to", to}, {"body", body}};
        // New-mail rows leave replyTo unset, and that is what gives them the "New mail" title.
        if (!replyTo.isEmpty())
            properties.insert("replyTo", replyTo.toVariantMap());
        auto screen = account.compose(properties);

        QCOMPARE(screen->toField()->recipients(), expectTo);
        QCOMPARE(screen->ccField()->recipients(), expectCc);
        // The Cc row is shown exactly when prefilling put someone in Cc.
        QCOMPARE(screen->showCc(), !expectCc.isEmpty());
        QCOMPARE(screen->subjectText(), expectSubject);
        QCOMPARE(screen->bodyText(), expectBody);
        QCOMPARE(screen->attachments().size(), expectAttachments);
        // Only reply and reply all link the new message to the original; a forward does not.
        QCOMPARE(screen->inReplyTo().has_value(), mode == "reply" || mode == "all");
        QCOMPARE(screen->title(), mode == "forward"   ? QString("Forward")
                                  : replyTo.isEmpty() ? QString("New mail")
                                                      : QString("Reply"));
        // Filling the form is no change: nothing is pending.
        QVERIFY(!screen->dirty());
        QVERIFY(!screen->autosavePending());
    }

    // ---- Changes, drafts and leaving -----------------------------------------------

    void oneLetterSavesOneDraftAfterThreeSeconds()
    {
        auto asha = signedIn();
        QVERIFY(asha);
        // Service state persists across tests, so the draft count is measured before the test and
        // compared relative to it.
        const qsizetype before = asha->drafts().size();
        auto screen = asha->compose();
        // The spy is attached before the edit, so the autosave's settle signal cannot be missed.
        QSignalSpy saved(screen.get(), &ComposeScreenState::saveSettled);
        screen->setBodyText(QStringLiteral("x"));
        // One changed character is enough to start the autosave timer straight away.
        QVERIFY(screen->autosavePending());
        // Waits for the autosave delay plus a three-second margin for the save request's round
        // trip.
        QVERIFY(saved.wait(ComposeScreenState::autosaveMs + 3000));
        // The first save gives the page a draft id. Later saves and the discard use this id.
        QVERIFY(screen->draftId());
        QVERIFY(!screen->dirty());
        const QList<QJsonObject> drafts = asha->drafts();
        QCOMPARE(drafts.size(), before + 1);
        QCOMPARE(asha->draft(*screen->draftId()).value("body").toString(), QStringLiteral("x"));
        // Deletes the draft, so the drafts created here do not pile up for later tests.
        run(screen->_discard());
    }

    void leaving_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("caretOnly");
        QTest::addColumn<bool>("saves");

        // Typed text in the subject makes leaving save a draft.
        QTest::newRow("typed text") << ""
                                    << "Dear Ravi" << false << true;
        // Text made only of whitespace counts as nothing, so no draft is saved and no notice is
        // shown.
        QTest::newRow("blank text is never saved") << ""
                                                   << "   \n"
                                                   << false << false;
        // With a signature the body is already filled. Placing the caret via caretMoved counts as
        // a change, so leaving saves that signature-only body.
        QTest::newRow("caret placed in a signature-only body") << "Asha"
                                                               << "" << true << true;
        // The same prefilled signature without any touch is not saved.
        QTest::newRow("untouched") << "Asha"
                                   << "" << false << false;
    }

    void leaving()
    {
        QFETCH(QString, signature);
        QFETCH(QString, typed);
        QFETCH(bool, caretOnly);
        QFETCH(bool, saves);

        auto asha = signedIn();
        QVERIFY(asha);
        asha->store.setMe({{"me", QJsonObject{{"address", "asha@zolmar.test"}, {"signature", signature}}}});
        const qsizetype before = asha->drafts().size();
        auto screen = asha->compose();
        if (!typed.isEmpty())
            screen->setSubjectText(typed);
        if (caretOnly)
            screen->caretMoved();
        // A save raises the store's revision. The rows check it moves exactly when a draft was
        // saved.
        const int revision = asha->store.revision();
        // Leaving saves first when there is something to save. It returns true in every row here,
        // and after it no autosave is left pending.
        QVERIFY(run(screen->_leave()));
        QVERIFY(!screen->autosavePending());
        QCOMPARE(asha->drafts().size(), before + (saves ? 1 : 0));
        QCOMPARE(asha->notices.contains(QStringLiteral("Saved as draft")), saves);
        QCOMPARE(asha->store.revision() > revision, saves);
        if (saves) {
            const QJsonObject draft = asha->draft(*screen->draftId());
            // The saved body is the page's whole body, including any prefilled signature.
            QCOMPARE(draft.value("body").toString(), screen->bodyText());
            // Leaving saved once; nothing is left to save.
            QVERIFY(!screen->dirty());
            run(screen->_discard());
        }
    }

    void removingAChipSavesTheDraftWithoutIt()
    {
        auto asha = signedIn();
        QVERIFY(asha);
        auto screen = asha->compose({{"to", "ravi@zolmar.test"}});
        // UploadFile takes a name, an empty path and in-memory bytes. A finished upload counts as
        // a change, so the autosave then creates the draft with both files.
        run(screen->_upload(
            {UploadFile{"one.txt", {}, QByteArray("one")}, UploadFile{"two.txt", {}, QByteArray("two")}}));
        QCOMPARE(screen->attachments().size(), 2);
        QSignalSpy saved(screen.get(), &ComposeScreenState::saveSettled);
        QVERIFY(saved.wait(ComposeScreenState::autosaveMs + 3000));
        QVERIFY(screen->draftId());
        // Removing the first attachment is itself a change. It starts another autosave, after
        // which the saved draft lists only the second file.
        screen->removeAttachment(0);
        QVERIFY(saved.wait(ComposeScreenState::autosaveMs + 3000));
        const QJsonArray files = asha->draft(*screen->draftId()).value("attachments").toArray();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().toObject().value("name").toString(), QStringLiteral("two.txt"));
        QCOMPARE(screen->attachments().size(), 1);
        run(screen->_discard());
    }

    void discardDeletesTheDraft()
    {
        auto asha = signedIn();
        QVERIFY(asha);
        const qsizetype before = asha->drafts().size();
        auto screen = asha->compose();
        screen->setBodyText(QStringLiteral("to be thrown away"));
        // Saves at once instead of waiting for the timer, so the draft surely exists before
        // discarding.
        run(screen->_saveDraft());
        QCOMPARE(asha->drafts().size(), before + 1);
        // Discarding deletes the saved draft, closes the page (depth 0) and leaves no autosave
        // pending.
        run(screen->_discard());
        QCOMPARE(asha->drafts().size(), before);
        QCOMPARE(asha->navigator.depth(), 0);
        QVERIFY(!screen->autosavePending());
    }

    void changesDuringASaveAreSavedLater()
    {
        auto asha = signedIn();
        QVERIFY(asha);
        // Delays the next draft-creating POST by 600 ms, once, so the save is still in flight when
        // the body changes.
        _service.setFault(
            {{"path", "/api/v1/mail/drafts"}, {"method", "POST"}, {"delay_ms", 600}, {"times", 1}});
        auto screen = asha->compose();
        screen->setBodyText(QStringLiteral("first"));
        // The task starts running on creation and is only awaited later. Its request is therefore
        // already on its way when the next edit happens.
        auto save = screen->_saveDraft();
        screen->setBodyText(QStringLiteral("first and second"));
        run(std::move(save));
        // The edit came after the save took its snapshot, so the page is still dirty once that
        // save ends.
        QVERIFY(screen->dirty());
        // Leaving saves again into the same draft id, and the stored body is the later text.
        QVERIFY(run(screen->_leave()));
        QCOMPARE(asha->draft(*screen->draftId()).value("body").toString(),
                 QStringLiteral("first and second"));
        run(screen->_discard());
    }

    // The body field's document reports each edit; the page's text follows it piece by
    // piece and must stay exactly the field's text through every kind of edit.
    void bodyFollowsTheFieldsDocument_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("expectStart");

        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("lines") << "Dear Ravi,\nthe tickets.\n\nAsha"
                               << "Dear Ravi,\nthe tickets.\n\nAsha";
        QTest::newRow("CR LF line ends and no-break spaces")
            << QStringLiteral("Line 1\r\nLine\u00a02\r\n") << "Line 1\nLine 2\n";
    }

    void bodyFollowsTheFieldsDocument()
    {
        QFETCH(QString, start);
        QFETCH(QString, expectStart);

        Account account(_service.baseUrl());
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // A plain-text TextEdit is built from inline QML with an empty URL, so the test uses a
        // real field document without any page file.
        component.setData("import QtQuick\nTextEdit { textFormat: TextEdit.PlainText }", QUrl());
        std::unique_ptr<QObject> field(component.create());
        QVERIFY2(field, qPrintable(component.errorString()));
        // QQuickTextDocument wraps the field's QTextDocument. The page is given the wrapper, and
        // the test edits the inner document directly.
        auto *quickDocument = field->property("textDocument").value<QQuickTextDocument *>();
        QVERIFY(quickDocument);
        QTextDocument *document = quickDocument->textDocument();

        // Wired as the page wires them: the field shows the page's text, the page hears the document.
        ComposeScreenState screen;
        screen.setStore(&account.store);
        screen.setBodyDocument(quickDocument);
        // Pushes the page's text into the field whenever it changes, standing in for the QML
        // binding. A page-side change must not then bounce back as a second, different edit.
        QObject::connect(&screen, &ComposeScreenState::bodyTextChanged, field.get(),
                         [&] { field->setProperty("text", screen.bodyText()); });
        screen.setProperty("body", start);
        screen.componentComplete();
        // The start text is normalised on completion, and that normalisation is not counted as a
        // change.
        QCOMPARE(screen.bodyText(), expectStart);
        QVERIFY(!screen.dirty());

        QTextCursor cursor(document);
        // characterCount includes the closing paragraph separator, so half of it lands near the
        // middle of the text.
        cursor.setPosition(document->characterCount() / 2);
        cursor.insertText(QStringLiteral("x"));
        QCOMPARE(screen.bodyText(), document->toPlainText()); // a key in the middle
        QVERIFY(screen.dirty());
        QVERIFY(screen.autosavePending());
        cursor.setPosition(0);
        // Both "\n" and U+2029 become paragraph breaks in the document, and toPlainText returns
        // each as "\n". The page must come out the same way.
        cursor.insertText(QStringLiteral("Pasted\nin two lines\u2029and a paragraph"));
        QCOMPARE(screen.bodyText(), document->toPlainText()); // a paste at the start
        cursor.setPosition(3);
        // Selects from offset 3 to three before the end, across lines, so typing "y" replaces a
        // multi-line span in one edit.
        cursor.setPosition(document->characterCount() - 3, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("y"));
        QCOMPARE(screen.bodyText(), document->toPlainText()); // typed over a selection across lines
        cursor.deletePreviousChar();
        cursor.deletePreviousChar();
        QCOMPARE(screen.bodyText(), document->toPlainText()); // backspace
        cursor.movePosition(QTextCursor::Start);
        // Backspace at the start and delete at the end change nothing, and the page must stay
        // equal to the document.
        cursor.deletePreviousChar();
        cursor.movePosition(QTextCursor::End);
        cursor.deleteChar();
        QCOMPARE(screen.bodyText(), document->toPlainText()); // backspace at the start, delete at the end
        // toPlainText turns a no-break space into a plain space, so the page must do the same for
        // edits that arrive one piece at a time.
        cursor.insertText(QStringLiteral("\u00a0end"));
        QCOMPARE(screen.bodyText(), document->toPlainText()); // a no-break space at the end
        // Each undo replays a document change without any key pressed, and the page must follow
        // it.
        document->undo();
        document->undo();
        QCOMPARE(screen.bodyText(), document->toPlainText()); // undo
        document->redo();
        QCOMPARE(screen.bodyText(), document->toPlainText()); // redo
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        QCOMPARE(screen.bodyText(), document->toPlainText()); // everything removed
        // Setting the field's text replaces the whole document. Its CR LF comes back as "\n" in
        // both the field and the page.
        field->setProperty("text", QStringLiteral("Set\r\nagain"));
        QCOMPARE(screen.bodyText(), document->toPlainText()); // the field's text replaced
        QCOMPARE(screen.bodyText(), QStringLiteral("Set\nagain"));
        // A page-side change reaches the field through the connection above, and the two texts
        // must still be equal afterwards.
        screen.setBodyText(QStringLiteral("From the page\n"));
        QCOMPARE(screen.bodyText(), document->toPlainText()); // the page's text shown
        QCOMPARE(screen.bodyText(), QStringLiteral("From the page\n"));
        // Ends the page's pending autosave before the screen is destroyed.
        run(screen._discard());
    }

    // ---- Sending ---------------------------------------------------------------------

    void sendFailures_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("dialog");

        // An empty To is refused before any request is made. Only the error text is set, and no
        // dialog is requested.
        QTest::newRow("no recipient") << "asha"
                                      << "asha-demo-1"
                                      << "" << false << "Add at least one recipient."
                                      << "";
        // An address outside the user's domain raises externalRequested with the explanation text
        // instead of an inline error.
        QTest::newRow("outside address")
            << "asha"
            << "asha-demo-1"
            << "friend@gmail.com" << false << ""
            << "For now ZOLMAR Mail delivers between ZOLMAR addresses (@zolmar.test). "
               "Mail to Gmail, Outlook and others is the next step.";
        // This account has not accepted the terms, and the service's refusal is shown as the
        // error.
        QTest::newRow("terms not accepted")
            << "kiran"
            << "kiran-demo-1"
            << "asha@zolmar.test" << false << "Please accept the ZOLMAR Mail terms first."
            << "";
        // An unknown address inside the domain is reported by the service, and the error names
        // that address.
        QTest::newRow("unknown address")
            << "asha"
            << "asha-demo-1"
            << "nobody@zolmar.test" << false << "There is no ZOLMAR address nobody@zolmar.test."
            << "";
        // The send path is taken offline, so the request fails to connect and the connection error
        // is shown.
        QTest::newRow("unreachable") << "asha"
                                     << "asha-demo-1"
                                     << "ravi@zolmar.test" << true
                                     << "Could not reach ZOLMAR — check your internet connection."
                                     << "";
    }

    void sendFailures()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, to);
        QFETCH(bool, offline);
        QFETCH(QString, error);
        QFETCH(QString, dialog);

        auto account = signedIn(user, password);
        QVERIFY(account);
        // The sent view is counted before the send, so the test can check that a failed send adds
        // nothing.
        const qsizetype sent = account->threads("sent").size();
        auto screen = account->compose({{"to", to}, {"subject", "Hello"}});
        // Only the send path goes offline, so the earlier sign-in and the compose page are not
        // affected.
        if (offline)
            QVERIFY(_service.setOffline("/api/v1/mail/send", true));
        QSignalSpy external(screen.get(), &ComposeScreenState::externalRequested);
        run(screen->_send());
        // The path is put back online before any check, so a failing comparison cannot leave it
        // offline for later tests.
        _service.setOffline("/api/v1/mail/send", false);
        QCOMPARE(screen->error(), error);
        QCOMPARE(external.size(), dialog.isEmpty() ? 0 : 1);
        if (!dialog.isEmpty())
            QCOMPARE(external.first().first().toString(), dialog);
        // The sending flag is cleared after a failure, which lets the user try again.
        QVERIFY(!screen->sending());
        // The form is kept and the page stays.
        QCOMPARE(screen->subjectText(), QStringLiteral("Hello"));
        // The page stays open on a failure, so the navigator's depth is still 1.
        QCOMPARE(account->navigator.depth(), 1);
        QCOMPARE(account->threads("sent").size(), sent);
    }

    void sendWhileADraftSaveIsInFlightLeavesNoDraft()
    {
        auto asha = signedIn();
        QVERIFY(asha);
        const qsizetype before = asha->drafts().size();
        // Delays the draft POST by 800 ms, once, so the send happens while that save is still
        // running.
        _service.setFault(
            {{"path", "/api/v1/mail/drafts"}, {"method", "POST"}, {"delay_ms", 800}, {"times", 1}});
        auto screen = asha->compose({{"to", "ravi@zolmar.test"}, {"subject", "In flight"}});
        screen->setBodyText(QStringLiteral("Saved and sent at once"));
        // The save starts and is left running; it is awaited only after the send has finished.
        auto save = screen->_saveDraft();
        run(screen->_send());
        run(std::move(save));
        // The last notice is "Sent", so the late save must not add a draft notice after it.
        QCOMPARE(asha->notices.last(), QStringLiteral("Sent"));
        QCOMPARE(asha->navigator.depth(), 0);
        // The draft count is back where it began, so the late save leaves no draft behind once the
        // mail is sent.
        QCOMPARE(asha->drafts().size(), before);
        QCOMPARE(asha->threads("sent").first().toObject().value("subject").toString(),
                 QStringLiteral("In flight"));
    }

    void anAutoSavedDraftWithAFreshUploadDeliversTheFile()
    {
        auto asha = signedIn();
        QVERIFY(asha);
        auto screen = asha->compose({{"to", "arjun@zolmar.test"}, {"subject", "Fresh file"}});
        // The upload counts as a change, so the autosave below creates a draft that already holds
        // the file.
        run(screen->_upload({UploadFile{"fresh.txt", {}, QByteArray("fresh bytes")}}));
        QSignalSpy saved(screen.get(), &ComposeScreenState::saveSettled);
        // Sending happens only after the autosave has settled, so the send starts from a saved
        // draft.
        QVERIFY(saved.wait(ComposeScreenState::autosaveMs + 3000));
        QVERIFY(screen->draftId());
        run(screen->_send());
        QCOMPARE(screen->error(), QString());
        QCOMPARE(asha->navigator.depth(), 0);

        // The recipient reads it with the file.
        auto arjun = signedIn("arjun", "demo-pass-1");
        QVERIFY(arjun);
        // Takes the first inbox row as the newest one, which is the message just sent.
        const QJsonObject summary = arjun->threads("inbox").first().toObject();
        QCOMPARE(summary.value("subject").toString(), QStringLiteral("Fresh file"));
        const QJsonObject thread = run(arjun->svc.thread(summary.value("thread_id").toInteger()));
        const QJsonArray files =
            thread.value("messages").toArray().last().toObject().value("attachments").toArray();
        QCOMPARE(files.size(), 1);
        // Fetches the attachment by id and compares its exact bytes with what was uploaded.
        QCOMPARE(run(arjun->svc.attachment(files.first().toObject().value("id").toInteger())),
                 QByteArray("fresh bytes"));
    }

    void replyAllForwardAndAReopenedDraft()
    {
        auto ravi = signedIn("ravi", "ravi-demo-1");
        auto asha = signedIn();
        QVERIFY(ravi && asha);
        // A comma-separated To text is split into two recipients when the page is prefilled.
        auto out = ravi->compose({{"to", "asha@zolmar.test, sita@zolmar.test"},
                                  {"subject", "Budget"},
                                  {"body", "Numbers attached"}});
        out->ccField()->setRecipients({"vikram@zolmar.test"});
        run(out->_upload({UploadFile{"budget.csv", {}, QByteArray("a,b")}}));
        run(out->_send());
        QCOMPARE(out->error(), QString());

        // Takes the first inbox row as the newest, which is the mail just sent.
        const QJsonObject summary = asha->threads("inbox").first().toObject();
        QCOMPARE(summary.value("subject").toString(), QStringLiteral("Budget"));
        // The last message in the thread is the one just delivered.
        const QJsonObject message = run(asha->svc.thread(summary.value("thread_id").toInteger()))
                                        .value("messages")
                                        .toArray()
                                        .last()
                                        .toObject();

        // In reply all, the user drops out of To. To becomes the sender plus the remaining To
        // address, and the Cc carries over.
        auto replyAll = asha->compose({{"mode", "all"}, {"replyTo", message.toVariantMap()}});
        QCOMPARE(replyAll->toField()->recipients(), (QStringList{"ravi@zolmar.test", "sita@zolmar.test"}));
        QCOMPARE(replyAll->ccField()->recipients(), QStringList{"vikram@zolmar.test"});
        // Puts the new text in front of the prefilled signature and quote.
        replyAll->setBodyText(QStringLiteral("Looks fine.") + replyAll->bodyText());
        run(replyAll->_send());
        QCOMPARE(replyAll->error(), QString());
        auto vikram = signedIn("vikram", "demo-pass-1");
        QVERIFY(vikram);
        // The Cc recipient also receives the reply, with "Re: " in front of the subject.
        const QJsonObject seen = vikram->threads("inbox").first().toObject();
        QCOMPARE(run(vikram->svc.thread(seen.value("thread_id").toInteger()))
                     .value("messages")
                     .toArray()
                     .last()
                     .toObject()
                     .value("subject")
                     .toString(),
                 QStringLiteral("Re: Budget"));

        // A forward starts with an empty To, and _add puts in one address as if it had been typed.
        auto forward = asha->compose({{"mode", "forward"}, {"replyTo", message.toVariantMap()}});
        forward->toField()->_add("arjun@zolmar.test");
        run(forward->_send());
        QCOMPARE(forward->error(), QString());
        auto arjun = signedIn("arjun", "demo-pass-1");
        QVERIFY(arjun);
        const QJsonObject forwarded = arjun->threads("inbox").first().toObject();
        QCOMPARE(forwarded.value("subject").toString(), QStringLiteral("Fwd: Budget"));
        const QJsonArray files = run(arjun->svc.thread(forwarded.value("thread_id").toInteger()))
                                     .value("messages")
                                     .toArray()
                                     .last()
                                     .toObject()
                                     .value("attachments")
                                     .toArray();
        // The forward carries the original's attachment, and the bytes the recipient gets are the
        // same ones sent.
        QCOMPARE(files.size(), 1);
        QCOMPARE(run(arjun->svc.attachment(files.first().toObject().value("id").toInteger())),
                 QByteArray("a,b"));

        // A draft saved now and reopened later from its conversation, then sent.
        auto first = asha->compose({{"to", "sita@zolmar.test"}, {"subject", "Later"}});
        first->setBodyText(QStringLiteral("Written in two sittings"));
        // Leaving saves the draft, and its id stays readable on the old page object.
        QVERIFY(run(first->_leave()));
        qint64 draftThread = 0;
        // Finds the thread of the saved draft by matching draft_id in the drafts view. The page is
        // then reopened from that thread id.
        for (const QJsonValue &row : asha->threads("drafts")) {
            if (row.toObject().value("draft_id").toInteger() == *first->draftId())
                draftThread = row.toObject().value("thread_id").toInteger();
        }
        QVERIFY(draftThread);
        // The draft loads asynchronously, so the test waits with QTRY until loadingDraft is false.
        auto reopened = asha->compose({{"draftThread", draftThread}});
        QTRY_VERIFY(!reopened->loadingDraft());
        // The draft was new mail, not a reply, so the reopened page has the new-mail title.
        QCOMPARE(reopened->title(), QStringLiteral("New mail"));
        QCOMPARE(reopened->draftId(), first->draftId());
        QCOMPARE(reopened->toField()->recipients(), QStringList{"sita@zolmar.test"});
        QCOMPARE(reopened->subjectText(), QStringLiteral("Later"));
        QCOMPARE(reopened->bodyText(), QStringLiteral("Written in two sittings"));
        // Loading a draft fills the form without counting it as a change.
        QVERIFY(!reopened->dirty());
        const qsizetype drafts = asha->drafts().size();
        run(reopened->_send());
        // Sending from a reopened draft removes that draft.
        QCOMPARE(asha->drafts().size(), drafts - 1);
        auto sita = signedIn("sita", "demo-pass-1");
        QVERIFY(sita);
        QCOMPARE(sita->threads("inbox").first().toObject().value("subject").toString(),
                 QStringLiteral("Later"));
    }

    // ---- Uploads ------------------------------------------------------------------

    void uploadsGoOnPastARefusedFile()
    {
        auto asha = signedIn();
        QVERIFY(asha);
        // The first attachment POST answers 415 once. Only the first file is refused, and later
        // uploads succeed.
        _service.setFault(
            {{"path", "/api/v1/mail/attachments"}, {"method", "POST"}, {"status", 415}, {"times", 1}});
        const QString big = _files.filePath("big.bin");
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Makes the file one byte larger than 25 MiB. It is refused locally with the size
            // notice, without an upload.
            QVERIFY(file.resize(25 * 1024 * 1024 + 1));
        }
        const QString local = writeFile(_files, "notes.txt", "local notes");
        auto screen = asha->compose();
        QSignalSpy uploading(screen.get(), &ComposeScreenState::formChanged);
        // A path with std::nullopt bytes is read from disk, while empty paths use the given bytes.
        // The refusals in the middle do not stop the files after them.
        run(screen->_upload(
            {UploadFile{"refused.txt", {}, QByteArray("a")}, UploadFile{"notes.txt", local, std::nullopt},
             UploadFile{"big.bin", big, std::nullopt}, UploadFile{"memo.txt", {}, QByteArray("memo")}}));
        QVERIFY(!screen->uploading());
        // Each refused file gives one notice, prefixed with its name, in upload order. Accepted
        // files give no notice.
        QCOMPARE(asha->notices,
                 (QStringList{"refused.txt: Injected failure.", "big.bin: Files can be at most 25 MB."}));
        // Two files are accepted: the one read from disk and the last one held in memory.
        QCOMPARE(screen->attachments().size(), 2);
        // The label is the name, a middle dot, and the formatted size. 11 is the byte length of
        // "local notes".
        QCOMPARE(screen->attachmentsVariant().first().toMap().value("label").toString(),
                 QStringLiteral("notes.txt · ") + fileSize(11));
        // The end of the uploads counts as a change.
        QVERIFY(screen->dirty());
        QVERIFY(screen->autosavePending());
        // Leaving saves the pending change, and the discard then deletes that draft.
        run(screen->_leave());
        run(screen->_discard());
    }

    // ---- Recipient field ----------------------------------------------------------------

    void recipientRules_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("typing");
        QTest::addColumn<QStringList>("expectRecipients");
        QTest::addColumn<QString>("expectInput");
        QTest::addColumn<QString>("expectError");
        QTest::addColumn<int>("expectChanges");

        const QStringList none;
        // A trailing comma finishes the address, which is lowercased, added, and cleared from the
        // input. This emits one change.
        QTest::newRow("comma adds in lower case")
            << none << QStringList{"Ravi@Zolmar.Test,"} << QStringList{"ravi@zolmar.test"} << ""
            << "" << 1;
        QTest::newRow("space adds") << none << QStringList{"sita@zolmar.test "}
                                    << QStringList{"sita@zolmar.test"} << ""
                                    << "" << 1;
        QTest::newRow("semicolon adds") << none << QStringList{"a@b.in;"} << QStringList{"a@b.in"} << ""
                                        << "" << 1;
        // A space finishes the token. Without an '@' it stays in the input and the error names the
        // trimmed text, with no change.
        QTest::newRow("a name and a space is no address") << none << QStringList{"ravi "} << none << "ravi "
                                                          << "Not an email address: ravi" << 0;
        // A duplicate, compared after lowercasing, leaves the list as it was. It still clears the
        // input and emits one change.
        QTest::newRow("duplicate adds nothing but reports")
            << QStringList{"a@b.in"} << QStringList{"A@B.in,"} << QStringList{"a@b.in"} << ""
            << "" << 1;
        // A one-letter top-level domain is refused, and the typed text stays in the input.
        QTest::newRow("one-letter top-level domain") << none << QStringList{"a@b.c,"} << none << "a@b.c,"
                                                     << "Not an email address: a@b.c" << 0;
        QTest::newRow("quote before @") << none << QStringList{"a\"b@c.in,"} << none << "a\"b@c.in,"
                                        << "Not an email address: a\"b@c.in" << 0;
        QTest::newRow("angle bracket before @") << none << QStringList{"<a@c.in,"} << none << "<a@c.in,"
                                                << "Not an email address: <a@c.in" << 0;
        // A comma with nothing before it adds nothing and shows no error. The comma stays in the
        // input.
        QTest::newRow("lone comma") << none << QStringList{","} << none << ","
                                    << "" << 0;
        // After the failed "x ", a valid address added next clears the earlier error.
        QTest::newRow("error cleared by the next address")
            << none << QStringList{"x ", "y@z.in,"} << QStringList{"y@z.in"} << ""
            << "" << 1;
    }

    void recipientRules()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, typing);
        QFETCH(QStringList, expectRecipients);
        QFETCH(QString, expectInput);
        QFETCH(QString, expectError);
        QFETCH(int, expectChanges);

        Account account(_service.baseUrl());
        // The field is used without a compose page. Its recipients are set before the spy, so the
        // starting list is not counted as a change.
        RecipientFieldState field;
        field.setStore(&account.store);
        field.setRecipients(existing);
        QSignalSpy changed(&field, &RecipientFieldState::changed);
        // Each call passes the whole input text as it now stands, not a single key.
        for (const QString &text : typing)
            field._typed(text);
        QCOMPARE(field.recipients(), expectRecipients);
        QCOMPARE(field.input(), expectInput);
        QCOMPARE(field.error(), expectError);
        QCOMPARE(changed.size(), expectChanges);
    }

    void outsideMark_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("outside");
        QTest::newRow("own domain") << "ravi@zolmar.test" << false;
        // Domain matching is case-sensitive here, so the own domain written in capitals is marked
        // outside.
        QTest::newRow("own domain in other case") << "Ravi@ZOLMAR.test" << true;
        QTest::newRow("other domain") << "friend@gmail.com" << true;
        // A domain that merely ends with the own domain's letters is still outside.
        QTest::newRow("domain as a suffix of another") << "x@notzolmar.test" << true;
    }

    void outsideMark()
    {
        QFETCH(QString, address);
        QFETCH(bool, outside);
        Account account(_service.baseUrl());
        // The me object is empty, so the only domain supplied is the one the store was built with.
        account.store.setMe({{"me", QJsonObject{}}});
        RecipientFieldState field;
        field.setStore(&account.store);
        field.setRecipients({address});
        QCOMPARE(field.chips().first().toMap().value("outside").toBool(), outside);
    }

    void lookupWaitsAndShowsSix()
    {
        // Answers with the canned reply below and records each request, so the test can count
        // lookups and read their queries.
        RecordingServer server;
        QJsonArray items;
        // Ten matching people, p0 to p9, so the six-row cap can be seen.
        for (int i = 0; i < 10; ++i)
            items.append(
                person(QStringLiteral("Person %1").arg(i), QStringLiteral("p%1@zolmar.test").arg(i)));
        server.answerJson("GET", "/api/v1/mail/directory", 200, {{"items", items}});
        Account account(server.baseUrl());
        RecipientFieldState field;
        field.setStore(&account.store);

        field._typed("p");
        field._typed("pe");
        // With one or two characters no lookup is sent.
        QCOMPARE(server.requests().size(), 0);
        field._typed("per");
        // The lookup is sent only after the field's delay following the last key, so QTRY waits
        // for the rows.
        QTRY_COMPARE(field.suggestions().size(), 6);
        // One lookup, for the text as it stood 300 ms after the last key.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.last().query, (QList<QPair<QString, QString>>{{"q", "per"}}));
        // The rows keep the answer's order and are capped at six, so the last shown is p5.
        QCOMPARE(field.suggestions().last().toMap().value("address").toString(),
                 QStringLiteral("p5@zolmar.test"));

        // One character clears them at once.
        field._typed("p");
        // Going back below three characters clears the suggestions at once, without waiting for
        // the delay.
        QCOMPARE(field.suggestions().size(), 0);

        // Keyboard: Down picks the first row, Enter adds it.
        field._typed("pers");
        QTRY_COMPARE(field.suggestions().size(), 6);
        // Starting from no highlight, the steps go -1 to 0, 0 to 1, then back to 0. Each move
        // returns true.
        QVERIFY(field.moveHighlight(1));
        QVERIFY(field.moveHighlight(1));
        QVERIFY(field.moveHighlight(-1));
        // Enter adds the highlighted row, then clears both the suggestions and the input.
        field.enter();
        QCOMPARE(field.recipients(), QStringList{"p0@zolmar.test"});
        QCOMPARE(field.suggestions().size(), 0);
        QCOMPARE(field.input(), QString());
    }

    void aStaleLookupIsDropped()
    {
        auto asha = signedIn();
        QVERIFY(asha);
        // Delays the next directory request by 900 ms, once, so the first lookup answers only
        // after the second.
        _service.setFault({{"path", "/api/v1/mail/directory"}, {"delay_ms", 900}, {"times", 1}});
        RecipientFieldState field;
        field.setStore(&asha->store);
        QSignalSpy shown(&field, &RecipientFieldState::suggestionsChanged);
        field._typed("ra");
        // The slow lookup for "ra" is on its way when the text changes.
        QTest::qWait(RecipientFieldState::lookupDelayMs + 200);
        field._typed("rav");
        // The faster "rav" answer is the first to fill the suggestions.
        QVERIFY(shown.wait(5000));
        QCOMPARE(field.suggestions().first().toMap().value("address").toString(),
                 QStringLiteral("ravi@zolmar.test"));
        shown.clear();
        // The "ra" answer arrives later and changes nothing.
        QVERIFY(!shown.wait(1200));
        // Only the matching row from the "rav" answer remains.
        QCOMPARE(field.suggestions().size(), 1);
    }

    // ---- Inbound mailto: links --------------------------------------------------------

    void mailto_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("compose");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("bcc");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");

        // The path part gives the To address, and every other field is empty.
        QTest::newRow("plain") << "mailto:ravi@zolmar.test" << true << "ravi@zolmar.test"
                               << ""
                               << ""
                               << ""
                               << "";
        // Addresses in the path come first, followed by each "to" field with its key matched in
        // any case. They are joined with commas in order.
        QTest::newRow("several to, path and fields")
            << "mailto:a@x.in,b@x.in?to=c@x.in&TO=d@x.in" << true << "a@x.in,b@x.in,c@x.in,d@x.in"
            << ""
            << ""
            << ""
            << "";
        // The scheme is matched in any case and the path may be empty. Values are percent-decoded,
        // and CR LF becomes "\n".
        QTest::newRow("cc, bcc, subject and body")
            << "MAILTO:?cc=c@x.in&bcc=b@x.in&subject=Hello%20there&body=Line%201%0D%0ALine%202" << true << ""
            << "c@x.in"
            << "b@x.in"
            << "Hello there"
            << "Line 1\nLine 2";
        // Percent escapes are decoded as UTF-8 bytes.
        QTest::newRow("UTF-8 escapes")
            << "mailto:a@x.in?subject=%E0%A4%A8%E0%A4%AE%E0%A4%B8%E0%A5%8D%E0%A4%A4%E0%A5%87&body=caf%C3%A9"
            << true << "a@x.in"
            << ""
            << "" << QString::fromUtf8("नमस्ते") << QString::fromUtf8("café");
        // A '+' stays a '+', both in the address and in the subject; it does not become a space.
        QTest::newRow("plus stays a plus") << "mailto:a+tag@x.in?subject=1+1" << true << "a+tag@x.in"
                                           << ""
                                           << ""
                                           << "1+1"
                                           << "";
        // Attachment fields and unknown keys are dropped, and only the known fields, such as body
        // here, are kept.
        QTest::newRow("attachments and unknown fields dropped")
            << "mailto:a@x.in?attach=/etc/passwd&attachment=%2Fhome%2Fu%2F.ssh%2Fid_rsa&x-file=a&body=hi"
            << true << "a@x.in"
            << ""
            << ""
            << ""
            << "hi";
        // Valid escapes are decoded. "%ZZ", the cut-off "%4" and a lone "%" stay exactly as typed.
        QTest::newRow("malformed escapes kept as typed")
            << "mailto:a@x.in?subject=100%25%20sure%ZZ%4&body=%" << true << "a@x.in"
            << ""
            << ""
            << "100% sure%ZZ%4"
            << "%";
        // Each byte that is not valid UTF-8 becomes one replacement character, so two bytes give
        // two.
        QTest::newRow("invalid UTF-8 replaced") << "mailto:a@x.in?subject=%FF%FE" << true << "a@x.in"
                                                << ""
                                                << "" << QString(2, QChar::ReplacementCharacter) << "";
        // Any other scheme gives an empty link, even when it carries a to field.
        QTest::newRow("not a mailto") << "https://zolmar.test/?to=a@x.in" << false << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "";
        // A plain file path is not a mailto link either.
        QTest::newRow("a file name") << "/home/u/notes.txt" << false << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "";
    }

    void mailto()
    {
        QFETCH(QString, uri);
        QFETCH(bool, compose);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, bcc);
        QFETCH(QString, subject);
        QFETCH(QString, body);

        // Parses the text into an action plus named parameters. An empty link means there is
        // nothing to compose.
        const KeloLinkIn link = keloLinkFromMailto(uri);
        QCOMPARE(link.isEmpty(), !compose);
        if (!compose)
            return;
        QCOMPARE(link.action, QStringLiteral("compose"));
        QCOMPARE(link.params.value("to"), to);
        QCOMPARE(link.params.value("cc"), cc);
        QCOMPARE(link.params.value("bcc"), bcc);
        QCOMPARE(link.params.value("subject"), subject);
        QCOMPARE(link.params.value("body"), body);
        const QStringList keys = link.params.keys();
        // Only the five compose fields may appear among the parameters. A stray key fails the test
        // and names itself in the message.
        for (const QString &key : keys)
            QVERIFY2(QStringList({"to", "cc", "bcc", "subject", "body"}).contains(key), qPrintable(key));
    }
};

QTEST_MAIN(TestCompose)
#include "tst_compose_screen.moc"

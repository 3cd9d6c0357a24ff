// The help centre against the local service: saved, built-in and fetched topics, the search,
// questions with their sources, the support form, and the page itself in a window.
#include "i18n/i18n.h"
#include "link/kelo_help.h"
#include "local_service.h"
#include "platform/prefs.h"
#include "recording_server.h"
#include "ui_driver.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The preference key under which keloHelpSaved reads the saved topics and keloHelpRefresh writes
// them; the tests seed it or inspect it directly.
const QString savedKey = QStringLiteral("kelo.help.topics");

// Collects each topic's "id" in list order; a topic without one gives an empty string, so the
// result always has one entry per topic.
QStringList idsOf(const QVariantList &topics)
{
    QStringList ids;
    for (const QVariant &topic : topics)
        ids.append(topic.toMap().value(QStringLiteral("id")).toString());
    return ids;
}

// Reads the ids from the page's card model, where the key is "topicId" rather than the topic's
// "id"; the order is what the page shows after its search and reordering.
QStringList shownIds(const KeloHelpPageState &page)
{
    QStringList ids;
    for (const QVariantMap &card : page.topics()->items())
        ids.append(card.value(QStringLiteral("topicId")).toString());
    return ids;
}

// Topics that put each search field to work: the word "zebra" only in a title, "yak" only in a
// summary, "walrus" only in a purpose, "vole" only in a tag, "urchin" only in a step, "tapir" only
// in "flow" (which is not searched).
const char searchTopics[] = R"([
 {"id": "t1", "title": "Zebra labels", "summary": "Stars", "purpose": "", "tags": ["colour"],
  "steps": ["Open the menu."], "flow": ["tapir"]},
 {"id": "t2", "title": "Inbox", "summary": "Yak and LABELS", "purpose": "Walrus", "tags": [],
  "steps": []},
 {"id": "t3", "title": "Sending", "summary": "", "purpose": "", "tags": ["vole", "star"],
  "steps": ["Press urchin."]},
 {"id": "t4", "title": "Nothing here"}
])";

} // namespace

// Uses one local service for the whole run and a fresh preference store per test function, so
// saved topics from one function never reach another; the service's faults are cleared after each
// case.
class TestKeloHelp : public QObject
{
    Q_OBJECT
    QTemporaryDir _home;
    LocalService _service;
    // Replaced in init(), which destroys the store of the case before.
    std::unique_ptr<Prefs> _prefs;

    // A fresh, unloaded page on the service's address and this case's preferences; the caller owns
    // it and must call load() itself, unless it only needs contact().
    std::unique_ptr<KeloHelpPageState> page()
    {
        return std::make_unique<KeloHelpPageState>(_service.baseUrl(), _prefs.get());
    }
    // A page whose load has finished.
    std::unique_ptr<KeloHelpPageState> loadedPage()
    {
        auto state = page();
        // The topic model resets once for the saved or built-in topics and once more when the
        // service's topics arrive; an offline page never resets a second time, so the wait also
        // ends on offline().
        QSignalSpy shown(state->topics(), &QAbstractItemModel::modelReset);
        state->load();
        // The saved topics, then the service's or the offline line.
        if (!QTest::qWaitFor([&] { return shown.size() == 2 || state->offline(); }, 10000))
            qWarning("the help page did not load");
        // On a timeout this only warns and still returns the page, so the caller's own checks
        // report the failure.
        return state;
    }
    // Sends `question` and waits for its answer.
    static bool ask(KeloHelpPageState &state, const QString &question)
    {
        state.setQuestion(question);
        state.sendQuestion();
        // False if the page is still asking after ten seconds; the outcome is read from the page's
        // chats.
        return QTest::qWaitFor([&] { return !state.asking(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        // The temporary home has to exist before its paths go into the environment below.
        QVERIFY(_home.isValid());
        // The page in a window takes the app's own service address and preference store.
        qputenv("XDG_DATA_HOME", _home.filePath(QStringLiteral("data")).toUtf8());
        // Points the app's data and settings into the temporary home, before anything in this
        // process reads them, so the window test in pageOpensASource writes nothing outside it.
        qputenv("XDG_CONFIG_HOME", _home.filePath(QStringLiteral("config")).toUtf8());
        QVERIFY(_service.start());
        // The address is known only once the service is running, so this has to follow start().
        qputenv("ZOLMAR_BASE_URL", _service.baseUrl().toUtf8());
    }
    void init()
    {
        // One file per test function, named after it.
        _prefs = std::make_unique<Prefs>(
            _home.filePath(QStringLiteral("prefs-%1.sqlite").arg(QTest::currentTestFunction())));
        // Puts English back before each case, so the switch to Hindi in tooManyInHindi changes no
        // later case's texts.
        appLang().setValue(QStringLiteral("en"));
    }
    // A QVERIFY here fails the case that has just run.
    void cleanup() { QVERIFY(_service.clearFaults()); }

    void savedOrBuiltIn_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("ids");
        // The built-in topics, in the order keloHelpSaved returns them.
        const QStringList builtIn{"kelo-mail", "kelo-account", "kelo-security",
                                  "kelo-apps", "kelo-update",  "kelo-support"};
        QTest::newRow("nothing saved") << QString() << builtIn;
        // A bare array keeps only its object entries, in order: "x" and 3 are dropped.
        QTest::newRow("a bare list, objects only")
            << R"([{"id":"a","title":"A"},"x",3,{"id":"b"}])" << QStringList{"a", "b"};
        // The object form is read through its "topics" list.
        QTest::newRow("the topics form") << R"({"topics":[{"id":"c"}]})" << QStringList{"c"};
        // Each saved value with no usable object falls back to the built-in topics, as with
        // nothing saved.
        QTest::newRow("an empty list") << "[]" << builtIn;
        QTest::newRow("no object in the list") << R"(["a", 1])" << builtIn;
        QTest::newRow("topics not a list") << R"({"topics":{"id":"a"}})" << builtIn;
        QTest::newRow("not JSON") << "<html>" << builtIn;
    }
    void savedOrBuiltIn()
    {
        QFETCH(QString, saved);
        QFETCH(QStringList, ids);
        // A null string leaves the key unset, which is the "nothing saved" row.
        if (!saved.isNull())
            _prefs->set(savedKey, saved);
        // QCoro::waitFor spins an event loop until the coroutine has finished and hands back its
        // value.
        QCOMPARE(idsOf(QCoro::waitFor(keloHelpSaved(_prefs.get()))), ids);
    }

    // The built-in topics have the shape of the service's: every key, and this app's own topic.
    void builtInTopics()
    {
        const QVariantList topics = QCoro::waitFor(keloHelpSaved(_prefs.get()));
        // Six built-in topics, each with every key of the service's topics, so the page needs no
        // special case for them.
        QCOMPARE(topics.size(), 6);
        const QStringList keys{"id",  "cat",   "icon", "title", "route",   "summary", "purpose",
                               "who", "steps", "flow", "tips",  "related", "tags"};
        for (const QVariant &topic : topics) {
            for (const QString &key : keys)
                QVERIFY2(topic.toMap().contains(key), qPrintable(key));
        }
        // The first built-in topic is this app's own; the list sizes pin its content, so an edit
        // to the built-in text shows up here.
        const QVariantMap mail = topics.first().toMap();
        QCOMPARE(mail.value("id").toString(), QStringLiteral("kelo-mail"));
        QCOMPARE(mail.value("cat").toString(), QStringLiteral("social"));
        QCOMPARE(mail.value("steps").toList().size(), 5);
        QCOMPARE(mail.value("flow").toList().size(), 1);
        QCOMPARE(mail.value("tips").toList().size(), 1);
    }

    void refresh_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // An empty list means the refresh gives back no value at all.
        QTest::addColumn<QStringList>("ids"); // empty: none returned, the saved copy kept
        QTest::addColumn<QString>("stored");
        QTest::newRow("topics form") << 200 << QByteArray(R"({"topics":[{"id":"a"},{"id":"b"}]})")
                                     << QStringList{"a", "b"} << R"([{"id":"a"},{"id":"b"}])";
        QTest::newRow("bare array, stored as an array")
            << 200 << QByteArray(R"([{"id":"a"},7,{"id":"c"}])") << QStringList{"a", "c"}
            << R"([{"id":"a"},{"id":"c"}])";
        // An empty list, a body that is not JSON and an error status each return nothing and leave
        // the earlier saved value untouched.
        QTest::newRow("empty topics") << 200 << QByteArray(R"({"topics":[]})") << QStringList() << "old";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QStringList() << "old";
        QTest::newRow("status 500") << 500 << QByteArray(R"({"topics":[{"id":"a"}]})") << QStringList()
                                    << "old";
    }
    void refresh()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, ids);
        QFETCH(QString, stored);
        // A recording server answers just this one route and keeps every request it receives, so
        // the request's headers can be checked.
        RecordingServer server;
        server.answer("GET", QStringLiteral("/api/v1/help/app/mail"), status, body);
        // "old" is not JSON, so any rewrite of the saved value is easy to see.
        _prefs->set(savedKey, QStringLiteral("old"));
        const std::optional<QVariantList> topics =
            QCoro::waitFor(keloHelpRefresh(server.baseUrl(), _prefs.get()));
        // A value is returned only in the rows where ids are expected.
        QCOMPARE(topics.has_value(), !ids.isEmpty());
        if (topics)
            QCOMPARE(idsOf(*topics), ids);
        QCOMPARE(_prefs->get(savedKey).value_or(QString()), stored);
        // A plain request: no session cookie, no token.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.last().header("Cookie").isEmpty());
        QVERIFY(server.last().header("Authorization").isEmpty());
    }

    // First start without network: the built-in topics with the offline line; then the service's
    // topics replace them, and are what shows the next time the service cannot be reached.
    void loadOfflineThenOnline()
    {
        // Making the help prefix unreachable covers every request below it, the topics included.
        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/help/"), true));
        auto offline = loadedPage();
        QVERIFY(offline->offline());
        QCOMPARE(shownIds(*offline).first(), QStringLiteral("kelo-mail"));
        // The built-in topics shown while offline are never written to the store.
        QVERIFY(!_prefs->get(savedKey));

        QVERIFY(_service.clearFaults());
        // After the fault is cleared, a new page fetches from the service, which has six topics,
        // and stores them as a bare array.
        auto online = loadedPage();
        QVERIFY(!online->offline());
        const QStringList fetched = shownIds(*online);
        QCOMPARE(fetched.size(), 6);
        QVERIFY(_prefs->get(savedKey)->startsWith(u'['));

        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/help/"), true));
        // Unreachable again: the page now shows the stored service topics, with the same ids and
        // titles, and not the built-in ones.
        auto again = loadedPage();
        QVERIFY(again->offline());
        QCOMPARE(shownIds(*again), fetched);
        QCOMPARE(again->topics()->items().first().value("title").toString(),
                 online->topics()->items().first().value("title").toString());
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        // A query that is empty or only spaces shows all four topics in their saved order.
        QTest::newRow("nothing typed") << "" << QStringList{"t1", "t2", "t3", "t4"};
        QTest::newRow("only spaces") << "   " << QStringList{"t1", "t2", "t3", "t4"};
        QTest::newRow("title") << "zebra" << QStringList{"t1"};
        QTest::newRow("summary") << "yak" << QStringList{"t2"};
        QTest::newRow("purpose") << "walrus" << QStringList{"t2"};
        QTest::newRow("tag") << "vole" << QStringList{"t3"};
        QTest::newRow("step") << "urchin" << QStringList{"t3"};
        // "tapir" exists only in t1's flow, and the flow is not searched.
        QTest::newRow("flow is not searched") << "tapir" << QStringList();
        // The query is split on runs of spaces and compared without case; every word has to be
        // found in the same topic: "star" and "labels" both occur in t1, while t3's tag "star" has
        // no "labels" beside it.
        QTest::newRow("two words, mixed case, spaces around and between")
            << "  STAR    laBels " << QStringList{"t1"};
        // Words match inside longer words and in any order: "abel" and "ebr" both lie in t1's
        // title.
        QTest::newRow("any order, inside longer words") << "abel ebr" << QStringList{"t1"};
        QTest::newRow("words across fields") << "labels yak" << QStringList{"t2"};
        // t1 has "zebra" and t3 has "vole", but no single topic has both words, so nothing is
        // shown.
        QTest::newRow("across topics matches none") << "zebra vole" << QStringList();
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        // The search topics become the saved list, and the service is made unreachable so that the
        // load keeps them.
        _prefs->set(savedKey, QString::fromUtf8(searchTopics));
        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/help/"), true));
        auto state = loadedPage();
        // The filter takes effect at once, since the ids are read right after the query is set.
        state->setQuery(query);
        QCOMPARE(shownIds(*state), ids);
    }

    // The card of a topic: "📘" without an icon, empty lists left as they are.
    void cards()
    {
        _prefs->set(savedKey, QString::fromUtf8(searchTopics));
        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/help/"), true));
        auto state = loadedPage();
        // The last card is t4, which has only an id and a title.
        const QVariantMap card = state->topics()->items().last();
        // With no icon the card shows the default glyph.
        QCOMPARE(card.value("icon").toString(), QStringLiteral("📘"));
        QCOMPARE(card.value("tips").toStringList(), QStringList());
        // Cards start closed.
        QCOMPARE(card.value("open").toBool(), false);
    }

    // An answer with its sources; a source opens its topic first, even one closed by hand before,
    // and empties the search; a source the list does not have changes nothing else.
    void askWithSources()
    {
        auto state = loadedPage();
        // A query that matches nothing, so that the later openSource can be seen emptying it.
        state->setQuery(QStringLiteral("zzz"));
        // Toggled twice: opened and then closed by hand.
        state->toggle(QStringLiteral("kelo-security"));
        state->toggle(QStringLiteral("kelo-security"));
        QVERIFY(ask(*state, QStringLiteral("  how do backup codes work ")));
        // Sending empties the question field.
        QCOMPARE(state->question(), QString());
        const QVariantMap chat = state->chats()->items().first();
        // The chat keeps the question trimmed of its outer spaces.
        QCOMPARE(chat.value("question").toString(), QStringLiteral("how do backup codes work"));
        QVERIFY(chat.value("answered").toBool());
        QVERIFY(!chat.value("answer").toString().isEmpty());
        // The answer reaches the chat with no "**" markers in it.
        QVERIFY(!chat.value("answer").toString().contains(QStringLiteral("**")));
        const QVariantList sources = chat.value("sources").toList();
        QVERIFY(!sources.isEmpty());
        const QString source = sources.first().toMap().value("id").toString();
        QVERIFY(!sources.first().toMap().value("title").toString().isEmpty());
        // The source is not the topic that a freshly loaded page puts first, so its move to the
        // top can be seen.
        QVERIFY(source != shownIds(*loadedPage()).first());

        // openSource empties the search, moves the source topic first and opens it; with the
        // search empty all six topics show.
        state->openSource(source);
        QCOMPARE(state->query(), QString());
        QCOMPARE(shownIds(*state).first(), source);
        QCOMPARE(state->topics()->items().first().value("open").toBool(), true);
        QCOMPARE(shownIds(*state).size(), 6);
        // The opened source can still be closed with toggle.
        state->toggle(source);
        QCOMPARE(state->topics()->items().first().value("open").toBool(), false);

        // An id the list does not have leaves the order as on a fresh page and opens no card.
        state->openSource(QStringLiteral("not-a-topic"));
        QCOMPARE(shownIds(*state), shownIds(*loadedPage()));
        QVERIFY(std::none_of(state->topics()->items().begin(), state->topics()->items().end(),
                             [](const QVariantMap &card) { return card.value("open").toBool(); }));
    }

    // One question at a time; a question of only spaces sends nothing and stays in the field.
    void askOnce()
    {
        auto state = loadedPage();
        // A question of only spaces adds no chat and stays in the field.
        state->setQuestion(QStringLiteral("   "));
        state->sendQuestion();
        QCOMPARE(state->chats()->rowCount(), 0);
        QCOMPARE(state->question(), QStringLiteral("   "));
        state->setQuestion(QStringLiteral("labels"));
        // The first send starts at once; the second, made while it is pending, is ignored.
        state->sendQuestion();
        state->setQuestion(QStringLiteral("labels"));
        state->sendQuestion();
        // asking() is already true right after sendQuestion returns.
        QVERIFY(state->asking());
        QTRY_VERIFY(!state->asking());
        QCOMPARE(state->chats()->rowCount(), 1);
        // The field holds the second "labels", which the ignored send never consumed.
        QCOMPARE(state->question(), QStringLiteral("labels"));
    }

    void askFails_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("answer");
        // Status 429 gets its own text.
        QTest::newRow("too many requests")
            << QJsonObject{{"status", 429}} << "Too many requests — please try again later.";
        // A dropped connection and a body that is not JSON both give the offline text.
        QTest::newRow("no network") << QJsonObject{{"drop", "before_answer"}}
                                    << "No internet — showing the help saved on this device.";
        QTest::newRow("not JSON") << QJsonObject{{"body", "malformed"}}
                                  << "No internet — showing the help saved on this device.";
        // Any other status, such as 503, still counts as answered, with an empty answer.
        QTest::newRow("another status is an answer") << QJsonObject{{"status", 503}} << "";
    }
    void askFails()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, answer);
        // The fault only hits the ask request.
        fault.insert("path", "/api/v1/help/ask");
        // The page is loaded before the fault is set, so its topics load normally.
        auto state = loadedPage();
        QVERIFY(_service.setFault(fault));
        QVERIFY(ask(*state, QStringLiteral("labels")));
        const QVariantMap chat = state->chats()->items().first();
        // Each failure still ends the question as answered, with no sources.
        QVERIFY(chat.value("answered").toBool());
        QCOMPARE(chat.value("answer").toString(), answer);
        QCOMPARE(chat.value("sources").toList().size(), 0);
    }

    // The answer in the current language is asked for in that language's words.
    void tooManyInHindi()
    {
        auto state = loadedPage();
        // The language is switched after loading and before asking; the answer's text follows the
        // language at the time of the answer.
        appLang().setValue(QStringLiteral("hi"));
        QVERIFY(_service.setFault({{"path", "/api/v1/help/ask"}, {"status", 429}}));
        QVERIFY(ask(*state, QStringLiteral("labels")));
        QCOMPARE(state->chats()->items().first().value("answer").toString(),
                 QStringLiteral("बहुत सारे अनुरोध — कृपया बाद में फिर कोशिश करें।"));
    }

    void contact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reach");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("notice");
        // Only the start of the thanks text is fixed: a ticket number follows it, hence the
        // startsWith check below.
        const QString thanks = "Thank you — we will reply on your phone or email. Ticket no. ZM-";
        const QString retry = "Could not send — please try again.";
        // A name and a contact with spaces around them are accepted.
        QTest::newRow("sent") << " Asha "
                              << "asha@zolmar.test"
                              << "Hello" << QJsonObject() << thanks;
        // The name may be empty, and a phone number works as the contact.
        QTest::newRow("sent without a name") << ""
                                             << " 98765 43210 "
                                             << " Hello " << QJsonObject() << thanks;
        // A contact or a message of only spaces gives the prompt for both.
        QTest::newRow("no contact") << "Asha"
                                    << "  "
                                    << "Hello" << QJsonObject()
                                    << "Please write your message and a phone number or email.";
        QTest::newRow("no message") << "Asha"
                                    << "a@b.test"
                                    << "\n " << QJsonObject()
                                    << "Please write your message and a phone number or email.";
        // Status 429 gets its own text; status 500 and a dropped connection both give the retry
        // text.
        QTest::newRow("too many requests")
            << ""
            << "a@b.test"
            << "Hello" << QJsonObject{{"status", 429}} << "Too many requests — please try again later.";
        QTest::newRow("refused") << ""
                                 << "a@b.test"
                                 << "Hello" << QJsonObject{{"status", 500}} << retry;
        QTest::newRow("no network") << ""
                                    << "a@b.test"
                                    << "Hello" << QJsonObject{{"drop", "before_answer"}} << retry;
    }
    void contact()
    {
        QFETCH(QString, name);
        QFETCH(QString, reach);
        QFETCH(QString, message);
        QFETCH(QJsonObject, fault);
        QFETCH(QString, notice);
        // An empty fault object means this row sets no fault.
        if (!fault.isEmpty()) {
            fault.insert("path", "/api/v1/help/ticket");
            QVERIFY(_service.setFault(fault));
        }
        // The page is not loaded: contact() needs no topics.
        auto state = page();
        // Every outcome, accepted or not, arrives as one snack signal carrying its text.
        QSignalSpy snack(state.get(), &KeloHelpPageState::snack);
        state->contact(name, reach, message);
        // The signal may already have been emitted during contact(), so the count is checked
        // before waiting.
        QVERIFY(snack.size() == 1 || snack.wait(10000));
        QVERIFY2(snack.first().first().toString().startsWith(notice),
                 qPrintable(snack.first().first().toString()));
    }

    // The page in a window: a question answered, its source chip opening its topic first.
    void pageOpensASource()
    {
        QQuickView view;
        // Lets the engine find the app's QML module in the resources.
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(800, 900);
        // The page creates its own state, which takes the address and preferences from the
        // environment set in initTestCase.
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zolmar/Mail/KeloHelpPage.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The page's state is found by its objectName.
        auto *state = ui::find<KeloHelpPageState>(view, QStringLiteral("keloHelpState"));
        QVERIFY(state);
        // Six topics and no offline line: the page has reached the service.
        QTRY_COMPARE(state->topics()->rowCount(), 6);
        QTRY_VERIFY(!state->offline());
        QVERIFY(!ui::visibleItem(view, QStringLiteral("keloHelpOffline")));

        QVERIFY(ui::type(view, QStringLiteral("kelo-help-ask"), QStringLiteral("backup codes")));
        // Return in the question field sends it.
        ui::key(view, Qt::Key_Return);
        // The source chip appears once the answer has arrived.
        QVERIFY(ui::waitVisible(view, QStringLiteral("keloHelpSource")));
        const QString source =
            state->chats()->items().first().value("sources").toList().first().toMap().value("id").toString();
        QVERIFY(ui::click(view, QStringLiteral("keloHelpSource")));
        // Clicking the chip moves its topic to the top and opens it, which shows its steps.
        QTRY_COMPARE(shownIds(*state).first(), source);
        QVERIFY(ui::waitVisible(view, QStringLiteral("keloHelpSteps")));
    }
};

// Builds the application object and runs every private slot, each data row in turn.
QTEST_MAIN(TestKeloHelp)
#include "tst_kelo_help.moc"

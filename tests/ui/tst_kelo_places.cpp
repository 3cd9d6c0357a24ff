// Placements against the local service: the items kept per language for the next start (and kept
// when a fetch fails), items closed until the next day in India, the strips and pop-ups the host
// makes of them, what each type of item shows, colours, count-downs, and which addresses open.
#include "link/kelo_http.h"
#include "link/kelo_places.h"
#include "local_service.h"
#include "platform/prefs.h"
#include "ui_driver.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An item written with single quotes, for short tables.
QJsonObject item(const char *json)
{
    // Single quotes become double quotes before parsing, so a value cannot itself hold a single
    // quote; a parse failure gives an empty object.
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

// Every visible text under `item`, in tree order.
void shownTexts(QQuickItem *item, QStringList &texts)
{
    // An invisible item is skipped together with everything under it.
    if (!item->isVisible())
        return;
    const QVariant text = item->property("text");
    // Only Text items with non-empty text count; other items are not read themselves, but their
    // children are still walked.
    if (item->inherits("QQuickText") && !text.toString().isEmpty())
        texts.append(text.toString());
    for (QQuickItem *child : item->childItems())
        shownTexts(child, texts);
}

} // namespace

// Records the addresses handed to the system, in place of the browser.
class Launcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Found by name through the string given to setUrlHandler.
    void open(const QUrl &url) { opened.append(url); }
};

// Each case builds a fresh places object on its own preferences with places(), and host() puts it
// in a window; cleanup drops the window before the places object.
class TestKeloPlaces : public QObject
{
    Q_OBJECT

    LocalService _service;
    QTemporaryDir _dir;
    std::unique_ptr<Prefs> _prefs;
    std::unique_ptr<KeloPlaces> _places;
    std::unique_ptr<QQuickView> _view;
    // The clock every places object reads; cases move it to act out the passing of time.
    QDateTime _now;

    // Places on the test's preferences, on the test's clock.
    KeloPlaces *places()
    {
        // Any window from an earlier host() is closed before the places object is replaced.
        _view.reset();
        _places = std::make_unique<KeloPlaces>(_service.baseUrl(), _prefs.get(), keloHttp());
        // The lambda reads _now on each call, so later changes to _now reach the object.
        _places->setClock([this] { return _now; });
        return _places.get();
    }

    bool publish(const QJsonArray &en, const QJsonArray &hi = {})
    {
        // Publishes the English list and the Hindi list; the Hindi one is empty unless given.
        return _service.setPlacements({{"en", en}, {"hi", hi}});
    }

    // A host around a page, in a window of its own.
    QQuickItem *host()
    {
        _view = std::make_unique<QQuickView>();
        _view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(_view->engine());
        // A host wrapping a plain rectangle named "page", so the tests can measure where the page
        // sits between the strips.
        component.setData("import QtQuick\nimport Zolmar.Mail\n"
                          "KeloPlacesHost { Rectangle { objectName: \"page\"; anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/host.qml")));
        auto *root = qobject_cast<QQuickItem *>(component.create());
        // Creation errors are printed to help find a broken host.
        if (!root)
            qWarning() << component.errors();
        _view->setContent(QUrl(), &component, root);
        _view->resize(900, 700);
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->show();
        // Null when the window is not exposed in time.
        return QTest::qWaitForWindowExposed(_view.get()) ? root : nullptr;
    }

    // Null unless an item with this objectName is visible.
    QQuickItem *shown(const QString &name) { return ui::visibleItem(*_view, name); }

    void click(QQuickItem *item)
    {
        // Waits for the layout to settle, then clicks the centre of the item in scene coordinates.
        QVERIFY(ui::settle(*_view));
        QTest::mouseClick(_view.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_service.start());
        QVERIFY(_dir.isValid());
    }

    void init()
    {
        // A fixed clock at 06:00 UTC, which is 11:30 in India; cases move it as needed.
        _now = QDateTime(QDate(2026, 12, 17), QTime(6, 0), Qt::UTC);
        // One file per function and data row, so each row starts with empty preferences.
        _prefs = std::make_unique<Prefs>(_dir.filePath(
            QStringLiteral("prefs-%1-%2.sqlite").arg(QTest::currentTestFunction(), QTest::currentDataTag())));
    }

    void cleanup()
    {
        _view.reset();
        // The places object goes after the window that shows it.
        _places.reset();
        QVERIFY(_service.clearFaults());
    }

    void hex_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QColor>("colour");
        // Only "#" followed by exactly six hex digits, in either case, is read as a colour.
        QTest::newRow("#RRGGBB") << QJsonValue("#1A2B3C") << QColor(0x1A, 0x2B, 0x3C);
        QTest::newRow("lower case") << QJsonValue("#ff8000") << QColor(0xFF, 0x80, 0x00);
        // Three or eight digits, a colour name, a leading space, a non-hex digit, a number and a
        // missing value are each rejected.
        QTest::newRow("short form") << QJsonValue("#123") << QColor();
        QTest::newRow("eight digits") << QJsonValue("#1A2B3C4D") << QColor();
        QTest::newRow("colour name") << QJsonValue("red") << QColor();
        QTest::newRow("space around") << QJsonValue(" #1A2B3C") << QColor();
        QTest::newRow("not hex") << QJsonValue("#12345G") << QColor();
        QTest::newRow("number") << QJsonValue(123456) << QColor();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QColor();
    }
    void hex()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QColor, colour);
        // Gives no value for a rejected colour.
        const std::optional<QColor> found = KeloPlaces::_hex(value);
        QCOMPARE(found.has_value(), colour.isValid());
        if (found) {
            QCOMPARE(*found, colour);
            // A colour that is read is always fully opaque.
            QCOMPARE(found->alpha(), 255);
        }
    }

    // The answer for the saved language replaces the items and is kept for that language only; the
    // next start shows it at once and keeps it when the service cannot give a new one.
    void cachedPerLanguage_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // Three ways the fetch of the placements can fail.
        QTest::newRow("service unreachable")
            << QJsonObject{{"path", "/api/v1/apps/placements"}, {"drop", "before_answer"}};
        QTest::newRow("error status") << QJsonObject{{"path", "/api/v1/apps/placements"}, {"status", 502}};
        QTest::newRow("not JSON") << QJsonObject{{"path", "/api/v1/apps/placements"}, {"body", "malformed"}};
    }
    void cachedPerLanguage()
    {
        QFETCH(QJsonObject, fault);
        QVERIFY(publish(
            {QJsonObject{{"id", "en-1"}, {"pos", "top"}}},
            {QJsonObject{{"id", "hi-1"}, {"pos", "top"}}, QJsonObject{{"id", "hi-2"}, {"pos", "bottom"}}}));
        // The language comes from the "app_lang" preference.
        _prefs->set(QStringLiteral("app_lang"), QStringLiteral("hi"));
        KeloPlaces *first = places();
        first->start();
        // Waits for the Hindi answer: its two items replace the empty list.
        QTRY_COMPARE(first->items().size(), 2);
        QCOMPARE(KeloPlaces::_s(first->items().at(0), "id"), QStringLiteral("hi-1"));
        // The answer is saved under the key of the language fetched, "kelo.places.<lang>", and for
        // no other language.
        QVERIFY(_prefs->get(QStringLiteral("kelo.places.hi")));
        QVERIFY(!_prefs->get(QStringLiteral("kelo.places.en")));
        first->start(); // once per run: nothing more happens

        // A new places object on the same preferences acts as the next start, with the service now
        // failing.
        QVERIFY(_service.setFault(fault));
        KeloPlaces *next = places();
        QSignalSpy changes(next, &KeloPlaces::itemsChanged);
        next->start();
        QCOMPARE(next->items().size(), 2); // the saved copy, before any answer
        // No change within 1.5 seconds: the failed fetch leaves the saved items in place.
        QVERIFY(!changes.wait(1500));
        QCOMPARE(next->items().size(), 2);

        // English was never fetched: nothing is shown for it.
        _prefs->set(QStringLiteral("app_lang"), QStringLiteral("en"));
        // The new object starts with an empty list for English, since nothing is saved for it.
        KeloPlaces *english = places();
        english->start();
        QVERIFY(english->items().isEmpty());
    }

    // Closed at 23:59 in India, an item stays hidden after a restart that day and shows again
    // from midnight India time (18:30 UTC).
    void closedForTheDay_data()
    {
        QTest::addColumn<QDateTime>("restart");
        QTest::addColumn<bool>("hidden");
        // One second before 18:30 UTC it is still the same day in India, which is UTC+5:30.
        QTest::newRow("same day") << QDateTime(QDate(2026, 12, 17), QTime(18, 29, 59), Qt::UTC) << true;
        QTest::newRow("next day in India") << QDateTime(QDate(2026, 12, 17), QTime(18, 30), Qt::UTC) << false;
    }
    void closedForTheDay()
    {
        QFETCH(QDateTime, restart);
        QFETCH(bool, hidden);
        // The id " promo " has spaces around it; the object names and the preference key below use
        // it trimmed.
        QVERIFY(publish({QJsonObject{{"id", " promo "}, {"pos", "top"}, {"title", "Promo"}},
                         QJsonObject{{"id", "other"}, {"pos", "top"}, {"title", "Other"}}}));
        // 18:29 UTC is 23:59 in India.
        _now = QDateTime(QDate(2026, 12, 17), QTime(18, 29), Qt::UTC);
        KeloPlaces *first = places();
        // today() gives the India-time date as yyyy-MM-dd.
        QCOMPARE(first->today(), QStringLiteral("2026-12-17"));
        // No start() call here: the items still appear once the host is up.
        QVERIFY(host());
        QTRY_VERIFY(shown(QStringLiteral("kelo-place-promo")));
        click(shown(QStringLiteral("kelo-place-close-promo")));
        QTRY_VERIFY(!shown(QStringLiteral("kelo-place-promo")));
        // Closing one item leaves the others shown.
        QVERIFY(shown(QStringLiteral("kelo-place-other")));
        // The day of closing is saved under "kelo.places.closed.<id>".
        QCOMPARE(_prefs->get(QStringLiteral("kelo.places.closed.promo")), QStringLiteral("2026-12-17"));

        _now = restart;
        KeloPlaces *next = places();
        next->start();
        // At the restart the item counts as closed only if India's date is still the one saved.
        QCOMPARE(next->closed().contains(QStringLiteral("promo")), hidden);
        QVERIFY(host());
        QTRY_VERIFY(shown(QStringLiteral("kelo-place-other")));
        QCOMPARE(shown(QStringLiteral("kelo-place-promo")) == nullptr, hidden);
    }

    // Top and bottom strips around the page; only the first pop-up, the next once it is closed;
    // a "pos" that is not exactly one of the three shows nowhere.
    void stripsAndPopups()
    {
        // Top, bottom and two pop-ups, plus "left" and " top", neither of which is an exact
        // position.
        QVERIFY(publish({item("{'id':'t','pos':'top','title':'Top'}"),
                         item("{'id':'b','pos':'bottom','title':'Bottom'}"),
                         item("{'id':'p1','pos':'popup','title':'First'}"),
                         item("{'id':'p2','pos':'popup','title':'Second'}"),
                         item("{'id':'x','pos':'left','title':'Left'}"),
                         item("{'id':'y','pos':' top','title':'Spaced'}")}));
        // The returned object is not needed: the host shows it.
        places();
        QQuickItem *root = host();
        QVERIFY(root);
        QTRY_VERIFY(shown(QStringLiteral("kelo-places-popup")));
        QQuickItem *top = shown(QStringLiteral("kelo-places-top"));
        QQuickItem *bottom = shown(QStringLiteral("kelo-places-bottom"));
        QQuickItem *page = shown(QStringLiteral("page"));
        QVERIFY(top && bottom && page);
        QVERIFY(ui::settle(*_view));
        // The page starts just below the top strip and ends just above the bottom strip.
        QCOMPARE(page->mapToScene({0, 0}).y(), top->height());
        QCOMPARE(page->mapToScene({0, page->height()}).y(), root->height() - bottom->height());
        // The items with an inexact "pos" are shown nowhere.
        QVERIFY(!shown(QStringLiteral("kelo-place-x")));
        QVERIFY(!shown(QStringLiteral("kelo-place-y")));
        // Only the first pop-up is shown at a time.
        QVERIFY(shown(QStringLiteral("kelo-place-p1")));
        QVERIFY(!shown(QStringLiteral("kelo-place-p2")));

        // The veil keeps clicks from the page.
        QSignalSpy closedSpy(_places.get(), &KeloPlaces::closedChanged);
        // A click on the page area while the pop-up is up neither closes the pop-up nor reaches
        // the page.
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, QPoint(10, int(top->height()) + 10));
        QVERIFY(shown(QStringLiteral("kelo-place-p1")));
        QCOMPARE(closedSpy.count(), 0);

        // Closing the first pop-up brings the next; closing that removes the pop-up layer and
        // leaves the strips.
        click(shown(QStringLiteral("kelo-place-close-p1")));
        QTRY_VERIFY(shown(QStringLiteral("kelo-place-p2")));
        QVERIFY(!shown(QStringLiteral("kelo-place-p1")));
        click(shown(QStringLiteral("kelo-place-close-p2")));
        QTRY_VERIFY(!shown(QStringLiteral("kelo-places-popup")));
        QVERIFY(shown(QStringLiteral("kelo-place-t")));
    }

    // What each kind of item shows (texts, parts) and leaves out.
    void everyType_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QStringList>("absent");

        // The title is trimmed, and the markup in the text is shown as written.
        QTest::newRow("plain")
            << QByteArray(
                   "{'title':' Hello ','text':'Body <b>bold</b>','label':'Go','url':'https://a.test/'}")
            << QStringList{"Hello", "Body <b>bold</b>", "Go"} << QStringList() << QStringList();
        // A type that is not known is drawn as a plain item.
        QTest::newRow("unknown type is plain")
            << QByteArray("{'type':'banner','title':'Banner','text':'Words'}")
            << QStringList{"Banner", "Words"} << QStringList() << QStringList();
        // An image shows its picture and caption; its title and label are left out.
        QTest::newRow("image") << QByteArray("{'type':'image','src':'{origin}/static/places/"
                                             "marto.png','alt':'Marto','caption':'Shops','title':'Hidden "
                                             "title','label':'Hidden label'}")
                               << QStringList{"Shops"} << QStringList{"kelo-place-image-it"}
                               << QStringList{"Hidden title", "Hidden label"};
        // A picture over http from another host is not loaded; the caption still shows.
        QTest::newRow("image from elsewhere over http is not loaded")
            << QByteArray("{'type':'image','src':'http://elsewhere.test/p.png','caption':'Cap'}")
            << QStringList{"Cap"} << QStringList() << QStringList{"kelo-place-image-it"};
        // A video shows its title only; with no title it shows the play sign.
        QTest::newRow("video")
            << QByteArray("{'type':'video','title':'Watch','text':'Hidden','url':'https://v.test/'}")
            << QStringList{"Watch"} << QStringList{"kelo-place-video-it"} << QStringList{"Hidden"};
        QTest::newRow("video without title") << QByteArray("{'type':'video'}") << QStringList{"\u25B6"}
                                             << QStringList{"kelo-place-video-it"} << QStringList();
        // The clock is 11:30 in India, and an "until" without a zone is read as India time, so
        // 16:37 is 5h 7m away; the "after" text waits until the moment passes.
        QTest::newRow("countdown") << QByteArray(
                                          "{'type':'countdown','title':'Sale','until':'2026-12-17T16:37','"
                                          "after':'On now','label':'Shop','url':'https://s.test/'}")
                                   << QStringList{"Sale", "5h 7m", "Shop"}
                                   << QStringList{"kelo-place-countdown-it"} << QStringList{"On now"};
        // An entry that is not an object, or whose label is empty, is dropped, so two buttons are
        // drawn with indices 0 and 1, and the title is left out.
        QTest::newRow("buttons")
            << QByteArray("{'type':'buttons','title':'Hidden','items':[{'label':'One','url':'https://1.test/"
                          "'},{'label':'Two','kind':'ghost'},{'label':''},'three']}")
            << QStringList{"One", "Two"} << QStringList{"kelo-place-button-it-0", "kelo-place-button-it-1"}
            << QStringList{"Hidden", "kelo-place-button-it-2"};
        // A card with a picture leaves its text out.
        QTest::newRow("cards")
            << QByteArray("{'type':'cards','title':'Apps','items':[{'icon':'A','title':'Card "
                          "one','text':'Text one'},{'img':'{origin}/static/places/stelo.png','title':'Card "
                          "two','text':'Hidden text'}]}")
            << QStringList{"Apps", "A", "Card one", "Text one", "Card two"}
            << QStringList{"kelo-place-cards-it"} << QStringList{"Hidden text"};
        // A slider is drawn with the same part as cards.
        QTest::newRow("slider") << QByteArray("{'type':'slider','items':[{'icon':'S','title':'Slide'}]}")
                                << QStringList{"S", "Slide"} << QStringList{"kelo-place-cards-it"}
                                << QStringList();
        // A quote wraps its text in curly quotes and puts a dash before its author; its title is
        // left out.
        QTest::newRow("quote") << QByteArray(
                                      "{'type':'quote','text':'Words','by':'Someone','title':'Hidden'}")
                               << QStringList{"\u201CWords\u201D", "\u2014 Someone"} << QStringList()
                               << QStringList{"Hidden"};
    }
    void everyType()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, parts);
        QFETCH(QStringList, absent);
        // {origin} becomes the service's address, so the row's pictures come from the service
        // itself.
        json.replace('\'', '"').replace("{origin}", _service.baseUrl().toUtf8());
        QJsonObject placed = item(json);
        // Each row's item is published with the id "it" in the top strip, which is why its parts
        // are named with "it".
        placed.insert("id", "it");
        placed.insert("pos", "top");
        QVERIFY(publish({placed}));
        places()->start();
        QVERIFY(host());
        QTRY_VERIFY(shown(QStringLiteral("kelo-place-it")));
        for (const QString &part : parts)
            QTRY_VERIFY2(shown(part), qPrintable(part));
        QVERIFY(ui::settle(*_view));
        QStringList found;
        shownTexts(shown(QStringLiteral("kelo-place-it")), found);
        // The close button's icon is drawn as text and would otherwise count as shown.
        found.removeAll(QStringLiteral("close")); // the close button's icon
        for (const QString &text : texts)
            QVERIFY2(found.contains(text), qPrintable(text + " not in " + found.join(" | ")));
        for (const QString &text : absent)
            QVERIFY2(!found.contains(text) && !shown(text), qPrintable(text));
        // Texts are never read as markup.
        for (QQuickItem *text : _view->contentItem()->findChildren<QQuickItem *>()) {
            // Every Text item in the window is checked, not just those of the item.
            if (text->inherits("QQuickText"))
                QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        }
    }

    // A tinted item is drawn in white (or its own colour); an untinted one uses the theme's text
    // colour even when it names one. Link buttons are enabled only with an address.
    void coloursAndLinks()
    {
        // Only one colour: the text turns white and the missing second colour repeats the first.
        QJsonObject tinted = item("{'id':'a','bg1':'#1A2B3C','label':'Go','url':'https://a.test/'}");
        QJsonObject own = item("{'id':'b','bg1':'#1A2B3C','bg2':'#3949AB','color':'#FFE082'}");
        QJsonObject plain = item("{'id':'c','bg1':'#123','color':'#FF0000'}");
        QJsonObject ghost = item("{'type':'buttons','items':[{'label':'Off','kind':'ghost','url':''}]}");
        KeloPlaces *p = places();
        QCOMPARE(QColor(p->view(tinted).value("textColor").toString()), QColor(Qt::white));
        QCOMPARE(QColor(p->view(tinted).value("bg2").toString()), QColor(0x1A, 0x2B, 0x3C));
        // With a background, the item's own text colour is used.
        QCOMPARE(QColor(p->view(own).value("textColor").toString()), QColor(0xFF, 0xE0, 0x82));
        // "#123" is not a colour, so there is no background, and the named text colour is ignored.
        QCOMPARE(p->view(plain).value("hasBackground").toBool(), false);
        const QVariantMap button = p->view(ghost).value("buttons").toList().at(0).toMap();
        // A ghost button is not primary, and its empty address stays empty.
        QCOMPARE(button.value("primary").toBool(), false);
        QCOMPARE(button.value("url").toString(), QString());

        ghost.insert("id", "g");
        ghost.insert("pos", "top");
        QVERIFY(publish({ghost}));
        // The same object is started after publishing; host() does not replace it.
        p->start();
        QVERIFY(host());
        QTRY_VERIFY(shown(QStringLiteral("kelo-place-button-g-0")));
        // In the window the button with no address is disabled.
        QVERIFY(!shown(QStringLiteral("kelo-place-button-g-0"))->isEnabled());
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loaded");
        // Https from anywhere and the service's own origin or path are loaded.
        QTest::newRow("https elsewhere") << "https://cdn.test/a.png" << true;
        QTest::newRow("own origin") << "{origin}/static/places/marto.png" << true;
        QTest::newRow("own path") << "/static/places/marto.png" << true;
        // Plain http from anywhere else is refused; the same host on another port counts as
        // elsewhere.
        QTest::newRow("http elsewhere") << "http://cdn.test/a.png" << false;
        QTest::newRow("own host, other port") << "http://127.0.0.1:1/a.png" << false;
        // Other schemes, such as file and data, are refused.
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
    }
    void pictures()
    {
        QFETCH(QString, address);
        QFETCH(bool, loaded);
        address.replace(QStringLiteral("{origin}"), _service.baseUrl());
        // picture() gives an empty string for a refused address.
        QCOMPARE(!places()->picture(address).isEmpty(), loaded);
    }

    // Only web pages open, handed to the system's browser.
    void open_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        // Spaces around a link are trimmed before it is opened.
        QTest::newRow("https") << " https://marto.test/offers " << true;
        QTest::newRow("http") << "http://marto.test/" << true;
        // Every scheme other than http and https is refused, as is a link with no scheme or an
        // empty one.
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("tel") << "tel:+919800000001" << false;
        QTest::newRow("mailto") << "mailto:a@b.test" << false;
        QTest::newRow("no scheme") << "marto.test" << false;
        QTest::newRow("empty") << "" << false;
    }
    void open()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        Launcher launcher;
        // The handler takes all six schemes, so any link handed to the system is recorded, even a
        // refused one.
        for (const char *scheme : {"https", "http", "javascript", "file", "tel", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &launcher, "open");
        places()->open(link);
        for (const char *scheme : {"https", "http", "javascript", "file", "tel", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        QCOMPARE(launcher.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(launcher.opened.at(0), QUrl(link.trimmed()));
    }

    void countdownText_data()
    {
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("text");
        // All rows count from the clock's 11:30 India time: two days, 5 hours and 13 minutes later
        // gives "2d 5h 13m".
        QTest::newRow("days") << "2026-12-19T16:43"
                              << "2d 5h 13m";
        QTest::newRow("under a day") << "2026-12-17T16:32"
                                     << "5h 2m";
        // Under an hour shows "0h" before the minutes.
        QTest::newRow("minutes") << "2026-12-17T11:37"
                                 << "0h 7m";
        // Exactly the clock's minute still shows "0h 0m"; one minute earlier gives the text for a
        // passed moment.
        QTest::newRow("now") << "2026-12-17T11:30"
                             << "0h 0m";
        QTest::newRow("passed") << "2026-12-17T11:29"
                                << "Over";
        // A time with its own zone is read in that zone: 07:00 UTC is one hour after 06:00 UTC.
        QTest::newRow("with its own zone") << "2026-12-17T07:00:00Z"
                                           << "1h 0m";
        // An unreadable or empty time counts as passed.
        QTest::newRow("unreadable") << "soon"
                                    << "Over";
        QTest::newRow("empty") << ""
                               << "Over";
    }
    void countdownText()
    {
        QFETCH(QString, until);
        QFETCH(QString, text);
        // 06:00 UTC is 11:30 in India.
        QCOMPARE(KeloCountdownState::remaining(until, QStringLiteral("Over"), _now), text);
    }

    // On screen the count-down redraws on its timer and turns to the "after" text once its moment
    // passes; off screen its timer stops.
    void countdownPassesItsMoment()
    {
        // Due one minute after the clock, in the bottom strip, with "Started" to show once passed.
        QVERIFY(publish({item(
            "{'id':'c','pos':'bottom','type':'countdown','until':'2026-12-17T11:31','after':'Started'}")}));
        places()->start();
        QVERIFY(host());
        QTRY_VERIFY(shown(QStringLiteral("kelo-place-countdown-c")));
        QQuickItem *countdown = shown(QStringLiteral("kelo-place-countdown-c"));
        // One minute left gives "0h 1m".
        QCOMPARE(countdown->property("text").toString(), QStringLiteral("0h 1m"));
        auto *state = countdown->findChild<KeloCountdownState *>();
        QVERIFY(state);
        // The timer is a child of the count-down's state.
        auto *timer = state->findChild<QTimer *>();
        QVERIFY(timer);
        QTRY_VERIFY(timer->isActive());
        // It redraws every 30 seconds; the test shortens that to 20 ms so as not to wait.
        QCOMPARE(timer->interval(), 30000);
        timer->setInterval(20);
        // Moving the clock 61 seconds takes it past the moment, so the next tick shows the "after"
        // text.
        _now = _now.addSecs(61);
        QTRY_COMPARE(countdown->property("text").toString(), QStringLiteral("Started"));

        // Hiding the strip stops the count-down's timer.
        shown(QStringLiteral("kelo-places-bottom"))->setVisible(false);
        QTRY_VERIFY(!timer->isActive());
    }
};

// Builds the application object and runs every private slot, each data row in turn.
QTEST_MAIN(TestKeloPlaces)
#include "tst_kelo_places.moc"

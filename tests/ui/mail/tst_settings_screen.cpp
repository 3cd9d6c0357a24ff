// The account page's state against a recording server on loopback: what it shows
// of the profile, the one-time address, Save, labels, blocked senders, the owner's
// row, unsaved edits and sign-out.
#include "mail_fixture.h"
#include "screens/settings_screen.h"

#include <QColor>

namespace {
const QString mePath = QStringLiteral("/api/v1/mail/me");
const QString blocksPath = QStringLiteral("/api/v1/mail/blocks");
const QString labelsPath = QStringLiteral("/api/v1/mail/labels");
const QString unreachable = QStringLiteral("Could not reach ZOLMAR — check your internet connection.");

QJsonObject profile(QJsonObject me)
{
    return {{"me", me}};
}
} // namespace

class TestSettingsScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailFixture> f;
    std::unique_ptr<SettingsScreenState> state;

    // Order matters: the store gets the profile before the state exists, and the setters run
    // before componentComplete, which starts the page's requests. The navigator opens the page
    // first so that leaving has a page to pop.
    void start(const QJsonObject &me = {{"name", "Anu"}, {"local", "anu"}})
    {
        f->store.setMe(profile(me));
        state = std::make_unique<SettingsScreenState>();
        state->setStore(&f->store);
        state->setSession(&f->session);
        state->setNavigator(&f->navigator);
        f->navigator.open(QStringLiteral("SettingsScreen"));
        state->componentComplete();
        // The test waits until every request has finished, so the check of exactly one
        // blocked-list fetch is not racing a reply still on its way.
        QTRY_VERIFY(idle());
        QCOMPARE(f->sent("GET", blocksPath).size(), 1);
    }

    // No request of the client is on its way.
    bool idle() { return f->api.client()->findChildren<QNetworkReply *>().isEmpty(); }

private slots:
    void init()
    {
        f = std::make_unique<MailFixture>();
        // Every test's start checks for one blocked-list fetch, so an answer for it is registered
        // before any test runs.
        f->server.answerJson("GET", blocksPath, 200, {{"items", QJsonArray{}}});
    }

    // The state is dropped before the fixture because the state holds raw pointers to its store,
    // session and navigator.
    void cleanup()
    {
        state.reset();
        f.reset();
    }

    // Only an exact true counts for the address button and the owner's section.
    void profileFlags_data()
    {
        QTest::addColumn<QJsonObject>("me");
        QTest::addColumn<bool>("addressSet");
        QTest::addColumn<bool>("isAdmin");
        QTest::newRow("flags absent") << QJsonObject{} << false << false;
        QTest::newRow("flags false") << QJsonObject{{"address_set", false}, {"is_admin", false}} << false
                                     << false;
        // A string "true" and the number 1 are both read as false: only a JSON boolean true sets
        // either flag.
        QTest::newRow("flags as text")
            << QJsonObject{{"address_set", "true"}, {"is_admin", 1}} << false << false;
        QTest::newRow("flags true") << QJsonObject{{"address_set", true}, {"is_admin", true}} << true << true;
    }
    void profileFlags()
    {
        QFETCH(QJsonObject, me);
        QFETCH(bool, addressSet);
        QFETCH(bool, isAdmin);
        start(me);
        QCOMPARE(state->addressSet(), addressSet);
        QCOMPARE(state->isAdmin(), isAdmin);
    }

    // The form takes the profile once; later changes of the store leave what the user types alone.
    void formTakenAtFirstUse()
    {
        start({{"name", "Anu"},
               {"signature", "— A"},
               {"auto_reply", "Away"},
               {"auto_reply_on", true},
               {"address", "anu@zolmar.in"}});
        QCOMPARE(state->name(), "Anu");
        QCOMPARE(state->signature(), "— A");
        QCOMPARE(state->autoReply(), "Away");
        QVERIFY(state->autoOn());
        QVERIFY(!state->dirty());

        state->setName("Anu R");
        // The spy is made after the local edit, so it counts only the store's update.
        QSignalSpy shown(state.get(), &SettingsScreenState::storeUpdated);
        f->store.setMe(
            profile({{"name", "Someone else"}, {"signature", "x"}, {"address", "anu2@zolmar.in"}}));
        // The store's update reaches the page once: the shown address follows the store, while the
        // name and signature keep the form's values.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(state->address(), "anu2@zolmar.in");
        QCOMPARE(state->name(), "Anu R");
        QCOMPARE(state->signature(), "— A");
    }

    // A page shown before the profile has arrived takes the profile when it comes, once.
    void formWaitsForTheProfile()
    {
        // An empty profile leaves the form blank and not dirty, so the later profile can still
        // fill it.
        start({});
        QCOMPARE(state->name(), QString());
        QVERIFY(!state->dirty());
        f->store.setMe(profile({{"name", "Anu"}, {"signature", "— A"}}));
        QCOMPARE(state->name(), "Anu");
        QCOMPARE(state->signature(), "— A");
        // Only the first profile to arrive fills the form, so this second one leaves the name as
        // it was.
        f->store.setMe(profile({{"name", "Other"}}));
        QCOMPARE(state->name(), "Anu");
    }

    // One question per step; only a kept, non-blank answer is sent, trimmed with its case kept.
    void chooseAddress_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("confirmTitle");
        QTest::addColumn<QString>("sent");
        // A null variant stands for a cancelled prompt; like the all-blank answer it ends the flow
        // with no confirmation and no request.
        QTest::newRow("prompt cancelled") << QVariant() << true << QString() << QString();
        QTest::newRow("blank answer") << QVariant("   ") << true << QString() << QString();
        QTest::newRow("confirmation cancelled")
            << QVariant(" Kiran.Rao ") << false << "kiran.rao@zolmar.in" << QString();
        // Example: the answer " Kiran.Rao " is trimmed to "Kiran.Rao" and sent with its case kept,
        // while the confirmation title shows it lowercased with the domain added.
        QTest::newRow("mixed case kept") << QVariant(" Kiran.Rao ") << true << "kiran.rao@zolmar.in"
                                         << "Kiran.Rao";
    }
    void chooseAddress()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, keep);
        QFETCH(QString, confirmTitle);
        QFETCH(QString, sent);
        // The POST answer is registered before start, so it is ready whenever the flow sends its
        // request.
        f->server.answerJson("POST", mePath, 200,
                             profile({{"address", "kiran.rao@zolmar.in"}, {"address_set", true}}));
        start({{"local", "kiran"}});
        QVERIFY(!state->addressSet());

        QSignalSpy asked(state.get(), &SettingsScreenState::addressAsked);
        QSignalSpy confirm(state.get(), &SettingsScreenState::addressConfirmAsked);
        state->chooseAddress();
        QCOMPARE(asked.size(), 1);
        // The prompt's arguments are the title, the field label and a starting value taken from
        // the profile's "local" key.
        QCOMPARE(asked[0], (QVariantList{"Choose your address", "Address (@zolmar.in)", "kiran"}));
        state->answerAddress(answer);
        QCOMPARE(confirm.size(), confirmTitle.isEmpty() ? 0 : 1);
        if (!confirmTitle.isEmpty()) {
            QCOMPARE(confirm[0][0].toString(), confirmTitle);
            state->confirmAddress(keep);
        }
        // The cancelled and blank rows must leave no trace: no request is on its way, none was
        // sent, and no notice appeared.
        if (sent.isEmpty()) {
            QVERIFY(idle());
            QVERIFY(f->sent("POST", mePath).isEmpty());
            QVERIFY(f->notices.isEmpty());
            return;
        }
        QTRY_COMPARE(f->notices, QStringList{"Your new address is ready."});
        QCOMPARE(f->sent("POST", mePath).size(), 1);
        QCOMPARE(f->sent("POST", mePath)[0].json(), (QJsonObject{{"address", sent}}));
        // The address-set flag and the address both come from the service's answer, not from the
        // typed value.
        QVERIFY(state->addressSet());
        QCOMPARE(state->address(), "kiran.rao@zolmar.in");
    }

    // Save sends the four keys: the name trimmed, signature and auto-reply as typed, also while off.
    void save_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("autoReply");
        QTest::addColumn<bool>("autoOn");
        QTest::newRow("name trimmed, the rest as typed") << "  Anu Rao  "
                                                         << "  — A\n"
                                                         << " Away " << true;
        QTest::newRow("auto-reply text sent while off") << "Anu"
                                                        << ""
                                                        << "Back on Monday" << false;
    }
    void save()
    {
        QFETCH(QString, name);
        QFETCH(QString, signature);
        QFETCH(QString, autoReply);
        QFETCH(bool, autoOn);
        // The service answers with the trimmed name; the store's name is later checked against it.
        f->server.answerJson("POST", mePath, 200, profile({{"name", name.trimmed()}}));
        start();
        state->setName(name);
        state->setSignature(signature);
        state->setAutoReply(autoReply);
        state->setAutoOn(autoOn);
        QVERIFY(state->dirty());

        QSignalSpy saving(state.get(), &SettingsScreenState::savingChanged);
        state->save();
        QVERIFY(state->saving());
        QTRY_COMPARE(f->notices, QStringList{"Saved"});
        QVERIFY(!state->saving());
        // The saving flag changes exactly twice, on when the request starts and off when it ends.
        QCOMPARE(saving.size(), 2);
        // Every save sends all four keys: the auto-reply text is sent even when auto-reply is off,
        // and only the name is trimmed.
        QCOMPARE(f->sent("POST", mePath)[0].json(), (QJsonObject{{"name", name.trimmed()},
                                                                 {"signature", signature},
                                                                 {"auto_reply_on", autoOn},
                                                                 {"auto_reply", autoReply}}));
        QCOMPARE(f->store.name(), name.trimmed());
        // A finished save makes the saved values the new baseline, so the form is no longer dirty.
        QVERIFY(!state->dirty());
    }

    // Save and the address choice show the service's message, or the unreachable text.
    void failures_data()
    {
        QTest::addColumn<bool>("address");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::newRow("save refused") << false << 400 << "Name too long.";
        QTest::newRow("save unreachable") << false << 0 << unreachable;
        QTest::newRow("second address refused") << true << 409 << "Your address is already chosen.";
        QTest::newRow("address unreachable") << true << 0 << unreachable;
    }
    void failures()
    {
        QFETCH(bool, address);
        QFETCH(int, status);
        QFETCH(QString, notice);
        // The error body carries the expected notice. For status 0 the answer is still registered,
        // but going offline means no reply arrives and the unreachable text is shown instead.
        f->server.answer("POST", mePath, status, jsonText({{"error", notice}}));
        start();
        state->setName("Anu R");
        if (status == 0)
            f->goOffline();
        if (address) {
            state->chooseAddress();
            state->answerAddress(QStringLiteral("anu"));
            state->confirmAddress(true);
        } else {
            state->save();
        }
        QTRY_COMPARE(f->notices, QStringList{notice});
        QVERIFY(!state->saving());
        // A failure keeps the user's unsaved name in the form.
        QCOMPARE(state->name(), "Anu R");
        // A failed address choice leaves the address unset; for a save this check always holds.
        QVERIFY(!address || !state->addressSet());
    }

    void labelColours_data()
    {
        QTest::addColumn<QJsonValue>("color");
        QTest::addColumn<QColor>("shown");
        QTest::newRow("hexadecimal") << QJsonValue("#2BF0A0") << QColor(0x2B, 0xF0, 0xA0);
        // Text that is not a hex colour, and a missing colour, both fall back to the same fixed
        // colour.
        QTest::newRow("not hexadecimal") << QJsonValue("teal") << QColor(0x7C, 0x4D, 0xFF);
        QTest::newRow("absent") << QJsonValue() << QColor(0x7C, 0x4D, 0xFF);
    }
    void labelColours()
    {
        QFETCH(QJsonValue, color);
        QFETCH(QColor, shown);
        start();
        QJsonObject label{{"id", 3}, {"name", "Work"}};
        // The absent row inserts no "color" key at all, rather than a null value.
        if (!color.isNull())
            label.insert("color", color);
        f->store.setLabels({{"labels", QJsonArray{label}}});
        QCOMPARE(state->labels().size(), 1);
        const QColor colour = state->labels()[0].toMap().value("color").value<QColor>();
        QCOMPARE(colour, shown);
        // The shown colour is always fully opaque.
        QCOMPARE(colour.alpha(), 255);
    }

    // New label asks for a name and sends it trimmed; deleting asks nothing and refreshes the mailbox.
    void labels()
    {
        start();
        f->server.answerJson("POST", labelsPath, 200,
                             {{"labels", QJsonArray{QJsonObject{{"id", 3}, {"name", "Work"}}}}});
        state->createLabel("   ");
        // A blank name sends nothing, so no request is on its way straight after the call.
        QVERIFY(idle());
        state->createLabel("  Work ");
        // The store's labels are replaced from the service's answer, and the page's list follows
        // them.
        QTRY_COMPARE(f->store.labels().size(), 1);
        QCOMPARE(f->sent("POST", labelsPath).size(), 1);
        QCOMPARE(f->sent("POST", labelsPath)[0].json(), (QJsonObject{{"name", "Work"}}));
        QCOMPARE(state->labels()[0].toMap().value("name").toString(), "Work");

        // A refused label shows the service's error text as the notice.
        f->server.answer("POST", labelsPath, 409, jsonText({{"error", "A label with this name exists."}}));
        state->createLabel("Work");
        QTRY_COMPARE(f->notices, QStringList{"A label with this name exists."});

        const int revision = f->store.revision();
        f->server.answerJson("POST", "/api/v1/mail/labels/3/delete", 200, {{"labels", QJsonArray{}}});
        state->deleteLabel(3);
        QTRY_VERIFY(f->store.labels().isEmpty());
        // Deleting a label raises the store's revision by exactly one, which is how the mailbox is
        // told to refresh.
        QCOMPARE(f->store.revision(), revision + 1);
        // The delete request sends an empty JSON object as its body.
        QCOMPARE(f->sent("POST", "/api/v1/mail/labels/3/delete")[0].json(), QJsonObject{});
    }

    // The list shows every item as text; unblocking replaces it from the answer.
    void blocked()
    {
        // The list has a number among its strings; it is shown as its text, "42".
        f->server.answerJson("GET", blocksPath, 200,
                             {{"items", QJsonArray{"zed@zolmar.in", 42, "yo@mail.test"}}});
        start();
        QTRY_COMPARE(state->blocked(), (QStringList{"zed@zolmar.in", "42", "yo@mail.test"}));
        f->server.answerJson("POST", blocksPath, 200, {{"items", QJsonArray{"yo@mail.test"}}});
        state->unblock("zed@zolmar.in");
        QTRY_COMPARE(state->blocked(), QStringList{"yo@mail.test"});
        // An unblock sends the address with an "unblock" flag of 1.
        QCOMPARE(f->sent("POST", blocksPath)[0].json(),
                 (QJsonObject{{"address", "zed@zolmar.in"}, {"unblock", 1}}));

        // After a server error the list stays as it was and no notice is shown; the request was
        // still sent, as the count of two confirms.
        f->server.answer("POST", blocksPath, 500, jsonText({{"error", "Broken"}}));
        state->unblock("yo@mail.test");
        QTRY_VERIFY(idle());
        QCOMPARE(f->sent("POST", blocksPath).size(), 2);
        QCOMPARE(state->blocked(), QStringList{"yo@mail.test"});
        QVERIFY(f->notices.isEmpty());
    }

    // The owner's row follows the store's outside-mail flag when the store reloads.
    void outsideRowFollowsStore()
    {
        start({{"is_admin", true}});
        QCOMPARE(state->outsideText(), "Off — mail stays inside ZOLMAR");
        // The outside-mail flag comes from the top-level "external" key of the profile answer,
        // next to "me".
        f->server.answerJson("GET", mePath, 200,
                             {{"me", QJsonObject{{"is_admin", true}}}, {"external", true}});
        QSignalSpy shown(state.get(), &SettingsScreenState::storeUpdated);
        // Reloading the store sends a new profile request; the spy waits for the page to take the
        // answer.
        f->store.load();
        QVERIFY(shown.wait());
        QCOMPARE(state->outsideText(), "On — ZOLMAR users can write to Gmail, Outlook and others");
    }

    // Leaving with unsaved edits asks once; nothing is asked when the form is as it was.
    void leaving()
    {
        start();
        QSignalSpy asked(state.get(), &SettingsScreenState::discardAsked);
        state->setSignature("new");
        state->leave();
        QCOMPARE(asked.size(), 1);
        // No keeps the page, so depth stays 1; yes then pops it to 0.
        state->answerDiscard(false);
        QCOMPARE(f->navigator.depth(), 1);
        state->answerDiscard(true);
        QCOMPARE(f->navigator.depth(), 0);

        f->navigator.open(QStringLiteral("SettingsScreen"));
        // The signature goes back to its empty original, and the name differs from the saved one
        // only by spaces, which the check trims away. Since the form counts as unchanged, leaving
        // asks nothing.
        state->setSignature("");
        state->setName("  Anu ");
        state->leave();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(f->navigator.depth(), 0);
    }

    // Sign-out waits for the session, then closes every page above the first.
    void signOut()
    {
        f->signIn();
        start();
        // A second page is opened so the test can show that sign-out removes more than the
        // settings page.
        f->navigator.open(QStringLiteral("GatewayScreen"));
        QCOMPARE(f->navigator.depth(), 2);
        QSignalSpy depth(&f->navigator, &Navigator::depthChanged);
        state->signOut();
        // Sign-out finishes asynchronously, so the test waits for the navigator's depth to change
        // before checking the session.
        QVERIFY(depth.wait());
        QVERIFY(!f->session.signedIn());
        QCOMPARE(f->navigator.depth(), 0);
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"

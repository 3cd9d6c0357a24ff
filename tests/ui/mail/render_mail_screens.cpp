// Renders the mail reading screens to PNG against the local service, as Asha:
// the inbox (unread, starred, draft, labelled and attachment rows), a label,
// a search without match, the trash with its dialog and emptied, the error
// row, the offline strip, a conversation with shut, open and draft cards and
// attachments, its "More" menu and the labels sheet, and the narrow layout.
//
//   render_mail_screens [output folder]
#include "api/mail_service.h"
#include "i18n/i18n.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "screen_renderer.h"
#include "store/mail_store.h"
#include "ui_driver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickView>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

using render::fail;
using render::shot;

// App-wide mail store; this file opens folders and labels through it and uses its service for
// direct calls.
MailStore *store()
{
    return MailAppState::instance()->store();
}

// Looked up on every call, so it returns null until the list exists; listShown treats null as not
// yet shown.
QObject *mailbox(QQuickView &view)
{
    return ui::find<QObject>(view, QStringLiteral("mailboxState"));
}

// Waits until the list state exists and its loading flag is off. It does not tell rows from an
// error, so callers that need a particular element wait for that element as well.
bool listShown(QQuickView &view)
{
    return ui::waitFor([&] {
        QObject *state = mailbox(view);
        return state && !state->property("loading").toBool();
    });
}

// One body with CR LF line endings and several kinds of address, in lower and upper case, for the
// links screen.
QString linksBody()
{
    return QStringLiteral(
        "Hi Asha,\r\n\r\nThe tickets are at https://zolmar.test/trips/kochi (see the second page).\r\n"
        "Photos: https://zolmar.test/p/wedding, and the map at HTTPS://ZOLMAR.TEST/MAP.\r\n"
        "Plain text stays plain: ftp://old.zolmar.test and zolmar.test/help are not links.\r\n"
        "\r\nThanks,\r\nRavi");
}

// About 100 KB: paragraphs of prose, each with an address.
QString longLetter()
{
    // Appends numbered paragraphs until the text reaches 100000 characters, so it ends a little
    // past that; arg fills both %1 places, giving each paragraph its number in front and in its
    // address.
    QString text;
    for (int i = 1; text.size() < 100000; ++i)
        text += QStringLiteral("%1. We took the morning train from Pune and reached Kochi two days later; "
                               "the notes for that day are at https://zolmar.test/trip/day-%1 with the "
                               "photos.\r\nThe next stop was decided over tea at the station.\r\n\r\n")
                    .arg(i);
    return text;
}

// Depth-first search through children in order. An item is returned only if it is visible and its
// object name starts with the prefix, yet the children of a hidden item are still searched.
// Returns null when nothing matches.
QQuickItem *firstNamed(QQuickItem *item, const QString &prefix)
{
    if (item->isVisible() && item->objectName().startsWith(prefix))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = firstNamed(child, prefix))
            return found;
    }
    return nullptr;
}

// Settles the view so the item tree is current, then clicks the first match through its object
// name; returns false when no item matches.
bool clickFirst(QQuickView &view, const QString &prefix)
{
    ui::settle(view);
    QQuickItem *item = firstNamed(view.contentItem(), prefix);
    return item && ui::click(view, item->objectName());
}

// Sends a mail from Asha to herself and opens its conversation.
bool openSentToSelf(QQuickView &view, const QString &subject, const QString &body)
{
    // Accepts the current terms and then sends, waiting for each call in turn. The send reply
    // supplies the thread id that the navigator opens.
    MailService *svc = store()->svc;
    auto accept = svc->acceptTerms(store()->termsVersion());
    QCoro::waitFor(accept);
    auto send =
        svc->send(QJsonObject{{"to", QJsonArray{store()->address()}}, {"subject", subject}, {"body", body}});
    const QJsonObject sent = QCoro::waitFor(send);
    // Returning to the root first leaves only the new conversation on the stack.
    MailAppState::instance()->navigator()->popToRoot();
    MailAppState::instance()->navigator()->open(
        QStringLiteral("ThreadScreen"), {{QStringLiteral("threadId"), sent.value("thread_id").toInteger()}});
    // Waits for both the page and its body blocks, so the shot shows the rendered body rather than
    // an empty page.
    return ui::waitVisible(view, QStringLiteral("threadBody")) &&
           ui::waitVisible(view, QStringLiteral("bodyBlocks"));
}

// Drags over `lines` lines of the body from near the top of the page.
void selectDown(QQuickView &view, int lines)
{
    // Presses at 40,80 inside the page, then makes one move per line, each 300 px to the right and
    // 20.3 px lower per line; for 12 lines the release lands about 244 px below the press.
    QQuickItem *page = ui::visibleItem(view, QStringLiteral("threadBody"));
    const QPointF top = page->mapToScene(QPointF(40, 80));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, top.toPoint());
    for (int line = 1; line <= lines; ++line)
        QTest::mouseMove(&view, (top + QPointF(300, line * 20.3)).toPoint(), 5);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, (top + QPointF(300, lines * 20.3)).toPoint());
}

bool renderMail(QQuickView &view, LocalService &service)
{
    if (!ui::signIn(view, LocalService::Demo::user, LocalService::Demo::password))
        return fail("could not sign in");
    if (!ui::waitVisible(view, QStringLiteral("threadList")) || !listShown(view))
        return fail("the inbox did not show");
    shot(view, QStringLiteral("mail-inbox"));

    // The second argument picks a label inside all mail; only listShown decides whether this step
    // failed.
    store()->open(QStringLiteral("all"), 3);
    if (!listShown(view))
        return fail("the label did not show");
    shot(view, QStringLiteral("mail-label"));

    store()->open(QStringLiteral("inbox"));
    // The result is ignored here; a load that hangs shows up only as a failure in the next wait.
    listShown(view);
    // The search is expected to match nothing, and the empty state is the sign that it came back.
    ui::type(view, QStringLiteral("searchField"), QStringLiteral("zebra crossing"));
    ui::key(view, Qt::Key_Return);
    if (!ui::waitVisible(view, QStringLiteral("emptyState")))
        return fail("the search did not come back empty");
    shot(view, QStringLiteral("mail-search-empty"));
    ui::click(view, QStringLiteral("clearSearch"));
    listShown(view);

    store()->open(QStringLiteral("trash"));
    if (!listShown(view) || !ui::waitVisible(view, QStringLiteral("emptyTrash")))
        return fail("the trash did not show");
    shot(view, QStringLiteral("mail-trash"));
    // Emptying the trash asks first; confirming leaves the folder showing its empty state.
    ui::click(view, QStringLiteral("emptyTrash"));
    if (!ui::waitVisible(view, QStringLiteral("confirmEmptyTrash")))
        return fail("no empty-trash dialog");
    shot(view, QStringLiteral("mail-trash-dialog"));
    ui::click(view, QStringLiteral("confirmEmptyTrash"));
    if (!ui::waitVisible(view, QStringLiteral("emptyState")))
        return fail("the trash was not emptied");
    shot(view, QStringLiteral("mail-empty-folder"));

    // Every threads request answers 503 until the faults are cleared, so opening the archive shows
    // the error row; the faults are cleared right after the shot so later loads work again.
    service.setFault(QJsonObject{{"path", "/api/v1/mail/threads"}, {"status", 503}});
    store()->open(QStringLiteral("archive"));
    if (!ui::waitVisible(view, QStringLiteral("errorRow")))
        return fail("no error row");
    shot(view, QStringLiteral("mail-error"));
    service.clearFaults();

    store()->open(QStringLiteral("inbox"));
    listShown(view);
    // Marks the mail paths offline and emits changed so the store reloads and the strip appears;
    // clearFaults then brings the service back before a second changed forces a normal reload.
    service.setOffline(QStringLiteral("/api/v1/mail/"), true);
    store()->changed();
    if (!ui::waitVisible(view, QStringLiteral("offlineStrip")))
        return fail("no offline strip");
    shot(view, QStringLiteral("mail-offline"));
    service.clearFaults();
    store()->changed();
    listShown(view);

    // The first row is a draft: it opens the compose page, not the conversation.
    if (!ui::click(view, QStringLiteral("threadRow_257")))
        return fail("no row for thread 257");
    // Depth 1 means one page was pushed over the root; popping it returns to the list before the
    // conversation is opened on purpose.
    if (!ui::waitFor([] { return MailAppState::instance()->navigator()->depth() == 1; }))
        return fail("the draft row opened nothing");
    MailAppState::instance()->navigator()->pop();
    listShown(view);

    // That conversation holds a received message with a file and the user's draft answer.
    MailAppState::instance()->navigator()->open(QStringLiteral("ThreadScreen"),
                                                {{QStringLiteral("threadId"), 257}});
    if (!ui::waitVisible(view, QStringLiteral("threadBody")))
        return fail("the conversation did not open");
    shot(view, QStringLiteral("mail-thread"));
    // Clicking the first message card opens it, so the next shot shows the card expanded.
    if (!ui::click(view, QStringLiteral("message_334")))
        return fail("no first card");
    shot(view, QStringLiteral("mail-thread-open"));
    ui::click(view, QStringLiteral("bar_more"));
    if (!ui::waitVisible(view, QStringLiteral("menu_labels")))
        return fail("no More menu");
    shot(view, QStringLiteral("mail-thread-menu"));
    ui::click(view, QStringLiteral("menu_labels"));
    if (!ui::waitVisible(view, QStringLiteral("newLabelRow")))
        return fail("no labels sheet");
    shot(view, QStringLiteral("mail-labels-sheet"));
    ui::click(view, QStringLiteral("newLabelRow"));
    if (!ui::waitVisible(view, QStringLiteral("askTextField")))
        return fail("no new-label prompt");
    shot(view, QStringLiteral("mail-new-label"));
    // Escape closes the prompt. Waiting until its field is gone means the next shot shows the
    // sheet opened afresh rather than the prompt on top of it.
    ui::key(view, Qt::Key_Escape);
    // The sheet once more on the same page: it slides in again, whole.
    if (!ui::waitFor([&] { return !ui::visibleItem(view, QStringLiteral("askTextField")); }))
        return fail("the new-label prompt stayed");
    ui::click(view, QStringLiteral("bar_more"));
    if (!ui::waitVisible(view, QStringLiteral("menu_labels")))
        return fail("no More menu the second time");
    ui::click(view, QStringLiteral("menu_labels"));
    if (!ui::waitVisible(view, QStringLiteral("newLabelRow")))
        return fail("no labels sheet the second time");
    shot(view, QStringLiteral("mail-labels-sheet-again"));
    ui::key(view, Qt::Key_Escape);

    // Saving the file of the first message: the file-save dialog.
    MailAppState::instance()->navigator()->popToRoot();
    listShown(view);
    MailAppState::instance()->navigator()->open(QStringLiteral("ThreadScreen"),
                                                {{QStringLiteral("threadId"), 257}});
    if (!ui::waitVisible(view, QStringLiteral("threadBody")) ||
        !ui::click(view, QStringLiteral("message_334")))
        return fail("the conversation did not open again");
    // Attachment chips are named with this prefix followed by an id, so the first visible one is
    // found by prefix alone.
    if (!clickFirst(view, QStringLiteral("attachment_")))
        return fail("no attachment chip");
    // Polls the dialog object's visible property rather than waiting for a visible item.
    if (!ui::waitFor([&] {
            return ui::find<QObject>(view, QStringLiteral("saveDialog"))->property("visible").toBool();
        }))
        return fail("no file-save dialog");
    shot(view, QStringLiteral("mail-save-dialog"));
    ui::key(view, Qt::Key_Escape);

    // Bodies with addresses and CR LF line endings, and a long one, sent to Asha herself.
    if (!openSentToSelf(view, QStringLiteral("Links and line endings"), linksBody()))
        return fail("the mail with links did not open");
    shot(view, QStringLiteral("mail-thread-links"));
    if (!openSentToSelf(view, QStringLiteral("A long letter"), longLetter()))
        return fail("the long mail did not open");
    shot(view, QStringLiteral("mail-thread-long"));
    QQuickItem *page = ui::visibleItem(view, QStringLiteral("threadBody"));
    // Sets contentY to half the content height; for example, 8000 px of content starts the view at
    // 4000.
    page->setProperty("contentY", page->property("contentHeight").toReal() / 2);
    shot(view, QStringLiteral("mail-thread-long-scrolled"));
    // Drags over 12 lines starting near the top of the scrolled view, so the shot shows a
    // selection in the middle of the letter.
    selectDown(view, 12);
    shot(view, QStringLiteral("mail-thread-long-selected"));

    // A conversation of three with the middle one unread.
    MailAppState::instance()->navigator()->popToRoot();
    listShown(view);
    // Folder names of some languages need the panel's second line.
    setLang(QStringLiteral("ta"));
    shot(view, QStringLiteral("mail-inbox-tamil"));
    setLang(QStringLiteral("en"));
    // At 760 px wide the list takes its narrow layout, and the row click then opens the
    // conversation in that layout.
    view.resize(760, 800);
    shot(view, QStringLiteral("mail-inbox-narrow"));
    if (!ui::click(view, QStringLiteral("threadRow_251")))
        return fail("no row for thread 251");
    if (!ui::waitVisible(view, QStringLiteral("threadBody")))
        return fail("the conversation did not open");
    shot(view, QStringLiteral("mail-thread-narrow"));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return render::run(argc, argv, "render_mail_screens", renderMail);
}

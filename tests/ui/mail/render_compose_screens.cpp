// Renders the compose page to PNG against the local service, as Asha, in
// English and Hindi, wide and narrow: new mail with chips (one outside
// ZOLMAR), the directory suggestions, the error line, an upload on its way and
// the outside-mail dialog.
//
//   render_compose_screens [output folder]
#include "i18n/i18n.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "screen_renderer.h"
#include "ui_driver.h"

#include <QFile>
#include <QJsonObject>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using render::fail;
using render::shot;

// Shortcut to the app-wide navigator; renderSet reads its depth to tell that the compose page has
// closed.
Navigator *navigator()
{
    return MailAppState::instance()->navigator();
}

// Clicks the compose button and succeeds only once the send button is visible, which shows that
// the compose page is up.
bool openCompose(QQuickView &view)
{
    if (!ui::click(view, QStringLiteral("composeButton")))
        return false;
    return ui::waitVisible(view, QStringLiteral("sendButton"));
}

bool renderSet(QQuickView &view, LocalService &service, const QString &suffix, const QString &file)
{
    if (!openCompose(view))
        return fail("the compose page did not open");
    // The trailing comma ends each address as a chip; the second address is typed with keys into
    // the field that still has focus.
    ui::type(view, QStringLiteral("recipientInput"), QStringLiteral("ravi@zolmar.test,"));
    ui::keys(view, QStringLiteral("friend@gmail.com,"));
    ui::type(view, QStringLiteral("subjectField"), QStringLiteral("Trip to Goa"));
    ui::focus(view, QStringLiteral("bodyField"));
    ui::keys(view, QStringLiteral("Hi Ravi, the tickets are attached."));
    // The outside mark belongs to the chip whose domain is not the local one, so waiting for it
    // also waits for the second chip.
    if (!ui::waitVisible(view, QStringLiteral("outsideMark")))
        return fail("no outside mark");
    shot(view, QStringLiteral("compose-new") + suffix);

    ui::focus(view, QStringLiteral("recipientInput"));
    ui::keys(view, QStringLiteral("ra"));
    if (!ui::waitVisible(view, QStringLiteral("suggestionRow")))
        return fail("no suggestions");
    shot(view, QStringLiteral("compose-suggestions") + suffix);

    // Continuing the partial entry turns it into a name with a space rather than an address, which
    // brings up the error line; the field is emptied afterwards so the upload screens show no
    // error.
    ui::keys(view, QStringLiteral("vi kumar"));
    if (!ui::waitVisible(view, QStringLiteral("recipientError")))
        return fail("no error line");
    shot(view, QStringLiteral("compose-error") + suffix);
    ui::type(view, QStringLiteral("recipientInput"), QString());

    // Delays the next attachment upload by 4000 ms, once only, so the uploading chip stays long
    // enough to be shot; the later wait allows 15000 ms for the chip to become a finished
    // attachment.
    service.setFault(QJsonObject{{"path", "/api/v1/mail/attachments"}, {"delay_ms", 4000}, {"times", 1}});
    QObject *state = ui::find<QObject>(view, QStringLiteral("composeState"));
    // Calls the page state's filesChosen directly with the sample file, so no file dialog is
    // involved.
    QMetaObject::invokeMethod(state, "filesChosen", Q_ARG(QList<QUrl>, {QUrl::fromLocalFile(file)}));
    if (!ui::waitVisible(view, QStringLiteral("uploadingChip")))
        return fail("no uploading chip");
    shot(view, QStringLiteral("compose-uploading") + suffix);
    if (!ui::waitVisible(view, QStringLiteral("attachmentChip"), 15000))
        return fail("the upload did not end");

    // Sending with an outside recipient raises the dialog; after its OK the mail is discarded, so
    // the navigator falls back to depth 0, ready for the next set.
    ui::click(view, QStringLiteral("sendButton"));
    if (!ui::waitVisible(view, QStringLiteral("externalOk")))
        return fail("no outside-mail dialog");
    shot(view, QStringLiteral("compose-outside-dialog") + suffix);
    ui::click(view, QStringLiteral("externalOk"));
    ui::click(view, QStringLiteral("discardButton"));
    return ui::waitFor([] { return navigator()->depth() == 0; });
}

bool renderCompose(QQuickView &view, LocalService &service)
{
    // The folder and its file live until renderCompose returns, so both sets upload the same 180
    // KB sample, which is 184320 bytes of 'x'.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tickets.pdf"));
    {
        // The inner scope closes the file, so its bytes are written before any upload reads it.
        QFile tickets(file);
        if (!tickets.open(QIODevice::WriteOnly))
            return fail("no sample file");
        tickets.write(QByteArray(180 * 1024, 'x'));
    }
    if (!ui::signIn(view, LocalService::Demo::user, LocalService::Demo::password))
        return fail("no sign-in screen");
    if (!ui::waitVisible(view, QStringLiteral("threadList")))
        return fail("the inbox did not show");

    if (!renderSet(view, service, QString(), file))
        return false;
    // The second set runs in Hindi in a narrow window, with every shot name suffixed; English is
    // set back only when both sets succeed.
    setLang(QStringLiteral("hi"));
    view.resize(720, 800);
    if (!renderSet(view, service, QStringLiteral("-hi-narrow"), file))
        return false;
    setLang(QStringLiteral("en"));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return render::run(argc, argv, "render_compose_screens", renderCompose);
}

#include "link/kelo_hookup.h"

#include "main/mail_app.h"
#include "screens/compose_screen.h"

#include <QPointer>

std::function<QMap<QString, QString>()> keloProfileOf = [] { return QMap<QString, QString>(); };

namespace {

KeloLinkHandler &linkHandler()
{
    static KeloLinkHandler handler;
    return handler;
}

QCoro::Task<> composeFromLink(QPointer<Navigator> navigator, KeloLinkIn link)
{
    ComposeArgs args;
    args.to = link.params.value(QLatin1String("to"));
    args.subject = link.params.value(QLatin1String("subject"));
    args.body = link.params.value(QLatin1String("body"));
    co_await openCompose(navigator, args);
}

} // namespace

QCoro::Task<KeloLinkIn> initialKeloLink()
{
    co_return KeloLinkIn{};
}

void onKeloLink(KeloLinkHandler handler)
{
    linkHandler() = std::move(handler);
}

bool deliverKeloLink(const KeloLinkIn &link)
{
    if (!linkHandler())
        return false;
    linkHandler()(link);
    return true;
}

void hookUpKelo(Navigator *navigator)
{
    keloProfileOf = [] { return QMap<QString, QString>(); };
    QPointer<Navigator> nav(navigator);
    onKeloLink([nav](const KeloLinkIn &link) {
        if (link.isEmpty() || link.action != QLatin1String("compose") || !nav)
            return;
        composeFromLink(nav, link);
    });
}

#include "screens/compose_screen.h"

#include "main/mail_app.h"

#include <QVariantList>

QCoro::Task<> openCompose(Navigator *navigator, ComposeArgs args)
{
    if (!navigator)
        co_return;
    QVariantList files;
    for (const UploadFile &file : args.files) {
        QVariantMap entry{{QLatin1String("name"), file.name}, {QLatin1String("path"), file.path}};
        if (file.bytes)
            entry.insert(QLatin1String("bytes"), *file.bytes);
        files.append(entry);
    }
    QVariantMap properties{{QLatin1String("mode"), args.mode},
                           {QLatin1String("to"), args.to},
                           {QLatin1String("subject"), args.subject},
                           {QLatin1String("body"), args.body},
                           {QLatin1String("files"), files}};
    if (args.replyTo)
        properties.insert(QLatin1String("replyTo"), args.replyTo->toVariantMap());
    if (args.draftThread)
        properties.insert(QLatin1String("draftThread"), *args.draftThread);
    co_await navigator->push(QLatin1String("ComposeScreen"), properties);
}

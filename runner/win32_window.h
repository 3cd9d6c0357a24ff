#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWindow>

// The host's top-level window: opened hidden, shown by `reveal`, and, once
// `quitOnClose` is set, ending the program when it closes. Subclasses put the
// content in through `afterOpen` and take it down in `beforeClose`.
class Win32Window : public QObject
{
    Q_OBJECT
public:
    Win32Window();
    ~Win32Window() override;

    // Opens the window (hidden) at `origin` with `size`, both in logical pixels.
    bool openWindow(const QString &title, QPoint origin, QSize size);
    void closeWindow();
    void reveal();

    [[nodiscard]] QWindow *window() const { return _window; }
    [[nodiscard]] bool revealed() const { return _revealed; }
    [[nodiscard]] bool quitOnClose() const { return _quitOnClose; }
    void setQuitOnClose(bool quit) { _quitOnClose = quit; }

    static int activeWindowCount();

signals:
    void revealedChanged();

protected:
    // Creates the window object; the base makes a plain one.
    virtual QWindow *createWindow();
    virtual bool afterOpen() { return true; }
    virtual void beforeClose() {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> _window;
    bool _revealed = false;
    bool _quitOnClose = false;
};

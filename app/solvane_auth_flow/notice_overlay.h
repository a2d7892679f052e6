#pragma once
// The passing notice at the bottom of the main window: a small overlay that shows one text for
// its duration and then hides. Notices queue: a new one waits until the one shown has had its
// time, unless the caller dismisses the current one first. A loading notice leads the text
// with a circular spinner. The overlay installs itself as the process's notice sink while it
// lives, stays above the window's dialogs and sheets, and lets taps through to what lies below.
// Assistive technology sees it as a notification whose name is the text while it is shown.

#include "auth/notice_sink.h"

#include <QWidget>

#include <deque>

class FFCircularProgressIndicator;
class FFLabel;
class QTimer;

class NoticeOverlay : public QWidget, public solvane::NoticeSink {
    Q_OBJECT
public:
    // Installs the overlay over `window` (the application's root widget), which becomes the
    // host of dialogs, sheets and popovers too (kLayerHostProperty), so notices stay above them.
    explicit NoticeOverlay(QWidget* window);
    ~NoticeOverlay() override;

    void dismissCurrent() override;
    QString currentText() const;
    // Whether the notice shown now carries the spinner, and its colour.
    bool showsSpinner() const;
    QColor spinnerColor() const;
    // The colours the notice shown now is drawn in.
    solvane::NoticeColors::Resolved currentColors() const;
    // Notices waiting behind the one shown.
    int queuedCount() const { return static_cast<int>(queue_.size()); }

signals:
    // A notice is now on screen (after the overlay was shown and raised). A short notice can
    // be replaced before a busy event loop paints it; this tells that it was put up.
    void noticeShown(const QString& text);

protected:
    void display(const solvane::Notice& notice) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void present(const solvane::Notice& notice);
    void showNext();
    void applyColors();
    void place();

    FFCircularProgressIndicator* m_spinner;
    FFLabel* m_label;
    QTimer* m_timer;
    solvane::NoticeColors m_colors;
    bool m_showing = false;
    std::deque<solvane::Notice> queue_;
};

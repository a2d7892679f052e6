#pragma once
// The passing notice at the bottom of the main window: a small overlay that shows one text
// for its duration and then hides; a new notice replaces the one shown. A loading notice leads
// the text with a circular spinner. It installs itself as the process's notice sink while it
// lives.

#include "auth/notice_sink.h"

#include <QWidget>

class FFCircularProgressIndicator;
class QLabel;
class QTimer;

class NoticeOverlay : public QWidget, public solvane::NoticeSink {
    Q_OBJECT
public:
    explicit NoticeOverlay(QWidget* window);
    ~NoticeOverlay() override;

    void showNotice(const QString& text, std::chrono::milliseconds duration) override;
    // Without a valid colour the spinner takes the theme's primary colour.
    void showLoadingNotice(const QString& text, std::chrono::milliseconds duration,
                           const QColor& spinnerColor) override;
    void dismissCurrent() override;
    QString currentText() const;
    // Whether the notice shown now carries the spinner, and its colour.
    bool showsSpinner() const;
    QColor spinnerColor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present(const QString& text, std::chrono::milliseconds duration, bool spinner);
    void place();

    FFCircularProgressIndicator* m_spinner;
    QLabel* m_label;
    QTimer* m_timer;
};

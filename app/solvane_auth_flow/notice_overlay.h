#pragma once
// The passing notice at the bottom of the main window: a small overlay that shows one text
// for its duration and then hides; a new notice replaces the one shown. It installs itself
// as the process's notice sink while it lives.

#include "auth/notice_sink.h"

#include <QWidget>

class QLabel;
class QTimer;

class NoticeOverlay : public QWidget, public solvane::NoticeSink {
    Q_OBJECT
public:
    explicit NoticeOverlay(QWidget* window);
    ~NoticeOverlay() override;

    void showNotice(const QString& text, std::chrono::milliseconds duration) override;
    void dismissCurrent() override;
    QString currentText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* m_label;
    QTimer* m_timer;
};

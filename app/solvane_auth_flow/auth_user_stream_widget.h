#pragma once
// Draws its content at once and again whenever the signed-in user's document stream
// delivers a value; the content reads cachedUserRecord() itself.

#include <QWidget>

#include <functional>

class QVBoxLayout;

class AuthUserStreamWidget : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;
    explicit AuthUserStreamWidget(Builder builder, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    int buildCount() const { return m_builds; }

private:
    void rebuild();

    Builder m_builder;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    int m_builds = 0;
};

/*
 * Hosts one child made by the builder. It is built once on construction and again on each value of
 * the authenticated-user stream. rebuild calls the builder before removing the old content,
 * deletes the old content later and counts builds.
 */
#include "solvane_auth_flow/auth_user_stream_widget.h"

#include "auth/auth_util.h"

#include <QVBoxLayout>

AuthUserStreamWidget::AuthUserStreamWidget(Builder builder, QWidget* parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    authenticatedUserStream().subscribe(this, [this] { rebuild(); });
}

void AuthUserStreamWidget::rebuild() {
    QWidget* next = m_builder ? m_builder(this) : nullptr;
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = next;
    if (m_content) {
        m_layout->addWidget(m_content);
    }
    ++m_builds;
}

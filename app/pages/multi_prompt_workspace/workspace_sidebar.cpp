/*
 * Builds the workspace's side column and keeps it in step with the shared workspace model and the
 * app state. The icon buttons at the top and bottom act directly: the menu flips the model's
 * expanded flag, history and account go to named routes, the sun toggles the theme and the logo
 * opens the vendor site. refresh() sets the width and decides whether the projects panel shows.
 * The panel is rebuilt from scratch by rebuildProjects(), and only when panelSignature() differs
 * from the signature last shown. Project and chat rows write the current project into the app
 * state and call refresh() again, while reloadProjects() and openChat() are coroutines that check
 * the sidebar still exists after each await.
 */
#include "pages/multi_prompt_workspace/workspace_sidebar.h"

#include "app_state.h"
#include "auth/notice_sink.h"
#include "components/new_project_sheet/new_project_sheet_widget.h"
#include "custom_code/actions/load_chat_into_workspace.h"
#include "custom_code/actions/project_actions.h"
#include "custom_code/functions/openrouter_request.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/flutter_flow_util.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_image_view.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_margins.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "my_app.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr char32_t kMenuGlyph = 0xe5d2;    // "menu"
constexpr char32_t kHistoryGlyph = 0xe889; // "history"
constexpr char32_t kSunGlyph = 0xe430;     // "wb_sunny"
constexpr char32_t kAccountGlyph = 0xe853; // "account_circle"
constexpr QRgb kShadeBlue = 0xFF4791EC;
// Room for a row's text in the expanded sidebar: 240 − 2·8 − 2·10 = 204 pixels. PanelRow takes its
// start indent off this as well, so chat rows indented 16 get 188.
constexpr int kPanelTextWidth = WorkspaceSidebar::kExpandedWidth - 2 * 8 - 2 * 10;

// Chooses the Arabic text only when the current locale's language code is "ar"; every other
// language gets the English one.
QString pick(const QString& english, const QString& arabic) {
    return FFLocalizations::currentLocale().languageCode == QStringLiteral("ar") ? arabic : english;
}

// Every icon button is a 24-pixel icon inside a 40×40 tap area, the same size the logo button
// gets. The button's name is set later, in retranslate().
FFTapArea* iconButton(char32_t glyph, QWidget* parent) {
    auto* icon = new FFIconWidget(FFIcon{FFIconData{glyph}, 24, std::nullopt});
    auto* area = new FFTapArea(icon, {}, parent);
    area->setFixedSize(40, 40);
    return area;
}

// The text in at most `lines` lines of `width`, the last one cut with an ellipsis.
QString elideToLines(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList shown;
    int consumed = 0;
    // Each pass lays out one more line at `width`. When the text ends before `lines` lines,
    // createLine() returns an invalid line and the loop stops early, so short text is never
    // padded. Earlier lines keep their exact wrapped slice. The last allowed line takes everything
    // left from its start, collapsed to single spaces and cut to one line with an ellipsis.
    // Example: with lines = 2 and a name that wraps onto four lines, the result is line one, a
    // newline, then lines two to four squeezed into one elided line.
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (i == lines - 1) {
            shown << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight,
                                                   width);
        } else {
            shown << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    Q_UNUSED(consumed);
    return shown.join(QLatin1Char('\n'));
}

// A row of the projects panel: its text, shaded blue at 30 % when it is the current choice.
class PanelRow : public QWidget {
public:
    // The font is read from the label that will draw the text, so the elision is measured with
    // that label's font. The full text stays in the tool tip, because the label may show only part
    // of it.
    PanelRow(const QString& text, FFThemeTextStyle style, bool shaded, int indent, int lines)
        : shaded_(shaded) {
        auto* layout = new QVBoxLayout(this);
        setDirectionalMargins(layout, EdgeInsets::fromSTEB(10 + indent, 6, 10, 6));
        auto* label = new FFLabel(std::move(style));
        const QFont font = label->font();
        label->setText(elideToLines(text, font, kPanelTextWidth - indent, lines));
        label->setToolTip(text);
        layout->addWidget(label);
    }

protected:
    // Unshaded rows paint nothing, so the sidebar's own fill shows through. A shaded row draws a
    // rounded rectangle of the blue at 30 % opacity under its label.
    void paintEvent(QPaintEvent*) override {
        if (!shaded_) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor shade = QColor::fromRgba(kShadeBlue);
        shade.setAlphaF(0.30);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    bool shaded_;
};

FFTapArea* panelRow(const QString& text, FFThemeTextStyle style, bool shaded, int indent, int lines,
                    std::function<void()> onTap) {
    // The row widget goes inside a tap area, which takes the full text as its name and starts not
    // checkable; project rows turn checking on afterwards.
    auto* row = new FFTapArea(new PanelRow(text, std::move(style), shaded, indent, lines), std::move(onTap));
    row->setName(text);
    row->setCheckable(false);
    return row;
}

} // namespace

WorkspaceSidebar::WorkspaceSidebar(std::shared_ptr<MultiPromptWorkspaceModel> model, QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model)) {
    setObjectName(QStringLiteral("workspaceSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 12, 6, 12);
    column->setSpacing(6);

    auto* logoImage = new FFImageView(solvane::KnownFolders::assets() +
                                      QStringLiteral("/assets/images/solvane_icon_1024.png"));
    logoImage->setFit(FFImageFit::contain);
    logoImage->setCornerRadius(8);
    logoImage->setPreferredSize(QSize(32, 32));
    logo_ = new FFTapArea(logoImage, {}, this);
    logo_->setFixedSize(40, 40);
    // Tapping the logo launches the vendor site from a coroutine, so the tap handler does not wait
    // on it.
    logo_->setOnTapAsync([]() -> QCoro::Task<> { co_await launchURL(solvane::vendorSiteUrl()); });
    menu_ = iconButton(kMenuGlyph, this);
    // The menu only flips the shared model's flag; refresh() then applies the new width and shows
    // or hides the panel.
    menu_->setOnTap([this] {
        model_->sidebarExpanded = !model_->sidebarExpanded;
        refresh();
    });
    history_ = iconButton(kHistoryGlyph, this);
    history_->setOnTap([this] {
        if (FFRouter* router = FFRouter::of(this)) {
            router->goNamed(QStringLiteral("ChatHistory"));
        }
    });
    theme_ = iconButton(kSunGlyph, this);
    theme_->setOnTap([this] {
        // The switch reads the brightness in force now, not a stored setting, so the first tap
        // always goes to the opposite of what is showing.
        const bool dark = FlutterFlowTheme::ambientBrightness() == Brightness::dark;
        setDarkModeSetting(this, dark ? ThemeMode::light : ThemeMode::dark);
    });
    account_ = iconButton(kAccountGlyph, this);
    account_->setOnTap([this] {
        if (FFRouter* router = FFRouter::of(this)) {
            router->goNamed(QStringLiteral("UserProfile"));
        }
    });

    // Top to bottom the column holds the logo, menu and history, then the panel with stretch 1, an
    // empty stretch, then theme and account. refresh() moves the stretch between the panel and
    // that empty item, so the bottom icons stay at the bottom either way.
    for (FFTapArea* top : {logo_, menu_, history_}) {
        column->addWidget(top, 0, Qt::AlignLeading);
    }
    panelScroll_ = new FFScrollArea(this);
    panelScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelScroll_->viewport()->setAutoFillBackground(false);
    // The panel stays hidden until refresh() finds the sidebar expanded with memory on.
    panelScroll_->hide();
    column->addWidget(panelScroll_, 1);
    column->addStretch(0);
    column->addWidget(theme_, 0, Qt::AlignLeading);
    column->addWidget(account_, 0, Qt::AlignLeading);

    solvane::onLanguageChange(this, [this] { retranslate(); });
    // The constructor ends with refresh() so the width and the panel match the model from the
    // start.
    refresh();
}

void WorkspaceSidebar::retranslate() {
    logo_->setName(pick(QStringLiteral("solvane website"), QStringLiteral("موقع solvane")));
    menu_->setName(pick(QStringLiteral("Menu"), QStringLiteral("القائمة")));
    history_->setName(pick(QStringLiteral("Chat history"), QStringLiteral("سجل المحادثات")));
    theme_->setName(pick(QStringLiteral("Switch theme"), QStringLiteral("تبديل المظهر")));
    account_->setName(pick(QStringLiteral("Account"), QStringLiteral("الحساب")));
    shownSignature_.clear(); // the panel's texts follow the language
    refresh();
}

QCoro::Task<> WorkspaceSidebar::addProject() {
    // A QPointer is kept because the sheet is awaited, and the sidebar can be destroyed while the
    // sheet is open. The reload then runs only if the sidebar still exists.
    QPointer<WorkspaceSidebar> self(this);
    co_await showNewProjectSheet(this);
    if (self) {
        co_await self->reloadProjects();
    }
}

QWidget* WorkspaceSidebar::projectsPanel() const {
    // panel_ keeps pointing at the last built panel while the scroll area is hidden, so
    // visibility, not the pointer, decides what callers get.
    return panelScroll_->isHidden() ? nullptr : panel_;
}

QString WorkspaceSidebar::panelSignature() const {
    const FFAppState& state = FFAppState::instance();
    // The signature starts with the current project id, then each project's id and name followed
    // by each of its chats' ids and titles, in model order. Example: current project 3 holding
    // chat 7 titled "Plan" gives 3, 3, the project's name, 7 and Plan joined by the separator.
    // Chats of projects that are not current count too, so a change in them also rebuilds the
    // panel.
    QStringList parts{QString::number(state.currentProjectId)};
    for (const QVariantMap& project : model_->sidebarProjects) {
        parts << project.value(QStringLiteral("id")).toString()
              << project.value(QStringLiteral("name")).toString();
        for (const QVariant& chat : project.value(QStringLiteral("chats")).toList()) {
            const QVariantMap map = chat.toMap();
            parts << map.value(QStringLiteral("id")).toString()
                  << map.value(QStringLiteral("title")).toString();
        }
    }
    return parts.join(QChar(0x1f));
}

void WorkspaceSidebar::refresh() {
    const bool expanded = model_->sidebarExpanded;
    setFixedWidth(expanded ? kExpandedWidth : kCollapsedWidth);
    // The panel needs both the expanded sidebar and memory on; when collapsed, only the icons
    // remain in the 52-pixel column.
    const bool showPanel = expanded && FFAppState::instance().memoryEnabled;
    if (showPanel) {
        const QString signature = panelSignature();
        // The panel is rebuilt when none was ever made, or when anything in the signature moved,
        // including the current project, so tapping a row always rebuilds with the new shading.
        // While the panel is hidden, the signature is not recomputed; the comparison waits until
        // the panel shows again.
        if (!panel_ || signature != shownSignature_) {
            shownSignature_ = signature;
            rebuildProjects();
        }
    }
    panelScroll_->setVisible(showPanel);
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
        // The stretch below the panel takes the room the hidden panel leaves.
        column->setStretch(column->indexOf(panelScroll_) + 1, showPanel ? 0 : 1);
    }
}

void WorkspaceSidebar::rebuildProjects() {
    // A whole new panel is built each time and swapped in at the end, never patched, because each
    // row's shading and checked state are fixed when it is constructed.
    auto* panel = new QWidget();
    panel->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(2);
    auto* title = FFLabel::fromId(QStringLiteral("13qypld3"), [](const FlutterFlowTheme& theme) {
        return theme.labelMedium().override({.color = theme.secondaryText()});
    });
    title->setContentsMargins(10, 0, 10, 4);
    column->addWidget(title);

    const FFLocalizations texts = FFLocalizations::of();
    const FFAppState& state = FFAppState::instance();
    const FFThemeTextStyle rowStyle = [](const FlutterFlowTheme& theme) { return theme.bodyMedium(); };
    const FFThemeTextStyle chatStyle = [](const FlutterFlowTheme& theme) {
        return theme.bodySmall().override({.color = theme.secondaryText()});
    };
    // The "no project" row is shaded and checked when the current project id is 0. Its tap writes
    // 0 and refreshes, which rebuilds the panel because the id is part of the signature.
    auto* none = panelRow(texts.getText(QStringLiteral("jqlg651f")), rowStyle, state.currentProjectId == 0, 0,
                          1, [this] {
                              FFAppState::instance().currentProjectId = 0;
                              refresh();
                          });
    none->setObjectName(QStringLiteral("jqlg651f"));
    // The current project shows only as the row's shade: read as the checked one.
    none->setCheckable(true);
    none->setExclusive(true);
    none->setChecked(state.currentProjectId == 0);
    column->addWidget(none);
    for (const QVariantMap& project : model_->sidebarProjects) {
        const int id = project.value(QStringLiteral("id")).toInt();
        const bool current = state.currentProjectId == id;
        FFTapArea* projectRow =
            panelRow(project.value(QStringLiteral("name")).toString(), rowStyle, current, 0, 2, [this, id] {
                FFAppState::instance().currentProjectId = id;
                refresh();
            });
        projectRow->setObjectName(QStringLiteral("sidebarProject%1").arg(id));
        projectRow->setCheckable(true);
        projectRow->setExclusive(true);
        projectRow->setChecked(current);
        column->addWidget(projectRow);
        // Only the current project lists its chats, so choosing another project folds this one's
        // chats away on the rebuild.
        if (!current) {
            continue;
        }
        for (const QVariant& item : project.value(QStringLiteral("chats")).toList()) {
            const QVariantMap chat = item.toMap();
            const qint64 chatId = chat.value(QStringLiteral("id")).toLongLong();
            FFTapArea* row =
                panelRow(chat.value(QStringLiteral("title")).toString(), chatStyle, false, 16, 1, {});
            // Each chat row opens its chat by id through openChat(), which logs and reports a
            // failure instead of letting it escape the tap.
            row->setOnTapAsync([this, chatId]() -> QCoro::Task<> { co_await openChat(chatId); });
            column->addWidget(row);
        }
    }
    {
        FFButtonOptions options;
        const auto theme = FlutterFlowTheme::of();
        options.textStyle = theme->titleSmall().override({.color = theme->primaryText(), .fontSize = 14});
        options.height = 36;
        options.color = theme->secondaryBackground();
        options.borderRadius = BorderRadius::circular(8);
        options.borderSide = BorderSide{theme->alternate(), 1};
        options.padding = EdgeInsets::symmetric(12, 0);
        // The add button is recreated with every panel. Its coroutine holds the sidebar only
        // weakly, so a tap that outlives the sidebar does nothing.
        QPointer<WorkspaceSidebar> self(this);
        addProject_ = new FFButtonWidget(
            texts.getText(QStringLiteral("g5fuabww")),
            [self]() -> QCoro::Task<> {
                if (self) {
                    co_await self->addProject();
                }
            },
            options);
        addProject_->setObjectName(QStringLiteral("g5fuabww"));
        column->addSpacing(8);
        column->addWidget(addProject_);
    }
    column->addStretch(1);
    // A project row chosen with the keys rebuilds the panel: the focus stays on that row.
    FFFocusKeeper focus;
    // The focus is noted in the old panel before setWidget() destroys it, and cleared while the
    // panel still exists. It is then given back inside the new panel. Project rows' object names
    // carry their id, so they are the same in every rebuild.
    focus.note(panel_, QStringLiteral("panel"));
    if (focus.pending()) {
        QApplication::focusWidget()->clearFocus();
    }
    panelScroll_->setWidget(panel);      // deletes the previous panel
    panel->setAutoFillBackground(false); // setWidget turned it on; the sidebar's colour shows
    panel_ = panel;
    focus.restore(panel, QStringLiteral("panel"));
}

QCoro::Task<> WorkspaceSidebar::reloadProjects() {
    QPointer<WorkspaceSidebar> self(this);
    std::shared_ptr<MultiPromptWorkspaceModel> model = model_;
    // The model pointer is copied before the await, so the model stays alive through the load even
    // if the sidebar goes. The new projects are stored either way, and only a sidebar that still
    // exists refreshes.
    const QList<QVariantMap> projects = co_await loadProfileProjects();
    model->sidebarProjects = projects;
    if (self) {
        self->refresh();
    }
}

QCoro::Task<> WorkspaceSidebar::openChat(qint64 chatId) {
    QPointer<WorkspaceSidebar> self(this);
    // The window width is read before the await, while `this` is certainly alive; 1280 is passed
    // instead when the sidebar has no window.
    const double width = window() ? window()->width() : 1280;
    std::exception_ptr failure;
    // The error is only captured inside the handler and dealt with after it, so the failure never
    // escapes the tap and no navigation follows it.
    try {
        co_await solvane::loadChatIntoWorkspace(chatId, width);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        solvane::logLine(QStringLiteral("Open chat: ") + solvane::exceptionText(failure));
        if (solvane::NoticeSink* sink = solvane::noticeSink()) {
            sink->showNotice(pick(QStringLiteral("Couldn't open this chat. Please try again."),
                                  QStringLiteral("تعذّر فتح هذه المحادثة. يُرجى المحاولة مرة أخرى.")));
        }
        co_return;
    }
    if (self) {
        // Only a successful load, in a sidebar that still exists, pushes the workspace route.
        if (FFRouter* router = FFRouter::of(self)) {
            router->pushNamed(QStringLiteral("MultiPromptWorkspace"));
        }
    }
}

void WorkspaceSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background is the theme's secondary background, read on every paint, so a theme change
    // shows on the next repaint.
    painter.fillRect(rect(), FlutterFlowTheme::of()->secondaryBackground());
}

/*
 * Shows the company's members as a list that is rebuilt from one state. load asks the backend for
 * the members, records them in state_ and calls redraw. redraw throws the previous body away and
 * builds a new one from state_: a spinner, an error with a retry button, or one row per member.
 * revoke asks for confirmation, marks the member in state_.removingUid, calls the backend, shows a
 * notice and loads again. Each coroutine holds a QPointer to the list and checks it after every
 * co_await, and the load also waits through lifetime_, so it ends with the list.
 */
#include "custom_code/widgets/team_member_list.h"

#include "auth/notice_sink.h"
#include "backend/custom_cloud_functions/backend_functions.h"
#include "custom_code/actions/billing_actions.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_label_box.h"
#include "flutter_flow/ui/ff_margins.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/ff_tap_area.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// One member's frame.
class MemberRow : public QWidget {
public:
    MemberRow() {
        setObjectName(QStringLiteral("teamMemberRow"));
        // Rows with and without a button are of one height.
        setMinimumHeight(50);
    }

protected:
    // The rectangle is inset by half a pixel so that the antialiased 1-pixel border falls on pixel
    // centres and is not clipped at the widget's edge.
    void paintEvent(QPaintEvent*) override {
        const auto theme = FlutterFlowTheme::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), BorderRadius::circular(8),
                        theme->primaryBackground(), BorderSide{theme->alternate(), 1});
    }
};

FFCircularProgressIndicator* spinner(int size) {
    auto* s = new FFCircularProgressIndicator(FlutterFlowTheme::of()->primary());
    s->setFixedSize(size, size);
    return s;
}

// Takes a QPointer so that a load started from the constructor or from the retry button does
// nothing once the list is gone; past this check, load guards itself.
QCoro::Task<> loadIfShown(QPointer<TeamMemberList> list) {
    if (list) {
        co_await list->load();
    }
}

} // namespace

TeamMemberList::TeamMemberList(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("teamMemberList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    redraw();
    // The first redraw shows the spinner, because state_ starts with loading set and no members;
    // the load then runs under startGuarded, which receives whatever the task throws.
    solvane::startGuarded(QStringLiteral("TeamMemberList"), loadIfShown(QPointer<TeamMemberList>(this)));
}

// Any language code beginning with "ar" counts as Arabic.
bool TeamMemberList::ar() {
    return FFLocalizations::currentLocale().languageCode.startsWith(QStringLiteral("ar"));
}

QString TeamMemberList::t(const QString& english, const QString& arabic) {
    return ar() ? arabic : english;
}

void TeamMemberList::snack(const QString& text) {
    if (solvane::NoticeSink* sink = solvane::noticeSink()) {
        sink->showNotice(text);
    }
}

QCoro::Task<> TeamMemberList::load() {
    QPointer<TeamMemberList> self(this);
    // Clearing the error and redrawing first shows the spinner when no members are known yet, and
    // otherwise keeps the current rows on screen while the fetch runs.
    state_.loading = true;
    state_.error.clear();
    redraw();
    solvane::backend_functions::ListCompanyMembersResult result;
    std::exception_ptr failure;
    try {
        // The list's own load: it ends with the list (OwnerGone goes on to startGuarded).
        result = co_await solvane::whileAlive(&lifetime_, solvane::backend_functions::listCompanyMembers());
    } catch (const solvane::OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is logged even when the list is gone; state is touched only while the list still
    // exists.
    if (failure) {
        solvane::logLine(QStringLiteral("TeamMemberList: listCompanyMembers failed: ") +
                         solvane::exceptionText(failure));
        if (self) {
            // The rows already shown stay; the failure is said in words.
            state_.error = QStringLiteral("load");
            state_.loading = false;
            redraw();
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    QList<TeamMember> members;
    // Only the uid, email and isAdmin of each backend member are kept, in the backend's order.
    for (const auto& m : result.members) {
        members.append(TeamMember{m.uid, m.email, m.isAdmin});
    }
    // A result without a company id leaves an empty one, which later removals pass to the backend
    // unchanged.
    showLoaded(result.companyId.value_or(QString()), members);
}

void TeamMemberList::showLoaded(const QString& companyId, const QList<TeamMember>& members) {
    state_.companyId = companyId;
    state_.members = members;
    state_.loading = false;
    state_.error.clear();
    redraw();
}

// member is taken by value so that it lives in the coroutine frame: redraws during the dialog and
// during the call delete the row and the lambda it came from.
QCoro::Task<> TeamMemberList::revoke(TeamMember member) {
    QPointer<TeamMemberList> self(this);
    const bool confirmed = co_await showConfirmDialog(
        this, t(QStringLiteral("Remove member?"), QStringLiteral("إزالة العضو؟")),
        t(QStringLiteral("They'll revert to an individual account and lose team access."),
          QStringLiteral("سيعود إلى حساب فردي ويفقد الوصول إلى الفريق.")),
        t(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
        t(QStringLiteral("Remove"), QStringLiteral("إزالة")));
    // Only one removal at a time: a second confirmation that ends while one runs does nothing.
    if (!confirmed || !self || !state_.removingUid.isEmpty()) {
        co_return;
    }
    // Setting removingUid and redrawing swaps this member's button for a small spinner, and
    // disables and dims every other Revoke button until the call returns.
    state_.removingUid = member.uid;
    redraw();
    const solvane::StatusCallResult result = co_await solvane::callRevokeMember(state_.companyId, member.uid);
    if (!self) {
        co_return;
    }
    // The mark is cleared whatever the call returned, so the buttons come back before the notice
    // shows.
    state_.removingUid.clear();
    redraw();
    // Only the status "member_revoked" counts as success; any other status, an empty one included,
    // gives the try-again notice.
    if (result.status == QStringLiteral("member_revoked")) {
        snack(t(QStringLiteral("Member removed."), QStringLiteral("تمت إزالة العضو.")));
    } else {
        snack(t(QStringLiteral("Could not remove member. Try again."),
                QStringLiteral("تعذّرت إزالة العضو. حاول مرة أخرى.")));
    }
    // The list is loaded again after success and failure alike, so the rows follow the backend's
    // list.
    co_await load();
}

// The old body is removed with deleteLater rather than delete because redraw can run inside a
// click on a widget of the old body: the retry button's load redraws before its first co_await.
// hide() takes the old body off screen at once.
void TeamMemberList::redraw() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QPointer<TeamMemberList> self(this);

    // The spinner shows only while loading with no members; a reload with members keeps showing
    // their rows. The error branch comes next, so an error shows even when members are known.
    if (state_.loading && state_.members.isEmpty()) {
        column->addWidget(spinner(32), 0, Qt::AlignCenter);
    } else if (!state_.error.isEmpty()) {
        auto* message = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                                    [](const FlutterFlowTheme& t) { return t.error(); });
        message->setObjectName(QStringLiteral("teamMembersError"));
        message->setWordWrap(true);
        message->setText(
            t(QStringLiteral("Could not load team members."), QStringLiteral("تعذّر تحميل أعضاء الفريق.")));
        column->addWidget(message);
        const QString again = t(QStringLiteral("Try again"), QStringLiteral("حاول مرة أخرى"));
        const auto theme = FlutterFlowTheme::of();
        FFButtonOptions options;
        options.height = 36;
        options.padding = EdgeInsets::symmetric(12, 0);
        options.textStyle = theme->titleSmall().override({.color = theme->primary(), .fontSize = 14});
        auto* retry = new FFButtonWidget(
            again, [self] { return loadIfShown(self); }, options);
        retry->setObjectName(QStringLiteral("teamMembersRetry"));
        retry->setAccessibleName(again);
        column->addWidget(retry, 0, Qt::AlignLeading);
    } else {
        for (const TeamMember& member : state_.members) {
            auto* row = new MemberRow();
            auto* line = new QHBoxLayout(row);
            setDirectionalMargins(line, EdgeInsets::fromSTEB(14, 10, 10, 10));
            line->setSpacing(16);
            auto* email = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); });
            email->setSingleLine(true);
            // A member flagged isAdmin shows its email, two spaces and "(you)" in the current
            // language, and gets no button.
            email->setText(member.isAdmin ? member.email + QStringLiteral("  ") +
                                                t(QStringLiteral("(you)"), QStringLiteral("(أنت)"))
                                          : member.email);
            line->addWidget(email, 1, Qt::AlignVCenter);
            if (!member.isAdmin) {
                if (state_.removingUid == member.uid) {
                    line->addWidget(spinner(20), 0, Qt::AlignVCenter);
                } else {
                    FFLabelBoxLook look;
                    look.fill = [](const FlutterFlowTheme& t) { return t.error(); };
                    look.labelColor = fixedColor(Qt::white);
                    look.radius = 6;
                    look.padding = EdgeInsets::symmetric(14, 6);
                    const QString label = t(QStringLiteral("Revoke"), QStringLiteral("إزالة"));
                    // The lambda holds a QPointer and a copy of the member, and checks removingUid
                    // again at click time, so a click while another removal runs starts nothing;
                    // revoke checks it once more after its dialog.
                    auto* button = new FFTapArea(new FFLabelBox(label, look), [self, member] {
                        if (self && self->state_.removingUid.isEmpty()) {
                            solvane::startGuarded(QStringLiteral("Revoke member"), self->revoke(member));
                        }
                    });
                    button->setObjectName(QStringLiteral("revokeMember"));
                    button->setName(label + QStringLiteral(" ") + member.email);
                    // While another member is being removed no second removal can start.
                    const bool free = state_.removingUid.isEmpty();
                    button->setEnabled(free);
                    if (!free) {
                        auto* dim = new QGraphicsOpacityEffect(button);
                        dim->setOpacity(0.45);
                        button->setGraphicsEffect(dim);
                    }
                    line->addWidget(button, 0, Qt::AlignVCenter);
                }
            }
            column->addWidget(row);
        }
        // Fewer than two members means at most one row: for example, a list holding only the
        // administrator gets this hint below its row.
        if (state_.members.size() < 2) {
            auto* none = new FFLabel([](const FlutterFlowTheme& t) { return t.bodyMedium(); },
                                     [](const FlutterFlowTheme& t) { return t.secondaryText(); });
            none->setObjectName(QStringLiteral("teamMembersNone"));
            none->setWordWrap(true);
            none->setText(t(
                QStringLiteral("No other members yet. Colleagues join by signing up with their work email."),
                QStringLiteral("لا يوجد أعضاء آخرون بعد. ينضم الزملاء بالتسجيل باستخدام بريد العمل.")));
            column->addWidget(none);
        }
    }
    // The new body takes the old one's place in column_, and redrawn() fires after every rebuild,
    // including the first one in the constructor.
    column_->addWidget(body_);
    body_->show();
    emit redrawn();
}

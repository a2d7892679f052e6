// Gallery entries for the four sign-in screens (wide with the side panel, and one narrow
// window without it), the account gate and the logo. The cards are drawn at the end of their
// entrance.
#include "gallery.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_animations.h"
#include "solvane_auth_flow/auth3_create/auth3_create_widget.h"
#include "solvane_auth_flow/auth3_forgot_password/auth3_forgot_password_widget.h"
#include "solvane_auth_flow/auth3_login/auth3_login_widget.h"
#include "solvane_auth_flow/auth3_verifyemail/auth3_verifyemail_widget.h"
#include "solvane_auth_flow/auth_gate/auth_gate_widget.h"
#include "solvane_auth_flow/auth_screen_frame.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

using namespace solvane;

namespace {

// Shows the card at rest, as a person sees it once the entrance has played.
template <typename Page> QWidget* atRest(gallery::Context& context, Page* page) {
    QPointer<Page> guard(page);
    context.afterShown([guard] {
        if (guard) {
            if (FFAnimationController* controller = guard->frame()->animatedCard()->controller()) {
                controller->setValue(1.0);
            }
        }
    });
    return page;
}

// Fills the log-in form as a person would have typed it.
QWidget* filledLogIn(gallery::Context& context) {
    auto* page = new Auth3LoginWidget();
    page->model().emailAddressTextController->setText(context.fixture().user.email);
    page->model().passwordTextController->setText(QStringLiteral("not-a-real-password"));
    return atRest(context, page);
}

// The logo on the page background, large and at the size the screens show it.
class LogoSheet : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), FlutterFlowTheme::of()->primaryBackground());
        const QImage logo(QDir(KnownFolders::assets()).filePath(QString::fromLatin1(kAuthLogoAsset)));
        painter.drawImage(QRectF(24, 24, 192, 192), logo);
        painter.drawImage(QRectF(240, 176, 40, 40), logo);
    }
};

} // namespace

SOLVANE_GALLERY_ENTRY("sign-in-log-in", 1280, 720,
                      [](gallery::Context& context) -> QWidget* { return filledLogIn(context); });

SOLVANE_GALLERY_ENTRY("sign-in-log-in-narrow", 560, 720,
                      [](gallery::Context& context) -> QWidget* { return filledLogIn(context); });

SOLVANE_GALLERY_ENTRY("sign-in-create-account", 1280, 860, [](gallery::Context& context) -> QWidget* {
    return atRest(context, new Auth3CreateWidget());
});

SOLVANE_GALLERY_ENTRY("sign-in-create-account-narrow", 560, 860, [](gallery::Context& context) -> QWidget* {
    return atRest(context, new Auth3CreateWidget());
});

SOLVANE_GALLERY_ENTRY("sign-in-verify-email", 1280, 720, [](gallery::Context& context) -> QWidget* {
    return atRest(context, new Auth3VerifyemailWidget());
});

// The company of the person's domain has no free seat: the backend's answer under the message.
SOLVANE_GALLERY_ENTRY("sign-in-verify-email-no-seat", 1280, 760, [](gallery::Context& context) -> QWidget* {
    auto* screen = new Auth3VerifyemailWidget();
    screen->seatLimitNote()->show();
    return atRest(context, screen);
});

SOLVANE_GALLERY_ENTRY("sign-in-forgot-password", 1280, 720, [](gallery::Context& context) -> QWidget* {
    return atRest(context, new Auth3ForgotPasswordWidget());
});

SOLVANE_GALLERY_ENTRY("sign-in-logo", 304, 240,
                      [](gallery::Context&) -> QWidget* { return new LogoSheet(); });

// The account gate while the user's database opens: its ring alone.
SOLVANE_GALLERY_ENTRY("sign-in-account-gate", 1280, 720,
                      [](gallery::Context&) -> QWidget* { return new AuthGateWidget(nullptr, false); });

// The account gate after a failed step: the ring with its two ways on. Here the step that fails
// is the hand-over (a gate drawn alone has no router to hand over to); every failure shows the same.
SOLVANE_GALLERY_ENTRY("sign-in-account-gate-failed", 1280, 720, [](gallery::Context& context) -> QWidget* {
    auto* gate = new AuthGateWidget();
    QPointer<AuthGateWidget> guard(gate);
    context.afterShown([guard] { gallery::waitUntil([guard] { return !guard || guard->showsRecovery(); }); });
    return gate;
});

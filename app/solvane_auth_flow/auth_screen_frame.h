#pragma once
// What the four sign-in screens share: the frame (a decorative gradient panel on the start
// half of a wide window, the scrollable form card with the logo strip), their themed texts,
// the blue buttons, the two-part link lines and their notices.

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/flutter_flow_animations.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

// The blue of the sign-in screens' buttons, links and side panel.
inline constexpr QRgb kAuthBlue = 0xFF4791EC;
// Notices of the sign-in screens last 4 s.
inline constexpr std::chrono::milliseconds kAuthNoticeDuration{4000};
// The asset key of the logo shown on the four screens.
inline constexpr const char* kAuthLogoAsset = "assets/images/solvane_icon_1024.png";

enum class AuthTextRole { displaySmall, labelLarge, labelMedium, bodyMedium, titleSmall };

// The style of a role in the current theme.
TextStyle authTextStyle(AuthTextRole role);

// A text of the text table in one theme role, wrapping: the toolkit label with the sign-in
// screens' roles.
class AuthText : public FFLabel {
    Q_OBJECT
public:
    AuthText(QString textId, AuthTextRole role, QWidget* parent = nullptr);
};

// The gradient panel on the start half: the page background next to the card, the blue at
// the window's edge (mirrored in right-to-left layouts). Colours are read when painting.
class AuthSidePanel : public QWidget {
    Q_OBJECT
public:
    explicit AuthSidePanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The logo at 40 x 40 with rounded corners of 8, drawn from the asset at the screen's pixel
// ratio.
class AuthLogo : public QWidget {
    Q_OBJECT
public:
    explicit AuthLogo(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }
    bool hasImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

// "Already have an account? " + "Sign In here": one tap target drawn as two runs of text, the
// second in the link style. Its accessible name is the whole line.
class AuthLinkLine : public QAbstractButton {
    Q_OBJECT
public:
    AuthLinkLine(QString leadTextId, QString linkTextId, QWidget* parent = nullptr);
    void retranslate();
    QSize sizeHint() const override;
    QString lead() const { return lead_; }
    QString link() const { return link_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString leadId_, linkId_;
    QString lead_, link_;
};

// The screen's frame. Build the form into column(); the card plays `entrance` when first shown.
class AuthScreenFrame : public QWidget {
    Q_OBJECT
public:
    AuthScreenFrame(QString captionTextId, AnimationInfo& entrance, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return column_; }
    AuthSidePanel* sidePanel() const { return sidePanel_; }
    QWidget* card() const { return card_; }
    FFAnimatedView* animatedCard() const { return animatedCard_; }
    QScrollArea* scrollArea() const { return scroll_; }
    AuthLogo* logo() const { return logo_; }
    AuthText* caption() const { return caption_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A press that no control took takes the keyboard focus away.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateSidePanel();

    AuthSidePanel* sidePanel_;
    QScrollArea* scroll_;
    QWidget* card_;
    FFAnimatedView* animatedCard_;
    AuthLogo* logo_;
    AuthText* caption_;
    QVBoxLayout* column_;
};

// The filled blue button of the sign-in screens, 200 x 44, white label (objectName = text id,
// accessible name = label). `translucent` gives the lighter fill bordered in the full blue.
FFButtonWidget* makeAuthButton(const QString& textId, FFAsyncCallback onPressed, bool translucent = false,
                               QWidget* parent = nullptr);
// Sets a button's label again after a language change.
void retranslateAuthButton(FFButtonWidget* button);

// A form field of the sign-in screens: the shared text field, filled, corners 12, labelled by
// the text of `labelTextId` (its editor's objectName is the id); a password field hides its
// text and has the eye toggle.
class FFTextField* makeAuthTextField(const QString& labelTextId, bool password = false);
// Sets a field's label again after a language change.
void retranslateAuthTextField(FFTextField* field);

// The back arrow: the common icon button, 40 x 40, arrow-back 24, corners 12, border 1; its
// icon follows the theme.
FlutterFlowIconButton* makeAuthBackButton(FFAsyncCallback onPressed, QWidget* parent = nullptr);

// A passing notice of 4 s in the notices' own look (the theme's primary text on its secondary
// colour), queued behind one still on screen.
void showAuthNotice(const QString& text);

// The effects of the cards' entrances: fade, scale from 0.9 and tilt from (0, tiltY) (log-in
// and create-account), or fade, tilt and move from (70, 0) (verification and forgot-password).
AnimationInfo authScaleTiltEntrance(double tiltY);
AnimationInfo authMoveTiltEntrance();

// The text of a JSON value as a screen writes it into a text field of a document: a text as it
// is, a number or flag in its JSON form, and nothing (absent) for a missing or null value.
std::optional<QString> jsonText(const std::optional<nlohmann::ordered_json>& value);

// The thin line that closes a form column.
class AuthDivider : public QWidget {
    Q_OBJECT
public:
    explicit AuthDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
